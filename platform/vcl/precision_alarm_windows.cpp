#include "platform/vcl/precision_alarm.h"

#include <QWinEventNotifier>

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/base/messages.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A waitable timer, set before each due time for the time left to it. The
// high-resolution kind (Windows 10 1803 on) keeps to the due time without
// raising the whole system's timer rate; an older system gives the usual
// kind. Its handle is watched by the GUI thread's message loop.
struct TPrecisionAlarm::TSystemTimer {
    HANDLE handle = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;
};

TPrecisionAlarm::TPrecisionAlarm(std::function<void()> onExpired) : timer_(std::make_unique<TSystemTimer>())
{
    timer_->handle = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer_->handle)
        timer_->handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!timer_->handle)
        throw std::runtime_error(TimerNotCreatedMessage("CreateWaitableTimerEx: error " + std::to_string(::GetLastError())));
    timer_->notifier = std::make_unique<QWinEventNotifier>(timer_->handle);
    timer_->notifier->setEnabled(false);
    QObject::connect(timer_->notifier.get(), &QWinEventNotifier::activated,
                     [this, onExpired = std::move(onExpired)] {
                         // One expiry a setting: watched again when set again.
                         timer_->notifier->setEnabled(false);
                         onExpired();
                     });
}

TPrecisionAlarm::~TPrecisionAlarm()
{
    timer_->notifier.reset();
    ::CancelWaitableTimer(timer_->handle);
    ::CloseHandle(timer_->handle);
}

void TPrecisionAlarm::Arm(std::optional<TMonoTime> due)
{
    timer_->notifier->setEnabled(false);
    ::CancelWaitableTimer(timer_->handle);
    if (!due)
        return;
    // Relative, in 100 ns steps (a negative time): the monotonic clock is
    // the program's, not the system's wall clock.
    const std::int64_t left = std::max<std::int64_t>(1, (Ns(*due) - Ns(TMonoClock::now()) + 99) / 100);
    LARGE_INTEGER when{};
    when.QuadPart = -left;
    ::SetWaitableTimer(timer_->handle, &when, 0, nullptr, nullptr, FALSE);
    timer_->notifier->setEnabled(true);
}
