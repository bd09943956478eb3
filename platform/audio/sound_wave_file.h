#pragma once
// Reads a wave file and converts it for the cue mixer.

#include <string>

#include "platform/audio/audio_cue_samples.h"

// Any wave format SDL reads (PCM, float, ADPCM, A-law, mu-law), mixed down to
// mono float at `rate`. Null if the file cannot be read or holds no sound.
TCueSamplesPtr LoadWaveFile(const std::string& path, int rate);
