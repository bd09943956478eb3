// How far a timer's grid went between two handlers, from the events' stamps.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "form/grid_steps.h"

namespace {

// Only the addresses of these two count: they tell one timer from another in a stamp.
const int kClock = 0;
const int kOther = 1;
const TGridStamp kGrid{&kClock, 3, 500'000'000, 1};

TEventStamp At(std::int64_t index, const TGridStamp& grid = kGrid) { return TEventStamp{grid, index, TMonoTime{}}; }

// One row of the table: both lists need the same length, as the answers are compared as a whole.
struct TStepsCase {
    std::string name;
    std::vector<std::optional<TEventStamp>> events;
    std::vector<std::int64_t> steps;  // Advance's answer for each
};

class GridStepsTest : public ::testing::TestWithParam<TStepsCase> {};

TEST_P(GridStepsTest, CountsTheGridsEventsSinceTheLast)
{
    // One object takes the whole row, because each answer depends on the events before it.
    TGridSteps steps;
    std::vector<std::int64_t> got;
    for (const auto& e : GetParam().events)
        got.push_back(steps.Advance(e));
    EXPECT_EQ(got, GetParam().steps);
}

TGridStamp Regenerated()
{
    TGridStamp g = kGrid;
    ++g.generation;
    return g;
}

TGridStamp OtherTimer()
{
    TGridStamp g = kGrid;
    g.timer = &kOther;
    return g;
}

// A first event has nothing to be measured from and counts one; after that the answer is the
// difference of indices, so 40, 46, 47, 60 give 1, 6, 1, 13. Where the grid changes or a stamp is
// absent, a kept index would show: 9 after 5 would give 4, not 1.
INSTANTIATE_TEST_SUITE_P(
    Table, GridStepsTest,
    ::testing::Values(
        TStepsCase{"OneByOne", {At(1), At(2), At(3)}, {1, 1, 1}},
        TStepsCase{"SkippedEventsCount", {At(40), At(46), At(47), At(60)}, {1, 6, 1, 13}},
        TStepsCase{"FirstEventOfAGridCountsOne", {At(900)}, {1}},
        TStepsCase{"NoStampCountsOneAndForgets", {At(5), std::nullopt, At(9)}, {1, 1, 1}},
        TStepsCase{"ANewGenerationStartsAfresh", {At(5), At(9, Regenerated()), At(12, Regenerated())}, {1, 1, 3}},
        TStepsCase{"AnotherTimersGridStartsAfresh", {At(5), At(9, OtherTimer())}, {1, 1}},
        TStepsCase{"AnIndexNotAfterTheLastCountsOne", {At(5), At(5), At(3), At(4)}, {1, 1, 1, 1}}),
    [](const auto& info) { return info.param.name; });

TEST(GridSteps, ForgettingStartsAfresh)
{
    TGridSteps steps;
    steps.Advance(At(4));
    steps.Forget();
    // Without Forget this would be 10 - 4 = 6; the 3 that follows shows that counting resumes from
    // 10.
    EXPECT_EQ(steps.Advance(At(10)), 1);
    EXPECT_EQ(steps.Advance(At(13)), 3);
}

// The due time of an event skipped, from the one handed over: whole periods
// back, exact for a fractional period (a minute / 233) to the nanosecond.
TEST(GridSteps, DueBeforeGoesBackWholePeriods)
{
    const TMonoTime due = TMonoTime{} + std::chrono::hours(100);
    EXPECT_EQ(DueBefore(TEventStamp{kGrid, 46, due}, 5), due - std::chrono::milliseconds(2500));
    const TGridStamp beat{&kClock, 1, 60'000'000'000, 233};
    // 233 periods must make exactly one minute. A period cut to 257'510'729 ns before multiplying
    // would come out 143 ns short.
    EXPECT_EQ(DueBefore(TEventStamp{beat, 700, due}, 233), due - std::chrono::seconds(60));
    EXPECT_EQ(DueBefore(TEventStamp{beat, 700, due}, 1), due - std::chrono::nanoseconds(60'000'000'000 / 233));
    EXPECT_EQ(DueBefore(TEventStamp{beat, 700, due}, 0), due);
}

} // namespace
