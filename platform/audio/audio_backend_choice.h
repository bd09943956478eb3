#pragma once
// Which output stream backend to use, chosen at start-up by which sound
// server answers: PipeWire natively where its daemon answers, else PulseAudio
// through libpulse where a server answers (PulseAudio itself, or PipeWire's
// PulseAudio server where only that is reachable), else SDL's audio (ALSA,
// JACK, or no sound at all). SDL_AUDIODRIVER naming one of SDL's other
// drivers (the tests' dummy and disk, alsa, jack) chooses SDL with it.

#include <functional>
#include <memory>

#include "platform/audio/audio_backend.h"

// The backends there are, in the order they are looked for; each one's
// factory below. Adding one: a value here, its name in AudioSystemName, its
// probe in TAudioBackendProbes and FindServer (audio_backend_choice.cpp).
enum class TAudioSystem { PipeWire, PulseAudio, Sdl };

// A PipeWire / PulseAudio client of a server that is there (answering or
// not), or nothing; a server's backend is a TServerAudioBackend
// (audio_server_backend.h).
std::unique_ptr<TAudioBackend> CreatePipeWireAudioBackend();
std::unique_ptr<TAudioBackend> CreatePulseAudioBackend();
// Through SDL's audio, whichever driver SDL chooses (or SDL_AUDIODRIVER names).
std::unique_ptr<TAudioBackend> CreateSdlAudioBackend();

const char* AudioSystemName(TAudioSystem system);

// Each makes a backend connected to its sound system, or nothing (quietly)
// when that does not answer. The seam the choice is tested through.
struct TAudioBackendProbes {
    std::function<std::unique_ptr<TAudioBackend>()> pipeWire;
    std::function<std::unique_ptr<TAudioBackend>()> pulseAudio;
    std::function<std::unique_ptr<TAudioBackend>()> sdl;
};
TAudioBackendProbes RealAudioBackendProbes();

struct TChosenAudioBackend {
    TAudioSystem system = TAudioSystem::Sdl;
    std::unique_ptr<TAudioBackend> backend;
};
// `sdlDriver`: SDL_AUDIODRIVER's value, null when it is not set.
TChosenAudioBackend ChooseAudioBackend(const char* sdlDriver, const TAudioBackendProbes& probes);

// The choice for this process's environment.
TChosenAudioBackend ChooseAudioBackend();

// The same choice made as the program needs it: not at once, but by the
// backend's first Open (on the sound link's thread, which opens and closes
// the service's streams, so a server that hangs never holds up the window); and while no server answers, made again
// by each Open, so that a server that starts later is used as soon as it
// answers (SDL's audio serving meanwhile). SDL_AUDIODRIVER naming one of
// SDL's own drivers chooses SDL alone, as above.
std::unique_ptr<TAudioBackend> CreateSystemAudioBackend(const char* sdlDriver, TAudioBackendProbes probes);
