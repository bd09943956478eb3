// The stream's timing as the callback clock estimates it from made-up
// callback times, and its hand-over between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_stream_clock.h"
#include "tests/platform/audio/simulated_device.h"

using namespace std::chrono_literals;

namespace {

constexpr double kNsPerMs = 1e6;

double MsBetween(TMonoTime a, TMonoTime b) { return std::chrono::duration<double, std::milli>(a - b).count(); }

struct TTimingCase {
    std::string name;
    TDeviceTiming timing;
    double seconds;
    double withinMs;      // how far TimeOf may lie from the device's own timeline once the pace is measured
    double paceWithinPpm; // how far the measured pace may lie from the device's at the end
};

// Until the pace is measured (10 s of baseline after the stream's first
// second, more with noisy callbacks), the nominal rate or a young measurement
// stands in for it: a device 200 ppm off is still placed within this.
constexpr double kUnmeasuredWithinMs = 2;
constexpr auto kMeasuredAfter = 30s;

void PrintTo(const TTimingCase& c, std::ostream* os) { *os << c.name; }

class StreamClockTiming : public ::testing::TestWithParam<TTimingCase> {};

// Wherever it looks (the frames of the next two seconds, as the timers ask),
// the timing says when the device asks for a frame to within a millisecond or
// so from the stream's first second on, and to within its callbacks' jitter
// floor once the pace is measured, stalls, a start burst and drift notwithstanding.
TEST_P(StreamClockTiming, SaysWhenTheDeviceAsksForAFrame)
{
    const TTimingCase& c = GetParam();
    TSimulatedDevice device(c.timing, 3);
    TCallbackClock clock(int(TSimulatedDevice::kRate), TSimulatedDevice::kBuffer);
    double worstMs = 0;
    double worstEarlyMs = 0;
    int checked = 0;
    for (auto cb = device.Next(); cb.time < device.Start() + std::chrono::duration<double>(c.seconds); cb = device.Next()) {
        clock.OnCallback(cb.time, cb.frame, TSimulatedDevice::kBuffer);
        const TStreamTiming t = clock.Timing();
        EXPECT_EQ(t.nextFrame, cb.frame + TSimulatedDevice::kBuffer);
        if (cb.time < device.Start() + 1s)
            continue;
        ASSERT_TRUE(t.valid);
        const bool measured = cb.time > device.Start() + kMeasuredAfter;
        for (std::int64_t ahead : {0, 24000, 96000}) {
            const std::int64_t f = cb.frame + ahead;
            double& worst = measured ? worstMs : worstEarlyMs;
            worst = std::max(worst, std::abs(MsBetween(t.TimeOf(f), device.IdealTimeOf(f))));
            // And the other way round, to the frame.
            ASSERT_NEAR(double(t.FrameAt(t.TimeOf(f))), double(f), 1.0);
        }
        ++checked;
    }
    EXPECT_GT(checked, 10);
    EXPECT_LE(worstEarlyMs, kUnmeasuredWithinMs);
    EXPECT_LE(worstMs, c.withinMs);
    const double devicePace = 1e9 / device.DeviceRate();
    EXPECT_NEAR(clock.Timing().nsPerFrame / devicePace - 1, 0, c.paceWithinPpm * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, StreamClockTiming,
    ::testing::Values(
        TTimingCase{"Exact", {}, 60, 0.001, 0.01},
        TTimingCase{"Fast200ppm", {.driftPpm = 200}, 120, 0.01, 0.01},
        TTimingCase{"Slow200ppm", {.driftPpm = -200}, 120, 0.01, 0.01},
        TTimingCase{"StartBurst", {.jitterMs = 1, .prefillBuffers = 3}, 60, 0.5, 20},
        TTimingCase{"JitterAndStalls",
                    {.driftPpm = 200, .jitterMs = 5, .stallEvery = 13, .stallMs = 100}, 600, 1, 5},
        TTimingCase{"SlowUnderLoad",
                    {.driftPpm = -200, .jitterMs = 10, .stallEvery = 5, .stallMs = 100}, 600, 2, 10}),
    [](const auto& info) { return info.param.name; });

// The device's timing moves (the server changed its latency, or lost data):
// the timing follows within a few seconds, earlier at once.
struct TMoveCase {
    std::string name;
    double jumpMs;
    double followsWithinSeconds;
};

void PrintTo(const TMoveCase& c, std::ostream* os) { *os << c.name; }

class StreamClockMove : public ::testing::TestWithParam<TMoveCase> {};

TEST_P(StreamClockMove, FollowsTheDevice)
{
    const TMoveCase& c = GetParam();
    constexpr double kJumpAt = 60;
    TSimulatedDevice device({.driftPpm = 100, .jitterMs = 2, .jumpAtSeconds = kJumpAt, .jumpMs = c.jumpMs}, 5);
    TCallbackClock clock(int(TSimulatedDevice::kRate), TSimulatedDevice::kBuffer);
    const auto followed = device.Start() + std::chrono::duration<double>(kJumpAt + c.followsWithinSeconds);
    double worstMs = 0;
    for (auto cb = device.Next(); cb.time < device.Start() + 120s; cb = device.Next()) {
        clock.OnCallback(cb.time, cb.frame, TSimulatedDevice::kBuffer);
        if (cb.time > followed)
            worstMs = std::max(worstMs, std::abs(MsBetween(clock.Timing().TimeOf(cb.frame), device.IdealTimeOf(cb.frame))));
    }
    EXPECT_LE(worstMs, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Jumps, StreamClockMove,
                         ::testing::Values(TMoveCase{"LaterBy60ms", 60, 5}, TMoveCase{"EarlierBy60ms", -60, 1.2},
                                           TMoveCase{"LaterBy8ms", 8, 5}),
                         [](const auto& info) { return info.param.name; });

// A stream whose callbacks have not yet settled (the burst that fills the
// server's buffer) has no timing; the frames asked for are known all the same.
TEST(StreamClock, NoTimingDuringTheStartBurst)
{
    TSimulatedDevice device({.prefillBuffers = 2}, 1);
    TCallbackClock clock(int(TSimulatedDevice::kRate), TSimulatedDevice::kBuffer);
    for (int i = 0; i < 3; ++i) {
        const auto cb = device.Next();
        clock.OnCallback(cb.time, cb.frame, TSimulatedDevice::kBuffer);
        EXPECT_FALSE(clock.Timing().valid) << "callback " << i;
        EXPECT_EQ(clock.Timing().nextFrame, cb.frame + TSimulatedDevice::kBuffer);
    }
    const auto cb = device.Next();
    clock.OnCallback(cb.time, cb.frame, TSimulatedDevice::kBuffer);
    EXPECT_TRUE(clock.Timing().valid);
    EXPECT_NEAR(MsBetween(clock.Timing().TimeOf(cb.frame + 48000), device.IdealTimeOf(cb.frame + 48000)), 0, 0.001);
}

// A pace measured on an earlier stream counts from the start of the next.
TEST(StreamClock, KnownPaceCountsFromTheStart)
{
    TSimulatedDevice device({.driftPpm = -150, .jitterMs = 1}, 2);
    const double pace = 1e9 / device.DeviceRate();
    TCallbackClock clock(int(TSimulatedDevice::kRate), TSimulatedDevice::kBuffer, pace);
    EXPECT_EQ(clock.MeasuredNsPerFrame(), pace);
    for (auto cb = device.Next(); cb.time < device.Start() + 2s; cb = device.Next())
        clock.OnCallback(cb.time, cb.frame, TSimulatedDevice::kBuffer);
    EXPECT_EQ(clock.Timing().nsPerFrame, pace);
    const std::int64_t f = 100 * 48000;  // 100 s on
    EXPECT_NEAR(MsBetween(clock.Timing().TimeOf(f), device.IdealTimeOf(f)), 0, 1.0);
}

// One thread publishes while others read, as the GUI thread and an opening
// or closing thread do: every read is one whole publication, never parts of
// two, and never older than one read before it on the same thread. (Readers
// that wrote anything shared would race, which ThreadSanitizer reports.)
class StreamTimingSlotReaders : public ::testing::TestWithParam<int> {};

TEST_P(StreamTimingSlotReaders, ReadsAreNeverTorn)
{
    constexpr std::int64_t kPublications = 200000;
    TStreamTimingSlot slot;
    std::atomic<bool> done{false};
    std::atomic<int> reading{0};  // readers that have read once
    std::vector<int> torn(std::size_t(GetParam()), 0);
    std::vector<std::thread> readers;
    // Nothing shared between the readers while they read (a count they all
    // updated would order them, and hide a race between them).
    for (int r = 0; r < GetParam(); ++r)
        readers.emplace_back([&, r] {
            std::int64_t lastSeen = 0;
            bool counted = false;
            while (!done) {
                const TStreamTiming t = slot.Read();
                if (t.timeNs != 2 * t.frame || t.nsPerFrame != double(3 * t.frame) || t.nextFrame != 4 * t.frame ||
                    t.frame < lastSeen)
                    ++torn[std::size_t(r)];
                lastSeen = t.frame;
                if (!counted) {
                    counted = true;
                    ++reading;
                }
            }
        });
    // The writer starts once every reader reads, so they overlap it.
    while (reading < GetParam())
        std::this_thread::yield();
    for (std::int64_t k = 1; k <= kPublications; ++k)
        slot.Publish(TStreamTiming{true, k, 2 * k, double(3 * k), 4 * k});
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    for (int r = 0; r < GetParam(); ++r)
        EXPECT_EQ(torn[std::size_t(r)], 0) << "reader " << r;
    EXPECT_EQ(slot.Read().frame, kPublications);
}

INSTANTIATE_TEST_SUITE_P(AtOnce, StreamTimingSlotReaders, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return std::to_string(info.param) + "Readers"; });

// A device 200 ppm slow, sighted every second with a millisecond of error
// either way: no pace before 10 s, then within 2 ms over 10 s of the truth; a
// restart (the stream moved) waits for a new 10 s; a wild figure is held to 1 %.
TEST(PaceBaseline, MeasuresOverTenSecondsAndStartsAfreshWhenTold)
{
    const double nominal = 1e9 / 48000;
    const double truth = nominal * 1.0002;
    TPaceBaseline pace;
    auto sight = [&](std::int64_t second, double errorNs) {
        const double ns = double(second) * 1e9;
        return pace.Sight(std::int64_t(ns + errorNs), ns / truth, nominal);
    };
    for (std::int64_t s = 0; s < 10; ++s)
        EXPECT_FALSE(sight(s, s % 2 ? 1e6 : -1e6)) << s;
    const std::optional<double> measured = sight(10, 1e6);
    ASSERT_TRUE(measured);
    EXPECT_NEAR(*measured / truth, 1.0, 201e-6);
    EXPECT_GT(std::abs(*measured / truth - 1.0), 150e-6) << "the sightings' error should show at 10 s";

    pace.Restart();
    EXPECT_FALSE(sight(11, 0));
    EXPECT_FALSE(sight(20, 0));
    ASSERT_TRUE(sight(21, 0));
    EXPECT_NEAR(*sight(30, 0) / truth, 1.0, 1e-9);

    TPaceBaseline wild;
    ASSERT_FALSE(wild.Sight(0, 0, nominal));
    EXPECT_DOUBLE_EQ(*wild.Sight(20'000'000'000, 480000, nominal), nominal * 1.01);
}

} // namespace
