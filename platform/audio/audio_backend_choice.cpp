#include "platform/audio/audio_backend_choice.h"

#include <cstdlib>
#include <string_view>

namespace {

// SDL's names for the sound servers: naming them asks for a sound server,
// which we speak to ourselves; any other driver is SDL's alone.
bool NamesASoundServer(std::string_view driver)
{
    return driver.empty() || driver == "pulseaudio" || driver == "pulse" || driver == "pipewire";
}

} // namespace

const char* AudioSystemName(TAudioSystem system)
{
    switch (system) {
    case TAudioSystem::PipeWire:
        return "PipeWire";
    case TAudioSystem::PulseAudio:
        return "PulseAudio";
    case TAudioSystem::Sdl:
        break;
    }
    return "SDL";
}

TAudioBackendProbes RealAudioBackendProbes()
{
    return TAudioBackendProbes{&CreatePipeWireAudioBackend, &CreatePulseAudioBackend, &CreateSdlAudioBackend};
}

TChosenAudioBackend ChooseAudioBackend(const char* sdlDriver, const TAudioBackendProbes& probes)
{
    if (!sdlDriver || NamesASoundServer(sdlDriver)) {
        if (auto backend = probes.pipeWire())
            return {TAudioSystem::PipeWire, std::move(backend)};
        if (auto backend = probes.pulseAudio())
            return {TAudioSystem::PulseAudio, std::move(backend)};
    }
    return {TAudioSystem::Sdl, probes.sdl()};
}

TChosenAudioBackend ChooseAudioBackend()
{
    return ChooseAudioBackend(std::getenv("SDL_AUDIODRIVER"), RealAudioBackendProbes());
}
