// The sound service: an output stream, a cue mixer feeding it, the cue files
// looked up and converted on the GUI thread, and each timer event's cue
// counted onto the stream's frames.
//
// Output latency: a grid's first cue goes to the frame the stream asks for
// 200 ms after its event was due, and every later one is counted from there;
// the timers are steered so that each handler runs 200 ms ahead of its
// cue's frame. A buffer is at most 100 ms, so a handler may run up to about
// 100 ms late (a busy GUI thread) and its cue still reaches its buffer.
//
// The stream is closed after 20 s without a cue, so an idle window costs
// neither us nor the sound server a wake-up, and opened again by the next cue.
// Until the new stream runs at the device's pace (a few hundred ms), that
// cue waits on the GUI side.
//
// A stream lost with its sound server is said once on standard error; the
// program goes on silently, and the cues that come meanwhile try to open a
// stream again, a few times a second at most (none while no cue comes).
// The new stream counts each grid afresh from its next cue, which the timer
// has kept on its own clock meanwhile, so the ticks come back on their beat.
#include <QTimer>

#include <cstdio>
#include <vector>

#include "platform/audio/audio_cue_mixer.h"
#include "platform/audio/audio_cue_placement.h"
#include "platform/audio/sound_cue_files.h"
#include "platform/audio/sound_stream_service.h"

namespace {

constexpr auto kLead = std::chrono::milliseconds(200);
// While a cue waits for a new stream's timing: how often to look, and how
// long at most before it plays as soon as it can instead.
constexpr auto kWaitPoll = std::chrono::milliseconds(5);
constexpr auto kMaxWait = std::chrono::seconds(1);
// While the sound server is gone: the least time between two attempts to
// open a stream again.
constexpr auto kRetryInterval = std::chrono::milliseconds(400);

class TStreamSoundService : public TSoundService {
public:
    TStreamSoundService(std::unique_ptr<TAudioBackend> backend, std::chrono::milliseconds closeWhenIdle);
    ~TStreamSoundService() override;
    TStreamSoundService(const TStreamSoundService&) = delete;
    TStreamSoundService& operator=(const TStreamSoundService&) = delete;

    void Play(const std::string& fileName, const std::optional<TEventStamp>& event) override;
    std::optional<TMonoTime> DueFor(const TEventStamp& event) const override;
    std::chrono::nanoseconds OutputDelay() const override { return kLead + backend_->OutputLatency(); }

private:
    struct TWaiting {
        TCueSamplesPtr samples;
        TEventStamp event;
    };
    bool Open();
    bool Reopen();
    void Close();
    bool CheckLost();
    void CloseIfIdle();
    void PlaceWaiting();

    std::unique_ptr<TAudioBackend> backend_;
    std::unique_ptr<TCueMixer> mixer_;  // while the stream is open
    std::optional<TCuePlacement> placement_;
    std::unique_ptr<TCueLibrary> cues_;
    std::vector<TWaiting> waiting_;  // for the new stream's timing
    TMonoTime waitingSince_{};
    bool lost_ = false;  // the stream went with its server, not yet back
    bool resuming_ = false;  // back after a loss, no cue placed yet
    int marginFrames_ = 0;
    TMonoTime nextAttempt_{};
    QTimer idleTimer_;
    QTimer waitTimer_;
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
    // Opened now, so the cues are read and the device's pace measured before the first START.
    if (Open())
        idleTimer_.start();
}

TStreamSoundService::~TStreamSoundService() { Close(); }

bool TStreamSoundService::Open()
{
    const std::optional<TStreamFormat> format = backend_->Open();
    if (!format)
        return false;
    mixer_ = std::make_unique<TCueMixer>(format->rate);
    placement_.emplace(format->rate, kLead, format->bufferFrames);
    marginFrames_ = format->bufferFrames;
    if (!cues_ || cues_->Rate() != format->rate) {
        cues_ = std::make_unique<TCueLibrary>(format->rate);
        // The four cues are read now, so the first of each plays without a read.
        for (const char* name : {"soft.wav", "loud.wav", "mark.wav", "fin.wav"})
            cues_->Samples(name);
    }
    backend_->Start(*mixer_);
    return true;
}

void TStreamSoundService::Close()
{
    if (!mixer_)
        return;
    backend_->Close();  // the audio thread has stopped when it returns
    mixer_.reset();
    placement_.reset();
    waiting_.clear();
    waitTimer_.stop();
}

// Reopens a stream closed by idleness at once; one lost with its server
// only now and then, and says when sound is back.
bool TStreamSoundService::Reopen()
{
    if (!lost_)
        return Open();
    const TMonoTime now = TMonoClock::now();
    if (now < nextAttempt_)
        return false;
    nextAttempt_ = now + kRetryInterval;
    if (!Open())
        return false;
    lost_ = false;
    resuming_ = true;
    std::fprintf(stderr, "tockwise: sound is back\n");
    return true;
}

// Whether the open stream has been lost with its server; closes it if so.
bool TStreamSoundService::CheckLost()
{
    if (!mixer_ || !backend_->Lost())
        return false;
    Close();
    lost_ = true;
    nextAttempt_ = TMonoClock::now() + kRetryInterval;
    std::fprintf(stderr, "tockwise: the sound server has gone; running without sound until it is back\n");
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
    if (!mixer_ && !Reopen())
        return;
    TCueSamplesPtr samples = cues_->Samples(fileName);
    if (event) {
        if (waiting_.empty())
            waitingSince_ = TMonoClock::now();
        waiting_.push_back({std::move(samples), *event});
        PlaceWaiting();
    } else {
        mixer_->Submit(std::move(samples), std::nullopt);
    }
    idleTimer_.start();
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
    if (!timing.valid && TMonoClock::now() - waitingSince_ < kMaxWait) {
        if (!waitTimer_.isActive())
            waitTimer_.start();
        return;
    }
    for (TWaiting& w : waiting_) {
        // Back after a loss, the beat goes on where it was: a cue whose
        // place on it has gone by while the stream started is left out, so
        // that it does not anchor the grid late.
        if (resuming_ && timing.valid && timing.FrameAt(w.event.due + kLead) < timing.nextFrame + marginFrames_)
            continue;
        resuming_ = false;
        const std::optional<std::int64_t> frame =
            timing.valid ? std::optional<std::int64_t>(placement_->FrameFor(w.event, timing)) : std::nullopt;
        mixer_->Submit(std::move(w.samples), frame);
    }
    waiting_.clear();
    waitTimer_.stop();
}

std::optional<TMonoTime> TStreamSoundService::DueFor(const TEventStamp& event) const
{
    if (!placement_)
        return std::nullopt;
    return placement_->DueFor(event, backend_->Timing());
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
