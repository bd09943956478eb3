// Counting cues in frames, and the timers following the stream: the real
// placement, timer schedule and callback clock driven by a made-up clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "platform/audio/audio_cue_placement.h"
#include "platform/audio/audio_stream_clock.h"
#include "platform/timer/timer_schedule.h"
#include "tests/platform/audio/simulated_device.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = TSimulatedDevice::kBuffer;
constexpr auto kLead = 200ms;
const int kBeatTimer = 0;
const int kClockTimer = 0;

TGridStamp Grid(const void* timer, std::uint64_t generation, std::int64_t numeratorNs, std::int64_t denominator)
{
    return TGridStamp{timer, generation, numeratorNs, denominator};
}

// A stream asked for frame F at 100 h + F / 48 kHz, and up to frame `next`.
TStreamTiming Timing(std::int64_t next, double offsetMs = 0)
{
    return TStreamTiming{true, 0, std::int64_t((100.0 * 3600 * 1000 + offsetMs) * 1e6), 1e9 / kRate, next};
}

TMonoTime At(double seconds) { return TMonoTime(std::chrono::hours(100)) + std::chrono::nanoseconds(std::llround(seconds * 1e9)); }

double MsBetween(TMonoTime a, TMonoTime b) { return std::chrono::duration<double, std::milli>(a - b).count(); }

} // namespace

struct TFramesCase {
    std::int64_t index;
    std::int64_t numeratorNs;
    std::int64_t denominator;
    int rate;
    std::int64_t frames;
};

class CuePlacementFrames : public ::testing::TestWithParam<TFramesCase> {};

