#pragma once
// Finds where each sound in a recording starts, for the tests and benchmarks
// that count ticks in frames. Levels are in the samples' own units.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TOnsetRule {
    double quiet;               // a sample no louder than this is silence
    double loud;                // a sound starts on a sample louder than this
    std::int64_t quietFrames;   // after at least this many samples of silence
};

// The index of each sample that starts a sound by `rule`. A sample louder than
// `quiet` but not than `loud` ends the silence without starting a sound. The
// recording is taken to begin after silence.
template <class Sample>
std::vector<std::int64_t> Onsets(const std::vector<Sample>& samples, const TOnsetRule& rule)
{
    std::vector<std::int64_t> onsets;
    std::int64_t silent = rule.quietFrames;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double level = std::abs(double(samples[i]));
        if (level <= rule.quiet) {
            ++silent;
            continue;
        }
        if (silent >= rule.quietFrames && level > rule.loud)
            onsets.push_back(std::int64_t(i));
        silent = 0;
    }
    return onsets;
}
