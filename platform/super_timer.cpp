#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "platform/timer_schedule.h"
#include "platform/timer_thread_os.h"
#include "platform/timers.h"

namespace {

QEvent::Type DueEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// One event of the timer on its way to the GUI thread.
class TDueEvent : public QEvent {
public:
    TDueEvent(TMonoTime due, std::uint64_t armCount) : QEvent(DueEventType()), due(due), armCount(armCount) {}
    const TMonoTime due;
    const std::uint64_t armCount;  // the schedule it was taken from
};

} // namespace

// The worker thread and what it shares with the GUI thread. The GUI thread
// changes the schedule; the worker sleeps until its next due time and hands
// the event over, unless the last one's handler has not yet returned.
class TSuperTimerWorker {
public:
    explicit TSuperTimerWorker(TSuperTimer& owner);
    ~TSuperTimerWorker();

    void SetEnabled(bool enabled);
    void SetPeriod(std::int64_t numeratorNs, std::int64_t denominator);
    void SetTimeCritical(bool timeCritical) { ::SetTimeCritical(thread_, timeCritical); }
    std::chrono::nanoseconds CpuTime() const;

    // On the GUI thread, for each event the worker posted.
    void HandleDueEvent(const TDueEvent& event);

private:
    // Lives on the GUI thread and receives the events. Deleting it drops
    // the events still waiting for it.
    class TReceiver : public QObject {
    public:
        explicit TReceiver(TSuperTimerWorker& worker) : worker_(worker) {}
        bool event(QEvent* e) override
        {
            if (e->type() != DueEventType())
                return QObject::event(e);
            worker_.HandleDueEvent(static_cast<const TDueEvent&>(*e));
            return true;
        }

    private:
        TSuperTimerWorker& worker_;
    };

    template <class Edit>
    void Change(Edit edit);
    void Run() noexcept;
    void RunLoop();

    TSuperTimer& owner_;
    std::unique_ptr<TReceiver> receiver_;

    std::mutex mutex_;
    std::condition_variable wake_;
    TTimerSchedule schedule_;     // guarded by mutex_
    std::uint64_t changes_ = 0;   // guarded by mutex_; wakes the worker to look again
    bool handedOver_ = false;     // guarded by mutex_; an event is out, its handler not yet returned
    std::atomic<bool> stop_{false};

    std::thread thread_;  // last: it starts once everything above exists
};

TSuperTimerWorker::TSuperTimerWorker(TSuperTimer& owner)
    : owner_(owner), receiver_(std::make_unique<TReceiver>(*this)), thread_([this] { Run(); })
{
    pthread_setname_np(thread_.native_handle(), "supertimer");
}

TSuperTimerWorker::~TSuperTimerWorker()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Only now: the worker can no longer post to it.
    receiver_.reset();
}

template <class Edit>
void TSuperTimerWorker::Change(Edit edit)
{
    {
        std::lock_guard lock(mutex_);
        edit(schedule_, TMonoClock::now());
        ++changes_;
    }
    wake_.notify_all();
}

void TSuperTimerWorker::SetEnabled(bool enabled)
{
    Change([&](TTimerSchedule& s, TMonoTime now) { s.SetEnabled(enabled, now); });
}

void TSuperTimerWorker::SetPeriod(std::int64_t numeratorNs, std::int64_t denominator)
{
    Change([&](TTimerSchedule& s, TMonoTime now) { s.SetPeriod(numeratorNs, denominator, now); });
}

std::chrono::nanoseconds TSuperTimerWorker::CpuTime() const
{
    clockid_t clock{};
    timespec ts{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &ts) != 0)
        return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void TSuperTimerWorker::HandleDueEvent(const TDueEvent& event)
{
    bool current = false;
    {
        std::lock_guard lock(mutex_);
        // Disabled (or stopped and started again) since it was handed over.
        current = schedule_.Armed() && schedule_.ArmCount() == event.armCount;
    }
    const QPointer<QObject> alive(receiver_.get());
    if (current) {
        try {
            owner_.Deliver(event.due);
        } catch (...) {
            // Delivery reports every std::exception; nothing else may cross
            // the event loop.
        }
    }
    if (!alive)
        return;  // the handler destroyed this timer, and this worker with it
    std::lock_guard lock(mutex_);
    handedOver_ = false;
}

