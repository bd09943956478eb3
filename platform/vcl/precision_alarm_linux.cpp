#include "platform/vcl/precision_alarm.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/base/messages.h"

static_assert(TMonoClock::is_steady, "due times are armed on CLOCK_MONOTONIC");

// A kernel timer (timerfd) armed at each absolute due time on the monotonic
// clock. When it expires the kernel wakes the GUI thread's message loop
// directly: one wake-up per event, and no thread of the timer's own to wake,
// hand over and wait for.
struct TPrecisionAlarm::TSystemTimer {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

TPrecisionAlarm::TPrecisionAlarm(std::function<void()> onExpired) : timer_(std::make_unique<TSystemTimer>())
{
    timer_->fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_->fd < 0)
        throw std::runtime_error(TimerNotCreatedMessage(std::strerror(errno)));
    timer_->notifier = std::make_unique<QSocketNotifier>(timer_->fd, QSocketNotifier::Read);
    QObject::connect(timer_->notifier.get(), &QSocketNotifier::activated,
                     [fd = timer_->fd, onExpired = std::move(onExpired)] {
                         // Clears the readiness. How many expirations it
                         // counted does not matter: the schedule says what is due.
                         std::uint64_t expirations = 0;
                         while (read(fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
                         }
                         onExpired();
                     });
}

TPrecisionAlarm::~TPrecisionAlarm()
{
    // Qt allows a notifier to be deleted from its own activation, which is
    // where a handler that frees its timer leaves us.
    timer_->notifier.reset();
    close(timer_->fd);
}

void TPrecisionAlarm::Arm(std::optional<TMonoTime> due)
{
    itimerspec when{};
    if (due) {
        // 0 would disarm: the earliest moment there is stands in for it.
        const std::int64_t ns = std::max<std::int64_t>(1, Ns(*due));
        when.it_value.tv_sec = time_t(ns / 1'000'000'000);
        when.it_value.tv_nsec = long(ns % 1'000'000'000);
    }
    timerfd_settime(timer_->fd, TFD_TIMER_ABSTIME, &when, nullptr);
}
