#pragma once
// The due times of a precision timer, kept apart from its kernel timer so that
// they can be checked against a made-up clock.
//
// Due times lie on a grid: anchor + k * period for k = 1, 2, ... The period is
// a fraction of nanoseconds (numerator / denominator) and every due time is
// computed from the anchor, so rounding never accumulates.
//
// States: off (disabled, or a period of 0) and armed (a next due time
// exists). Enable arms from `now`; a new period re-anchors an armed grid at
// the due time already scheduled; a period of 0 disarms; disabling disarms.
// Every re-anchoring starts a new generation of the grid.
//
// The due times may be steered: moved, event by event, onto another clock
// (the sound stream's, which drifts against the system's). The grid's indices
// stay; late events and missed periods are judged on the steered times.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/timer/clock.h"
#include "platform/timer/event_stamp.h"

class TTimerSchedule {
public:
    // A period of numeratorNs / denominator nanoseconds; 0 (or anything not
    // positive) switches the timer off. Armed: the next due time stays and
    // the new period applies from it on. Enabled but off for want of a
    // period: a period arms the grid from `now`.
    void SetPeriod(std::int64_t numeratorNs, std::int64_t denominator, TMonoTime now);
    void SetPeriodMs(std::uint16_t ms, TMonoTime now) { SetPeriod(std::int64_t(ms) * 1'000'000, 1, now); }

    // From false to true: the first event is due one period after `now`.
    // Enabling while enabled changes nothing.
    void SetEnabled(bool enabled, TMonoTime now);

    bool Enabled() const { return enabled_; }
    bool Armed() const { return enabled_ && numerator_ > 0; }

    // The next due time; nothing when off.
    std::optional<TMonoTime> NextDue() const;

    // The other clock that steers the due times may jump while the timer
    // waits (a sound server held up renders the time it missed at once, and
    // the stream is dated afresh): a steered timer looks again this often,
    // so a jump costs at most this much of the beat. Two wake-ups a second
    // at most; none at 120 a minute and faster, whose beats come sooner.
    static constexpr std::chrono::milliseconds kSteerAgainAfter{500};
    // When to wake at `now`: the next due time, but while steered no later
    // than kSteerAgainAfter from now. Nothing when off.
    std::optional<TMonoTime> NextWake(TMonoTime now) const;

    // Hands over the event at NextDue(): returns its due time and moves on
    // to the next grid point. Only when armed.
    TMonoTime Take();

    // The next event as it will be handed over: `timer` names its timer.
    // Only when armed.
    TEventStamp NextStamp(const void* timer) const;

    // The grid's period: PeriodNumeratorNs() / PeriodDenominator() ns.
    std::int64_t PeriodNumeratorNs() const { return numerator_; }
    std::int64_t PeriodDenominator() const { return denominator_; }

    // Moves the next due time (and, until steered again, those after it by
    // as much) to `due`. Only when armed.
    void SteerNextTo(TMonoTime due);

    // Where another clock wants an event to be due, if it does.
    using TSteering = std::function<std::optional<TMonoTime>(const TEventStamp&)>;
    // Steers the next due time where `steering` wants it; `timer` names the
    // timer in the stamp it is asked about.
    void Steer(const void* timer, const TSteering& steering);
    // After handing over (or missing) an event at `now`: steers, skips what
    // is past on the steered grid, and steers the event that is next then.
    void MoveOn(TMonoTime now, const void* timer, const TSteering& steering);

    // Before handing over at `now`: of the events due by then, only the latest
    // is handed over, so a handler held up (a stopped or busy window) runs as
    // the event whose time it is, not as the first one it missed; its index
    // says how many were skipped. Steers as MoveOn does.
    void CatchUp(TMonoTime now, const void* timer, const TSteering& steering);

    // After handing over (or missing) an event at `now`: a due time already
    // in the past is dropped for the first one not before `now`, so a stall
    // skips events instead of firing them in a burst. Late events never
    // shift the grid.
    void SkipPast(TMonoTime now);

private:
    TMonoTime DueAt(std::int64_t index) const;

    bool enabled_ = false;
    std::int64_t numerator_ = 1'000'000'000;
    std::int64_t denominator_ = 1;
    TMonoTime anchor_{};
    std::int64_t index_ = 0;  // the next due time is DueAt(index_) + shift_
    std::chrono::nanoseconds shift_{0};
    std::uint64_t generation_ = 0;
    bool steered_ = false;  // the last look at the other clock moved the next due time
};
