#pragma once
// The monotonic clock that timers, due times and the sound service share.

#include <chrono>
#include <cstdint>

using TMonoClock = std::chrono::steady_clock;
using TMonoTime = TMonoClock::time_point;

// A moment as whole nanoseconds on the clock, for arithmetic in integers.
inline std::int64_t Ns(TMonoTime t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
