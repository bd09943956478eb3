// Opening a stream on a thread of its own, so that a sound server slow to
// answer never stalls the window, and closing it at the service's end on
// another, so that one that hangs holds up neither the window nor the
// program's end.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/messages.h"

#include "platform/audio/sound_stream_service_class.h"

// What an opening thread hands over.
struct TOpened {
    std::optional<TStreamFormat> format;
    std::unique_ptr<TCueMixer> mixer;     // started, when the stream opened
    TCueSamplesPtr defaultTone;           // at the stream's rate
    std::string failure;                  // what the opening threw, if it did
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

// What was thrown, in a few words.
std::string WhatWasThrown(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

// Opens and starts a stream, and converts the cue files read so far to its
// rate (no disk: the reader has read them). On the opening thread. Nothing thrown on the way leaves it (it would end the
// program): the backend is closed, so the stream ends before its mixer, and
// what was thrown is handed over as the failure.
TOpened OpenStream(TAudioBackend& backend, TCueReader& reader) noexcept
{
    TOpened opened;
    try {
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
        opened.mixer =
            std::make_unique<TCueMixer>(rate, replaceable > 0 ? replaceable + opened.format->bufferFrames : 0);
        backend.Start(*opened.mixer);
        return opened;
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        try {
            backend.Close();
        } catch (...) {
            // Closed as far as it goes; the next Open closes it again.
        }
        opened = TOpened{};
        try {
            opened.failure = WhatWasThrown(thrown);
        } catch (...) {
            opened.failure = "?";  // no memory for the words
        }
        return opened;
    }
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
    // After the close, so joining it (it has ended, or is left) costs the
    // close's bounded wait nothing.
    EndOpeningThread();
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
    EndOpeningThread();  // the last one has ended: FinishOpen took its stream
    opening_ = std::make_shared<TOpening>();
    opening_->receiver = &waitTimer_;
    try {
        openingThread_ = std::thread(&TStreamSoundService::Opening, this, opening_, backend_, reader_);
    } catch (const std::system_error& e) {
        // No thread to be had (the system is out of them): as an opening that failed.
        opening_.reset();
        SaySilent(OpeningFailedReason(e.what()));
        Retry();
        return;
    }
    slowTimer_.start();  // fires while this opening still runs, if it runs that long
}

// The opening thread's work: the stream opened, and handed to the GUI thread
// if the service still waits for it, else closed. The service may have gone
// by then: it is reached only while `receiver` says it waits.
void TStreamSoundService::Opening(TStreamSoundService* service, std::shared_ptr<TOpening> opening,
                                  std::shared_ptr<TAudioBackend> backend, std::shared_ptr<TCueReader> reader)
{
    TOpened opened = OpenStream(*backend, *reader);
    std::lock_guard lock(opening->mutex);
    if (!opening->receiver) {
        // The service has gone meanwhile: the stream ends before its mixer.
        try {
            if (opened.mixer)
                backend->Close();
        } catch (...) {
            // Nobody left to tell.
        }
        return;
    }
    opening->opened = std::move(opened);
    opening->done = true;
    opening->ended.notify_all();
    // Queued to the GUI thread; dropped with the timer if the service goes first.
    QMetaObject::invokeMethod(opening->receiver, [service] { service->FinishOpen(); }, Qt::QueuedConnection);
}

// Joins the opening thread once it has handed its stream over (it ends right
// after, without waiting on anything): any whose opening FinishOpen has
// taken. One still waiting on the server is left to end on its own, as the
// service's end must not wait on it.
void TStreamSoundService::EndOpeningThread()
{
    if (!openingThread_.joinable())
        return;
    bool done = true;
    if (opening_) {
        std::lock_guard lock(opening_->mutex);
        done = opening_->done;
    }
    if (done)
        openingThread_.join();
    else
        openingThread_.detach();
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
    // Its thread is ending; joined by the next opening or the service's end,
    // so the cues waiting for this stream are not held up meanwhile.
    opening_.reset();
    slowTimer_.stop();
    if (!opened.failure.empty())
        SaySilent(OpeningFailedReason(opened.failure));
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
