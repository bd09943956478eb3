#pragma once
// A cue's sound, already converted to the device's rate: mono float samples,
// never changed once made, so the audio thread can read it without a lock.

#include <memory>
#include <vector>

struct TCueSamples {
    int rate = 0;
    std::vector<float> samples;
};

using TCueSamplesPtr = std::shared_ptr<const TCueSamples>;

// The service's own sound for a cue file that cannot be found or played:
// a short, soft two-partial beep.
TCueSamplesPtr MakeDefaultTone(int rate);
