#pragma once
// The sound service as the window's precision timers meet it. It is their
// host: the service steers when each event falls due, takes back the cues of
// a timer switched off, and hears when a handler has returned; each handler
// runs as its event's, through the application's error report. A cue played
// from a handler is placed by its event, and a picture painted there is
// shown when that cue is heard.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/sound.h"
#include "platform/timer/clock.h"
#include "platform/timer/event_stamp.h"
#include "platform/timer/timer_host.h"

class TApplication;

class TTimedSound final : public TTimerHost {
public:
    // Both outlive this object.
    TTimedSound(TApplication& application, TSoundService& sound);
    TTimedSound(const TTimedSound&) = delete;
    TTimedSound& operator=(const TTimedSound&) = delete;

    // Plays a file by name and returns at once; from a precision-timer
    // handler the sound is placed by that handler's event.
    void PlaySound(const std::string& fileName);
    // The files cues will be played from, read ahead by the sound service.
    void ExpectSounds(const std::vector<std::string>& fileNames);

    // While a precision-timer handler runs: its event (its grid, its index
    // on it and the moment it was due).
    const std::optional<TEventStamp>& CurrentEvent() const { return currentEvent_; }
    std::optional<TMonoTime> CurrentEventDue() const
    {
        return currentEvent_ ? std::optional<TMonoTime>(currentEvent_->due) : std::nullopt;
    }
    // As if a handler of `event` ran (nothing: none runs); for tests.
    void SetCurrentEvent(const std::optional<TEventStamp>& event) { currentEvent_ = event; }
    // While a precision-timer handler runs: when a cue it plays is heard.
    std::optional<TMonoTime> PresentationTime() const;

    std::optional<TMonoTime> DueFor(const TEventStamp& event) const override;
    void Withdraw(const void* timer) override;
    void Deliver(const TEventStamp& event, const std::function<void()>& handler) override;

private:
    TApplication& application_;
    TSoundService& sound_;
    std::optional<TEventStamp> currentEvent_;
};
