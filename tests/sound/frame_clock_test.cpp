// The frame clock fed made-up callback timings: where cues land.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/audio_frame_clock.h"
#include "tests/sound/simulated_device.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kLatency = 200ms;
constexpr double kPeriodNs = 60e9 / 233;  // 233 ticks a minute: no whole number of ms or frames
constexpr double kFramesPerMs = TSimulatedDevice::kRate / 1000;

struct TPlacement {
    std::vector<std::int64_t> frames;  // where each cue starts
    std::vector<double> errors;        // against the device's timeline before any jump, in frames
    int tooLate = 0;                   // cues whose frame had gone by when they were placed
    int reanchors = 0;
};

// Plays a cue every period from 10 s on, each handed over when its handler
// ran (late by up to `handlerLateMs`, and 30 ms more on every fourth), and
// placed by the next callback, as the mixer does.
TPlacement PlaceCues(const TDeviceTiming& timing, double seconds, double handlerLateMs, unsigned seed)
{
    TSimulatedDevice device(timing, seed);
    TFrameClock clock(TSimulatedDevice::kRate);
    std::mt19937 random(seed + 1);
    auto due = [&](int n) { return device.Start() + 10s + std::chrono::nanoseconds(std::llround(n * kPeriodNs)); };
    auto played = [&](int n) {
        double lateMs = std::uniform_real_distribution<double>(0.0, handlerLateMs)(random);
        if (n % 4 == 3)
            lateMs += 30;
        return due(n) + std::chrono::nanoseconds(std::int64_t(lateMs * 1e6));
    };

    TPlacement result;
    int cue = 0;
    TMonoTime nextPlayed = played(cue);
    const TMonoTime end = device.Start() + std::chrono::nanoseconds(std::int64_t(seconds * 1e9));
    for (auto callback = device.Next(); callback.time < end; callback = device.Next()) {
        clock.OnCallback(callback.time, callback.frame);
        for (; nextPlayed <= callback.time; nextPlayed = played(++cue)) {
            const std::int64_t frame = clock.FrameAt(due(cue) + kLatency);
            if (frame < callback.frame)
                ++result.tooLate;
            result.frames.push_back(frame);
            result.errors.push_back(double(frame) - device.FrameBeforeJump(due(cue) + kLatency));
        }
    }
    result.reanchors = clock.Reanchors();
    return result;
}

std::pair<std::int64_t, std::int64_t> SpacingRange(const std::vector<std::int64_t>& frames)
{
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        lo = std::min(lo, frames[i] - frames[i - 1]);
        hi = std::max(hi, frames[i] - frames[i - 1]);
    }
    return {lo, hi};
}

} // namespace

// Callbacks exactly on time: a cue due at t starts on exactly the frame t + L maps to.
struct TExactCase {
    double driftPpm;
    double dueSeconds;
};

void PrintTo(const TExactCase& c, std::ostream* os) { *os << c.driftPpm << " ppm, due at " << c.dueSeconds << " s"; }

class FrameClockExact : public ::testing::TestWithParam<TExactCase> {};

TEST_P(FrameClockExact, CueStartsOnTheFrameItsTimeMapsTo)
{
    const TExactCase c = GetParam();
    TSimulatedDevice device({.driftPpm = c.driftPpm}, 1);
    TFrameClock clock(TSimulatedDevice::kRate);
    const TMonoTime due = device.Start() + std::chrono::nanoseconds(std::llround(c.dueSeconds * 1e9));
    auto callback = device.Next();
    while (callback.time <= due) {
        clock.OnCallback(callback.time, callback.frame);
        callback = device.Next();
    }
    const double expected = device.FrameBeforeJump(due + kLatency);
    EXPECT_EQ(clock.FrameAt(due + kLatency), std::llround(expected)) << "exact frame " << expected;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameClockExact,
                         ::testing::Values(TExactCase{0, 0.0}, TExactCase{0, 0.7071}, TExactCase{0, 3.3333},
                                           TExactCase{0, 61.25}, TExactCase{0, 1234.5678},
                                           TExactCase{80, 600.123}, TExactCase{-120, 900.9876}));

