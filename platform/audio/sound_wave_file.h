#pragma once
// Reads a wave file and converts it for the cue mixer. Whatever a file holds
// (any size, rate, width, channel count, or garbage), the work and memory it
// costs are bounded, and it either gives a sound or says why it gives none.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio/audio_cue_samples.h"

// The most a cue file may be: a few seconds of any format there is, and
// then some; a larger one is refused without being read.
constexpr std::uintmax_t kMaxCueFileBytes = std::uintmax_t(4) << 20;
// The longest sound a cue may last: a bell that rings out, not a recording.
constexpr int kMaxCueSeconds = 10;
// The rates a cue file may have: below, no sound a cue could be (the lowest
// in use is telephony's 8000); above, none a sound card plays.
constexpr int kLowestCueFileRate = 1000;
constexpr int kHighestCueFileRate = 384000;
// The most one conversion step may hold at once: a file within the limits
// above needs a few megabytes, 32 at the very most (4 MB of ADPCM decoded to
// 16 MB, widened to float); whatever would need more is refused.
constexpr std::size_t kMaxConversionBytes = std::size_t(64) << 20;

// A wave file's sound, or why it has none (a reason for the line said about
// it: "it is not a wave file" ...).
struct TWaveSound {
    TCueSamplesPtr sound;
    std::string refusal;
};

// Any wave format SDL reads (PCM of 8 to 32 bits, float, ADPCM, A-law,
// mu-law, up to 8 channels), mixed down to mono float at the file's own
// rate. `bytes` is the whole file; chunk sizes that claim more than it
// holds are cut to what it holds.
TWaveSound DecodeWave(std::string bytes);
// The file read whole (refused unread when over kMaxCueFileBytes), decoded.
TWaveSound ReadWaveFile(const std::string& path);
// `sound` at `rate`: the same samples when the rates agree. Null if the
// conversion is refused.
TCueSamplesPtr ResampleCue(const TCueSamplesPtr& sound, int rate);
// Both: mono float at `rate`, or null.
TCueSamplesPtr LoadWaveFile(const std::string& path, int rate);
