#pragma once
// The two kinds of timer the window uses: the message timer, and the
// precision timer whose worker thread hands each event to the GUI thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/application.h"
#include "platform/controls.h"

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

class TSuperTimerWorker;

// A precision timer. One worker thread waits for each due time on the
// monotonic clock and hands the event to the GUI thread, waiting until the
// handler has returned, so handlers never overlap with anything else.
//
// - Enabling schedules the first event one period after that moment; enabling
//   while enabled changes nothing.
// - Events stay on the grid of due times: a late event does not shift the
//   ones after it; when a whole period was missed the timer skips to the next
//   due time instead of firing a burst.
// - A new period applies from the event already scheduled on.
// - Interval 0 switches the timer off.
// - Disabling stops the events; one already handed over may still arrive.
class TSuperTimer : public TComponent {
public:
    explicit TSuperTimer(TComponent* owner);
    ~TSuperTimer() override;

    // Whole milliseconds, as the form description gives them.
    std::uint16_t Interval() const { return interval_; }
    void SetInterval(std::uint16_t ms);

    // An exact period of numeratorNs / denominator nanoseconds, for periods
    // that are no whole number of milliseconds (60 s / 233, say). Due times
    // are computed from the fraction, so no rounding accumulates.
    void SetExactPeriod(std::int64_t numeratorNs, std::int64_t denominator);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TThreadPriority ThreadPriority() const { return priority_; }
    void SetThreadPriority(TThreadPriority priority);

    TNotifyEvent OnTimer;

private:
    friend class TSuperTimerWorker;
    void Deliver(TMonoTime due);  // on the GUI thread

    std::unique_ptr<TSuperTimerWorker> worker_;
    std::uint16_t interval_ = 1000;
    bool enabled_ = false;
    TThreadPriority priority_ = TThreadPriority::Normal;
};