// Noisy callbacks: cues a period apart land the same number of frames apart
// (give or take one), none too late, and the grid keeps to the device's
// timeline within a millisecond, also across jumps the server makes.
struct TNoisyCase {
    std::string name;
    TDeviceTiming timing;
    double seconds;
};

void PrintTo(const TNoisyCase& c, std::ostream* os) { *os << c.name; }

class FrameClockNoisy : public ::testing::TestWithParam<TNoisyCase> {};

TEST_P(FrameClockNoisy, CuesKeepTheirGrid)
{
    const TNoisyCase& c = GetParam();
    const TPlacement p = PlaceCues(c.timing, c.seconds, 20, 7);
    ASSERT_GT(p.frames.size(), 100u);

    // The same whole number of frames apart as the exact spacing rounds to, give or take one.
    const auto [lo, hi] = SpacingRange(p.frames);
    const double exact = kPeriodNs * 1e-9 * TSimulatedDevice::kRate * (1 + c.timing.driftPpm * 1e-6);
    EXPECT_GE(lo, std::llround(exact) - 1) << "spacing " << lo << " for " << exact;
    EXPECT_LE(hi, std::llround(exact) + 1) << "spacing " << hi << " for " << exact;
    EXPECT_EQ(p.tooLate, 0);

    const auto [minError, maxError] = std::minmax_element(p.errors.begin(), p.errors.end());
    EXPECT_LE(*maxError - *minError, kFramesPerMs) << "drifted " << *minError << ".." << *maxError << " frames";
    EXPECT_EQ(p.reanchors, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameClockNoisy,
    ::testing::Values(
        TNoisyCase{"Jitter", {.jitterMs = 3}, 120},
        TNoisyCase{"StartBurst", {.jitterMs = 2, .prefillBuffers = 2}, 120},
        TNoisyCase{"FastDeviceAndStalls", {.driftPpm = 80, .jitterMs = 5, .stallEvery = 7, .stallMs = 25}, 120},
        TNoisyCase{"SlowDeviceUnderLoad", {.driftPpm = -60, .jitterMs = 10, .stallEvery = 3, .stallMs = 40}, 120},
        TNoisyCase{"AnHour", {.driftPpm = 45, .jitterMs = 4, .stallEvery = 11, .stallMs = 20}, 3600},
        TNoisyCase{"CallbacksLaterBy8ms", {.jitterMs = 2, .jumpAtSeconds = 60, .jumpMs = 8}, 120},
        TNoisyCase{"CallbacksEarlierBy8ms", {.driftPpm = 30, .jitterMs = 2, .jumpAtSeconds = 60, .jumpMs = -8}, 120}),
    [](const auto& info) { return info.param.name; });

// A jump too large to absorb moves the grid once, onto the device's new
// timing, and no cue is lost on the way.
struct TLargeJumpCase {
    std::string name;
    double jumpMs;
};

void PrintTo(const TLargeJumpCase& c, std::ostream* os) { *os << c.name; }

class FrameClockLargeJump : public ::testing::TestWithParam<TLargeJumpCase> {};

TEST_P(FrameClockLargeJump, GridMovesOnceAndKeepsCuesAhead)
{
    const TDeviceTiming timing{.jitterMs = 2, .jumpAtSeconds = 60, .jumpMs = GetParam().jumpMs};
    const TPlacement p = PlaceCues(timing, 120, 10, 3);
    EXPECT_EQ(p.reanchors, 1);
    EXPECT_EQ(p.tooLate, 0);
    // Before the jump and well after it the grid is the device's, apart from the jump itself.
    EXPECT_NEAR(p.errors.front(), 0, kFramesPerMs);
    // Callbacks earlier by d: the device asks for frames d * rate ahead of before.
    EXPECT_NEAR(p.errors.back(), -GetParam().jumpMs * kFramesPerMs, kFramesPerMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameClockLargeJump,
                         ::testing::Values(TLargeJumpCase{"Earlier", -40}, TLargeJumpCase{"Later", 60}),
                         [](const auto& info) { return info.param.name; });
