/*
 * Loads a WAV file and converts it to mono float samples at the wanted rate through an SDL audio
 * stream, giving null when a step fails.
 */
#include "platform/sound_wave_file.h"

#include <SDL.h>

#include <memory>

TCueSamplesPtr LoadWaveFile(const std::string& path, int rate)
{
    SDL_AudioSpec spec{};
    Uint8* raw = nullptr;
    Uint32 rawLength = 0;
    if (!SDL_LoadWAV(path.c_str(), &spec, &raw, &rawLength))
        return nullptr;
    std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> wave(raw, &SDL_FreeWAV);

    std::unique_ptr<SDL_AudioStream, decltype(&SDL_FreeAudioStream)> stream(
        SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, rate), &SDL_FreeAudioStream);
    // The flush releases input the stream holds back for resampling; without it the end of the cue
    // could be missing.
    if (!stream || SDL_AudioStreamPut(stream.get(), wave.get(), int(rawLength)) != 0 ||
        SDL_AudioStreamFlush(stream.get()) != 0)
        return nullptr;

    auto cue = std::make_shared<TCueSamples>();
    cue->rate = rate;
    // SDL counts bytes: 4000 available bytes make 1000 samples.
    cue->samples.resize(std::size_t(SDL_AudioStreamAvailable(stream.get())) / sizeof(float));
    const int got = SDL_AudioStreamGet(stream.get(), cue->samples.data(), int(cue->samples.size() * sizeof(float)));
    // Covers both an error (-1) and a wave without samples (0).
    if (got <= 0)
        return nullptr;
    cue->samples.resize(std::size_t(got) / sizeof(float));
    return cue;
}
