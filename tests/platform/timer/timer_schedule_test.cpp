// The precision timer's due times, driven by a made-up clock: a simulated
// timer wakes at each due time (plus any lateness), "runs the handler" for a
// given time, and the scenario's changes land at their moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/timer/timer_schedule.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Far from zero, so that nothing can lean on a zero anchor.
const TMonoTime kOrigin = TMonoTime{} + std::chrono::hours(100);

TMonoTime AtMs(std::int64_t ms) { return kOrigin + milliseconds(ms); }
std::int64_t MsOf(TMonoTime t) { return std::chrono::duration_cast<milliseconds>(t - kOrigin).count(); }

struct TAction {
    enum Kind { Enable, Disable, PeriodMs };
    std::int64_t atMs;
    Kind kind;
    std::int64_t value = 0;
};

// How one event goes: the timer wakes `lateMs` after its due time and the
// handler returns `busyMs` after that.
struct TEventTiming {
    std::int64_t lateMs = 0;
    std::int64_t busyMs = 0;
};

struct TScheduleCase {
    std::string name;
    std::vector<TAction> actions;
    std::map<std::size_t, TEventTiming> timings;  // by event number, from 0
    std::int64_t untilMs;
    std::vector<std::int64_t> expectedDueMs;
};

void Apply(TTimerSchedule& s, const TAction& a, TMonoTime now)
{
    switch (a.kind) {
    case TAction::Enable: s.SetEnabled(true, now); break;
    case TAction::Disable: s.SetEnabled(false, now); break;
    case TAction::PeriodMs: s.SetPeriodMs(std::uint16_t(a.value), now); break;
    }
}

// Runs the case as the timer would and returns the due times of the
// events it handed over.
std::vector<std::int64_t> Simulate(const TScheduleCase& c)
{
    TTimerSchedule s;
    TMonoTime now = AtMs(0);
    std::size_t next = 0;  // next action
    std::vector<std::int64_t> dues;
    const auto applyUpTo = [&](TMonoTime t) {
        while (next < c.actions.size() && AtMs(c.actions[next].atMs) <= t) {
            now = std::max(now, AtMs(c.actions[next].atMs));
            Apply(s, c.actions[next], now);
            ++next;
        }
    };
    for (;;) {
        const std::optional<TMonoTime> due = s.NextDue();
        const bool actionFirst =
            next < c.actions.size() && (!due || AtMs(c.actions[next].atMs) < std::max(*due, now));
        if (actionFirst) {
            applyUpTo(AtMs(c.actions[next].atMs));
            continue;
        }
        if (!due || *due > AtMs(c.untilMs))
            break;
        const auto found = c.timings.find(dues.size());
        const TEventTiming timing = found != c.timings.end() ? found->second : TEventTiming{};
        now = std::max(now, *due) + milliseconds(timing.lateMs);
        s.CatchUp(now, nullptr, nullptr);
        dues.push_back(MsOf(s.Take()));
        // Changes made while the handler runs reach the schedule before the
        // timer looks at it again.
        const TMonoTime returned = now + milliseconds(timing.busyMs);
        applyUpTo(returned);
        now = returned;
        s.SkipPast(now);
    }
    return dues;
}

class TimerScheduleTest : public ::testing::TestWithParam<TScheduleCase> {};

TEST_P(TimerScheduleTest, HandsOverTheExpectedDueTimes)
{
    EXPECT_EQ(Simulate(GetParam()), GetParam().expectedDueMs);
}

using A = TAction;

