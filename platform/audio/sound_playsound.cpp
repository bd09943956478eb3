/*
 * Forwards cue names to the application's sound service, a played one with the current event;
 * without an application, nothing happens.
 */
#include "platform/audio/sound.h"

#include "platform/vcl/application.h"

void PlaySound(const std::string& fileName)
{
    if (Application)
        Application->Sound().Play(fileName, Application->CurrentEvent());
}

void ExpectSounds(const std::vector<std::string>& fileNames)
{
    if (Application)
        Application->Sound().Expect(fileNames);
}
