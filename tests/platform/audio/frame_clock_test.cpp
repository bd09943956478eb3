// The frame clock fed made-up callback timings: where cues land.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/audio_frame_clock.h"
#include "tests/platform/audio/simulated_device.h"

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

constexpr auto kQuiet = 3s;  // a pause this long lets the grid move, as in the mixer

// Plays a cue every period from `firstCueSeconds` until `cueSeconds`, each
// handed over when its handler ran (late by up to `handlerLateMs`, and 30 ms
// more on every fourth), and placed by the next callback, as the mixer does.
TPlacement PlaceCues(const TDeviceTiming& timing, double cueSeconds, double handlerLateMs, unsigned seed,
                     double firstCueSeconds = 10, std::optional<double> knownRate = std::nullopt)
{
    TSimulatedDevice device(timing, seed);
    TFrameClock clock(TSimulatedDevice::kRate, knownRate);
    std::mt19937 random(seed + 1);
    auto due = [&](int n) {
        return device.Start() + std::chrono::nanoseconds(std::llround(firstCueSeconds * 1e9 + n * kPeriodNs));
    };
    auto played = [&](int n) {
        double lateMs = std::uniform_real_distribution<double>(0.0, handlerLateMs)(random);
        if (n % 4 == 3)
            lateMs += 30;
        return due(n) + std::chrono::nanoseconds(std::int64_t(lateMs * 1e6));
    };

    TPlacement result;
    int cue = 0;
    TMonoTime nextPlayed = played(cue);
    const TMonoTime end = device.Start() + std::chrono::nanoseconds(std::int64_t(cueSeconds * 1e9));
    TMonoTime lastCue = device.Start() - 1h;
    int reanchorsBefore = 0;
    for (auto callback = device.Next(); nextPlayed < end; callback = device.Next()) {
        clock.OnCallback(callback.time, callback.frame, callback.time - lastCue > kQuiet);
        if (cue == 0)
            reanchorsBefore = clock.Reanchors();
        for (; nextPlayed <= callback.time && nextPlayed < end; nextPlayed = played(++cue)) {
            lastCue = callback.time;
            const std::int64_t frame = clock.FrameAt(due(cue) + kLatency);
            if (frame < callback.frame)
                ++result.tooLate;
            result.frames.push_back(frame);
            result.errors.push_back(double(frame) - device.FrameBeforeJump(due(cue) + kLatency));
        }
    }
    result.reanchors = clock.Reanchors() - reanchorsBefore;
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

// The largest distance of a cue from the best-fit regular grid (least squares
// of frame against cue number), in frames, over each minute of cues in turn:
// what a listener hears as the ticks' unevenness.
double WorstGridResidual(const std::vector<std::int64_t>& frames)
{
    const std::size_t perMinute = std::size_t(60e9 / kPeriodNs);
    double worst = 0;
    for (std::size_t from = 0; from + perMinute <= frames.size(); from += perMinute) {
        const double n = double(perMinute);
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 0; i < perMinute; ++i) {
            const double x = double(i);
            const double y = double(frames[from + i] - frames[from]);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double offset = (sy - slope * sx) / n;
        for (std::size_t i = 0; i < perMinute; ++i)
            worst = std::max(worst, std::abs(double(frames[from + i] - frames[from]) - (offset + slope * double(i))));
    }
    return worst;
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
        clock.OnCallback(callback.time, callback.frame, true);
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
    // While cues play the slope moves only slowly, so it must have been
    // measured first (from 16 s of callbacks on): the noisier they are, the
    // longer that takes.
    double firstCueSeconds = 30;
    // How far, in frames, a minute of cues may stray from a regular grid, and
    // in milliseconds from the device's timeline. The more the callbacks
    // scatter, the less sure the measured rate, and making good its error
    // bends the grid a little; and a gap from the device's timeline within
    // that scatter is not chased at all.
    double gridFrames = 1;
    double driftMs = 1;
};

void PrintTo(const TNoisyCase& c, std::ostream* os) { *os << c.name; }

class FrameClockNoisy : public ::testing::TestWithParam<TNoisyCase> {};

void ExpectSameSpacing(const TPlacement& p, double driftPpm)
{
    // The same whole number of frames apart as the exact spacing rounds to, give or take one.
    const auto [lo, hi] = SpacingRange(p.frames);
    const double exact = kPeriodNs * 1e-9 * TSimulatedDevice::kRate * (1 + driftPpm * 1e-6);
    EXPECT_GE(lo, std::llround(exact) - 1) << "spacing " << lo << " for " << exact;
    EXPECT_LE(hi, std::llround(exact) + 1) << "spacing " << hi << " for " << exact;
}

TEST_P(FrameClockNoisy, CuesKeepTheirGrid)
{
    const TNoisyCase& c = GetParam();
    const TPlacement p = PlaceCues(c.timing, c.seconds, 20, 7, c.firstCueSeconds);
    ASSERT_GT(p.frames.size(), 100u);
    ExpectSameSpacing(p, c.timing.driftPpm);

    EXPECT_EQ(p.tooLate, 0);

    const auto [minError, maxError] = std::minmax_element(p.errors.begin(), p.errors.end());
    EXPECT_LE(*maxError - *minError, c.driftMs * kFramesPerMs)
        << "drifted " << *minError << ".." << *maxError << " frames";
    EXPECT_EQ(p.reanchors, 0);
    EXPECT_LE(WorstGridResidual(p.frames), c.gridFrames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameClockNoisy,
    ::testing::Values(
        TNoisyCase{"Jitter", {.jitterMs = 3}, 120},
        TNoisyCase{"StartBurst", {.jitterMs = 2, .prefillBuffers = 2}, 120},
        TNoisyCase{"FastDeviceAndStalls", {.driftPpm = 80, .jitterMs = 5, .stallEvery = 7, .stallMs = 25}, 120, 30, 1.5},
        TNoisyCase{"SlowDeviceUnderLoad", {.driftPpm = -60, .jitterMs = 10, .stallEvery = 3, .stallMs = 40}, 150, 40, 2,
                   2},
        TNoisyCase{"AnHour", {.driftPpm = 45, .jitterMs = 4, .stallEvery = 11, .stallMs = 20}, 3600},
        TNoisyCase{"CallbacksLaterBy8ms", {.jitterMs = 2, .jumpAtSeconds = 60, .jumpMs = 8}, 120},
        TNoisyCase{"CallbacksEarlierBy8ms", {.driftPpm = 30, .jitterMs = 2, .jumpAtSeconds = 60, .jumpMs = -8}, 120}),
    [](const auto& info) { return info.param.name; });

// START seconds after the program came up, before the device's rate is
// known: cues go out at the nominal rate and the grid holds, while the slope
// heads for the device's a ppm a second; the few milliseconds this costs are
// made good in the next pause.
TEST(FrameClock, EarlyStartOnADriftingDeviceKeepsTheGrid)
{
    const TDeviceTiming timing{.driftPpm = 80, .jitterMs = 3, .stallEvery = 7, .stallMs = 25};
    const TPlacement p = PlaceCues(timing, 150, 20, 11, 5);
    // One whole number of frames apart, give or take one, from the nominal
    // spacing at the start to the device's.
    const auto [lo, hi] = SpacingRange(p.frames);
    EXPECT_LE(hi - lo, 2) << "spacing " << lo << ".." << hi;
    EXPECT_EQ(p.tooLate, 0);
    EXPECT_EQ(p.reanchors, 0);
    const auto [minError, maxError] = std::minmax_element(p.errors.begin(), p.errors.end());
    EXPECT_LE(*maxError - *minError, 5 * kFramesPerMs) << "drifted " << *minError << ".." << *maxError << " frames";
}

// A device with no clock behind it (SDL's disk writer sleeps a whole number of
// milliseconds after each buffer and oversleeps by a little, differently each
// time): its timing wanders by a millisecond or so around any straight line.
// The grid follows only what lies beyond that wander, so a minute of cues
// bends by a few frames at most.
TEST(FrameClock, WanderingDeviceDoesNotBendTheGrid)
{
    for (unsigned seed : {3u, 5u, 11u}) {
        const TDeviceTiming timing{.jitterMs = 0.2, .sleepOverrunMs = 0.1};
        const TPlacement p = PlaceCues(timing, 150, 20, seed, 30);
        EXPECT_EQ(p.tooLate, 0) << "seed " << seed;
        EXPECT_EQ(p.reanchors, 0) << "seed " << seed;
        EXPECT_LE(WorstGridResidual(p.frames), 3.0) << "seed " << seed;
    }
}

// A stream opened again after a pause, on a device whose rate was measured
// on the stream before: cues from its first seconds on keep a regular grid,
// though the sound server starts it as it does (a burst of two buffers, then
// nothing for 400 ms) and the grid's first offset is a guess.
TEST(FrameClock, ReopenedStreamKeepsTheGridFromTheStart)
{
    const TDeviceTiming timing{.driftPpm = 80, .jitterMs = 3, .stallEvery = 7, .stallMs = 25,
                               .jumpAtSeconds = 0, .jumpMs = 400, .prefillBuffers = 2};
    const double measured = TSimulatedDevice::kRate * (1 + 80.3e-6);  // as a minute's fit gets it
    const TPlacement p = PlaceCues(timing, 125, 20, 17, 0.3, measured);
    EXPECT_EQ(p.tooLate, 0);
    EXPECT_EQ(p.reanchors, 0);
    ExpectSameSpacing(p, timing.driftPpm);
    EXPECT_LE(WorstGridResidual(p.frames), 1.0);
}

// A device whose pace is no crystal's (SDL's disk writer under load) runs
// 500 ppm faster from the moment cues start: the grid turns after it, harder
// the further the device runs away, so it bends but neither jumps nor lets a
// cue miss its buffer; what is left is made good in the next pause.
TEST(FrameClock, DeviceThatSpeedsUpWhileCuesPlayBendsTheGridWithoutAJump)
{
    const TDeviceTiming timing{.jitterMs = 2, .rateStepAtSeconds = 30, .rateStepPpm = 500};
    const TPlacement p = PlaceCues(timing, 150, 20, 13, 30);
    EXPECT_EQ(p.reanchors, 0);
    EXPECT_EQ(p.tooLate, 0);
    std::int64_t worstChange = 0;
    for (std::size_t i = 2; i < p.frames.size(); ++i)
        worstChange = std::max(worstChange, std::abs((p.frames[i] - p.frames[i - 1]) - (p.frames[i - 1] - p.frames[i - 2])));
    // Each spacing rounds the turning exact one, so neighbours may differ by two.
    EXPECT_LE(worstChange, 2) << "the spacing of neighbouring cues changed by " << worstChange << " frames";
}

// While cues play, a jump to later callbacks (an underrun, a stall) is
// absorbed and the grid holds; callbacks so much earlier that a late handler
// would miss its buffer move the grid at once, and no cue is lost on the way.
struct TLargeJumpCase {
    std::string name;
    double jumpMs;
    int reanchors;
    double lastErrorFrames;  // against the device's timeline before the jump
};

void PrintTo(const TLargeJumpCase& c, std::ostream* os) { *os << c.name; }

class FrameClockLargeJump : public ::testing::TestWithParam<TLargeJumpCase> {};

TEST_P(FrameClockLargeJump, GridHoldsUnlessCuesWouldMissTheirBuffer)
{
    const TLargeJumpCase& c = GetParam();
    const TDeviceTiming timing{.jitterMs = 2, .jumpAtSeconds = 60, .jumpMs = c.jumpMs};
    const TPlacement p = PlaceCues(timing, 120, 10, 3);
    EXPECT_EQ(p.reanchors, c.reanchors);
    EXPECT_EQ(p.tooLate, 0);
    EXPECT_NEAR(p.errors.front(), 0, kFramesPerMs);
    EXPECT_NEAR(p.errors.back(), c.lastErrorFrames, kFramesPerMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameClockLargeJump,
                         ::testing::Values(TLargeJumpCase{"EarlierBy20ms", -20, 0, 0},
                                           TLargeJumpCase{"EarlierBy60ms", -60, 1, 60 * kFramesPerMs},
                                           TLargeJumpCase{"LaterBy60ms", 60, 0, 0},
                                           TLargeJumpCase{"LaterBy300ms", 300, 0, 0}),
                         [](const auto& info) { return info.param.name; });

// After a pause the grid sits on the device's timing again, jump and all.
TEST(FrameClock, PauseMovesTheGridOntoTheDevice)
{
    TSimulatedDevice device({.jitterMs = 2, .jumpAtSeconds = 20, .jumpMs = 60}, 5);
    TFrameClock clock(TSimulatedDevice::kRate);
    const TMonoTime pauseFrom = device.Start() + 30s;
    auto callback = device.Next();
    for (; callback.time < pauseFrom; callback = device.Next())
        clock.OnCallback(callback.time, callback.frame, callback.time < device.Start() + 10s);
    const auto probe = device.Start() + 31s;
    EXPECT_NEAR(double(clock.FrameAt(probe)), device.FrameBeforeJump(probe), kFramesPerMs);
    for (; callback.time < pauseFrom + 6s; callback = device.Next())
        clock.OnCallback(callback.time, callback.frame, callback.time > pauseFrom + kQuiet);
    const auto later = device.Start() + 37s;
    EXPECT_NEAR(double(clock.FrameAt(later)), device.FrameBeforeJump(later) - 60 * kFramesPerMs, kFramesPerMs / 4);
}
