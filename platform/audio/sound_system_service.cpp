// The sound service over the sound system that answers at start-up.
#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/sound.h"
#include "platform/audio/sound_stream_service.h"

std::unique_ptr<TSoundService> CreateSystemSoundService(std::chrono::milliseconds closeWhenIdle)
{
    return CreateStreamSoundService(ChooseAudioBackend().backend, closeWhenIdle);
}
