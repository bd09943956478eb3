#pragma once
// How far a precision timer's grid has gone between two of its handlers: the
// timer skips the events a held-up window missed and hands over the latest
// one due, whose index on its grid says how many went by. A handler that
// counts periods (the clock's half-seconds, the beats of a bar) counts these,
// not its own calls.

#include <cstdint>
#include <optional>

#include "platform/timer/event_stamp.h"

class TGridSteps {
public:
    // The events of `event`'s grid from the one after the last counted up to
    // `event` itself: 1 for the next event, more when some were skipped.
    // Without a stamp (a handler called directly), on a grid not seen before,
    // or for an index not after the last, 1.
    std::int64_t Advance(const std::optional<TEventStamp>& event);

    // Forgets the grid: the next event counts 1.
    void Forget() { grid_.reset(); }

private:
    std::optional<TGridStamp> grid_;
    std::int64_t index_ = 0;
};

// When the event `back` places before `event` on its grid was due (as near as
// the grid's steering allows: the period back from `event`'s own due time).
TMonoTime DueBefore(const TEventStamp& event, std::int64_t back);
