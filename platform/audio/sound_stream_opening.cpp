// Opening a stream on a thread of its own, so that a sound server slow to
// answer never stalls the window, and closing it at the service's end on
// another, so that one that hangs holds up neither the window nor the
// program's end.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/audio/sound_stream_service_class.h"

// What an opening thread hands over.
struct TOpened {
    std::optional<TStreamFormat> format;
    std::unique_ptr<TCueMixer> mixer;     // started, when the stream opened
    TCueSamplesPtr defaultTone;           // at the stream's rate
};

// An opening in progress, shared with its thread. The service takes the
// result under the mutex; a service that goes first clears `receiver`, and
// the thread then closes what it opened itself.
struct TOpening {
    std::mutex mutex;
    std::condition_variable ended;
    QObject* receiver = nullptr;  // the service's, while it waits for the result
    bool done = false;
    TOpened opened;
};

namespace {

// Opens and starts a stream, and converts the cue files read so far to its
// rate (no disk: the reader has read them). On the opening thread.
TOpened OpenStream(TAudioBackend& backend, TCueReader& reader)
{
    TOpened opened;
    opened.format = backend.Open();
    if (!opened.format)
        return opened;
    const int rate = opened.format->rate;
    // The files just asked for are read in a few milliseconds; a slow disk
    // holds up the stream no longer than this, its first cues the default tone.
    reader.AwaitLooks(std::chrono::milliseconds(100));
    reader.Prepare(rate);
    opened.defaultTone = MakeDefaultTone(rate);
    // The frames a rewrite may reach: those that stay replaceable, and, just
    // before the server asks again, a request's more (its queue is that much
    // longer then); the mixer keeps its cues that far back.
    const int replaceable = opened.format->replaceableFrames;
    opened.mixer = std::make_unique<TCueMixer>(rate, replaceable > 0 ? replaceable + opened.format->bufferFrames : 0);
    backend.Start(*opened.mixer);
    return opened;
}

} // namespace

TStreamSoundService::~TStreamSoundService()
{
    const TMonoTime deadline = TMonoClock::now() + kMaxCloseWait;
    if (opening_) {
        std::unique_lock lock(opening_->mutex);
        opening_->ended.wait_until(lock, deadline, [this] { return opening_->done; });
        opening_->receiver = nullptr;
        if (opening_->done)
            mixer_ = std::move(opening_->opened.mixer);  // closed below, with the stream it started
    }
    CloseLeaving(deadline);
}

// Closes the open stream and lets the backend go on a thread of their own,
// waiting for them until `deadline` at most: a server that does not answer
// keeps that thread, not the program.
void TStreamSoundService::CloseLeaving(TMonoTime deadline)
{
    struct TClosing {
        std::mutex mutex;
        std::condition_variable closed;
        bool done = false;
    };
    auto closing = std::make_shared<TClosing>();
    std::thread([closing, backend = std::move(backend_), mixer = std::move(mixer_)]() mutable {
        if (mixer)
            backend->Close();  // the audio thread has stopped when it returns
        mixer.reset();
        backend.reset();  // its end, unless an opening left behind still holds it
        std::lock_guard lock(closing->mutex);
        closing->done = true;
        closing->closed.notify_all();
    }).detach();
    std::unique_lock lock(closing->mutex);
    closing->closed.wait_until(lock, deadline, [&] { return closing->done; });
}

// Opens and starts a stream on a thread of its own, and converts the cues at
// its rate there; FinishOpen takes it over on the GUI thread.
void TStreamSoundService::BeginOpen()
{
    const TMonoTime now = TMonoClock::now();
    if (opening_ || now < nextAttempt_)
        return;
    nextAttempt_ = now + kRetryInterval;
    opening_ = std::make_shared<TOpening>();
    opening_->receiver = &waitTimer_;
    slowTimer_.start();  // fires while this opening still runs, if it runs that long
    std::thread([this, opening = opening_, backend = backend_, reader = reader_] {
        TOpened opened = OpenStream(*backend, *reader);
        std::lock_guard lock(opening->mutex);
        if (!opening->receiver) {
            // The service has gone meanwhile: the stream ends before its mixer.
            if (opened.mixer)
                backend->Close();
            return;
        }
        opening->opened = std::move(opened);
        opening->done = true;
        opening->ended.notify_all();
        // Queued to the GUI thread; dropped with the timer if the service goes first.
        QMetaObject::invokeMethod(opening->receiver, [this] { FinishOpen(); }, Qt::QueuedConnection);
    }).detach();
}

void TStreamSoundService::FinishOpen()
{
    if (!opening_)
        return;
    TOpened opened;
    {
        std::lock_guard lock(opening_->mutex);
        if (!opening_->done)
            return;
        opened = std::move(opening_->opened);
    }
    opening_.reset();
    slowTimer_.stop();
    if (!opened.format) {
        // Said once by the backend; tried again while a cue still waits.
        Retry();
        return;
    }
    mixer_ = std::move(opened.mixer);
    defaultTone_ = std::move(opened.defaultTone);
    marginFrames_ = opened.format->bufferFrames;
    changeShiftFrames_ = opened.format->replaceableFrames;
    // Where queued frames can be replaced, a change goes straight into the
    // queue; elsewhere it must reach the mixer before the buffer holding its
    // frame is rendered, up to a buffer before that frame is asked for.
    const auto buffer = std::chrono::nanoseconds(std::int64_t(marginFrames_) * 1'000'000'000 / opened.format->rate);
    lead_ = kDecisionMargin + (changeShiftFrames_ > 0 ? std::chrono::nanoseconds(0) : buffer);
    placement_.emplace(opened.format->rate, lead_, opened.format->bufferFrames);
    for (auto& [timer, cues] : timers_)
        cues.predicted.clear();
    openedAt_ = TMonoClock::now();
    if (lost_) {
        lost_ = false;
        resuming_ = true;
    }
    idleTimer_.start();
    PlaceWaiting();
}
