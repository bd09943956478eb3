// The sound service: an output stream, a cue mixer feeding it, the cue files
// looked up and converted, and each timer event's cue counted onto the
// stream's frames.
//
// Output latency: a grid's first cue goes to the first frame the stream can
// still reach (so START is heard a beat later plus the output's latency),
// and every later one is counted from there. The timers are steered so that
// each handler runs just before the last moment its cue's frame can still be
// changed: before its buffer is rendered, or, where the server lets queued
// frames be replaced (PulseAudio), before it is heard. So a cue is heard
// when it is due plus the output's own latency, and a click in the window
// is heard from the next tick on.
//
// A busy window never makes a tick late: each handler's next cue is put on
// the output ahead, as predicted from what the timer played before
// (TCuePredictor). The handler, when it runs, confirms it (the usual case:
// nothing to do), or plays another cue or none, which replaces the
// prediction while its frame can still be changed. A handler held up past
// that finds its beat sounding as predicted.
//
// No stream is open while nothing sounds: the first cue opens one, and it is
// closed after 20 s without a cue, so an idle window costs neither us nor the
// sound server a wake-up. A stream is opened on a thread of its own (a sound
// server that is slow to answer never stalls the window); the cues wait on
// the GUI side meanwhile, and those whose moment is still ahead when the
// stream runs at the device's pace go on their counted frames. The cue that
// opens a stream is the first of its grid there, so it goes on the first
// frame the new stream can take, later by the time the opening took.
//
// Nothing here waits on the sound server: a stream being opened when the
// service goes is left to its thread, which closes it and ends on its own,
// and a stream that is open is closed by a thread of its own, waited for a
// moment at most. So a server that hangs holds up neither the window nor the
// program's end. An opening that takes long is said once on standard error.
//
// A stream lost with its server or its device is said once on standard
// error (and its return once, when it plays again); the program goes on
// silently, and the cues that come meanwhile try to open a
// stream again, a few times a second at most (none while no cue comes).
// The new stream counts each grid afresh from its next cue still ahead,
// which the timer has kept on its own clock meanwhile, so the ticks come
// back on their beat with the first one the new stream can reach: where the
// server lets frames already written be replaced, the first of those.
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_cue_mixer.h"
#include "platform/audio/audio_cue_predictor.h"
#include "platform/audio/audio_cue_placement.h"
#include "platform/audio/sound_cue_files.h"
#include "platform/audio/sound_stream_service.h"

namespace {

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
// A cue handed to the mixer reaches the buffer asked for next unless the
// callback that asks for it begins first: it does at the stream's line, not
// before, so a cue handed over this long before then is in time (the time
// from reading the line to the mixer's queue, with room for the GUI thread
// being preempted meanwhile). Closer, it goes a buffer later; should the
// callback begin sooner all the same, the mixer starts the cue whole at once.
constexpr auto kHandOverMargin = std::chrono::milliseconds(5);
// A timer's cues put on the output ahead of their handlers, at most: the
// fastest beat (240 a minute) through half a second of queue and more.
constexpr std::int64_t kMaxPredicted = 4;
// While a cue waits for a new stream's timing: how often to look, and how
// long at most before it plays as soon as it can instead.
constexpr auto kWaitPoll = std::chrono::milliseconds(5);
constexpr auto kMaxWait = std::chrono::seconds(1);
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
// give-up time (2 s).
constexpr auto kSlowOpen = std::chrono::milliseconds(1500);
// How long the service's end waits for a stream being opened and for the
// open one to close, in all: past a server's usual answer and SDL's slowest
// close (its dummy driver sleeps two buffers, 170 ms, between looks), inside
// the half second a closing window may take.
constexpr auto kMaxCloseWait = std::chrono::milliseconds(400);

// What an opening thread hands over.
struct TOpened {
    std::optional<TStreamFormat> format;
    std::unique_ptr<TCueMixer> mixer;     // started, when the stream opened
    std::unique_ptr<TCueLibrary> cues;    // when the rate asked for a new one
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

// Opens and starts a stream, and reads the cues at its rate. On the opening thread.
TOpened OpenStream(TAudioBackend& backend, int cueRate)
{
    TOpened opened;
    opened.format = backend.Open();
    if (!opened.format)
        return opened;
    const int rate = opened.format->rate;
    if (cueRate != rate) {
        opened.cues = std::make_unique<TCueLibrary>(rate);
        // Read now, so the first of each plays without a read.
        for (const char* name : {"soft.wav", "loud.wav", "mark.wav", "fin.wav"})
            opened.cues->Samples(name);
    }
    opened.mixer = std::make_unique<TCueMixer>(rate, opened.format->replaceableFrames);
    backend.Start(*opened.mixer);
    return opened;
}

class TStreamSoundService : public TSoundService {
public:
    TStreamSoundService(std::unique_ptr<TAudioBackend> backend, std::chrono::milliseconds closeWhenIdle);
    ~TStreamSoundService() override;
    TStreamSoundService(const TStreamSoundService&) = delete;
    TStreamSoundService& operator=(const TStreamSoundService&) = delete;

