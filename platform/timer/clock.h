#pragma once
// The monotonic clock that timers, due times and the sound service share.

#include <chrono>

using TMonoClock = std::chrono::steady_clock;
using TMonoTime = TMonoClock::time_point;
