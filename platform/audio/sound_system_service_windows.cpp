// The sound service over WASAPI, the one sound system there is on Windows.
#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/audio_backend_choice_windows.h"
#include "platform/audio/sound.h"
#include "platform/audio/sound_stream_service.h"

std::unique_ptr<TSoundService> CreateSystemSoundService(std::chrono::milliseconds closeWhenIdle)
{
    return CreateStreamSoundService(CreateWasapiAudioBackend(), closeWhenIdle);
}

// What the Linux build plays through SDL's audio plays through WASAPI here:
// the Windows build carries no SDL.
std::unique_ptr<TAudioBackend> CreateSdlAudioBackend() { return CreateWasapiAudioBackend(); }