    void Play(const std::string& fileName, const std::optional<TEventStamp>& event) override;
    std::optional<TMonoTime> DueFor(const TEventStamp& event) const override;
    void Withdraw(const void* timer) override;
    void Handled(const TEventStamp& event) override;
    std::chrono::nanoseconds OutputDelay() const override;

private:
    struct TWaiting {
        std::string fileName;
        std::optional<TEventStamp> event;
        TMonoTime since;
    };
    // What a timer played and what it is expected to play next.
    struct TTimerCues {
        TGridStamp grid;
        TCuePredictor predictor;
        std::optional<std::int64_t> playedIndex;  // of the event being handled
        std::string played;
        // Put on the output ahead, by event index, earliest first.
        std::vector<std::pair<std::int64_t, std::string>> predicted;
        const std::string* PredictedFor(std::int64_t index) const;
    };
    void BeginOpen();
    void FinishOpen();
    void Retry();
    void Close();
    void CloseLeaving(TMonoTime deadline);
    void SaySilent(const char* why);
    bool CheckLost();
    void CloseIfIdle();
    void DropStale();
    void PlaceWaiting();
    std::optional<std::int64_t> SubmitWaiting(const TStreamTiming& timing, std::optional<std::int64_t> earliest);
    std::int64_t FirstReachable(const TStreamTiming& timing) const;
    TTimerCues& CuesOf(const TGridStamp& grid);
    void PredictAhead(const TEventStamp& event, TTimerCues& cues);
    // The stream's timing as the timers see it: frame F at the last moment
    // it can still be changed (when it is asked for, or, where queued frames
    // may be replaced, when it is heard less a margin).
    TStreamTiming ChangeLine(const TStreamTiming& timing) const;

