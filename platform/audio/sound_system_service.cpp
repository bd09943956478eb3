// The sound service over the sound system that answers, looked for by the
// first cue and, while none does, by each later one.
#include <cstdlib>

#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/sound.h"
#include "platform/audio/sound_stream_service.h"

std::unique_ptr<TSoundService> CreateSystemSoundService(std::chrono::milliseconds closeWhenIdle)
{
    return CreateStreamSoundService(CreateSystemAudioBackend(std::getenv("SDL_AUDIODRIVER"), RealAudioBackendProbes()),
                                    closeWhenIdle);
}
