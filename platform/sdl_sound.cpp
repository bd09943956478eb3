// The sound service over SDL's audio: one output stream that runs from start
// to end, a cue mixer feeding it, and the cue files looked up and converted
// on the GUI thread.
//
// Output latency: a cue due at time T starts on the frame the device asks for
// at T + 200 ms. The device buffer is the largest power of two up to 100 ms
// (4096 frames, 85 ms at 48 kHz), which keeps the sound server's work low;
// the rest leaves a handler that runs up to about 75 ms late (a busy GUI
// thread) still ahead of the buffer its cue falls in.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/audio_cue_mixer.h"
#include "platform/sound.h"
#include "platform/sound_cue_files.h"

namespace {

constexpr auto kOutputLatency = std::chrono::milliseconds(200);
constexpr int kWantedRate = 48000;
constexpr double kMaxBufferSeconds = 0.1;

Uint16 BufferFrames(int rate)
{
    int frames = 256;
    while (frames * 2 <= rate * kMaxBufferSeconds)
        frames *= 2;
    return Uint16(frames);
}

class TSdlSoundService : public TSoundService {
public:
    TSdlSoundService();
    ~TSdlSoundService() override;
    TSdlSoundService(const TSdlSoundService&) = delete;
    TSdlSoundService& operator=(const TSdlSoundService&) = delete;

    void Play(const std::string& fileName, std::optional<TMonoTime> due) override;

private:
    static void Callback(void* userdata, Uint8* stream, int length);

    bool audioInitialised_ = false;
    SDL_AudioDeviceID device_ = 0;
    int channels_ = 1;
    std::unique_ptr<TCueMixer> mixer_;
    std::unique_ptr<TCueLibrary> cues_;
};

TSdlSoundService::TSdlSoundService()
{
    // SDL would otherwise turn SIGINT and SIGTERM into events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "tockwise: no audio (%s); running without sound\n", SDL_GetError());
        return;
    }
    audioInitialised_ = true;

    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = BufferFrames(kWantedRate);
    wanted.callback = &TSdlSoundService::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
        std::fprintf(stderr, "tockwise: no audio device (%s); running without sound\n", SDL_GetError());
        return;
    }
    channels_ = obtained.channels;
    mixer_ = std::make_unique<TCueMixer>(obtained.freq, kOutputLatency);
    cues_ = std::make_unique<TCueLibrary>(obtained.freq);
    // The four cues are read now, so the first of each plays without a read.
    for (const char* name : {"soft.wav", "loud.wav", "mark.wav", "fin.wav"})
        cues_->Samples(name);
    SDL_PauseAudioDevice(device_, 0);
}

TSdlSoundService::~TSdlSoundService()
{
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);  // joins the audio thread
    mixer_.reset();
    if (audioInitialised_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TSdlSoundService::Play(const std::string& fileName, std::optional<TMonoTime> due)
{
    if (!mixer_)
        return;
    mixer_->Submit(cues_->Samples(fileName), due);
}

void TSdlSoundService::Callback(void* userdata, Uint8* stream, int length)
{
    const TMonoTime now = TMonoClock::now();
    auto* self = static_cast<TSdlSoundService*>(userdata);
    const int frames = length / int(sizeof(float)) / self->channels_;
    self->mixer_->Render(reinterpret_cast<float*>(stream), frames, self->channels_, now);
}

} // namespace

std::unique_ptr<TSoundService> CreateSdlSoundService() { return std::make_unique<TSdlSoundService>(); }
