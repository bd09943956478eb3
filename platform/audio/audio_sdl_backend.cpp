// The output stream through SDL's audio. SDL says nothing about when a frame
// is played, so the timing is estimated from when its callbacks come.
//
// The device buffer is the largest power of two up to 100 ms (4096 frames,
// 85 ms at 48 kHz), which keeps the sound server's work low. The stream is
// opened in the default output's own rate and (up to stereo) channel count
// where the driver tells them, so the sound server mixes it without
// resampling or remapping it. The device's pace as measured on one stream is
// kept for the next, so its timing is right from the start.
#include <SDL.h>
#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/audio/audio_backend_choice.h"
#include "platform/base/messages.h"
#include "platform/timer/clock.h"

namespace {

// SDL counts the users of its audio in plain globals, so starting and ending
// it must take turns: a link left to end on its own (a server that did not
// answer its close) may let its backend go while the next link's thread
// makes one. The only process-wide state here, and it guards SDL's own.
std::mutex& SdlAudioTurns()
{
    static std::mutex turns;
    return turns;
}

// The rate and channel count to ask for: the default output's own where the
// driver tells them (a PulseAudio sink does; the dummy and disk drivers do not).
void PreferDeviceFormat(SDL_AudioSpec& wanted)
{
    char* name = nullptr;
    SDL_AudioSpec native{};
    if (SDL_GetDefaultAudioInfo(&name, &native, 0) != 0)
        return;
    SDL_free(name);
    if (UsableRate(native.freq))
        wanted.freq = native.freq;
    if (native.channels >= 1)
        wanted.channels = Uint8(native.channels >= 2 ? 2 : 1);
}

// Where the buffer's doubling starts, in frames (SDL wants a power of two):
// any usable rate doubles it at least once, to 512 frames (64 ms) at 8 kHz
// and 4096 (85 ms) at 48 kHz, the largest power of two within kLongestBuffer.
constexpr int kShortestBufferFrames = 256;

Uint16 BufferFrames(int rate)
{
    int frames = kShortestBufferFrames;
    while (frames * 2 <= rate * kLongestBuffer.count() / 1000)
        frames *= 2;
    return Uint16(frames);
}

class TSdlAudioBackend : public TAudioBackend {
public:
    TSdlAudioBackend();
    ~TSdlAudioBackend() override;
    TSdlAudioBackend(const TSdlAudioBackend&) = delete;
    TSdlAudioBackend& operator=(const TSdlAudioBackend&) = delete;

    bool Available() const override { return initialised_; }
    std::optional<TStreamFormat> Open() override;
    void Start(TAudioRenderer& renderer) override;
    void Close() override;
    // Read on the GUI thread at any time, also while a stream is being opened
    // on another: the slot alone, which is empty while no stream runs.
    TStreamTiming Timing() const override { return timing_.Read(); }
    // SDL does not say. Its PulseAudio driver keeps about three quarters of
    // a buffer queued ahead of the frame it asks for: measured through
    // PulseAudio 16 and PipeWire 0.3.65 (pipewire-pulse) at 4096 frames, a
    // frame was heard 67 and 50 ms after it was asked for, sink included.
    // (Read on the GUI thread while a stream may be opening on another.)
    std::chrono::nanoseconds OutputLatency() const override
    {
        return std::chrono::nanoseconds(latencyNs_.load(std::memory_order_relaxed));
    }
    // A device that goes away (unplugged, or its driver's server gone)
    // stops: SDL then calls us no more. Asked only while the stream is open
    // and handed over, never beside Open or Start.
    bool Lost() const override
    {
        return device_ != 0 && started_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    }

private:
    static void Callback(void* userdata, Uint8* stream, int length);

    bool initialised_ = false;
    bool reportedNoDevice_ = false;
    // The sound link's thread's while it opens; never read by Timing.
    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;
    TStreamFormat format_;
    std::atomic<std::int64_t> latencyNs_{0};
    std::optional<double> knownNsPerFrame_;  // measured on an earlier stream
    int knownRate_ = 0;                      // the nominal rate it was measured at

    // The audio thread's, while the device is open.
    TAudioRenderer* renderer_ = nullptr;
    std::optional<TCallbackClock> clock_;
    std::int64_t frame_ = 0;
    TStreamTimingSlot timing_;
};

// ALSA's library prints its own lines on standard error for every device it
// fails to open, at each attempt (eight at a time where there is no card);
// we say that there is no device once, ourselves. SDL loads the same library.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

TSdlAudioBackend::TSdlAudioBackend()
{
    const std::lock_guard turn(SdlAudioTurns());
    snd_lib_error_set_handler(&IgnoreAlsaError);
    // SDL would otherwise turn SIGINT and SIGTERM into events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "tockwise: %s\n", NoAudioMessage(SDL_GetError()).c_str());
        return;
    }
    initialised_ = true;
}

TSdlAudioBackend::~TSdlAudioBackend()
{
    Close();
    if (initialised_) {
        const std::lock_guard turn(SdlAudioTurns());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

std::optional<TStreamFormat> TSdlAudioBackend::Open()
{
    if (!initialised_)
        return std::nullopt;
    Close();
    SDL_AudioSpec wanted{};
    wanted.freq = kUsualRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    PreferDeviceFormat(wanted);
    wanted.samples = BufferFrames(wanted.freq);
    wanted.callback = &TSdlAudioBackend::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
        if (!reportedNoDevice_)
            std::fprintf(stderr, "tockwise: %s\n", NoAudioDeviceMessage(SDL_GetError()).c_str());
        reportedNoDevice_ = true;
        return std::nullopt;
    }
    format_ = TStreamFormat{obtained.freq, obtained.channels, obtained.samples};
    latencyNs_.store(std::int64_t(1e9) * 3 * format_.bufferFrames / (4 * format_.rate), std::memory_order_relaxed);
    // A measured pace is only good for a stream at the same nominal rate
    // (the default output may have changed meanwhile).
    if (knownRate_ != obtained.freq)
        knownNsPerFrame_.reset();
    return format_;
}

void TSdlAudioBackend::Start(TAudioRenderer& renderer)
{
    if (device_ == 0)
        return;
    // Set while the device is paused; the audio thread reads them only once
    // SDL has started it.
    renderer_ = &renderer;
    frame_ = 0;
    clock_.emplace(format_.rate, format_.bufferFrames, knownNsPerFrame_);
    timing_.Publish(TStreamTiming{});
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
}

void TSdlAudioBackend::Close()
{
    if (device_ == 0)
        return;
    SDL_CloseAudioDevice(device_);  // joins the audio thread
    device_ = 0;
    started_ = false;
    if (const std::optional<double> pace = clock_ ? clock_->MeasuredNsPerFrame() : std::nullopt) {
        knownNsPerFrame_ = pace;
        knownRate_ = format_.rate;
    }
    clock_.reset();
    renderer_ = nullptr;
    timing_.Publish(TStreamTiming{});
}

void TSdlAudioBackend::Callback(void* userdata, Uint8* stream, int length)
{
    const TMonoTime now = TMonoClock::now();
    auto* self = static_cast<TSdlAudioBackend*>(userdata);
    const int channels = self->format_.channels;
    const int frames = length / int(sizeof(float)) / channels;
    self->clock_->OnCallback(now, self->frame_, frames);
    self->renderer_->Render(reinterpret_cast<float*>(stream), frames, channels, self->frame_);
    self->frame_ += frames;
    self->timing_.Publish(self->clock_->Timing());
}

} // namespace

std::unique_ptr<TAudioBackend> CreateSdlAudioBackend()
{
    return std::make_unique<TSdlAudioBackend>();
}
