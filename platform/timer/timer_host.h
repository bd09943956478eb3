#pragma once
// What a precision timer needs from the program around it, given to it when
// it is made: where the sound service wants each event due, the cues of a
// switched-off timer taken back, and each handler run as its event's.

#include <functional>
#include <optional>

#include "platform/timer/clock.h"
#include "platform/timer/event_stamp.h"

class TTimerHost {
public:
    // Where `event` should be due so that its handler keeps a steady lead
    // over its cue on the output stream's clock; nothing: on its own grid.
    virtual std::optional<TMonoTime> DueFor(const TEventStamp& event) const = 0;
    // `timer` has been switched off: its cues not yet heard do not sound.
    virtual void Withdraw(const void* timer) = 0;
    // Runs `handler` as the handler of `event` (a failure that escapes it is
    // reported), then lets the sound service know it has returned.
    virtual void Deliver(const TEventStamp& event, const std::function<void()>& handler) = 0;

protected:
    ~TTimerHost() = default;
};
