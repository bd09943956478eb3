#include "platform/audio/sound_wave_file.h"

#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

TCueSamplesPtr LoadWaveFile(const std::string& path, int rate)
{
    SDL_AudioSpec spec{};
    Uint8* raw = nullptr;
    Uint32 rawLength = 0;
    if (!SDL_LoadWAV(path.c_str(), &spec, &raw, &rawLength))
        return nullptr;
    std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> wave(raw, &SDL_FreeWAV);

    // One conversion over the whole file (an audio stream in SDL 2.26 keeps
    // back the last thousand frames when it resamples).
    SDL_AudioCVT cvt{};
    const int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, rate);
    if (built < 0)
        return nullptr;
    std::vector<Uint8> buffer(std::size_t(rawLength) * std::size_t(built ? cvt.len_mult : 1));
    std::memcpy(buffer.data(), wave.get(), rawLength);
    std::size_t bytes = rawLength;
    if (built) {
        cvt.buf = buffer.data();
        cvt.len = int(rawLength);
        if (SDL_ConvertAudio(&cvt) != 0)
            return nullptr;
        bytes = std::size_t(cvt.len_cvt);
    }
    if (bytes < sizeof(float))
        return nullptr;

    auto cue = std::make_shared<TCueSamples>();
    cue->rate = rate;
    cue->samples.resize(bytes / sizeof(float));
    std::memcpy(cue->samples.data(), buffer.data(), cue->samples.size() * sizeof(float));
    return cue;
}
