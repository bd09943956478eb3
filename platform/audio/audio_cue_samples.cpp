#include "platform/audio/audio_cue_samples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TCueSamplesPtr MakeDefaultTone(int rate)
{
    auto tone = std::make_shared<TCueSamples>();
    tone->rate = rate;
    const int length = rate * 15 / 100;  // 150 ms
    tone->samples.resize(std::size_t(length));
    const double attack = rate * 0.002;
    for (int i = 0; i < length; ++i) {
        const double t = double(i) / rate;
        // Ramp in and out over a few milliseconds so the tone itself makes no click.
        const double envelope = std::min(1.0, i / attack) * std::exp(-t / 0.05) * std::min(1.0, (length - i) / attack);
        const double wave = std::sin(2 * std::numbers::pi * 988.0 * t) + 0.3 * std::sin(2 * std::numbers::pi * 1976.0 * t);
        tone->samples[std::size_t(i)] = float(0.35 * envelope * wave);
    }
    return tone;
}
