/*
 * Hands a cue to the application's sound service with the current event's due time, or does
 * nothing without an application.
 */
#include "platform/sound.h"

#include "platform/application.h"

void PlaySound(const std::string& fileName)
{
    if (Application)
        Application->Sound().Play(fileName, Application->CurrentEventDue());
}
