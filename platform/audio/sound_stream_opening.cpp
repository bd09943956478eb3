// What the service does around its link's openings: when to open (as cues
// wait, a few times a second at most), what a new stream sets (the timers'
// lead, the placement of cues), and the end, which waits on the server a
// moment at most.
#include <cstdio>

#include "platform/base/messages.h"

#include "platform/audio/sound_stream_service_class.h"

TStreamSoundService::~TStreamSoundService()
{
    link_.Close(TMonoClock::now() + kMaxCloseWait);
}

TSoundLink::THandlers TStreamSoundService::LinkHandlers()
{
    TSoundLink::THandlers handlers;
    handlers.opened = [this](TOpenedStream& opened) { FinishOpen(opened); };
    handlers.closeFailed = [](const std::string& what) {
        std::fprintf(stderr, "tockwise: %s\n", SoundCloseFailedMessage(what).c_str());
    };
    return handlers;
}

// Opens and starts a stream on the link's thread, and converts the cues at
// its rate there; FinishOpen takes it over on the GUI thread.
void TStreamSoundService::BeginOpen()
{
    const TMonoTime now = TMonoClock::now();
    if (now < nextAttempt_)
        return;
    nextAttempt_ = now + kRetryInterval;
    slowTimer_.start();  // fires while this opening still runs, if it runs that long
    link_.Open();
}

// An opening has ended: the link runs the stream it opened, or is back
// where it was.
void TStreamSoundService::FinishOpen(TOpenedStream& opened)
{
    slowTimer_.stop();
    if (!opened.failure.empty())
        SaySilent(OpeningFailedReason(opened.failure));
    if (link_.State() != TLinkState::Running) {
        // Said once by the backend, or above; tried again while a cue still waits.
        Retry();
        return;
    }
    defaultTone_ = std::move(opened.defaultTone);
    const TStreamFormat& format = *opened.format;
    // Where queued frames can be replaced, a change goes straight into the
    // queue; elsewhere it must reach the mixer before the buffer holding its
    // frame is rendered, up to a buffer before that frame is asked for.
    const auto buffer = std::chrono::nanoseconds(std::int64_t(format.bufferFrames) * 1'000'000'000 / format.rate);
    const auto lead = kDecisionMargin + (format.replaceableFrames > 0 ? std::chrono::nanoseconds(0) : buffer);
    planner_.Open({format.rate, format.bufferFrames, format.replaceableFrames, lead, opened.afterLoss});
    openedAt_ = TMonoClock::now();
    idleTimer_.start();
    PlaceWaiting();
}
