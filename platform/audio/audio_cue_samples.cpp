#include "platform/audio/audio_cue_samples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The tone played for a cue file that cannot be played: a short, bright
// tick that stands out from a desktop's sounds without being shrill.
constexpr int kToneMs = 150;           // shorter than the fastest beat's period
constexpr double kToneHz = 988.0;       // B5, with its octave for brightness
constexpr double kOvertone = 0.3;       // the octave's share
constexpr double kAttackSeconds = 0.002;  // ramps in and out: no click of its own
constexpr double kDecaySeconds = 0.05;  // a struck sound's decay, not a beep
constexpr double kLevel = 0.35;         // with the overtone, under full scale

} // namespace

TCueSamplesPtr MakeDefaultTone(int rate)
{
    auto tone = std::make_shared<TCueSamples>();
    tone->rate = rate;
    const int length = rate * kToneMs / 1000;
    tone->samples.resize(std::size_t(length));
    const double attack = rate * kAttackSeconds;
    for (int i = 0; i < length; ++i) {
        const double t = double(i) / rate;
        const double envelope =
            std::min(1.0, i / attack) * std::exp(-t / kDecaySeconds) * std::min(1.0, (length - i) / attack);
        const double wave = std::sin(2 * std::numbers::pi * kToneHz * t) +
                            kOvertone * std::sin(2 * std::numbers::pi * 2 * kToneHz * t);
        tone->samples[std::size_t(i)] = float(kLevel * envelope * wave);
    }
    return tone;
}
