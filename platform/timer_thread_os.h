#pragma once
// What a precision timer's worker thread asks of the system.

#include <thread>

#include "platform/clock.h"

// Lets the calling thread's wake-ups come as close to their deadline as the
// system allows.
void LowerTimerSlack();

// Real-time scheduling for `thread` when `timeCritical` and the system grants
// it; normal scheduling otherwise. A refusal is normal and leaves the thread
// as it was.
void SetTimeCritical(std::thread& thread, bool timeCritical);
