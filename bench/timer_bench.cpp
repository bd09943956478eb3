// How punctual the precision timer is, and what its thread costs, side by side
// with a timer of the old kind: sleep Interval - 50 ms, then poll the
// millisecond clock until due, and count the next period from the moment the
// event fired. Both hand each event to the GUI thread and wait for the handler.
//
// Usage: timer_bench [events at 250 ms]   (half as many run at 500 ms)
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
#include <string>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/sound.h"
#include "platform/timer_thread_os.h"
#include "platform/timers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

double Ms(nanoseconds d) { return double(d.count()) / 1e6; }

nanoseconds ThreadCpuTime(pthread_t thread)
{
    clockid_t clock{};
    timespec ts{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return {};
    return std::chrono::seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
}

// The old kind of timer. Its clock is whole milliseconds, as the system's
// millisecond counter was.
class TSleepPollTimer {
public:
    TSleepPollTimer(milliseconds interval, std::function<void(TMonoTime due)> handler)
        : interval_(interval), handler_(std::move(handler)), thread_([this] { Run(); })
    {
        SetTimeCritical(thread_, true);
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

    nanoseconds CpuTime() { return ThreadCpuTime(thread_.native_handle()); }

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
    std::string kind;
    milliseconds interval{};
    TMonoTime start;
    std::vector<nanoseconds> lateness;  // handler entry behind the event's own due time
    TMonoTime lastEntered;
    TMonoTime lastDue;
    nanoseconds cpu{};
    nanoseconds wall{};

    void Record(TMonoTime due)
    {
        const TMonoTime entered = TMonoClock::now();
        lateness.push_back(entered - due);
        lastEntered = entered;
        lastDue = due;
    }
};

nanoseconds Percentile(std::vector<nanoseconds> v, double p)
{
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const auto rank = std::size_t(std::ceil(p * double(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

bool WorkerThreadIsRealTime()
{
    // The precision timer asks for real-time scheduling the same way.
    std::mutex mutex;
    std::condition_variable checked;
    bool done = false;
    std::thread probe([&] {
        std::unique_lock lock(mutex);
        checked.wait(lock, [&] { return done; });
    });
    SetTimeCritical(probe, true);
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

// Runs one precision timer and one sleep-then-poll timer at `interval` at the
// same time until each has had `events` events.
std::vector<TRun> RunSideBySide(milliseconds interval, std::size_t events)
{
    TRun precise;
    precise.kind = "precision";
    precise.interval = interval;
    TRun polled;
    polled.kind = "sleep+poll";
    polled.interval = interval;
    precise.lateness.reserve(events);
    polled.lateness.reserve(events);
    QEventLoop loop;
    const auto quitWhenDone = [&] {
        if (precise.lateness.size() >= events && polled.lateness.size() >= events)
            loop.quit();
    };

    TSuperTimer timer(nullptr);
    timer.SetThreadPriority(TThreadPriority::TimeCritical);
    timer.SetInterval(std::uint16_t(interval.count()));
    nanoseconds preciseCpu0{};
    timer.OnTimer = [&](TObject*) {
        if (precise.lateness.size() < events) {
            precise.Record(*Application->CurrentEventDue());
            if (precise.lateness.size() == events) {
                timer.SetEnabled(false);
                precise.cpu = timer.WorkerCpuTime() - preciseCpu0;
                precise.wall = TMonoClock::now() - precise.start;
            }
        }
        quitWhenDone();
    };

    preciseCpu0 = timer.WorkerCpuTime();
    precise.start = TMonoClock::now();
    timer.SetEnabled(true);

    std::unique_ptr<TSleepPollTimer> poll;
    nanoseconds pollCpu0{};
    polled.start = TMonoClock::now();
    poll = std::make_unique<TSleepPollTimer>(interval, [&](TMonoTime due) {
        if (polled.lateness.size() < events) {
            polled.Record(due);
            if (polled.lateness.size() == events) {
                polled.cpu = poll->CpuTime() - pollCpu0;
                polled.wall = TMonoClock::now() - polled.start;
            }
        }
        quitWhenDone();
    });
    pollCpu0 = poll->CpuTime();

    loop.exec();
    poll.reset();
    return {precise, polled};
}

void PrintTable(const std::vector<TRun>& runs)
{
    std::printf("%-11s %8s %6s | %9s %9s %9s | %11s %7s | %13s %9s %9s\n", "timer", "interval", "events",
                "late med", "late p99", "late max", "drift @N", "skipped", "thread CPU", "CPU/event", "CPU share");
    std::printf("%-11s %8s %6s | %9s %9s %9s | %11s %7s | %13s %9s %9s\n", "", "ms", "", "ms", "ms", "ms", "ms",
                "", "ms", "ms", "%");
    for (const TRun& r : runs) {
        const auto n = std::int64_t(r.lateness.size());
        // Where the N-th event would be on a perfect grid from the start.
        const TMonoTime ideal = r.start + r.interval * n;
        const auto skipped = (r.lastDue - r.start + r.interval / 2) / r.interval - n;
        std::printf("%-11s %8lld %6lld | %9.3f %9.3f %9.3f | %+11.3f %7lld | %13.3f %9.4f %9.3f\n", r.kind.c_str(),
                    static_cast<long long>(r.interval.count()), static_cast<long long>(n),
                    Ms(Percentile(r.lateness, 0.5)), Ms(Percentile(r.lateness, 0.99)),
                    Ms(*std::max_element(r.lateness.begin(), r.lateness.end())), Ms(r.lastEntered - ideal),
                    static_cast<long long>(skipped), Ms(r.cpu), Ms(r.cpu) / double(n),
                    100.0 * double(r.cpu.count()) / double(r.wall.count()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::size_t events250 = argc > 1 ? std::size_t(std::max(2, std::atoi(argv[1]))) : 200;

    int qtArgc = 1;
    TApplication app(qtArgc, argv, std::make_unique<TRecordingSoundService>());

    std::printf("Timer lateness (handler entry on the GUI thread behind the event's due time) and the CPU "
                "used by each timer's thread.\n");
    std::printf("Both timers of a row pair run at the same time. Real-time priority: %s.\n\n",
                WorkerThreadIsRealTime() ? "granted (SCHED_FIFO)" : "refused, normal priority");
    std::vector<TRun> runs;
    for (const auto& [interval, events] :
         {std::pair{milliseconds(250), events250}, std::pair{milliseconds(500), events250 / 2}}) {
        std::fprintf(stderr, "running %zu events at %lld ms...\n", events, static_cast<long long>(interval.count()));
        for (TRun& r : RunSideBySide(interval, events))
            runs.push_back(std::move(r));
    }
    PrintTable(runs);
    std::printf("\ndrift @N: the N-th event's handler entry behind start + N x interval (cumulative drift).\n"
                "skipped: grid points passed over (the precision timer skips rather than bursts).\n");
    return 0;
}
