#pragma once
// The sound service's link to its output stream: the state it is in (see
// sound_link_state.h) and the one thread that opens and closes the stream,
// so that a sound server slow to answer never stalls the window.
//
// The link owns the backend and, while a stream runs, its mixer. The GUI
// thread asks (Open, Stop, Close); the link's thread does the work in the
// order asked, one command at a time, and hands each opening back through
// the GUI thread's event loop. Nothing thrown there leaves the thread: it is
// handed over as a failure. The thread is started by the first opening and
// joined when the link ends; a sound server that does not answer keeps it
// past `deadline` (see Close), and it is then left to end on its own, with
// the backend and the cue reader it shares.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_cue_mixer.h"
#include "platform/audio/audio_cue_samples.h"
#include "platform/audio/sound_cue_reader.h"
#include "platform/audio/sound_link_state.h"
#include "platform/timer/clock.h"

// What an opening hands over: a running stream and its mixer, or why not.
struct TOpenedStream {
    std::optional<TStreamFormat> format;  // none: no stream (said by the backend)
    std::unique_ptr<TCueMixer> mixer;     // started, when the stream opened
    TCueSamplesPtr defaultTone;           // at the stream's rate
    std::string failure;                  // what the opening threw, if it did
    bool afterLoss = false;               // it followed a lost stream
};

// Opens and starts a stream, and converts the cue files read so far to its
// rate (no disk: the reader has read them). Nothing thrown leaves it: the
// backend is then closed, so the stream ends before its mixer, and the
// words thrown are the failure.
TOpenedStream OpenStream(TAudioBackend& backend, TCueReader& reader) noexcept;

struct TLinkShared;

class TSoundLink {
public:
    struct THandlers {
        // GUI thread: an opening has ended, the link is Running (a stream)
        // or back where it was (none).
        std::function<void(TOpenedStream& opened)> opened;
        // GUI thread: closing a stream threw this.
        std::function<void(const std::string& what)> closeFailed;
    };

    TSoundLink(std::unique_ptr<TAudioBackend> backend, std::shared_ptr<TCueReader> reader, THandlers handlers);
    ~TSoundLink();  // Close, unless done: a moment at most
    TSoundLink(const TSoundLink&) = delete;
    TSoundLink& operator=(const TSoundLink&) = delete;

    TLinkState State() const { return state_.State(); }
    bool IsOpening() const { return state_.IsOpening(); }
    // The running stream's mixer; null unless Running.
    TCueMixer* Mixer() const { return mixer_.get(); }
    // GUI thread, as the backend's own rules say (no Open, Start or Close:
    // those are the link's).
    TAudioBackend& Backend() const { return *backend_; }

    // Idle or Lost: a stream is opened on the link's thread, and handed over
    // (THandlers::opened) through the GUI thread's event loop.
    void Open();
    // Running: the stream is closed on the link's thread, as `why` says
    // (IdleTimeout to Idle, StreamLost to Lost). Returns at once.
    void Stop(TLinkEvent why);
    // The service ends: the stream open, or being opened, is closed on the
    // link's thread and the backend let go there; waits for that until
    // `deadline` at most, then joins the thread, or leaves it if it is still
    // waiting on the server.
    void Close(TMonoTime deadline);

private:
    friend struct TLinkShared;  // queues TakeOpened to the GUI thread
    void StartThread();
    void TakeOpened();

    TLinkStateMachine state_;
    TAudioBackend* backend_;  // owned by shared_, for the thread
    std::shared_ptr<TCueReader> reader_;
    THandlers handlers_;
    std::unique_ptr<TCueMixer> mixer_;  // while Running
    std::shared_ptr<TLinkShared> shared_;
    // The link thread's answers are queued to it, and dropped with it.
    QObject receiver_;
};
