/*
 * Computes each due time as anchor_ plus index_ periods in whole nanoseconds plus shift_.
 * SetPeriod and SetEnabled lay a new grid, steering changes only the shift, and Take, SkipPast and
 * CatchUp move index_ forward. Around a handover the order is CatchUp, Take, MoveOn. No clock is
 * read here: the caller passes the time in.
 */
#include "platform/timer/timer_schedule.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <type_traits>

// Due times are whole nanoseconds from the anchor.
static_assert(std::is_same_v<TMonoClock::duration, std::chrono::nanoseconds>);

void TTimerSchedule::SetPeriod(std::int64_t numeratorNs, std::int64_t denominator, TMonoTime now)
{
    if (numeratorNs <= 0 || denominator <= 0) {
        numeratorNs = 0;
        denominator = 1;
    }
    // Lowest terms give equal periods equal stamps: 500000000 / 2 becomes 250000000 / 1.
    const std::int64_t common = std::gcd(numeratorNs, denominator);
    if (common > 1) {
        numeratorNs /= common;
        denominator /= common;
    }

    const bool wasArmed = Armed();
    ++generation_;
    if (wasArmed) {
        // The event already scheduled stays where it is; the new grid
        // starts from it.
        anchor_ = DueAt(index_) + shift_;
        // Index 0 is the anchor itself, so the pending event keeps its steered time and index 1
        // follows one new period later.
        index_ = 0;
    }
    // Cleared only after the anchor above has taken the old shift in.
    shift_ = std::chrono::nanoseconds(0);
    numerator_ = numeratorNs;
    denominator_ = denominator;
    if (!wasArmed && Armed()) {
        anchor_ = now;
        index_ = 1;
    }
}

void TTimerSchedule::SetEnabled(bool enabled, TMonoTime now)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    ++generation_;
    shift_ = std::chrono::nanoseconds(0);
    if (Armed()) {
        anchor_ = now;
        index_ = 1;
    }
}

std::optional<TMonoTime> TTimerSchedule::NextDue() const
{
    if (!Armed())
        return std::nullopt;
    return DueAt(index_) + shift_;
}

TMonoTime TTimerSchedule::Take()
{
    const TMonoTime due = DueAt(index_) + shift_;
    ++index_;
    return due;
}

TEventStamp TTimerSchedule::NextStamp(const void* timer) const
{
    return TEventStamp{TGridStamp{timer, generation_, numerator_, denominator_}, index_, DueAt(index_) + shift_};
}

void TTimerSchedule::SteerNextTo(TMonoTime due)
{
    shift_ = due - DueAt(index_);
}

void TTimerSchedule::Steer(const void* timer, const TSteering& steering)
{
    if (!Armed() || !steering)
        return;
    const std::optional<TMonoTime> due = steering(NextStamp(timer));
    steered_ = due.has_value();
    if (due)
        SteerNextTo(*due);
}

std::optional<TMonoTime> TTimerSchedule::NextWake(TMonoTime now) const
{
    const std::optional<TMonoTime> due = NextDue();
    if (!due || !steered_)
        return due;
    // With the event 800 ms away this gives 500 ms, so waking does not mean that the event is due.
    return std::min(*due, now + kSteerAgainAfter);
}

void TTimerSchedule::MoveOn(TMonoTime now, const void* timer, const TSteering& steering)
{
    // Lateness is judged with a fresh shift; skipping may change index_, so the shift is then
    // asked for again.
    Steer(timer, steering);
    SkipPast(now);
    Steer(timer, steering);
}

void TTimerSchedule::CatchUp(TMonoTime now, const void* timer, const TSteering& steering)
{
    Steer(timer, steering);
    if (!Armed())
        return;
    const std::int64_t sinceAnchor = (now - shift_ - anchor_).count();
    if (sinceAnchor < 0)
        return;
    // The last index whose due time is not after now:
    // floor(k * num / den) <= t  <=>  k * num < (t + 1) * den.
    const __int128 scaled = (__int128(sinceAnchor) + 1) * denominator_;
    // With a period of 1000 / 3 ns and 666 ns gone, (667 * 3 - 1) / 1000 gives 2, due at 666; 665
    // ns gives 1.
    const auto last = std::int64_t((scaled - 1) / numerator_);
    if (last > index_) {
        index_ = last;
        Steer(timer, steering);
    }
}

void TTimerSchedule::SkipPast(TMonoTime now)
{
    if (!Armed())
        return;
    const std::int64_t sinceAnchor = (now - shift_ - anchor_).count();
    if (sinceAnchor <= 0)
        return;
    // The first index whose due time is not before now:
    // floor(k * num / den) >= t  <=>  k >= t * den / num.
    const __int128 scaled = __int128(sinceAnchor) * denominator_;
    // Rounds up: at 1000 / 3 ns, 667 ns gone gives 3, due at 1000, while 666 gives 2.
    const auto first = std::int64_t((scaled + numerator_ - 1) / numerator_);
    index_ = std::max(index_, first);
}

TMonoTime TTimerSchedule::DueAt(std::int64_t index) const
{
    const auto offset = std::int64_t(__int128(index) * numerator_ / denominator_);
    return anchor_ + std::chrono::nanoseconds(offset);
}
