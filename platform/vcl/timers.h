#pragma once
// The two kinds of timer the window uses: the message timer, and the
// precision timer, whose kernel timer wakes the GUI thread at each due time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/timer/timer_host.h"
#include "platform/vcl/controls.h"

class QTimer;

// Fires OnTimer on the GUI thread every Interval ms while enabled.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TNotifyEvent OnTimer;

private:
    void Update();
    std::unique_ptr<QTimer> timer_;
    unsigned interval_ = 1000;
    bool enabled_ = true;
};

enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

class TSuperTimerAlarm;

// A precision timer. A kernel timer on the monotonic clock, armed at each
// due time, wakes the GUI thread's message loop, where handlers run one at a
// time; while one has not returned, the events falling due are missed. There
// is no thread of the timer's own: one wake-up per event, and a handler runs
// as soon as the GUI thread is free.
//
// - Enabling schedules the first event one period after that moment; enabling
//   while enabled changes nothing.
// - Events stay on the grid of due times: a late event does not shift the
//   ones after it; when whole periods were missed the timer skips them
//   instead of firing a burst: the event handed over is the latest one due,
//   and its index on the grid says how many went by.
// - A new period applies from the event already scheduled on.
// - Interval 0 switches the timer off; a new period while enabled switches it
//   on again, one period from then.
// - Disabling stops the events: no handler runs after SetEnabled(false) has
//   returned.
// - Its host runs each handler as its event's (its grid, its index on it and
//   the moment it was due) and may steer when events fall due; the timer
//   reaches the program around it only through that host.
// - The timer may be destroyed at any time on the GUI thread, also from its
//   own handler.
class TSuperTimer : public TComponent {
public:
    // `host` outlives the timer.
    TSuperTimer(TComponent* owner, TTimerHost& host);
    ~TSuperTimer() override;

    // Whole milliseconds, as the window's layout gives them.
    std::uint16_t Interval() const { return interval_; }
    void SetInterval(std::uint16_t ms);

    // An exact period of numeratorNs / denominator nanoseconds, for periods
    // that are no whole number of milliseconds (60 s / 233, say). Due times
    // are computed from the fraction, so no rounding accumulates. Interval()
    // then reads the period in whole milliseconds, rounded down (at least 1
    // when the period is not 0). A period that is not positive is 0.
    void SetExactPeriod(std::int64_t numeratorNs, std::int64_t denominator);

    // The period in force: PeriodNumeratorNs() / PeriodDenominator() ns.
    std::int64_t PeriodNumeratorNs() const { return periodNumeratorNs_; }
    std::int64_t PeriodDenominator() const { return periodDenominator_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // Kept as the window's layout sets it. The kernel timer expires on time
    // whatever the priority; what follows runs on the GUI thread, which keeps
    // its ordinary priority: a desktop window must never starve the desktop.
    TThreadPriority ThreadPriority() const { return priority_; }
    void SetThreadPriority(TThreadPriority priority) { priority_ = priority; }

    TNotifyEvent OnTimer;

private:
    friend class TSuperTimerAlarm;
    void Deliver(const TEventStamp& event);  // on the GUI thread

    TTimerHost& host_;

    std::unique_ptr<TSuperTimerAlarm> alarm_;
    std::uint16_t interval_ = 1000;
    std::int64_t periodNumeratorNs_ = 1'000'000'000;
    std::int64_t periodDenominator_ = 1;
    bool enabled_ = false;
    TThreadPriority priority_ = TThreadPriority::Normal;
};
