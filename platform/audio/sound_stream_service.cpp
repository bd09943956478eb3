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
// sound server a wake-up. A stream is opened and closed on the sound link's
// thread (sound_link.h: a sound server that is slow to answer never stalls
// the window); the cues wait on
// the GUI side meanwhile, and those whose moment is still ahead when the
// stream runs at the device's pace go on their counted frames. The cue that
// opens a stream is the first of its grid there, so it goes on the first
// frame the new stream can take, later by the time the opening took.
//
// Nothing here waits on the sound server: at the service's end, the link's
// thread closes the stream open or being opened, and is waited for a moment
// at most; one still waiting on the server is left to end on its own. So a
// server that hangs holds up neither the window nor the program's end. An opening that takes long is said once on standard error.
//
// A stream lost with its server or its device is said once on standard
// error (and its return once, when it plays again); the program goes on
// silently, and the cues that come meanwhile try to open a
// stream again, a few times a second at most (none while no cue comes).
// The new stream counts each grid afresh from its next cue still ahead,
// which the timer has kept on its own clock meanwhile, so the ticks come
// back on their beat with the first one the new stream can reach: where the
// server lets frames already written be replaced, the first of those.
#include <algorithm>
#include <cstdio>

#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/sound_stream_service.h"
#include "platform/audio/sound_stream_service_class.h"
#include "platform/base/messages.h"

TStreamSoundService::TStreamSoundService(std::unique_ptr<TAudioBackend> backend,
                                         std::chrono::milliseconds closeWhenIdle, TCueReader::TOptions cueFiles)
    : reader_(backend->Available() ? std::make_shared<TCueReader>(std::move(cueFiles)) : nullptr),
      link_(std::move(backend), reader_, LinkHandlers())
{
    if (!reader_)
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
        if (link_.IsOpening())
            SaySilent(SoundSystemSilentReason);
    });
}

void TStreamSoundService::Expect(const std::vector<std::string>& fileNames)
{
    if (!reader_)
        return;
    for (const std::string& name : fileNames)
        if (std::find(wanted_.begin(), wanted_.end(), name) == wanted_.end())
            wanted_.push_back(name);
    reader_->Want(fileNames);
}

// Takes the reader's latest table when it has published one since; the
// table is never changed once published, so it is read without a lock.
void TStreamSoundService::TakeReadCues()
{
    if (!reader_ || reader_->Version() == readVersion_)
        return;
    readVersion_ = reader_->Version();
    readCues_ = reader_->Table();
}

// What plays for `name`: its file's sound at the stream's rate, as read
// already, else the default tone. Before a server's lock is taken; no disk.
TCueSamplesPtr TStreamSoundService::CueFor(const std::string& name) const
{
    if (readCues_ && Mixer())
        if (TCueSamplesPtr cue = readCues_->Find(name, Mixer()->Rate()))
            return cue;
    return defaultTone_;
}

// Said once until sound is back.
void TStreamSoundService::SaySilent(const std::string& why)
{
    if (silent_)
        return;
    silent_ = true;
    std::fprintf(stderr, "tockwise: %s\n", SilentUntilBackMessage(why).c_str());
}

// The running stream closes on the link's thread; cues wait for the next.
void TStreamSoundService::Close()
{
    waitTimer_.stop();
    if (link_.State() != TLinkState::Running)
        return;
    planner_.Close();
    link_.Stop(TLinkEvent::IdleTimeout);
}

// Whether the running stream has been lost with its server; lets it go if so.
bool TStreamSoundService::CheckLost()
{
    if (link_.State() != TLinkState::Running || !Backend().Lost())
        return false;
    const bool serverGone = Backend().ServerGone();
    const bool fellBehind = Backend().FellBehind();
    waitTimer_.stop();
    planner_.Close();
    link_.Stop(TLinkEvent::StreamLost);
    // Fallen behind, the server is back and answers: a new stream at once,
    // quietly. Gone, it is tried again a few times a second at most.
    const auto wait = fellBehind ? std::chrono::milliseconds(0) : kRetryInterval;
    nextAttempt_ = TMonoClock::now() + wait;
    retryTimer_.start(wait);
    // A stream lost again before the last one was heard is the same outage.
    if (!fellBehind)
        SaySilent(serverGone ? SoundServerGoneReason : SoundDeviceGoneReason);
    return true;
}

void TStreamSoundService::CloseIfIdle()
{
    if (!Mixer() || CheckLost())
        return;
    Mixer()->ReleaseUnused();
    if (Mixer()->Held() > 0 || !waiting_.empty()) {
        idleTimer_.start();  // a cue is still sounding or waiting to start
        return;
    }
    Close();
}

