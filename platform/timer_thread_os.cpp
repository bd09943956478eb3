#include "platform/timer_thread_os.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// High enough to come before ordinary threads, low enough to leave room for
// the audio server and the kernel's own real-time threads.
constexpr int kRealtimePriority = 10;

} // namespace

void LowerTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void SetTimeCritical(std::thread& thread, bool timeCritical)
{
    sched_param param{};
    if (!timeCritical) {
        pthread_setschedparam(thread.native_handle(), SCHED_OTHER, &param);
        return;
    }
    // Without the capability, the soft limit says how high we may go.
    int priority = std::min(kRealtimePriority, sched_get_priority_max(SCHED_FIFO));
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        priority = std::min<int>(priority, int(limit.rlim_cur));
    param.sched_priority = std::max(priority, sched_get_priority_min(SCHED_FIFO));
    pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}