INSTANTIATE_TEST_SUITE_P(
    Rules, TimerScheduleTest,
    ::testing::Values(
        TScheduleCase{"DefaultPeriodIsOneSecond", {{0, A::Enable}}, {}, 3000, {1000, 2000, 3000}},
        TScheduleCase{"FirstEventOnePeriodAfterEnabling",
                      {{0, A::PeriodMs, 250}, {100, A::Enable}}, {}, 1000, {350, 600, 850}},
        TScheduleCase{"EnablingWhileEnabledChangesNothing",
                      {{0, A::PeriodMs, 250}, {0, A::Enable}, {130, A::Enable}, {600, A::Enable}},
                      {}, 1000, {250, 500, 750, 1000}},
        TScheduleCase{"LateEventsDoNotShiftTheGrid",
                      {{0, A::PeriodMs, 250}, {0, A::Enable}},
                      {{0, {120, 60}}, {1, {200, 40}}, {2, {5, 230}}}, 1250, {250, 500, 750, 1000, 1250}},
        TScheduleCase{"LongHandlerSkipsMissedEventsWithoutBurst",
                      {{0, A::PeriodMs, 100}, {0, A::Enable}},
                      {{1, {0, 350}}}, 800, {100, 200, 600, 700, 800}},
        // Woken periods late (the window stopped): the event handed over is
        // the latest one due, once, and the grid goes on from it.
        TScheduleCase{"WakingPeriodsLateFiresTheLatestDueOnce",
                      {{0, A::PeriodMs, 100}, {0, A::Enable}},
                      {{0, {330, 0}}}, 700, {400, 500, 600, 700}},
        TScheduleCase{"WakingOnTheDotOfALaterDueTimeFiresThatOne",
                      {{0, A::PeriodMs, 100}, {0, A::Enable}},
                      {{1, {300, 0}}}, 600, {100, 500, 600}},
        TScheduleCase{"WakingLessThanAPeriodLateFiresTheEventDue",
                      {{0, A::PeriodMs, 100}, {0, A::Enable}},
                      {{1, {99, 0}}}, 400, {100, 200, 300, 400}},
        TScheduleCase{"HandlerEndingOnADueTimeFiresItAtOnce",
                      {{0, A::PeriodMs, 100}, {0, A::Enable}},
                      {{0, {0, 100}}}, 400, {100, 200, 300, 400}},
        TScheduleCase{"ShorterPeriodAppliesFromTheScheduledEvent",
                      {{0, A::PeriodMs, 250}, {0, A::Enable}, {300, A::PeriodMs, 100}},
                      {}, 800, {250, 500, 600, 700, 800}},
        TScheduleCase{"LongerPeriodAppliesFromTheScheduledEvent",
                      {{0, A::PeriodMs, 100}, {0, A::Enable}, {150, A::PeriodMs, 400}},
                      {}, 1000, {100, 200, 600, 1000}},
        TScheduleCase{"NewPeriodWhileHandedOverKeepsTheNextEvent",
                      {{0, A::PeriodMs, 250}, {0, A::Enable}, {270, A::PeriodMs, 100}},
                      {{0, {0, 50}}}, 700, {250, 500, 600, 700}},
        TScheduleCase{"IntervalZeroSwitchesOff",
                      {{0, A::PeriodMs, 250}, {0, A::Enable}, {300, A::PeriodMs, 0}}, {}, 3000, {250}},
        TScheduleCase{"PeriodAfterZeroStartsOnePeriodLater",
                      {{0, A::PeriodMs, 250}, {0, A::Enable}, {300, A::PeriodMs, 0}, {1000, A::PeriodMs, 250}},
                      {}, 1500, {250, 1250, 1500}},
        TScheduleCase{"DisablingStopsEvents",
                      {{0, A::PeriodMs, 250}, {0, A::Enable}, {600, A::Disable}}, {}, 3000, {250, 500}},
        TScheduleCase{"EnablingAgainStartsFromThatMoment",
                      {{0, A::PeriodMs, 250}, {0, A::Enable}, {600, A::Disable}, {700, A::Enable}},
                      {}, 1200, {250, 500, 950, 1200}},
        TScheduleCase{"PeriodSetWhileDisabledCountsFromEnabling",
                      {{0, A::PeriodMs, 100}, {50, A::Enable}}, {}, 250, {150, 250}},
        TScheduleCase{"DisabledTimerHasNoEvents", {{0, A::PeriodMs, 100}}, {}, 3000, {}}),
    [](const auto& info) { return info.param.name; });

// A beat of a minute / 233 is 257.5107... ms. Every due time is the exact
// fraction rounded down to the nanosecond, however late the events come, so
// the error stays below 1 ns after an hour.
TEST(TimerScheduleExactPeriod, NoRoundingAccumulatesOverAnHourOfBeats)
{
    constexpr std::int64_t kMinuteNs = 60'000'000'000;
    constexpr std::int64_t kTempo = 233;
    constexpr std::int64_t kBeats = 14'000;
    const TMonoTime enabledAt = AtMs(5) + nanoseconds(7);

    TTimerSchedule s;
    s.SetPeriod(kMinuteNs, kTempo, enabledAt);
    s.SetEnabled(true, enabledAt);
    for (std::int64_t k = 1; k <= kBeats; ++k) {
        const TMonoTime due = s.Take();
        const std::int64_t offsetNs = (due - enabledAt).count();
        // offset <= k * minute / tempo < offset + 1 ns
        ASSERT_LE(offsetNs * kTempo, k * kMinuteNs) << "beat " << k;
        ASSERT_GT((offsetNs + 1) * kTempo, k * kMinuteNs) << "beat " << k;
        // Late by up to 200 ms; never shifts the next one.
        s.SkipPast(due + milliseconds((k * 37) % 200));
    }
    EXPECT_EQ((*s.NextDue() - enabledAt).count(), (kBeats + 1) * kMinuteNs / kTempo);
}

