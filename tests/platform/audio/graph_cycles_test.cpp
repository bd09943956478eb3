// Where a PipeWire stream's buffers fall among our frames, from the graph's
// cycles: on time, cycles missed, a resampler's rounding, a move to another
// output (whose driver's cycles fall anywhere among the old one's), and the
// graph catching up after a stall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

#include "platform/audio/audio_graph_cycles.h"

namespace {

constexpr int kRate = 48000;
constexpr double kTicksPerSecond = kRate;  // the driver counts our rate's frames
constexpr double kNsPerFrame = 1e9 / kRate;
constexpr int kCycle = 1024;
constexpr std::int64_t kStartNs = 1'000'000'000;
constexpr std::uint64_t kStartTicks = 100'000;

// The counter of another driver, since the first cycle: where its own count stood.
constexpr std::int64_t kNewDriverTicks = 7'654'321 - std::int64_t(kStartTicks);

std::int64_t NsOf(double frames) { return std::llround(frames * kNsPerFrame); }

struct TCycleCase {
    const char* what;
    std::int64_t ticksLater;  // the counter since the first cycle
    double framesLaterByClock;  // the clock since the first cycle, in frames
    std::int64_t firstFrame;
    bool paceRestarts;
};

void PrintTo(const TCycleCase& c, std::ostream* os) { *os << c.what; }

class GraphCycleCases : public ::testing::TestWithParam<TCycleCase> {};

TEST_P(GraphCycleCases, TheNextBufferGoesWhereTheGraphIs)
{
    const TCycleCase& c = GetParam();
    TGraphCycles cycles;
    const TGraphCycles::TCycle first = cycles.Begin(kStartNs, kStartTicks, kTicksPerSecond, 0, 0, kNsPerFrame, kRate);
    EXPECT_EQ(first.firstFrame, 0);
    EXPECT_TRUE(first.paceRestarts);  // a new stream's pace is measured from its first cycle

    // One buffer of kCycle frames rendered from frame 0.
    const TGraphCycles::TCycle next =
        cycles.Begin(kStartNs + NsOf(c.framesLaterByClock), kStartTicks + std::uint64_t(c.ticksLater),
                     kTicksPerSecond, kCycle, kCycle, kNsPerFrame, kRate);
    EXPECT_EQ(next.firstFrame, c.firstFrame);
    EXPECT_EQ(next.paceRestarts, c.paceRestarts);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, GraphCycleCases,
    ::testing::Values(
        TCycleCase{"the next cycle on time", kCycle, kCycle, kCycle, false},
        TCycleCase{"two cycles run without us are skipped", 3 * kCycle, 3 * kCycle, 3 * kCycle, false},
        TCycleCase{"a resampler's few frames more are rounding", kCycle + 6, kCycle + 6, kCycle, false},
        TCycleCase{"a disagreement under 2 ms follows the counter", kCycle, kCycle + 48, kCycle, false},
        TCycleCase{"moved: the counter stood still 50 ms, the clock decides", kCycle, kCycle + 2400, kCycle + 2400,
                   true},
        TCycleCase{"catching up: count a cycle ahead of the time, the clock decides", 2 * kCycle, kCycle, kCycle,
                   true},
        // A new driver counts from where its own count stood, and its cycles
        // begin anywhere among the old one's: the buffer starts on the frame
        // the clock says, however near the next one.
        TCycleCase{"moved: the new driver's cycle a third of a cycle after our buffer's end",
                   kNewDriverTicks, kCycle + kCycle / 3, kCycle + kCycle / 3, true},
        TCycleCase{"moved: the new driver's cycle a third of a cycle before our buffer's end",
                   kNewDriverTicks, kCycle - kCycle / 3, kCycle - kCycle / 3, true},
        TCycleCase{"moved: the new driver's cycle 1 ms after our buffer's end", kNewDriverTicks, kCycle + 48,
                   kCycle + 48, true}));

TEST(GraphCycles, ACycleAskedForAgainIsKnownUntilTheStreamStartsAfresh)
{
    TGraphCycles cycles;
    EXPECT_FALSE(cycles.AskedAgain(kStartTicks));  // no cycle yet
    cycles.Begin(kStartNs, kStartTicks, kTicksPerSecond, 0, 0, kNsPerFrame, kRate);
    EXPECT_TRUE(cycles.AskedAgain(kStartTicks));
    EXPECT_FALSE(cycles.AskedAgain(kStartTicks + kCycle));
    cycles.Restart();
    EXPECT_FALSE(cycles.AskedAgain(kStartTicks));
}

// A cycle rendered without the time is not skipped twice: the count goes on
// from the last timed cycle, not from what was rendered since.
TEST(GraphCycles, FramesCountFromTheLastTimedCycle)
{
    TGraphCycles cycles;
    cycles.Begin(kStartNs, kStartTicks, kTicksPerSecond, 0, kCycle, kNsPerFrame, kRate);
    // Two buffers rendered since (one in a cycle without the time): the
    // next timed cycle two cycles on starts where the counter says.
    const TGraphCycles::TCycle next = cycles.Begin(kStartNs + NsOf(2 * kCycle), kStartTicks + 2 * kCycle,
                                                   kTicksPerSecond, 2 * kCycle, kCycle, kNsPerFrame, kRate);
    EXPECT_EQ(next.firstFrame, 2 * kCycle);
}

} // namespace