void TStreamSoundService::Play(const std::string& fileName, const std::optional<TEventStamp>& event)
{
    if (!Backend().Available())
        return;
    CheckLost();
    if (std::find(wanted_.begin(), wanted_.end(), fileName) == wanted_.end())
        Expect({fileName});  // read from now on; the default tone meanwhile
    reader_->InUse();
    waiting_.push_back({fileName, event, TMonoClock::now()});
    if (event)
        planner_.Played(*event, fileName);
    if (Mixer()) {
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
    if (link_.State() == TLinkState::Running || link_.IsOpening() || waiting_.empty())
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
    const auto keep = Outage() || planner_.Resuming() ? kStaleAfter + Backend().OutputLatency() : kStaleAfter;
    std::erase_if(waiting_, [&](const TWaitingCue& w) {
        return w.event ? w.event->due + keep < now : now - w.since > kMaxWait;
    });
    if (waiting_.size() > kMaxWaiting)
        waiting_.erase(waiting_.begin(), waiting_.end() - std::ptrdiff_t(kMaxWaiting));
}

// Hands the waiting cues to the mixer on their counted frames, as soon as
// the stream's timing is known.
void TStreamSoundService::PlaceWaiting()
{
    if (waiting_.empty() || !Mixer() || CheckLost()) {
        waitTimer_.stop();
        return;
    }
    TakeReadCues();
    const TStreamTiming timing = Backend().Timing();
    // Back after a loss, the cues wait until the device says where the
    // stream is, so that they go back on the beat where it was.
    const bool resuming = planner_.Resuming();
    const bool known = timing.valid && !(resuming && timing.provisional);
    if (!known && TMonoClock::now() - openedAt_ < (resuming ? kMaxResumeWait : kMaxWait)) {
        DropStale();
        if (!waitTimer_.isActive())
            waitTimer_.start();
        return;
    }
    // Back once the new stream takes cues (a stream that is lost again
    // before that is the same outage, not a return).
    if (silent_) {
        silent_ = false;
        std::fprintf(stderr, "tockwise: %s\n", SoundIsBackMessage.c_str());
    }
    // Where the server lets written frames be replaced, a grid's first cue
    // goes on the first of them it can still reach (back after a loss, the
    // new stream has written ahead before it knew where it plays), and a
    // later one on its counted frame even where that has been written
    // already. The requests are worked out from the timing before the
    // server's lock is taken, once, to hand them over.
    std::vector<TCueRequest> requests;
    requests.reserve(waiting_.size());
    std::vector<TCuePlanner::TAnchoring> anchoring;
    const TMonoTime now = TMonoClock::now();
    if (timing.valid) {
        planner_.PlanWaiting(waiting_, timing, planner_.FirstChangeable(timing, now), now, Lookup(), requests,
                             anchoring);
        HandOverInWritten(requests);
        planner_.HandedOver(requests, anchoring);
    } else {
        planner_.PlanWaiting(waiting_, timing, std::nullopt, now, Lookup(), requests, anchoring);
        HandOverCues(*Mixer(), requests, std::nullopt);
    }
    waiting_.clear();
    waitTimer_.stop();
}

// The timer's cues still waiting for a stream are dropped; those handed to
// the mixer are taken back from the first frame the device has not yet
// taken: where the server lets queued frames be replaced, the first of
// those (rendered again without them), else the first not yet asked for.
void TStreamSoundService::Withdraw(const void* timer)
{
    std::erase_if(waiting_, [timer](const TWaitingCue& w) { return w.event && w.event->grid.timer == timer; });
    planner_.Forget(timer);
    if (!Mixer() || CheckLost())
        return;
    const TStreamTiming timing = Backend().Timing();
    std::vector<TCueRequest> requests(1);
    requests[0].kind = TCueRequest::TKind::Withdrawal;
    requests[0].source = timer;
    requests[0].bound = timing.valid ? timing.nextFrame : 0;
    HandOverInWritten(requests);
}

void TStreamSoundService::HandOverInWritten(std::vector<TCueRequest>& requests)
{
    TCueMixer& mixer = *Mixer();
    mixer.ReleaseUnused();  // the samples it frees, freed before the lock
    Backend().PlaceInWritten([&](std::optional<std::int64_t> firstReplaceable) {
        return HandOverCues(mixer, requests, firstReplaceable);
    });
}

std::optional<TMonoTime> TStreamSoundService::DueFor(const TEventStamp& event) const
{
    return planner_.DueFor(event, Backend().Timing());
}

std::chrono::nanoseconds TStreamSoundService::OutputDelay() const
{
    const TStreamTiming timing = Backend().Timing();
    const auto shift = std::chrono::nanoseconds(
        std::int64_t(planner_.ChangeShiftFrames() * (timing.nsPerFrame > 0 ? timing.nsPerFrame : 0)));
    return planner_.Lead() + Backend().OutputLatency() - shift;
}

std::unique_ptr<TSoundService> CreateStreamSoundService(std::unique_ptr<TAudioBackend> backend,
                                                        std::chrono::milliseconds closeWhenIdle,
                                                        TCueReader::TOptions cueFiles)
{
    return std::make_unique<TStreamSoundService>(std::move(backend), closeWhenIdle, std::move(cueFiles));
}

std::unique_ptr<TSoundService> CreateSdlSoundService(std::chrono::milliseconds closeWhenIdle)
{
    return CreateStreamSoundService(CreateSdlAudioBackend(), closeWhenIdle);
}
