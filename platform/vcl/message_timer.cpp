/*
 * A timer component over QTimer whose timeouts reach OnTimer through Application's Dispatch;
 * without a handler or an Application, a tick is dropped.
 */
#include <QTimer>

#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(std::make_unique<QTimer>())
{
    timer_->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        if (OnTimer && Application)
            Application->Dispatch([this] { OnTimer(this); });
    });
    Update();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Update();
}

void TTimer::Update()
{
    // Starting a running QTimer restarts it, so a changed interval counts in full from now.
    if (enabled_ && interval_ > 0)
        timer_->start(int(interval_));
    else
        timer_->stop();
}
