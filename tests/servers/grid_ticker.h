#pragma once
// A timer's grid of ticks at 240 a minute, played into a sound service as
// the timer's handler would play them, with the GUI thread's event loop
// running between them. Like the precision timer, it follows the stream:
// once the service counts its grid in a stream, each tick is due when the
// service asks (DueFor), and while no stream counts it, the grid goes on
// where it was last steered.

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <optional>

#include "platform/audio/sound.h"

constexpr auto kPeriod = std::chrono::milliseconds(250);  // 240 ticks a minute

// A timer's grid of ticks, played as its handler would play them.
class TTicker {
public:
    explicit TTicker(TSoundService& sound) : sound_(sound), start_(TMonoClock::now()) {}
    TEventStamp Event(std::int64_t index) const
    {
        return TEventStamp{TGridStamp{this, 1, std::chrono::nanoseconds(kPeriod).count(), 1}, index,
                           Unsteered(index) + shift_};
    }
    // Ticks on until `done` or `limit` has passed.
    bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const TMonoTime end = TMonoClock::now() + limit;
        while (!done() && TMonoClock::now() < end) {
            if (const std::optional<TMonoTime> due = sound_.DueFor(Event(next_)))
                shift_ = *due - Unsteered(next_);
            if (TMonoClock::now() >= Event(next_).due)
                sound_.Play("soft.wav", Event(next_++));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return done();
    }
    std::int64_t Next() const { return next_; }
    // Where the tick was due before any steering.
    TMonoTime Unsteered(std::int64_t index) const { return start_ + index * kPeriod; }

private:
    TSoundService& sound_;
    TMonoTime start_;
    std::int64_t next_ = 1;
    std::chrono::nanoseconds shift_{0};  // where the service steered the grid last
};
