#include "tests/servers/sink_recorder.h"

#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

constexpr int kChunk = 48;  // frames a read: 1 ms

std::int64_t MonoNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TSinkRecorder::TSinkRecorder(std::string source) : source_(std::move(source))
{
    samples_.reserve(std::size_t(kRate) * 30);
    reads_.reserve(std::size_t(kRate / kChunk) * 30);
    thread_ = std::thread([this] { Record(); });
}

TSinkRecorder::~TSinkRecorder()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void TSinkRecorder::Record()
{
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.fragsize = kChunk * 2;
    pa_simple* s = nullptr;
    const std::int64_t giveUp = MonoNs() + 10'000'000'000;
    while (!stop_ && !s && MonoNs() < giveUp) {
        s = pa_simple_new(nullptr, "tockwise-test-recorder", PA_STREAM_RECORD, source_.c_str(), "record", &spec,
                          nullptr, &attr, nullptr);
        if (!s)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!s)
        return;
    std::int16_t chunk[kChunk];
    std::int64_t frames = 0;
    while (!stop_) {
        if (pa_simple_read(s, chunk, sizeof chunk, nullptr) < 0)
            break;  // the server went away
        const std::int64_t now = MonoNs();
        const pa_usec_t latency = pa_simple_get_latency(s, nullptr);
        frames += kChunk;
        samples_.insert(samples_.end(), chunk, chunk + kChunk);
        reads_.push_back({frames, now, std::int64_t(latency)});
    }
    pa_simple_free(s);
}

std::vector<TSinkRecorder::TOnset> TSinkRecorder::Onsets()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    std::vector<TOnset> onsets;
    if (reads_.empty())
        return onsets;
    // Frame n (from the recording's start) was rendered at origin + n / rate:
    // each read's last frame was rendered `latency` before the read returned,
    // or earlier where the read was held up; the median of what the reads
    // say. Only the later half: a sink that has just started may deliver
    // what it rendered ahead in a burst.
    std::vector<double> origins;
    for (std::size_t i = reads_.size() / 2; i < reads_.size(); ++i) {
        const TRead& r = reads_[i];
        origins.push_back(double(r.ns) - double(r.latencyUs) * 1000 - double(r.frames) * 1e9 / kRate);
    }
    std::nth_element(origins.begin(), origins.begin() + std::ptrdiff_t(origins.size() / 2), origins.end());
    const double origin = origins[origins.size() / 2];
    constexpr int kLoud = 650;          // -34 dBFS
    constexpr int kQuiet = kRate / 50;  // 20 ms
    std::int64_t lastLoud = -kQuiet - 1;
    for (std::size_t n = 0; n < samples_.size(); ++n) {
        if (std::abs(int(samples_[n])) <= kLoud)
            continue;
        if (std::int64_t(n) - lastLoud > kQuiet)
            onsets.push_back({std::int64_t(n), std::int64_t(origin + double(n) * 1e9 / kRate)});
        lastLoud = std::int64_t(n);
    }
    return onsets;
}