TEST_P(CuePlacementFrames, RoundsTheExactProductOnce)
{
    const TFramesCase& c = GetParam();
    EXPECT_EQ(TCuePlacement::FramesOf(c.index, Grid(&kBeatTimer, 1, c.numeratorNs, c.denominator), c.rate), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Grids, CuePlacementFrames,
                         ::testing::Values(TFramesCase{1, 60'000'000'000, 233, 48000, 12361},
                                           TFramesCase{233, 60'000'000'000, 233, 48000, 2'880'000},
                                           TFramesCase{14000, 60'000'000'000, 233, 48000, 173'047'210},
                                           TFramesCase{7, 60'000'000'000, 137, 44100, 135'197},
                                           TFramesCase{123457, 60'000'000'000, 137, 48000, 2'595'300'438},
                                           TFramesCase{57600, 500'000'000, 1, 48000, 1'382'400'000},
                                           TFramesCase{0, 250'000'000, 1, 48000, 0}));

// The first cue of a grid goes where its due time maps to (the frame asked
// for then: heard a latency later, not a lead); every later one is counted
// from it, whatever the stream's timing says by then.
TEST(CuePlacement, LaterCuesAreCountedNotMapped)
{
    TCuePlacement placement(kRate, kLead, kBuffer);
    const TGridStamp grid = Grid(&kBeatTimer, 3, 60'000'000'000, 137);
    const std::int64_t first = placement.FrameFor(TEventStamp{grid, 5, At(10)}, Timing(400'000));
    EXPECT_EQ(first, std::llround(10.0 * kRate));
    // The timing has moved by 7 ms and the handler ran 40 ms late: no matter.
    EXPECT_EQ(placement.FrameFor(TEventStamp{grid, 9, At(12.1)}, Timing(500'000, 7)),
              first + TCuePlacement::FramesOf(9, grid, kRate) - TCuePlacement::FramesOf(5, grid, kRate));
    EXPECT_EQ(placement.LateCues(), 0);
}

// What anchors a grid afresh: a new generation of its timer, a reopened
// stream. Another timer's grid keeps its own anchor meanwhile.
TEST(CuePlacement, NewGridOrStreamIsAnchoredAfresh)
{
    std::optional<TCuePlacement> placement(std::in_place, kRate, kLead, kBuffer);
    const TGridStamp beat = Grid(&kBeatTimer, 1, 250'000'000, 1);
    const TGridStamp clock = Grid(&kClockTimer, 1, 500'000'000, 1);
    placement->FrameFor(TEventStamp{beat, 1, At(1)}, Timing(0));
    placement->FrameFor(TEventStamp{clock, 1, At(1.1)}, Timing(0));
    // 3 ms later on the stream's timing than the counted grid would put it.
    const TStreamTiming moved = Timing(0, -3);
    TGridStamp renewed = beat;
    renewed.generation = 2;
    EXPECT_EQ(placement->FrameFor(TEventStamp{renewed, 1, At(3)}, moved), std::llround(3.003 * kRate));
    EXPECT_EQ(placement->FrameFor(TEventStamp{clock, 5, At(3.1)}, moved), std::llround(3.1 * kRate));
    placement.emplace(kRate, kLead, kBuffer);  // as the service does for a new stream
    EXPECT_EQ(placement->FrameFor(TEventStamp{clock, 7, At(4.1)}, moved), std::llround(4.103 * kRate));
}

// A stream that has only just started has asked for frames beyond where a
// grid's first cue would go: it goes a buffer past them, and the grid counts on from there.
TEST(CuePlacement, FirstCueOnAJustStartedStreamGoesToTheFirstFrameItCanReach)
{
    TCuePlacement placement(kRate, kLead, kBuffer);
    const TGridStamp grid = Grid(&kBeatTimer, 1, 250'000'000, 1);
    const std::int64_t asked = std::llround(1.5 * kRate);
    EXPECT_EQ(placement.FrameFor(TEventStamp{grid, 1, At(1)}, Timing(asked)), asked + kBuffer);
    EXPECT_EQ(placement.FrameFor(TEventStamp{grid, 2, At(1.25)}, Timing(asked)), asked + kBuffer + 12000);
    EXPECT_EQ(placement.LateCues(), 0);
}

// The timer is told when to run: `lead` before its cue's frame is asked for
// on the stream's present timing; not at all before its grid has an anchor.
TEST(CuePlacement, DueTimeLeadsTheCuesFrame)
{
    TCuePlacement placement(kRate, kLead, kBuffer);
    const TGridStamp grid = Grid(&kBeatTimer, 1, 60'000'000'000, 233);
    EXPECT_EQ(placement.DueFor(TEventStamp{grid, 3, At(5)}, Timing(0)), std::nullopt);
    placement.FrameFor(TEventStamp{grid, 2, At(5)}, Timing(0));
    const TStreamTiming later = Timing(0, 4);  // the stream now asks 4 ms later
    for (std::int64_t k : {3, 10, 1000}) {
        const TEventStamp event{grid, k, At(0)};
        const std::optional<TMonoTime> due = placement.DueFor(event, later);
        ASSERT_TRUE(due.has_value());
        // To the frame: the cue's frame is a whole one.
        EXPECT_NEAR(MsBetween(*due, At(5)), (k - 2) * 60e3 / 233 + 4 - 200, 1000.0 / kRate) << "index " << k;
        EXPECT_EQ(later.FrameAt(*due + kLead), placement.FrameFor(event, later)) << "index " << k;
    }
    EXPECT_EQ(placement.DueFor(TEventStamp{grid, 3, At(5)}, TStreamTiming{}), std::nullopt);
}

// Hours of ticking on a simulated device, with the real callback clock,
// placement and timer schedules: the beat timer plays a cue at every event,
// the clock timer (every 500 ms) at every tenth. Handlers run late by a few
// milliseconds, sometimes by a stalled window's worth.
struct TRunCase {
    std::string name;
    TDeviceTiming timing;
    double hours;
    std::int64_t tempo;
    double handlerLateMs = 10;
    int stallEvery = 0;  // every n-th handler of either timer runs this much later
    double stallMs = 0;
    // How far the lead may stray for a moment more: by as much as the
    // device's timing jumps, until the timing follows it.
    double leadJumpMs = 0;
};

// How far the lead may stray from its value: the stream's timing is good to
// a millisecond or two (the callbacks' jitter floor once the pace is measured).
constexpr double kLeadSlackMs = 2.5;

void PrintTo(const TRunCase& c, std::ostream* os) { *os << c.name; }

struct TRunResult {
    int cues = 0;
    int late = 0;              // placed on a frame already asked for
    int offCount = 0;          // not on the frame counted from the grid's first cue
    int offSpacing = 0;        // consecutive beats not round(P * R) frames apart, give or take one
    double minLeadMs = 1e9;    // from the due time to when the device asks for the cue's frame
    double maxLeadMs = -1e9;
    double minRunLeadMs = 1e9; // the same from when the handler ran
};

TRunResult Simulate(const TRunCase& c, unsigned seed)
{
    TSimulatedDevice device(c.timing, seed);
    TCallbackClock clock(kRate, kBuffer);
    TCuePlacement placement(kRate, kLead, kBuffer);
    TStreamTiming timing;
    const TTimerSchedule::TSteering steering = [&](const TEventStamp& e) { return placement.DueFor(e, timing); };

    struct TTimer {
        const void* id = nullptr;
        TTimerSchedule schedule;
        int cueEvery = 1;
        std::optional<TEventStamp> first;  // the grid's first cue, and its frame
        std::int64_t firstFrame = 0;
        std::optional<std::int64_t> lastFrame;
        std::int64_t lastIndex = 0;
    };
    TTimer timers[2];
    timers[0].id = &kBeatTimer;
    timers[0].cueEvery = 1;
    timers[1].id = &kClockTimer;
    timers[1].cueEvery = 10;
    timers[0].schedule.SetPeriod(60'000'000'000, c.tempo, device.Start() + 1s);
    timers[0].schedule.SetEnabled(true, device.Start() + 1s);
    timers[1].schedule.SetPeriodMs(500, device.Start() + 1300ms);
    timers[1].schedule.SetEnabled(true, device.Start() + 1300ms);

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> late(0, c.handlerLateMs);
    TRunResult r;
    const TMonoTime end = device.Start() + std::chrono::seconds(std::llround(c.hours * 3600));
    TMonoTime guiFree = device.Start();
    int handlers = 0;
    auto callback = device.Next();
    for (;;) {
        TTimer& t = *std::min_element(std::begin(timers), std::end(timers), [](const TTimer& a, const TTimer& b) {
            return *a.schedule.NextDue() < *b.schedule.NextDue();
        });
        const TMonoTime due = *t.schedule.NextDue();
        double lateMs = late(random);
        if (c.stallEvery > 0 && ++handlers % c.stallEvery == 0)
            lateMs += c.stallMs;
        const TMonoTime runs = std::max(due, guiFree) + std::chrono::nanoseconds(std::llround(lateMs * 1e6));
        if (callback.time <= runs) {
            clock.OnCallback(callback.time, callback.frame, kBuffer);
            timing = clock.Timing();
            callback = device.Next();
            continue;
        }
        if (runs > end)
            break;
        const TEventStamp event = t.schedule.NextStamp(t.id);
        t.schedule.Take();
        if (event.index % t.cueEvery == 0 && timing.valid) {
            const std::int64_t frame = placement.FrameFor(event, timing);
            ++r.cues;
            if (frame < timing.nextFrame)
                ++r.late;
            if (!t.first) {
                t.first = event;
                t.firstFrame = frame;
            } else {
                const std::int64_t counted = t.firstFrame + TCuePlacement::FramesOf(event.index, event.grid, kRate) -
                                             TCuePlacement::FramesOf(t.first->index, event.grid, kRate);
                r.offCount += frame != counted ? 1 : 0;
                const double exact = double(event.index - t.lastIndex) * 60.0 * kRate / double(c.tempo);
                if (t.id == &kBeatTimer && std::abs(double(frame - *t.lastFrame) - exact) > 1)
                    ++r.offSpacing;
            }
            const bool anchoring = !t.lastFrame;
            t.lastFrame = frame;
            t.lastIndex = event.index;
            // A grid's first cue goes to the first frame it can reach; the
            // timer keeps the lead from the next one on.
            if (!anchoring) {
                const double leadMs = MsBetween(device.IdealTimeOf(frame), event.due);
                r.minLeadMs = std::min(r.minLeadMs, leadMs);
                r.maxLeadMs = std::max(r.maxLeadMs, leadMs);
                r.minRunLeadMs = std::min(r.minRunLeadMs, MsBetween(device.IdealTimeOf(frame), runs));
            }
        }
        guiFree = runs;
        t.schedule.MoveOn(runs, t.id, steering);
    }
    return r;
}

class CuePlacementRun : public ::testing::TestWithParam<TRunCase> {};

TEST_P(CuePlacementRun, EveryCueOnItsCountedFrameAndNoneLate)
{
    const TRunCase& c = GetParam();
    const TRunResult r = Simulate(c, 7);
    const double leadMs = std::chrono::duration<double, std::milli>(kLead).count();
    // Beats and the clock's cues over the whole run.
    EXPECT_GT(r.cues, int(c.hours * 3600 * (double(c.tempo) / 60 + 0.2) * 0.99));
    EXPECT_EQ(r.late, 0);
    EXPECT_EQ(r.offCount, 0);
    EXPECT_EQ(r.offSpacing, 0);
    // The handler's lead stays put: the timers follow the device, hours of
    // drift and all (200 ppm is 720 ms an hour).
    EXPECT_GE(r.minLeadMs, leadMs - kLeadSlackMs - c.leadJumpMs) << "lead " << r.minLeadMs << ".." << r.maxLeadMs << " ms";
    EXPECT_LE(r.maxLeadMs, leadMs + kLeadSlackMs + c.leadJumpMs)
        << "lead " << r.minLeadMs << ".." << r.maxLeadMs << " ms";
    std::printf("[ %s ] %d cues, lead %.3f..%.3f ms after the due time, at least %.3f ms after the handler ran\n",
                c.name.c_str(), r.cues, r.minLeadMs, r.maxLeadMs, r.minRunLeadMs);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CuePlacementRun,
    ::testing::Values(
        TRunCase{"Fast200ppmEightHours", {.driftPpm = 200, .jitterMs = 3, .stallEvery = 17, .stallMs = 100}, 8, 240},
        TRunCase{"Slow200ppmEightHours", {.driftPpm = -200, .jitterMs = 3, .stallEvery = 17, .stallMs = 100}, 8, 240},
        TRunCase{"Slow200ppm137EightHours",
                 {.driftPpm = -200, .jitterMs = 8, .stallEvery = 5, .stallMs = 100}, 8, 137, 10, 7, 80},
        TRunCase{"Fast200ppm233StartBurst",
                 {.driftPpm = 200, .jitterMs = 5, .stallEvery = 9, .stallMs = 100, .prefillBuffers = 3}, 1, 233, 10,
                 5, 90},
        TRunCase{"ServerLatencyJumpsLater",
                 {.driftPpm = 150, .jitterMs = 3, .jumpAtSeconds = 1800, .jumpMs = 40}, 1, 240, 10, 0, 0, 40},
        TRunCase{"ServerLatencyJumpsEarlier",
                 {.driftPpm = -150, .jitterMs = 3, .jumpAtSeconds = 1800, .jumpMs = -40}, 1, 240, 10, 0, 0, 40}),
    [](const auto& info) { return info.param.name; });
