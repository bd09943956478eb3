// How punctual the precision timer is, and what it costs, beside a timer of
// the old kind: a thread that sleeps Interval - 50 ms, then polls the
// millisecond clock until due, counts the next period from the moment the
// event fired, hands each event to the GUI thread and waits for the handler.
// Each runs alone, so that the process's CPU time and wake-ups are its own.
//
// Usage: timer_bench [events at 250 ms, default 120]   (half as many run at 500 ms)
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/audio/sound.h"
#include "platform/vcl/timers.h"
#include "platform/vcl/timed_sound.h"
#include "bench/bench_stats.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

double Ms(nanoseconds d) { return double(d.count()) / 1e6; }

nanoseconds ProcessCpuTime()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
}

// Context switches of all threads: how often the process woke up.
long ContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Real-time scheduling where the system grants it, as the old kind of timer
// asked for its thread.
void SetTimeCritical(std::thread& thread)
{
    int priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        priority = std::min<int>(priority, int(limit.rlim_cur));
    sched_param param{};
    param.sched_priority = std::max(priority, sched_get_priority_min(SCHED_FIFO));
    pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

// The old kind of timer. Its clock is whole milliseconds, as the system's
// millisecond counter was.
class TSleepPollTimer {
public:
    TSleepPollTimer(milliseconds interval, std::function<void(TMonoTime due)> handler)
        : interval_(interval), handler_(std::move(handler)), thread_([this] { Run(); })
    {
        SetTimeCritical(thread_);
    }

    ~TSleepPollTimer()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    static milliseconds MsClock()
    {
        return std::chrono::duration_cast<milliseconds>(TMonoClock::now().time_since_epoch());
    }

    void Run()
    {
        milliseconds due = MsClock() + interval_;
        while (!stop_) {
            if (interval_ > milliseconds(50))
                std::this_thread::sleep_for(interval_ - milliseconds(50));
            while (MsClock() < due && !stop_) {
            }
            const milliseconds fired = MsClock();
            HandOver(TMonoTime(due));
            due = fired + interval_;
        }
    }

    // Posts the event to the GUI thread and waits until its handler returned.
    void HandOver(TMonoTime due)
    {
        std::unique_lock lock(mutex_);
        handled_ = false;
        lock.unlock();
        QMetaObject::invokeMethod(&receiver_, [this, due] {
            handler_(due);
            {
                std::lock_guard guard(mutex_);
                handled_ = true;
            }
            wake_.notify_all();
        }, Qt::QueuedConnection);
        lock.lock();
        wake_.wait(lock, [this] { return handled_ || stop_; });
    }

    const milliseconds interval_;
    const std::function<void(TMonoTime)> handler_;
    QObject receiver_;  // on the GUI thread
    std::mutex mutex_;
    std::condition_variable wake_;
    bool handled_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What one timer did over one run.
struct TRun {
    TRun(std::string kind, milliseconds interval, std::size_t events) : kind(std::move(kind)), interval(interval)
    {
        lateness.reserve(events);
    }

    std::string kind;
    milliseconds interval{};
    TMonoTime start;
    std::vector<nanoseconds> lateness;  // handler entry behind the event's own due time
    TMonoTime lastEntered;
    TMonoTime lastDue;
    nanoseconds cpu{};   // the whole process's
    long wakeups = 0;    // the whole process's
    nanoseconds wall{};

    void Start()
    {
        start = TMonoClock::now();
        cpu0_ = ProcessCpuTime();
        switches0_ = ContextSwitches();
    }

    void Finish()
    {
        cpu = ProcessCpuTime() - cpu0_;
        wakeups = ContextSwitches() - switches0_;
        wall = TMonoClock::now() - start;
    }

    void Record(TMonoTime due)
    {
        const TMonoTime entered = TMonoClock::now();
        lateness.push_back(entered - due);
        lastEntered = entered;
        lastDue = due;
    }

private:
    nanoseconds cpu0_{};
    long switches0_ = 0;
};

bool OldTimerThreadIsRealTime()
{
    std::mutex mutex;
    std::condition_variable checked;
    bool done = false;
    std::thread probe([&] {
        std::unique_lock lock(mutex);
        checked.wait(lock, [&] { return done; });
    });
    SetTimeCritical(probe);
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(probe.native_handle(), &policy, &param);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    checked.notify_all();
    probe.join();
    return policy == SCHED_FIFO;
}

// Runs the precision timer until it has had `events` events.
TRun RunPrecise(TTimedSound& host, milliseconds interval, std::size_t events)
{
    TRun run("precision", interval, events);
    QEventLoop loop;
    TSuperTimer timer(nullptr, host);
    timer.SetThreadPriority(TThreadPriority::TimeCritical);
    timer.SetInterval(std::uint16_t(interval.count()));
    timer.OnTimer = [&](TObject*) {
        run.Record(*host.CurrentEventDue());
        if (run.lateness.size() == events) {
            timer.SetEnabled(false);
            run.Finish();
            loop.quit();
        }
    };
    run.Start();
    timer.SetEnabled(true);
    loop.exec();
    return run;
}

// Runs the sleep-then-poll timer until it has had `events` events.
TRun RunPolled(milliseconds interval, std::size_t events)
{
    TRun run("sleep+poll", interval, events);
    QEventLoop loop;
    run.Start();
    TSleepPollTimer poll(interval, [&](TMonoTime due) {
        if (run.lateness.size() < events) {
            run.Record(due);
            if (run.lateness.size() == events) {
                run.Finish();
                loop.quit();
            }
        }
    });
    loop.exec();
    return run;
}

void PrintTable(const std::vector<TRun>& runs)
{
    std::printf("%-11s %8s %6s | %9s %9s %9s | %11s %7s | %9s %9s %11s\n", "timer", "interval", "events",
                "late med", "late p99", "late max", "drift @N", "skipped", "CPU/event", "CPU share", "wake-ups/ev");
    std::printf("%-11s %8s %6s | %9s %9s %9s | %11s %7s | %9s %9s %11s\n", "", "ms", "", "ms", "ms", "ms", "ms",
                "", "ms", "%", "");
    for (const TRun& r : runs) {
        const auto n = std::int64_t(r.lateness.size());
        // Where the N-th event would be on a perfect grid from the start.
        const TMonoTime ideal = r.start + r.interval * n;
        const auto skipped = (r.lastDue - r.start + r.interval / 2) / r.interval - n;
        std::printf("%-11s %8lld %6lld | %9.3f %9.3f %9.3f | %+11.3f %7lld | %9.4f %9.3f %11.2f\n", r.kind.c_str(),
                    static_cast<long long>(r.interval.count()), static_cast<long long>(n),
                    Ms(Percentile(r.lateness, 0.5)), Ms(Percentile(r.lateness, 0.99)),
                    Ms(*std::max_element(r.lateness.begin(), r.lateness.end())), Ms(r.lastEntered - ideal),
                    static_cast<long long>(skipped), Ms(r.cpu) / double(n),
                    100.0 * double(r.cpu.count()) / double(r.wall.count()), double(r.wakeups) / double(n));
    }
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::size_t events250 = argc > 1 ? std::size_t(std::max(2, std::atoi(argv[1]))) : 120;

    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    TRecordingSoundService sound;
    TTimedSound host(app, sound);

    std::printf("Timer lateness (handler entry on the GUI thread behind the event's due time), and the CPU "
                "time and wake-ups of the whole process while each timer runs alone.\n");
    std::printf("Real-time priority for the old timer's thread: %s.\n\n",
                OldTimerThreadIsRealTime() ? "granted (SCHED_FIFO)" : "refused, normal priority");
    std::vector<TRun> runs;
    for (const auto& [interval, events] :
         {std::pair{milliseconds(250), events250}, std::pair{milliseconds(500), events250 / 2}}) {
        std::fprintf(stderr, "running %zu events at %lld ms...\n", events, static_cast<long long>(interval.count()));
        runs.push_back(RunPrecise(host, interval, events));
        runs.push_back(RunPolled(interval, events));
    }
    PrintTable(runs);
    std::printf("\ndrift @N: the N-th event's handler entry behind start + N x interval (cumulative drift).\n"
                "skipped: grid points passed over (the precision timer skips rather than bursts).\n");
    return 0;
}
