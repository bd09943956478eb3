#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/timer/timer_schedule.h"
#include "platform/vcl/precision_alarm.h"
#include "platform/vcl/timers.h"

// The system's timer (precision_alarm.h) armed at each absolute due time on
// the monotonic clock. When it expires the system wakes the GUI thread's
// message loop directly, which runs the handler: one wake-up per event, and
// no thread of the timer's own to wake, hand over and wait for.
class TSuperTimerAlarm {
public:
    explicit TSuperTimerAlarm(TSuperTimer& owner);
    ~TSuperTimerAlarm();

    void SetEnabled(bool enabled);
    void SetPeriod(std::int64_t numeratorNs, std::int64_t denominator);

private:
    void Arm();
    void OnExpired();
    // Where the host wants an event due (the sound service: so that its
    // handler keeps a steady lead over its cue on the output stream's clock).
    TTimerSchedule::TSteering Steering() const;

    TSuperTimer& owner_;
    std::unique_ptr<TPrecisionAlarm> alarm_;
    TTimerSchedule schedule_;
    bool delivering_ = false;  // its handler has not yet returned
    // Expires with this object, so that a handler that destroys its own
    // timer is noticed once it returns.
    std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
};

TSuperTimerAlarm::TSuperTimerAlarm(TSuperTimer& owner)
    : owner_(owner), alarm_(std::make_unique<TPrecisionAlarm>([this] { OnExpired(); }))
{
}

TSuperTimerAlarm::~TSuperTimerAlarm() = default;

void TSuperTimerAlarm::SetEnabled(bool enabled)
{
    schedule_.SetEnabled(enabled, TMonoClock::now());
    Arm();
}

void TSuperTimerAlarm::SetPeriod(std::int64_t numeratorNs, std::int64_t denominator)
{
    schedule_.SetPeriod(numeratorNs, denominator, TMonoClock::now());
    Arm();
}

TTimerSchedule::TSteering TSuperTimerAlarm::Steering() const
{
    return [&host = owner_.host_](const TEventStamp& event) { return host.DueFor(event); };
}

// Sets the system's timer to the next due time (or sooner, to look at the
// steering clock again), or disarms it. A due time already past expires at
// once.
void TSuperTimerAlarm::Arm()
{
    schedule_.Steer(&owner_, Steering());
    alarm_->Arm(schedule_.NextWake(TMonoClock::now()));
}

void TSuperTimerAlarm::OnExpired()
{
    const TMonoTime now = TMonoClock::now();
    if (delivering_) {
        // Its handler runs a message loop of its own: the period is missed,
        // not queued, so no burst follows once it returns.
        schedule_.MoveOn(now, &owner_, Steering());
        Arm();
        return;
    }
    // Held up past several due times (a stopped or busy window): the event
    // handed over is the latest of them, the others are missed.
    schedule_.CatchUp(now, &owner_, Steering());
    const std::optional<TMonoTime> due = schedule_.NextDue();
    if (!due || *due > now) {
        Arm();  // expired for a schedule that has changed since
        return;
    }

    const TEventStamp event = schedule_.NextStamp(&owner_);
    schedule_.Take();
    const std::weak_ptr<const bool> alive = lifetime_;
    delivering_ = true;
    try {
        owner_.Deliver(event);
    } catch (...) {
        // Delivery reports every std::exception; nothing else may cross the
        // message loop.
    }
    if (alive.expired())
        return;  // the handler destroyed this timer
    delivering_ = false;
    // Periods that fell due while the handler ran (or while the GUI thread
    // was busy before it) are missed: the grid goes on from the next one.
    schedule_.MoveOn(TMonoClock::now(), &owner_, Steering());
    Arm();
}

// ---- TSuperTimer ---------------------------------------------------------

TSuperTimer::TSuperTimer(TComponent* owner, TTimerHost& host)
    : TComponent(owner), host_(host), alarm_(std::make_unique<TSuperTimerAlarm>(*this))
{
}

TSuperTimer::~TSuperTimer() = default;

void TSuperTimer::SetInterval(std::uint16_t ms)
{
    interval_ = ms;
    periodNumeratorNs_ = std::int64_t(ms) * 1'000'000;
    periodDenominator_ = 1;
    alarm_->SetPeriod(periodNumeratorNs_, periodDenominator_);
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
    alarm_->SetPeriod(numeratorNs, denominator);
}

void TSuperTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    alarm_->SetEnabled(enabled);
    // Its cues not yet heard are due after this moment: they do not sound.
    if (!enabled)
        host_.Withdraw(this);
}

void TSuperTimer::Deliver(const TEventStamp& event)
{
    if (!OnTimer)
        return;
    // A copy: the handler may free this timer.
    const TNotifyEvent handler = OnTimer;
    host_.Deliver(event, [&] { handler(this); });
}
