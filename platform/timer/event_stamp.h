#pragma once
// What a precision-timer event says about itself, so that the sound service
// can count its cue in frames: which grid it belongs to, its place on that
// grid and the moment it was due.

#include <cstdint>

#include "platform/timer/clock.h"

// One grid of due times: a timer between two re-anchorings (enabling, a new
// period, a period of 0). Two stamps belong to the same grid when all of
// this is equal.
struct TGridStamp {
    const void* timer = nullptr;
    std::uint64_t generation = 0;  // changes whenever the timer re-anchors
    // The grid's exact period: periodNumeratorNs / periodDenominator ns.
    std::int64_t periodNumeratorNs = 0;
    std::int64_t periodDenominator = 1;

    friend bool operator==(const TGridStamp&, const TGridStamp&) = default;
};

struct TEventStamp {
    TGridStamp grid;
    std::int64_t index = 0;  // on that grid, counted from its anchor
    TMonoTime due{};         // when the event was due to run
};
