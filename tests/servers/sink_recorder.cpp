/*
 * Captures a PulseAudio source on a thread of its own and finds the onsets once that thread is
 * joined. The samples have no lock: the recording thread alone touches them until the join, so
 * nothing may read them sooner.
 */
#include "tests/servers/sink_recorder.h"

#include <pulse/simple.h>

#include <chrono>
#include <cstdlib>

#include "platform/timer/clock.h"
#include "tests/support/onsets.h"

namespace {

constexpr int kChunk = 480;  // frames a read: 10 ms

} // namespace

TSinkRecorder::TSinkRecorder(std::string source) : source_(std::move(source))
{
    samples_.reserve(std::size_t(kRate) * 30);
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
    // In bytes: 480 mono frames of 2 bytes make 960, one read's worth.
    attr.fragsize = kChunk * 2;
    pa_simple* s = nullptr;
    const TMonoTime giveUp = TMonoClock::now() + std::chrono::seconds(10);
    while (!stop_ && !s && TMonoClock::now() < giveUp) {
        s = pa_simple_new(nullptr, "tockwise-test-recorder", PA_STREAM_RECORD, source_.c_str(), "record", &spec,
                          nullptr, &attr, nullptr);
        if (!s)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!s)
        return;
    std::int16_t chunk[kChunk];
    // The flag is looked at only between blocking reads, so a join waits out the read under way.
    while (!stop_) {
        if (pa_simple_read(s, chunk, sizeof chunk, nullptr) < 0)
            break;  // the server went away
        samples_.insert(samples_.end(), chunk, chunk + kChunk);
    }
    pa_simple_free(s);
}

std::vector<std::int64_t> TSinkRecorder::Onsets()
{
    stop_ = true;
    // Already joined on a second call, which then searches the same samples again.
    if (thread_.joinable())
        thread_.join();
    constexpr double kLoud = 650;  // -34 dBFS
    // The quiet stretch is 48000 / 50 = 960 frames, 20 ms.
    return ::Onsets(samples_, TOnsetRule{kLoud, kLoud, kRate / 50});
}