TEST(TimerScheduleExactPeriod, ReanchoringAtTheScheduledEventKeepsIt)
{
    TTimerSchedule s;
    s.SetEnabled(true, AtMs(0));
    s.SetPeriodMs(250, AtMs(10));
    const TMonoTime scheduled = *s.NextDue();
    s.SetPeriod(60'000'000'000, 233, AtMs(20));
    EXPECT_EQ(*s.NextDue(), scheduled);
    s.Take();
    EXPECT_EQ((*s.NextDue() - scheduled).count(), 60'000'000'000 / 233);
}

// Which changes arm the grid afresh from their moment, and which keep the
// event already scheduled.
struct TArmCase {
    std::string name;
    std::vector<TAction> actions;  // after enabling at 0 with 100 ms
    std::int64_t nextDueMs;
};

class TimerScheduleArmTest : public ::testing::TestWithParam<TArmCase> {};

TEST_P(TimerScheduleArmTest, ArmsAfreshOrKeepsTheScheduledEvent)
{
    TTimerSchedule s;
    s.SetPeriodMs(100, AtMs(0));
    s.SetEnabled(true, AtMs(0));
    for (const TAction& a : GetParam().actions)
        Apply(s, a, AtMs(a.atMs));
    ASSERT_TRUE(s.NextDue().has_value());
    EXPECT_EQ(MsOf(*s.NextDue()), GetParam().nextDueMs);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TimerScheduleArmTest,
    ::testing::Values(TArmCase{"EnableWhileEnabled", {{10, A::Enable}}, 100},
                      TArmCase{"NewPeriod", {{10, A::PeriodMs, 50}}, 100},
                      TArmCase{"DisableThenEnable", {{10, A::Disable}, {20, A::Enable}}, 120},
                      TArmCase{"ZeroThenPeriod", {{10, A::PeriodMs, 0}, {20, A::PeriodMs, 50}}, 70}),
    [](const auto& info) { return info.param.name; });

// The stamp that goes with each event: its grid changes exactly when the
// schedule re-anchors, and its index counts the grid's periods from the anchor.
TEST(TimerScheduleStamp, GridChangesOnlyWhenTheScheduleReanchors)
{
    const int timer = 0;
    TTimerSchedule s;
    s.SetPeriodMs(100, AtMs(0));
    s.SetEnabled(true, AtMs(0));
    const TEventStamp first = s.NextStamp(&timer);
    EXPECT_EQ(first.grid.timer, &timer);
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(first.due, *s.NextDue());
    EXPECT_EQ(first.grid.periodNumeratorNs, 100'000'000);

    s.Take();
    s.SkipPast(AtMs(350));  // two periods missed
    const TEventStamp later = s.NextStamp(&timer);
    EXPECT_EQ(later.grid, first.grid);
    EXPECT_EQ(later.index, 4);
    EXPECT_EQ(MsOf(later.due), 400);
    s.SetEnabled(true, AtMs(360));  // changes nothing
    EXPECT_EQ(s.NextStamp(&timer).grid, first.grid);

    s.SetPeriod(60'000'000'000, 233, AtMs(370));
    const TEventStamp reanchored = s.NextStamp(&timer);
    EXPECT_NE(reanchored.grid, first.grid);
    EXPECT_EQ(reanchored.index, 0);
    EXPECT_EQ(MsOf(reanchored.due), 400);  // the event already scheduled stays
    s.SetEnabled(false, AtMs(380));
    s.SetEnabled(true, AtMs(390));
    EXPECT_NE(s.NextStamp(&timer).grid, reanchored.grid);
}

// Steering moves the next due time and, until steered again, the grid after
// it; stalls are judged on the steered times, and re-anchoring keeps the
// steered event where it is.
TEST(TimerScheduleStamp, SteeredDueTimesKeepTheirIndices)
{
    const int timer = 0;
    TTimerSchedule s;
    s.SetPeriodMs(100, AtMs(0));
    s.SetEnabled(true, AtMs(0));
    s.SteerNextTo(AtMs(130));
    EXPECT_EQ(MsOf(*s.NextDue()), 130);
    EXPECT_EQ(s.NextStamp(&timer).index, 1);
    EXPECT_EQ(MsOf(s.Take()), 130);
    EXPECT_EQ(MsOf(*s.NextDue()), 230);
    s.SkipPast(AtMs(220));  // not yet due on the steered grid
    EXPECT_EQ(s.NextStamp(&timer).index, 2);
    s.SkipPast(AtMs(240));
    EXPECT_EQ(s.NextStamp(&timer).index, 3);
    EXPECT_EQ(MsOf(*s.NextDue()), 330);
    s.SetPeriodMs(50, AtMs(250));
    EXPECT_EQ(MsOf(*s.NextDue()), 330);
    s.Take();
    EXPECT_EQ(MsOf(*s.NextDue()), 380);
}

// Caught up after a stop of the window, the event handed over is the latest
// due on the steered grid, and its index counts every period that went by.
TEST(TimerScheduleStamp, CatchingUpHandsOverTheLatestDueWithItsIndex)
{
    const int timer = 0;
    TTimerSchedule s;
    s.SetPeriodMs(500, AtMs(0));
    s.SetEnabled(true, AtMs(0));
    // The sound's clock wants every event 20 ms later than the system's.
    const TTimerSchedule::TSteering later = [](const TEventStamp& e) {
        return std::optional<TMonoTime>(AtMs(500 * e.index + 20));
    };
    s.Steer(&timer, later);
    s.CatchUp(AtMs(519), &timer, later);  // not yet due: nothing skipped
    EXPECT_EQ(s.NextStamp(&timer).index, 1);
    s.Take();
    // Stopped from 600 ms to 3.61 s: due meanwhile were 1020 ... 3520.
    s.CatchUp(AtMs(3610), &timer, later);
    const TEventStamp caught = s.NextStamp(&timer);
    EXPECT_EQ(caught.index, 7);
    EXPECT_EQ(MsOf(caught.due), 3520);
    EXPECT_EQ(MsOf(s.Take()), 3520);
    s.MoveOn(AtMs(3611), &timer, later);
    EXPECT_EQ(s.NextStamp(&timer).index, 8);
    EXPECT_EQ(MsOf(*s.NextDue()), 4020);
    // Exactly on a due time: that one.
    s.CatchUp(AtMs(5020), &timer, later);
    EXPECT_EQ(s.NextStamp(&timer).index, 10);
}

} // namespace

// A timer steered by another clock wakes at its due time, or sooner to look
// at that clock again: a clock that jumped while it waited (a sound server
// held up, dated afresh) then moves the due time within half a second,
// instead of the timer sleeping through seconds of beats.
struct TWakeCase {
    const char* what;
    int periodMs;
    std::optional<int> steeredToMs;  // where the other clock wants event 1
    int nowMs;
    std::optional<int> wakeMs;
};

void PrintTo(const TWakeCase& c, std::ostream* os) { *os << c.what; }

class TimerScheduleWakeTest : public ::testing::TestWithParam<TWakeCase> {};

TEST_P(TimerScheduleWakeTest, WakesAtItsDueTimeOrLooksAgain)
{
    const TWakeCase& c = GetParam();
    const int timer = 0;
    TTimerSchedule s;
    s.SetPeriodMs(std::uint16_t(c.periodMs), AtMs(0));
    s.SetEnabled(true, AtMs(0));
    const TTimerSchedule::TSteering steering = [&](const TEventStamp&) {
        return c.steeredToMs ? std::optional<TMonoTime>(AtMs(*c.steeredToMs)) : std::nullopt;
    };
    s.Steer(&timer, steering);
    const std::optional<TMonoTime> wake = s.NextWake(AtMs(c.nowMs));
    ASSERT_EQ(wake.has_value(), c.wakeMs.has_value());
    if (wake) {
        EXPECT_EQ(MsOf(*wake), *c.wakeMs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steering, TimerScheduleWakeTest,
    ::testing::Values(TWakeCase{"unsteered: its own due time, however far", 2000, std::nullopt, 0, 2000},
                      TWakeCase{"steered near: its due time", 250, 260, 0, 260},
                      TWakeCase{"steered far: looks again in half a second", 2000, 2010, 100, 600},
                      TWakeCase{"steered to a time gone by: at once", 250, 90, 100, 90},
                      TWakeCase{"off: no wake", 0, 500, 0, std::nullopt}));
