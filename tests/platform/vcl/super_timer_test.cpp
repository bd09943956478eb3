// The precision timer with its real kernel timer. Bounds are generous and
// nothing here asserts how punctual an event was: only where it ran, in
// which order, with which due time, and that stopping and destroying are safe.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "tests/support/test_support.h"

namespace {

using std::chrono::milliseconds;

// Runs the message loop for a while.
void ProcessFor(milliseconds span)
{
    const auto until = TMonoClock::now() + span;
    while (TMonoClock::now() < until)
        QTest::qWait(5);
}

// What one handler saw.
struct TSeen {
    std::thread::id thread;
    std::optional<TMonoTime> due;
    TMonoTime entered;
    std::optional<TEventStamp> event;
};

// Records every event of the timers it is attached to and checks that no two
// handlers ever run at once.
class TEventLog {
public:
    explicit TEventLog(const TTimedSound& host) : host_(host) {}
    void Attach(TSuperTimer& timer)
    {
        timer.OnTimer = [this](TObject*) {
            if (active_ > 0)
                ++overlaps;
            ++active_;
            seen.push_back({std::this_thread::get_id(), host_.CurrentEventDue(), TMonoClock::now(),
                            host_.CurrentEvent()});
            --active_;
        };
    }
    std::vector<TSeen> seen;
    int overlaps = 0;

private:
    const TTimedSound& host_;
    int active_ = 0;
};

TEST(SuperTimer, DeliversOnTheGuiThreadOneAtATimeWithItsDueTime)
{
    TTestServices services;  // the timers' host
    constexpr auto kPeriod = milliseconds(20);
    TSuperTimer timer(nullptr, services.timed);
    TSuperTimer other(nullptr, services.timed);
    TEventLog log(services.timed);
    TEventLog otherLog(services.timed);
    log.Attach(timer);
    otherLog.Attach(other);
    timer.SetThreadPriority(TThreadPriority::TimeCritical);
    timer.SetInterval(std::uint16_t(kPeriod.count()));
    other.SetInterval(7);

    const TMonoTime before = TMonoClock::now();
    timer.SetEnabled(true);
    const TMonoTime after = TMonoClock::now();
    other.SetEnabled(true);

    ASSERT_TRUE(ProcessUntil([&] { return log.seen.size() >= 12; }));
    timer.SetEnabled(false);
    other.SetEnabled(false);

    EXPECT_EQ(log.overlaps + otherLog.overlaps, 0);
    EXPECT_EQ(services.timed.CurrentEventDue(), std::nullopt);
    ASSERT_TRUE(log.seen.front().due.has_value());
    // The first event is due one period after enabling.
    EXPECT_GE(*log.seen.front().due, before + kPeriod);
    EXPECT_LE(*log.seen.front().due, after + kPeriod);
    for (std::size_t i = 0; i < log.seen.size(); ++i) {
        const TSeen& s = log.seen[i];
        EXPECT_EQ(s.thread, std::this_thread::get_id());
        ASSERT_TRUE(s.due.has_value());
        EXPECT_GE(s.entered, *s.due) << "event " << i << " ran before it was due";
        // On the grid from the first due time, in order, possibly skipping.
        const auto sinceFirst = *s.due - *log.seen.front().due;
        EXPECT_EQ(sinceFirst % kPeriod, TMonoClock::duration::zero()) << "event " << i;
        if (i > 0) {
            EXPECT_GT(*s.due, *log.seen[i - 1].due) << "event " << i;
        }
        // Its stamp names the timer and one grid, and counts the periods.
        ASSERT_TRUE(s.event.has_value());
        EXPECT_EQ(s.event->grid.timer, &timer);
        EXPECT_EQ(s.event->grid, log.seen.front().event->grid);
        EXPECT_EQ(s.event->index - log.seen.front().event->index, sinceFirst / kPeriod) << "event " << i;
    }
    for (const TSeen& s : otherLog.seen)
        EXPECT_EQ(s.thread, std::this_thread::get_id());
}

// A handler that takes five periods misses the events due meanwhile: they
// are skipped, not delivered in a burst once it returns.
TEST(SuperTimer, PeriodsMissedByASlowHandlerAreSkipped)
{
    TTestServices services;  // the timers' host
    constexpr auto kPeriod = milliseconds(20);
    TSuperTimer timer(nullptr, services.timed);
    std::vector<TMonoTime> dues;
    TMonoTime slowReturned{};
    timer.OnTimer = [&](TObject*) {
        dues.push_back(*services.timed.CurrentEventDue());
        if (dues.size() == 2) {
            std::this_thread::sleep_for(5 * kPeriod);
            slowReturned = TMonoClock::now();
        }
    };
    timer.SetInterval(std::uint16_t(kPeriod.count()));
    timer.SetEnabled(true);
    ASSERT_TRUE(ProcessUntil([&] { return dues.size() >= 6; }));
    timer.SetEnabled(false);

    // The next event is the first due after the slow handler returned, give
    // or take the period the GUI thread may have been late by.
    EXPECT_GE(dues[2], slowReturned - kPeriod);
    for (std::size_t i = 3; i < dues.size(); ++i)
        EXPECT_GE(dues[i] - dues[i - 1], kPeriod) << "event " << i;
}

// A window held up (its thread stopped or busy outside any handler) for six
// periods gets, once it runs again, the latest event due, not the first one
// it missed; the event's index says how many periods went by meanwhile.
TEST(SuperTimer, HeldUpWindowGetsTheLatestEventDue)
{
    TTestServices services;  // the timers' host
    constexpr auto kPeriod = milliseconds(20);
    TSuperTimer timer(nullptr, services.timed);
    TEventLog log(services.timed);
    log.Attach(timer);
    timer.SetInterval(std::uint16_t(kPeriod.count()));
    timer.SetEnabled(true);
    ASSERT_TRUE(ProcessUntil([&] { return log.seen.size() >= 2; }));
    const std::size_t before = log.seen.size();
    std::this_thread::sleep_for(6 * kPeriod);
    const TMonoTime resumed = TMonoClock::now();
    ASSERT_TRUE(ProcessUntil([&] { return log.seen.size() >= before + 2; }));
    timer.SetEnabled(false);

    const TSeen& last = log.seen[before - 1];
    const TSeen& first = log.seen[before];
    ASSERT_TRUE(first.due && last.due && first.event && last.event);
    EXPECT_GT(*first.due, resumed - kPeriod) << "an event missed in the hold-up was handed over late";
    EXPECT_GE(first.event->index - last.event->index, 6);
    EXPECT_EQ(*first.due - *last.due, (first.event->index - last.event->index) * kPeriod);
}

// A handler that runs the message loop itself (a message box, say) is not
// entered again by its own timer: the periods meanwhile are missed, while
// another timer's events still come through.
TEST(SuperTimer, HandlerRunningTheMessageLoopIsNotEnteredAgain)
{
    TTestServices services;  // the timers' host
    constexpr auto kPeriod = milliseconds(10);
    TSuperTimer timer(nullptr, services.timed);
    TSuperTimer other(nullptr, services.timed);
    int depth = 0;
    int deepest = 0;
    std::vector<TMonoTime> dues;
    int otherEvents = 0;  // those delivered inside the nested loop
    TMonoTime nestedLoopEnded{};
    timer.OnTimer = [&](TObject*) {
        ++depth;
        deepest = std::max(deepest, depth);
        dues.push_back(*services.timed.CurrentEventDue());
        if (dues.size() == 1) {
            // Setting the period re-arms the timer while its handler runs.
            timer.SetInterval(std::uint16_t(kPeriod.count()));
            ProcessFor(10 * kPeriod);
            nestedLoopEnded = TMonoClock::now();
        }
        --depth;
    };
    other.OnTimer = [&](TObject*) { otherEvents += depth; };
    timer.SetInterval(std::uint16_t(kPeriod.count()));
    other.SetInterval(3);
    timer.SetEnabled(true);
    other.SetEnabled(true);
    ASSERT_TRUE(ProcessUntil([&] { return dues.size() >= 3; }));
    timer.SetEnabled(false);
    other.SetEnabled(false);

    EXPECT_EQ(deepest, 1);
    EXPECT_GT(otherEvents, 0) << "the nested loop delivered no other timer's event";
    // No event that fell due during the nested loop came afterwards.
    EXPECT_GE(dues[1], nestedLoopEnded - kPeriod);
}

TEST(SuperTimer, ExactPeriodKeepsEventsOnTheFractionalGrid)
{
    TTestServices services;  // the timers' host
    // 6001 per minute: 9.998333... ms, no whole number of nanoseconds.
    constexpr std::int64_t kMinuteNs = 60'000'000'000;
    constexpr std::int64_t kPerMinute = 6001;
    TSuperTimer timer(nullptr, services.timed);
    TEventLog log(services.timed);
    log.Attach(timer);
    timer.SetExactPeriod(kMinuteNs, kPerMinute);
    timer.SetEnabled(true);
    ASSERT_TRUE(ProcessUntil([&] { return log.seen.size() >= 10; }));
    timer.SetEnabled(false);

    const TMonoTime first = *log.seen.front().due;
    for (std::size_t i = 1; i < log.seen.size(); ++i) {
        const std::int64_t offsetNs = (*log.seen[i].due - first).count();
        // The nearest grid point, and the offset within rounding of it.
        const std::int64_t k = (offsetNs * kPerMinute + kMinuteNs / 2) / kMinuteNs;
        EXPECT_NEAR(double(offsetNs * kPerMinute), double(k * kMinuteNs), double(kPerMinute)) << "event " << i;
    }
}

struct TExactIntervalCase {
    std::int64_t numeratorNs;
    std::int64_t denominator;
    std::uint16_t interval;
};

class SuperTimerExactIntervalTest : public ::testing::TestWithParam<TExactIntervalCase> {};

TEST_P(SuperTimerExactIntervalTest, IntervalReadsWholeMilliseconds)
{
    TTestServices services;  // the timers' host
    TSuperTimer timer(nullptr, services.timed);
    timer.SetExactPeriod(GetParam().numeratorNs, GetParam().denominator);
    EXPECT_EQ(timer.Interval(), GetParam().interval);
}

INSTANTIATE_TEST_SUITE_P(Periods, SuperTimerExactIntervalTest,
                         ::testing::Values(TExactIntervalCase{60'000'000'000, 233, 257},
                                           TExactIntervalCase{60'000'000'000, 240, 250},
                                           TExactIntervalCase{500'000'000, 1, 500},
                                           TExactIntervalCase{1, 1, 1},
                                           TExactIntervalCase{100'000'000'000'000, 1, 65535},
                                           TExactIntervalCase{0, 1, 0},
                                           TExactIntervalCase{-5, 3, 0},
                                           TExactIntervalCase{60'000'000'000, 0, 0}));

TEST(SuperTimer, RestoresAnOuterDueTimeAfterTheHandler)
{
    TTestServices services;  // the timers' host
    const TMonoTime outer = TMonoClock::now() - std::chrono::hours(1);
    services.timed.SetCurrentEvent(TEventStamp{TGridStamp{}, 7, outer});
    TSuperTimer timer(nullptr, services.timed);
    TEventLog log(services.timed);
    log.Attach(timer);
    timer.SetInterval(5);
    timer.SetEnabled(true);
    ASSERT_TRUE(ProcessUntil([&] { return !log.seen.empty(); }));
    timer.SetEnabled(false);
    EXPECT_NE(log.seen.front().due, outer);
    EXPECT_EQ(services.timed.CurrentEventDue(), outer);
    EXPECT_EQ(services.timed.CurrentEvent()->index, 7);
    services.timed.SetCurrentEvent(std::nullopt);
}

// How the timer is switched off while its next event may be waiting in the
// GUI thread's queue, already handed over.
struct TStopCase {
    const char* name;
    std::function<void(TSuperTimer&)> stop;
    std::function<void(TSuperTimer&)> restart;
};

class SuperTimerStopTest : public ::testing::TestWithParam<TStopCase> {};

TEST_P(SuperTimerStopTest, NoEventAfterStoppingAndResumesOnAFreshSchedule)
{
    TTestServices services;  // the timers' host
    TSuperTimer timer(nullptr, services.timed);
    TEventLog log(services.timed);
    log.Attach(timer);
    timer.SetInterval(3);
    timer.SetEnabled(true);
    for (int round = 0; round < 5; ++round) {
        const std::size_t target = log.seen.size() + 3;
        ASSERT_TRUE(ProcessUntil([&] { return log.seen.size() >= target; }));
        // Without handling messages, so that the next event has fallen due
        // and waits for the message loop.
        std::this_thread::sleep_for(milliseconds(30));
        GetParam().stop(timer);
        const std::size_t stoppedAt = log.seen.size();
        ProcessFor(milliseconds(100));
        EXPECT_EQ(log.seen.size(), stoppedAt) << "round " << round;

        const TMonoTime restarted = TMonoClock::now();
        GetParam().restart(timer);
        ASSERT_TRUE(ProcessUntil([&] { return log.seen.size() > stoppedAt; }));
        // The first event after the restart belongs to the new schedule.
        EXPECT_GE(*log.seen[stoppedAt].due, restarted + milliseconds(3)) << "round " << round;
    }
    EXPECT_EQ(log.overlaps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SuperTimerStopTest,
    ::testing::Values(TStopCase{"Disable", [](TSuperTimer& t) { t.SetEnabled(false); },
                                [](TSuperTimer& t) { t.SetEnabled(true); }},
                      TStopCase{"IntervalZero", [](TSuperTimer& t) { t.SetInterval(0); },
                                [](TSuperTimer& t) { t.SetInterval(3); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuperTimer, HandlerFailureIsReportedAndEventsGoOn)
{
    TTestServices services;  // the timers' host
    TRecordingReporter& reports = FreshReportRecorder();
    TSuperTimer timer(nullptr, services.timed);
    int calls = 0;
    timer.OnTimer = [&](TObject*) {
        if (++calls == 1)
            throw std::runtime_error("Zeitgeber kaputt");
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    ASSERT_TRUE(ProcessUntil([&] { return calls >= 3; }));
    timer.SetEnabled(false);
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports.front().text, "Zeitgeber kaputt.");
    EXPECT_EQ(services.timed.CurrentEventDue(), std::nullopt);
}

// Ways of destroying a running timer; each is repeated, with the event loop
// never run, run a little, or the timer freed by its own handler.
struct TDestroyCase {
    const char* name;
    int waitMs;         // GUI thread busy (not handling messages) before destroying
    bool processFirst;  // let some events through first
};

class SuperTimerDestroyTest : public ::testing::TestWithParam<TDestroyCase> {};

TEST_P(SuperTimerDestroyTest, NeitherHangsNorCrashes)
{
    TTestServices services;  // the timers' host
    int events = 0;
    for (int i = 0; i < 40; ++i) {
        auto owner = std::make_unique<TComponent>(nullptr);
        auto* timer = new TSuperTimer(owner.get(), services.timed);
        timer->SetThreadPriority(TThreadPriority::TimeCritical);
        timer->OnTimer = [&](TObject*) { ++events; };
        timer->SetInterval(1);
        timer->SetEnabled(true);
        if (GetParam().processFirst)
            ProcessFor(milliseconds(5));
        std::this_thread::sleep_for(milliseconds(GetParam().waitMs + i % 3));
        owner.reset();  // frees the timer with an event likely handed over
        const int before = events;
        QCoreApplication::processEvents();
        EXPECT_EQ(events, before) << "an event reached a destroyed timer";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SuperTimerDestroyTest,
                         ::testing::Values(TDestroyCase{"AtOnce", 0, false},
                                           TDestroyCase{"WithAnEventHandedOver", 10, false},
                                           TDestroyCase{"AfterSomeEvents", 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SuperTimer, HandlerMayDestroyItsOwnTimer)
{
    TTestServices services;  // the timers' host
    for (int i = 0; i < 20; ++i) {
        TSuperTimer* timer = new TSuperTimer(nullptr, services.timed);
        TSuperTimer* alive = timer;
        timer->OnTimer = [&](TObject* sender) {
            EXPECT_EQ(sender, alive);
            delete alive;
            alive = nullptr;
        };
        timer->SetInterval(2);
        timer->SetEnabled(true);
        ASSERT_TRUE(ProcessUntil([&] { return alive == nullptr; }));
        ProcessFor(milliseconds(10));
    }
}

} // namespace
