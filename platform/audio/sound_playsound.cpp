#include "platform/audio/sound.h"

#include "platform/vcl/application.h"

void PlaySound(const std::string& fileName)
{
    if (Application)
        Application->Sound().Play(fileName, Application->CurrentEvent());
}
