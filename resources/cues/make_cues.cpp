// Makes the four cue sounds: make_cues <folder>. Mono, 16-bit, 48 kHz.
//   loud.wav  an accented click        soft.wav  a softer, lower click
//   mark.wav  a two-tone chime         fin.wav   a longer bell
// The clicks start at full strength on their first sample, so their onsets
// can be found to the sample in a recording.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "resources/cues/wave_writer.h"

namespace {

constexpr int kRate = 48000;

struct TPartial {
    double frequency;  // Hz
    double amplitude;
    double decay;      // seconds to fall to 1/e
};

// A sum of decaying partials starting at `start` seconds; `attack` seconds of
// ramp (0: in phase with a cosine, so the first sample is the loudest).
void AddStrike(std::vector<float>& out, double start, double attack, const std::vector<TPartial>& partials)
{
    const auto first = std::size_t(std::lround(start * kRate));
    for (std::size_t i = first; i < out.size(); ++i) {
        const double t = double(i - first) / kRate;
        const double ramp = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        double v = 0;
        for (const TPartial& p : partials)
            v += p.amplitude * std::exp(-t / p.decay) * std::cos(2 * std::numbers::pi * p.frequency * t);
        out[i] += float(ramp * v);
    }
}

// Scales to the given peak and fades the last milliseconds out, so no cue ends on a step.
void Finish(std::vector<float>& out, double peak)
{
    float max = 0;
    for (float s : out)
        max = std::max(max, std::abs(s));
    const int tail = kRate / 200;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t left = out.size() - i;
        const double fade = left < std::size_t(tail) ? double(left) / tail : 1.0;
        out[i] = float(out[i] / max * peak * fade);
    }
}

std::vector<float> Click(double seconds, double peak, const std::vector<TPartial>& partials)
{
    std::vector<float> out(std::size_t(seconds * kRate));
    AddStrike(out, 0, 0, partials);
    Finish(out, peak);
    return out;
}

std::vector<float> Chime()
{
    std::vector<float> out(std::size_t(0.9 * kRate));
    AddStrike(out, 0.0, 0.001, {{1046.5, 1.0, 0.16}, {2093.0, 0.25, 0.08}, {3139.5, 0.08, 0.04}});
    AddStrike(out, 0.16, 0.001, {{1318.5, 1.0, 0.28}, {2637.0, 0.25, 0.12}, {3955.5, 0.08, 0.06}});
    Finish(out, 0.7);
    return out;
}

std::vector<float> Bell()
{
    // A church-bell series over C5: hum, prime, minor third, fifth, nominal and two above.
    const double f = 523.25;
    std::vector<float> out(std::size_t(2.5 * kRate));
    AddStrike(out, 0.0, 0.002,
              {{f * 0.5, 0.35, 1.2}, {f, 1.0, 0.9}, {f * 1.19, 0.45, 0.6}, {f * 1.5, 0.3, 0.5},
               {f * 2.0, 0.55, 0.4}, {f * 2.74, 0.2, 0.2}, {f * 3.76, 0.12, 0.12}});
    Finish(out, 0.7);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cues <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        std::vector<float> samples;
    } cues[] = {
        {"loud.wav", Click(0.06, 0.9, {{1600, 1.0, 0.012}, {2900, 0.5, 0.007}, {4400, 0.25, 0.004}})},
        {"soft.wav", Click(0.045, 0.45, {{1100, 1.0, 0.010}, {2100, 0.4, 0.006}})},
        {"mark.wav", Chime()},
        {"fin.wav", Bell()},
    };
    for (const auto& cue : cues) {
        if (!WriteWave16(folder + "/" + cue.name, cue.samples, kRate)) {
            std::fprintf(stderr, "make_cues: cannot write %s/%s\n", folder.c_str(), cue.name);
            return 1;
        }
    }
    return 0;
}
