#include "form/form.h"

// The cue files are played by bare name; the sound service finds them and
// places a cue started from a timer event on that event's exact due time.
void TForm1::PlayCue(const std::string& cueName)
{
    Sound.PlaySound(cueName);
}