    // Shared with an opening thread, which may outlive the service.
    std::shared_ptr<TAudioBackend> backend_;
    std::unique_ptr<TCueMixer> mixer_;  // while the stream is open
    std::optional<TCuePlacement> placement_;
    std::unique_ptr<TCueLibrary> cues_;
    std::vector<TWaiting> waiting_;  // for a stream, or for its timing
    TMonoTime openedAt_{};
    bool lost_ = false;      // the stream went with its server, not yet back
    bool silent_ = false;    // said to be without sound, its return not yet said
    bool resuming_ = false;  // back after a loss, no cue placed yet
    int marginFrames_ = 0;
    int changeShiftFrames_ = 0;  // frames asked for may be changed this much later
    std::chrono::nanoseconds lead_ = kDecisionMargin;
    std::vector<std::pair<const void*, TTimerCues>> timers_;
    TMonoTime nextAttempt_{};
    std::shared_ptr<TOpening> opening_;  // while a stream is being opened
    QTimer idleTimer_;
    QTimer slowTimer_;  // while a stream is being opened: says when it takes long
    QTimer waitTimer_;
    QTimer retryTimer_;  // while cues wait for a stream that could not be opened
};

TStreamSoundService::TStreamSoundService(std::unique_ptr<TAudioBackend> backend,
                                         std::chrono::milliseconds closeWhenIdle)
    : backend_(std::move(backend))
{
    if (!backend_->Available())
        return;
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(closeWhenIdle);
    QObject::connect(&idleTimer_, &QTimer::timeout, [this] { CloseIfIdle(); });
    waitTimer_.setInterval(kWaitPoll);
    QObject::connect(&waitTimer_, &QTimer::timeout, [this] { PlaceWaiting(); });
    retryTimer_.setSingleShot(true);
    QObject::connect(&retryTimer_, &QTimer::timeout, [this] { Retry(); });
    slowTimer_.setSingleShot(true);
    slowTimer_.setInterval(kSlowOpen);
    QObject::connect(&slowTimer_, &QTimer::timeout, [this] {
        if (opening_)
            SaySilent("the sound system does not answer");
    });
}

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

// Said once until sound is back.
void TStreamSoundService::SaySilent(const char* why)
{
    if (silent_)
        return;
    silent_ = true;
    std::fprintf(stderr, "tockwise: %s; running without sound until it is back\n", why);
}

// Opens and starts a stream on a thread of its own, and reads the cues at
// its rate there; FinishOpen takes it over on the GUI thread.
void TStreamSoundService::BeginOpen()
{
    const TMonoTime now = TMonoClock::now();
    if (opening_ || now < nextAttempt_)
        return;
    nextAttempt_ = now + kRetryInterval;
    const int cueRate = cues_ ? cues_->Rate() : 0;
    opening_ = std::make_shared<TOpening>();
    opening_->receiver = &waitTimer_;
    slowTimer_.start();  // fires while this opening still runs, if it runs that long
    std::thread([this, opening = opening_, backend = backend_, cueRate] {
        TOpened opened = OpenStream(*backend, cueRate);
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
    if (opened.cues)
        cues_ = std::move(opened.cues);
    if (!opened.format) {
        // Said once by the backend; tried again while a cue still waits.
        Retry();
        return;
    }
    mixer_ = std::move(opened.mixer);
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

// Never while a stream is being opened: there is no stream open then.
void TStreamSoundService::Close()
{
    waitTimer_.stop();
    if (!mixer_)
        return;
    backend_->Close();  // the audio thread has stopped when it returns
    mixer_.reset();
    placement_.reset();
}

// Whether the open stream has been lost with its server; closes it if so.
bool TStreamSoundService::CheckLost()
{
    if (!mixer_ || !backend_->Lost())
        return false;
    const bool serverGone = backend_->ServerGone();
    const bool fellBehind = backend_->FellBehind();
    Close();
    lost_ = true;
    if (fellBehind) {
        // The server is back and answers: a new stream at once, quietly.
        nextAttempt_ = TMonoClock::now();
        retryTimer_.start(std::chrono::milliseconds(0));
        return true;
    }
    nextAttempt_ = TMonoClock::now() + kRetryInterval;
    retryTimer_.start(kRetryInterval);
    // A stream lost again before the last one was heard is the same outage.
    SaySilent(serverGone ? "the sound server has gone" : "the sound device has gone");
    return true;
}

void TStreamSoundService::CloseIfIdle()
{
    if (!mixer_ || CheckLost())
        return;
    mixer_->ReleaseUnused();
    if (mixer_->Held() > 0 || !waiting_.empty()) {
        idleTimer_.start();  // a cue is still sounding or waiting to start
        return;
    }
    Close();
}

void TStreamSoundService::Play(const std::string& fileName, const std::optional<TEventStamp>& event)
{
    if (!backend_->Available())
        return;
    CheckLost();
    waiting_.push_back({fileName, event, TMonoClock::now()});
    if (event) {
        TTimerCues& cues = CuesOf(event->grid);
        cues.playedIndex = event->index;
        cues.played = fileName;
    }
    if (mixer_) {
        PlaceWaiting();
        idleTimer_.start();
        return;
    }
    Retry();
}

// Tries to open a stream again, at most every kRetryInterval, as long as a
// cue waits that could still sound on time.
void TStreamSoundService::Retry()
{
    DropStale();
    if (mixer_ || opening_ || waiting_.empty())
        return;
    if (TMonoClock::now() < nextAttempt_) {
        retryTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt_ - TMonoClock::now()) +
                          std::chrono::milliseconds(1));
        return;
    }
    BeginOpen();
}

// While no stream takes them: only the cues that may still sound on time
// are kept, and only the latest few. Back after a loss, that is as long as
// their frame may not yet have been heard: the new stream may still replace
// frames it has written (see PlaceWaiting).
void TStreamSoundService::DropStale()
{
    const TMonoTime now = TMonoClock::now();
    const auto keep = lost_ || resuming_ ? kStaleAfter + backend_->OutputLatency() : kStaleAfter;
    std::erase_if(waiting_, [&](const TWaiting& w) {
        return w.event ? w.event->due + keep < now : now - w.since > kMaxWait;
    });
    if (waiting_.size() > kMaxWaiting)
        waiting_.erase(waiting_.begin(), waiting_.end() - std::ptrdiff_t(kMaxWaiting));
}

// Hands the waiting cues to the mixer on their counted frames, as soon as
// the stream's timing is known.
void TStreamSoundService::PlaceWaiting()
{
    if (waiting_.empty() || !mixer_ || CheckLost()) {
        waitTimer_.stop();
        return;
    }
    const TStreamTiming timing = backend_->Timing();
    // Back after a loss, the cues wait until the device says where the
    // stream is, so that they go back on the beat where it was.
    const bool known = timing.valid && !(resuming_ && timing.provisional);
    if (!known && TMonoClock::now() - openedAt_ < (resuming_ ? kMaxResumeWait : kMaxWait)) {
        DropStale();
        if (!waitTimer_.isActive())
            waitTimer_.start();
        return;
    }
    // Back once the new stream takes cues (a stream that is lost again
    // before that is the same outage, not a return).
    if (silent_) {
        silent_ = false;
        std::fprintf(stderr, "tockwise: sound is back\n");
    }
    if (timing.valid) {
        // Where the server lets written frames be replaced, a grid's first
        // cue goes on the first of them it can still reach (back after a
        // loss, the new stream has written ahead before it knew where it
        // plays), and a later one on its counted frame even where that has
        // been written already.
        backend_->PlaceInWritten([&](std::optional<std::int64_t> firstReplaceable) {
            return SubmitWaiting(timing, firstReplaceable.value_or(FirstReachable(timing)));
        });
    } else {
        SubmitWaiting(timing, std::nullopt);
    }
    waiting_.clear();
    waitTimer_.stop();
}

// The first frame a cue handed to the mixer now still reaches, where written
// frames stay as written.
std::int64_t TStreamSoundService::FirstReachable(const TStreamTiming& timing) const
{
    if (TMonoClock::now() + kHandOverMargin < timing.TimeOf(timing.nextFrame))
        return timing.nextFrame;
    return timing.nextFrame + marginFrames_;
}

// Hands the waiting cues to the mixer; a grid's first one no earlier than
// `earliest` (by default, past the frames already asked for). Returns the
// first frame one starts on.
std::optional<std::int64_t> TStreamSoundService::SubmitWaiting(const TStreamTiming& timing,
                                                               std::optional<std::int64_t> earliest)
{
    std::optional<std::int64_t> first;
    for (TWaiting& w : waiting_) {
        TCueSamplesPtr samples = cues_->Samples(w.fileName);
        if (!w.event || !timing.valid) {
            // As soon as the device allows.
            mixer_->Submit(std::move(samples), earliest);
            if (earliest)
                first = std::min(first.value_or(*earliest), *earliest);
            continue;
        }
        // Back after a loss, the beat goes on where it was: its timer ran
        // `lead_` ahead of the lost stream's change line, so a cue goes on
        // the frame the new line puts `lead_` after its due time.
        std::optional<std::int64_t> from = earliest;
        const TStreamTiming line = ChangeLine(timing);
        if (resuming_) {
            const std::optional<std::int64_t> anchored = placement_->AnchoredFrame(*w.event);
            const std::int64_t onTheBeat = anchored.value_or(line.FrameAt(w.event->due + lead_));
            if (onTheBeat < earliest.value_or(FirstReachable(timing))) {
                // Its moment has gone by while the stream started; the grid
                // keeps the beat from it all the same, so that the first of
                // its cues the stream can reach sounds on the beat.
                if (!anchored)
                    placement_->FrameFor(*w.event, line, onTheBeat);
                continue;
            }
            from = onTheBeat;
        }
        resuming_ = false;
        const std::int64_t frame = placement_->FrameFor(*w.event, line, from);
        const void* timer = w.event->grid.timer;
        TTimerCues& cues = CuesOf(w.event->grid);
        if (const std::string* predicted = cues.PredictedFor(w.event->index)) {
            // Put on the output ahead: only a different cue needs telling.
            if (*predicted == w.fileName)
                continue;
            mixer_->Decide(std::move(samples), frame, timer);
            first = std::min(first.value_or(frame), frame);
            continue;
        }
        // A handler held up past the moment its cue's frame could still be
        // changed, with nothing predicted there (a signal): the cue goes
        // whole on the first frame it can still reach, a little late, rather
        // than cut short, or after the whole queue.
        const std::int64_t at = earliest && frame < *earliest ? *earliest : frame;
        mixer_->Submit(std::move(samples), at, timer);
        first = std::min(first.value_or(at), at);
    }
    return first;
}

// The timer's cues still waiting for a stream are dropped; those handed to
// the mixer are taken back from the first frame the device has not yet
// taken: where the server lets queued frames be replaced, the first of
// those (rendered again without them), else the first not yet asked for.
void TStreamSoundService::Withdraw(const void* timer)
{
    std::erase_if(waiting_, [timer](const TWaiting& w) { return w.event && w.event->grid.timer == timer; });
    std::erase_if(timers_, [timer](const auto& t) { return t.first == timer; });
    if (!mixer_ || CheckLost())
        return;
    const TStreamTiming timing = backend_->Timing();
    backend_->PlaceInWritten([&](std::optional<std::int64_t> firstReplaceable) -> std::optional<std::int64_t> {
        const std::int64_t from = firstReplaceable.value_or(timing.valid ? timing.nextFrame : 0);
        mixer_->Withdraw(timer, from);
        return from;
    });
}

std::optional<TMonoTime> TStreamSoundService::DueFor(const TEventStamp& event) const
{
    if (!placement_)
        return std::nullopt;
    return placement_->DueFor(event, ChangeLine(backend_->Timing()));
}

std::chrono::nanoseconds TStreamSoundService::OutputDelay() const
{
    const TStreamTiming timing = backend_->Timing();
    const auto shift = std::chrono::nanoseconds(
        std::int64_t(changeShiftFrames_ * (timing.nsPerFrame > 0 ? timing.nsPerFrame : 0)));
    return lead_ + backend_->OutputLatency() - shift;
}

TStreamTiming TStreamSoundService::ChangeLine(const TStreamTiming& timing) const
{
    TStreamTiming line = timing;
    line.frame -= changeShiftFrames_;
    line.nextFrame -= changeShiftFrames_;
    return line;
}

TStreamSoundService::TTimerCues& TStreamSoundService::CuesOf(const TGridStamp& grid)
{
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const auto& t) { return t.first == grid.timer; });
    if (it == timers_.end())
        it = timers_.insert(timers_.end(), {grid.timer, TTimerCues{grid, {}, {}, {}, {}}});
    if (!(it->second.grid == grid))
        it->second = TTimerCues{grid, {}, {}, {}, {}};
    return it->second;
}

const std::string* TStreamSoundService::TTimerCues::PredictedFor(std::int64_t index) const
{
    for (const auto& [i, name] : predicted)
        if (i == index)
            return &name;
    return nullptr;
}

// A timer's handler has returned: what it played (or that it played
// nothing) is taken as decided, and its next cues are put on the output
// ahead.
void TStreamSoundService::Handled(const TEventStamp& event)
{
    TTimerCues& cues = CuesOf(event.grid);
    const std::string played = cues.playedIndex == event.index ? cues.played : std::string();
    const std::string* predicted = cues.PredictedFor(event.index);
    if (predicted && played.empty() && mixer_ && placement_) {
        // Predicted, but its handler played nothing: the prediction goes.
        if (const std::optional<std::int64_t> frame = placement_->AnchoredFrame(event)) {
            backend_->PlaceInWritten([&](std::optional<std::int64_t>) -> std::optional<std::int64_t> {
                mixer_->Decide(nullptr, *frame, event.grid.timer);
                return *frame;
            });
        }
    }
    std::erase_if(cues.predicted, [&](const auto& p) { return p.first <= event.index; });
    cues.predictor.Played(event.index, played);
    cues.playedIndex.reset();
    PredictAhead(event, cues);
}

// Puts the timer's next cues on the output, as far ahead as the frames the
// stream has asked for: where a server keeps a deep queue (PulseAudio),
// every cue in it, so that a prediction is written with the frames it falls
// in instead of over them later; elsewhere, the next one.
void TStreamSoundService::PredictAhead(const TEventStamp& event, TTimerCues& cues)
{
    // Most events of an idle window's timers play nothing and anchor no grid:
    // they need not hold the stream still.
    if (!mixer_ || !placement_ || !placement_->AnchoredFrame(event) || !waiting_.empty() || CheckLost())
        return;
    const TStreamTiming timing = backend_->Timing();
    backend_->PlaceInWritten([&](std::optional<std::int64_t> firstReplaceable) -> std::optional<std::int64_t> {
        std::optional<std::int64_t> first;
        TEventStamp next = event;
        next.index = cues.predicted.empty() ? event.index + 1 : cues.predicted.back().first + 1;
        for (; next.index <= event.index + kMaxPredicted; ++next.index) {
            const std::optional<std::int64_t> frame = placement_->AnchoredFrame(next);
            if (!frame)
                break;
            if (*frame < firstReplaceable.value_or(timing.nextFrame))
                continue;  // too close to be of use
            const std::string name = cues.predictor.Next(next.index);
            if (!name.empty() && mixer_->Predict(cues_->Samples(name), *frame, event.grid.timer)) {
                cues.predicted.emplace_back(next.index, name);
                first = std::min(first.value_or(*frame), *frame);
            }
            if (*frame >= timing.nextFrame)
                break;  // the frames it falls in are not yet asked for
        }
        return first;
    });
}

} // namespace

std::unique_ptr<TSoundService> CreateStreamSoundService(std::unique_ptr<TAudioBackend> backend,
                                                        std::chrono::milliseconds closeWhenIdle)
{
    return std::make_unique<TStreamSoundService>(std::move(backend), closeWhenIdle);
}

std::unique_ptr<TSoundService> CreateSdlSoundService(std::chrono::milliseconds closeWhenIdle)
{
    return CreateStreamSoundService(CreateSdlAudioBackend(), closeWhenIdle);
}
