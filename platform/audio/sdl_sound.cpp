// The sound service over SDL's audio: an output stream, a cue mixer feeding
// it, and the cue files looked up and converted on the GUI thread.
//
// Output latency: a cue due at time T starts on the frame the device asks for
// at T + 200 ms. The device buffer is the largest power of two up to 100 ms
// (4096 frames, 85 ms at 48 kHz), which keeps the sound server's work low;
// the rest leaves a handler that runs up to about 75 ms late (a busy GUI
// thread) still ahead of the buffer its cue falls in.
//
// The stream is opened in the default output's own rate and (up to stereo)
// channel count where the driver tells them, so the sound server mixes it
// without resampling or remapping it.
//
// The stream is closed after 20 s without a cue, so an idle window costs
// neither us nor the sound server a wake-up, and opened again by the next cue
// (the first tick of a run comes a whole beat after START, and the latency
// covers the opening). The device's rate as measured against the system
// clock is kept for the next stream, so its grid is right from the start.
#include <QTimer>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/audio/audio_cue_mixer.h"
#include "platform/audio/sound.h"
#include "platform/audio/sound_cue_files.h"

namespace {

constexpr auto kOutputLatency = std::chrono::milliseconds(200);
constexpr int kWantedRate = 48000;
constexpr double kMaxBufferSeconds = 0.1;

// The rate and channel count to ask for: the default output's own where the
// driver tells them (a PulseAudio sink does; the dummy and disk drivers do not).
void PreferDeviceFormat(SDL_AudioSpec& wanted)
{
    char* name = nullptr;
    SDL_AudioSpec native{};
    if (SDL_GetDefaultAudioInfo(&name, &native, 0) != 0)
        return;
    SDL_free(name);
    if (native.freq >= 8000 && native.freq <= 192000)
        wanted.freq = native.freq;
    if (native.channels >= 1)
        wanted.channels = Uint8(native.channels >= 2 ? 2 : 1);
}

Uint16 BufferFrames(int rate)
{
    int frames = 256;
    while (frames * 2 <= rate * kMaxBufferSeconds)
        frames *= 2;
    return Uint16(frames);
}

class TSdlSoundService : public TSoundService {
public:
    explicit TSdlSoundService(std::chrono::milliseconds closeWhenIdle);
    ~TSdlSoundService() override;
    TSdlSoundService(const TSdlSoundService&) = delete;
    TSdlSoundService& operator=(const TSdlSoundService&) = delete;

    void Play(const std::string& fileName, const std::optional<TEventStamp>& event) override;

private:
    bool Open();
    void Close();
    void CloseIfIdle();
    static void Callback(void* userdata, Uint8* stream, int length);

    bool audioInitialised_ = false;
    bool reportedNoDevice_ = false;
    SDL_AudioDeviceID device_ = 0;
    int channels_ = 1;
    std::optional<double> deviceRate_;  // measured on an earlier stream
    int deviceRateNominal_ = 0;         // the rate that stream was opened at
    std::unique_ptr<TCueMixer> mixer_;
    std::unique_ptr<TCueLibrary> cues_;
    QTimer idleTimer_;
};

TSdlSoundService::TSdlSoundService(std::chrono::milliseconds closeWhenIdle)
{
    // SDL would otherwise turn SIGINT and SIGTERM into events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "tockwise: no audio (%s); running without sound\n", SDL_GetError());
        return;
    }
    audioInitialised_ = true;
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(closeWhenIdle);
    QObject::connect(&idleTimer_, &QTimer::timeout, [this] { CloseIfIdle(); });
    // Opened now, so the cues are read and the device's rate measured before the first START.
    if (Open())
        idleTimer_.start();
}

TSdlSoundService::~TSdlSoundService()
{
    Close();
    if (audioInitialised_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool TSdlSoundService::Open()
{
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    PreferDeviceFormat(wanted);
    wanted.samples = BufferFrames(wanted.freq);
    wanted.callback = &TSdlSoundService::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
        if (!reportedNoDevice_)
            std::fprintf(stderr, "tockwise: no audio device (%s); running without sound\n", SDL_GetError());
        reportedNoDevice_ = true;
        return false;
    }
    channels_ = obtained.channels;
    // A measured rate is only good for a stream at the same nominal rate
    // (the default output may have changed meanwhile).
    if (deviceRateNominal_ != obtained.freq)
        deviceRate_.reset();
    mixer_ = std::make_unique<TCueMixer>(obtained.freq, kOutputLatency, deviceRate_);
    if (!cues_ || cues_->Rate() != obtained.freq) {
        cues_ = std::make_unique<TCueLibrary>(obtained.freq);
        // The four cues are read now, so the first of each plays without a read.
        for (const char* name : {"soft.wav", "loud.wav", "mark.wav", "fin.wav"})
            cues_->Samples(name);
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void TSdlSoundService::Close()
{
    if (device_ == 0)
        return;
    SDL_CloseAudioDevice(device_);  // joins the audio thread
    device_ = 0;
    if (mixer_->Clock().RateMeasured()) {
        deviceRate_ = mixer_->Clock().FramesPerSecond();
        deviceRateNominal_ = mixer_->Rate();
    }
    mixer_.reset();
}

void TSdlSoundService::CloseIfIdle()
{
    if (!mixer_)
        return;
    mixer_->ReleaseUnused();
    if (mixer_->Held() > 0) {
        idleTimer_.start();  // a cue is still sounding or waiting to start
        return;
    }
    Close();
}

void TSdlSoundService::Play(const std::string& fileName, const std::optional<TEventStamp>& event)
{
    if (!audioInitialised_ || (device_ == 0 && !Open()))
        return;
    mixer_->Submit(cues_->Samples(fileName), event ? std::optional<TMonoTime>(event->due) : std::nullopt);
    idleTimer_.start();
}

void TSdlSoundService::Callback(void* userdata, Uint8* stream, int length)
{
    const TMonoTime now = TMonoClock::now();
    auto* self = static_cast<TSdlSoundService*>(userdata);
    const int frames = length / int(sizeof(float)) / self->channels_;
    self->mixer_->Render(reinterpret_cast<float*>(stream), frames, self->channels_, now);
}

} // namespace

std::unique_ptr<TSoundService> CreateSdlSoundService(std::chrono::milliseconds closeWhenIdle)
{
    return std::make_unique<TSdlSoundService>(closeWhenIdle);
}
