#pragma once
// The sound service over an output stream backend, as its files share it:
// sound_stream_service.cpp (cues waiting, losses, the timers' steering),
// sound_stream_opening.cpp (what an opened stream sets, the retries, the
// end) and sound_stream_prediction.cpp (predictions and decisions handed
// over). Only those include it. Where the cues go is worked out by the
// pure planner (sound_cue_planner.h). The stream itself is opened and
// closed by the link (sound_link.h), whose state says where it stands.

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_cue_mixer.h"
#include "platform/audio/audio_server_backend.h"
#include "platform/audio/sound.h"
#include "platform/audio/sound_cue_planner.h"
#include "platform/audio/sound_cue_reader.h"
#include "platform/audio/sound_cue_requests.h"
#include "platform/audio/sound_link.h"

// How long before the last moment a cue's frame can be changed its handler
// runs: the time from the kernel timer's expiry to the cue reaching the
// mixer on an idle GUI thread is well under a millisecond; the rest is room
// for a window busy painting (the clock's digits under a software display
// take tens of milliseconds on a slow machine). A handler later than that is
// covered by the prediction, or its cue goes a little late.
constexpr auto kDecisionMargin = std::chrono::milliseconds(50);
// A cue that waited longer than this past its due time for a stream to open
// is dropped: it would no longer be heard on its beat.
constexpr auto kStaleAfter = std::chrono::milliseconds(200);
// The longest a handler runs before its cue's frame is asked for: the
// decision margin, and a buffer where written frames stay as written.
constexpr auto kLongestLead = kDecisionMargin + kLongestBuffer;
static_assert(kLongestLead < kStaleAfter, "a waiting cue is dropped only once its frame has been asked for");
// While a cue waits for a new stream's timing: how often to look (a tenth
// of the decision margin, so the wait costs the cue little of it), and how
// long at most before it plays as soon as it can instead (past the first
// timing a running server gives, well under a second).
constexpr auto kWaitPoll = std::chrono::milliseconds(5);
constexpr auto kMaxWait = std::chrono::seconds(1);
static_assert(kWaitPoll * 10 <= kDecisionMargin, "looking costs a waiting cue little of its margin");
// Back after a loss, how long the cues may wait for the device to say where
// the stream is (a sink that starts a new stream late: up to 2 s).
constexpr auto kMaxResumeWait = std::chrono::seconds(3);
// The least time between two attempts to open a stream after one failed or
// was lost with its server: a few attempts a second at most.
constexpr auto kRetryInterval = std::chrono::milliseconds(250);
// Cues kept while no stream can take them, at most: a second of the fastest
// ticks with a signal besides.
constexpr std::size_t kMaxWaiting = 8;
// An opening that has not ended after this is said on standard error: well
// past a server's usual answer (milliseconds), short of the backends' own
// give-up time.
constexpr auto kSlowOpen = std::chrono::milliseconds(1500);
static_assert(kSlowOpen < kServerAnswerTime, "said while the server may still answer");
// How long the service's end waits for a stream being opened and for the
// open one to close, in all: past a server's usual answer and SDL's slowest
// close (its dummy driver sleeps two buffers, 170 ms, between looks), inside
// the half second a closing window may take.
constexpr auto kMaxCloseWait = std::chrono::milliseconds(400);

class TStreamSoundService final : public TSoundService {
public:
    TStreamSoundService(std::unique_ptr<TAudioBackend> backend, std::chrono::milliseconds closeWhenIdle,
                        TCueReader::TOptions cueFiles);
    ~TStreamSoundService() override;
    TStreamSoundService(const TStreamSoundService&) = delete;
    TStreamSoundService& operator=(const TStreamSoundService&) = delete;

    void Play(const std::string& fileName, const std::optional<TEventStamp>& event) override;
    std::optional<TMonoTime> DueFor(const TEventStamp& event) const override;
    void Withdraw(const void* timer) override;
    void Handled(const TEventStamp& event) override;
    std::chrono::nanoseconds OutputDelay() const override;
    void Expect(const std::vector<std::string>& fileNames) override;

private:
    TSoundLink::THandlers LinkHandlers();
    TAudioBackend& Backend() const { return link_.Backend(); }
    TCueMixer* Mixer() const { return link_.Mixer(); }
    // The stream was lost, or is being opened again after that: cues are
    // kept longer, while their frames may still be replaced.
    bool Outage() const { return link_.State() == TLinkState::Lost || link_.State() == TLinkState::Reopening; }
    void BeginOpen();
    void FinishOpen(TOpenedStream& opened);
    void Retry();
    void Close();
    void SaySilent(const std::string& why);
    bool CheckLost();
    void CloseIfIdle();
    void DropStale();
    void PlaceWaiting();
    // Hands finished requests to the mixer under the server's lock, and has
    // the written frames they change rendered again.
    void HandOverInWritten(std::vector<TCueRequest>& requests);
    // The cue files read so far, taken over from the reader (never under a
    // server's lock), and a name's sound among them.
    void TakeReadCues();
    TCueSamplesPtr CueFor(const std::string& name) const;
    void PredictAhead(const TEventStamp& event);
    TCuePlanner::TCueLookup Lookup() const;

    // Reads the cue files on a thread of its own; shared with the link's
    // thread, which converts them at its stream's rate.
    std::shared_ptr<TCueReader> reader_;
    // The backend, the stream's state and the thread that opens and closes it.
    TSoundLink link_;
    // Where the cues go in the stream, worked out before the server's lock.
    TCuePlanner planner_{kDecisionMargin};
    std::shared_ptr<const TCueTable> readCues_;
    std::uint64_t readVersion_ = 0;
    std::vector<std::string> wanted_;  // the names the reader has been given
    TCueSamplesPtr defaultTone_;       // at the open stream's rate
    std::vector<TWaitingCue> waiting_;  // for a stream, or for its timing
    TMonoTime openedAt_{};
    bool silent_ = false;    // said to be without sound, its return not yet said
    TMonoTime nextAttempt_{};
    QTimer idleTimer_;
    QTimer slowTimer_;  // while a stream is being opened: says when it takes long
    QTimer waitTimer_;
    QTimer retryTimer_;  // while cues wait for a stream that could not be opened
};