void TSuperTimerWorker::Run() noexcept
{
    try {
        LowerTimerSlack();
        RunLoop();
    } catch (...) {
        // Nobody could act on it: the timer falls silent, and stopping and
        // joining still work.
    }
}

void TSuperTimerWorker::RunLoop()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const std::uint64_t seen = changes_;
        const auto changedOrStopped = [&] { return stop_ || changes_ != seen; };
        const std::optional<TMonoTime> due = schedule_.NextDue();
        if (!due) {
            wake_.wait(lock, changedOrStopped);
            continue;
        }
        if (*due > TMonoClock::now()) {
            // One wait to the absolute deadline on the monotonic clock
            // (pthread_cond_clockwait), which a change or a stop cuts short:
            // a single wake-up per event, and no polling.
            wake_.wait_until(lock, *due, changedOrStopped);
            continue;  // look again: the schedule may have changed meanwhile
        }

        const std::uint64_t armCount = schedule_.ArmCount();
        const TMonoTime dueTime = schedule_.Take();
        // While the last event's handler has not returned, its period is
        // missed, not queued: no burst afterwards. The worker does not wait
        // for the handler, so it wakes once per event.
        if (!handedOver_) {
            handedOver_ = true;
            lock.unlock();
            QCoreApplication::postEvent(receiver_.get(), new TDueEvent(dueTime, armCount), Qt::HighEventPriority);
            lock.lock();
        }
        schedule_.SkipPast(TMonoClock::now());
    }
}

// ---- TSuperTimer ---------------------------------------------------------

TSuperTimer::TSuperTimer(TComponent* owner)
    : TComponent(owner), worker_(std::make_unique<TSuperTimerWorker>(*this))
{
}

TSuperTimer::~TSuperTimer() = default;

void TSuperTimer::SetInterval(std::uint16_t ms)
{
    interval_ = ms;
    periodNumeratorNs_ = std::int64_t(ms) * 1'000'000;
    periodDenominator_ = 1;
    worker_->SetPeriod(periodNumeratorNs_, periodDenominator_);
}

void TSuperTimer::SetExactPeriod(std::int64_t numeratorNs, std::int64_t denominator)
{
    if (numeratorNs <= 0 || denominator <= 0) {
        interval_ = 0;
    } else {
        const std::int64_t ms = numeratorNs / denominator / 1'000'000;
        interval_ = std::uint16_t(std::clamp<std::int64_t>(ms, 1, 65535));
    }
    periodNumeratorNs_ = numeratorNs;
    periodDenominator_ = denominator;
    worker_->SetPeriod(numeratorNs, denominator);
}

void TSuperTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    worker_->SetEnabled(enabled);
}

void TSuperTimer::SetThreadPriority(TThreadPriority priority)
{
    priority_ = priority;
    worker_->SetTimeCritical(priority == TThreadPriority::TimeCritical);
}

std::chrono::nanoseconds TSuperTimer::WorkerCpuTime() const { return worker_->CpuTime(); }

void TSuperTimer::Deliver(TMonoTime due)
{
    if (!Application || !OnTimer)
        return;
    // A handler may run the message loop, and another timer's event with it.
    const std::optional<TMonoTime> previous = Application->CurrentEventDue();
    Application->SetCurrentEventDue(due);
    // A copy: the handler may free this timer.
    const TNotifyEvent handler = OnTimer;
    Application->Dispatch([&] { handler(this); });
    Application->SetCurrentEventDue(previous);
}
