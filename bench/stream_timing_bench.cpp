// How a fresh stream's timing settles: the backend the program would choose
// is opened with a silent renderer, and its mapping from frames to the
// system clock is read every 10 ms. For one frame a few seconds in, each
// reading's idea of when it is asked for is compared with the last reading's
// (the settled one): a grid anchored by a reading that far off has its
// sound that far from its picture.
//
// stream_timing_bench [SECONDS]   (default 12)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio/audio_backend_choice.h"

namespace {

class TSilence : public TAudioRenderer {
public:
    void Render(float* out, int frames, int channels, std::int64_t) override
    {
        std::fill(out, out + std::size_t(frames) * std::size_t(channels), 0.0f);
    }
};

struct TReading {
    double sinceOpenMs;
    bool valid;
    std::int64_t timeOfProbeNs;
};

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 12.0;
    TChosenAudioBackend chosen = ChooseAudioBackend();
    if (!chosen.backend || !chosen.backend->Available()) {
        std::fprintf(stderr, "no sound system\n");
        return 1;
    }
    TSilence silence;
    const TMonoTime opened = TMonoClock::now();
    const std::optional<TStreamFormat> format = chosen.backend->Open();
    if (!format) {
        std::fprintf(stderr, "no stream\n");
        return 1;
    }
    chosen.backend->Start(silence);
    const TMonoTime started = TMonoClock::now();
    const std::int64_t probe = std::int64_t(format->rate) * 5;  // a frame 5 s into the stream
    std::vector<TReading> readings;
    while (TMonoClock::now() - opened < std::chrono::duration<double>(seconds)) {
        const TStreamTiming t = chosen.backend->Timing();
        const double since = std::chrono::duration<double, std::milli>(TMonoClock::now() - opened).count();
        readings.push_back({since, t.valid, t.valid ? t.TimeOf(probe).time_since_epoch().count() : 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    chosen.backend->Close();
    const TReading& last = readings.back();
    std::printf("%s, %d Hz, %d frames a buffer; open+start %.1f ms; output latency %.1f ms\n",
                AudioSystemName(chosen.system), format->rate, format->bufferFrames,
                std::chrono::duration<double, std::milli>(started - opened).count(),
                std::chrono::duration<double, std::milli>(chosen.backend->OutputLatency()).count());
    if (!last.valid) {
        std::printf("the timing never became valid\n");
        return 1;
    }
    const auto firstValid = std::find_if(readings.begin(), readings.end(), [](const TReading& r) { return r.valid; });
    std::printf("valid after %.0f ms\n", firstValid->sinceOpenMs);
    std::printf("  since open   frame %lld asked for, against the last reading (ms): worst in window\n",
                static_cast<long long>(probe));
    double windowEnd = 0;
    double worst = 0;
    for (const TReading& r : readings) {
        if (!r.valid)
            continue;
        const double off = double(r.timeOfProbeNs - last.timeOfProbeNs) / 1e6;
        if (std::abs(off) > std::abs(worst))
            worst = off;
        if (r.sinceOpenMs >= windowEnd) {
            std::printf("  %7.0f ms   %+9.3f\n", r.sinceOpenMs, worst);
            windowEnd = r.sinceOpenMs + (r.sinceOpenMs < 2000 ? 100 : 1000);
            worst = 0;
        }
    }
    return 0;
}
