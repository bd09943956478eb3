/*
 * Turns event stamps into counts of grid steps and into the due times of earlier events.
 */
#include "form/grid_steps.h"

#include <chrono>

std::int64_t TGridSteps::Advance(const std::optional<TEventStamp>& event)
{
    if (!event) {
        grid_.reset();
        return 1;
    }
    const bool sameGrid = grid_ && *grid_ == event->grid;
    const std::int64_t steps = sameGrid && event->index > index_ ? event->index - index_ : 1;
    grid_ = event->grid;
    index_ = event->index;
    return steps;
}

TMonoTime DueBefore(const TEventStamp& event, std::int64_t back)
{
    if (event.grid.periodDenominator <= 0)
        return event.due;
    // Multiplied before dividing, in 128 bits: two periods of 60'000'000'000 / 233 ns give
    // 515'021'459 ns, where doubling a rounded-down period loses one.
    const __int128 ns = __int128(back) * event.grid.periodNumeratorNs / event.grid.periodDenominator;
    return event.due - std::chrono::nanoseconds(std::int64_t(ns));
}
