// Provisional: replaced by the worker-thread timer.
#include <QTimer>

#include "platform/timers.h"

class TSuperTimerWorker {
public:
    QTimer timer;
};

TSuperTimer::TSuperTimer(TComponent* owner) : TComponent(owner), worker_(std::make_unique<TSuperTimerWorker>())
{
    QObject::connect(&worker_->timer, &QTimer::timeout, [this] { Deliver(TMonoClock::now()); });
}
TSuperTimer::~TSuperTimer() = default;
void TSuperTimer::SetInterval(std::uint16_t ms) { interval_ = ms; if (enabled_) worker_->timer.start(ms); }
void TSuperTimer::SetExactPeriod(std::int64_t, std::int64_t) {}
void TSuperTimer::SetEnabled(bool enabled) { enabled_ = enabled; if (enabled && interval_) worker_->timer.start(interval_); else worker_->timer.stop(); }
void TSuperTimer::SetThreadPriority(TThreadPriority p) { priority_ = p; }
void TSuperTimer::Deliver(TMonoTime due)
{
    Application->SetCurrentEventDue(due);
    Application->Dispatch([this] { if (OnTimer) OnTimer(this); });
    Application->SetCurrentEventDue(std::nullopt);
}
