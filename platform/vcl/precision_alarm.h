#pragma once
// The system's own timer behind a precision timer: armed at an absolute due
// time on the monotonic clock, it wakes the GUI thread's message loop
// directly when that comes (Linux: a timerfd; Windows: a high-resolution
// waitable timer). Each system's in its own file.

#include <functional>
#include <memory>
#include <optional>

#include "platform/timer/clock.h"

class TPrecisionAlarm {
public:
    // `onExpired` runs on the GUI thread, from its message loop, once the
    // due time has come; it may destroy the alarm.
    explicit TPrecisionAlarm(std::function<void()> onExpired);
    ~TPrecisionAlarm();
    TPrecisionAlarm(const TPrecisionAlarm&) = delete;
    TPrecisionAlarm& operator=(const TPrecisionAlarm&) = delete;

    // Sets the due time (one already past expires at once), or disarms.
    void Arm(std::optional<TMonoTime> due);

private:
    struct TSystemTimer;
    std::unique_ptr<TSystemTimer> timer_;
};
