#include "platform/vcl/timed_sound.h"

#include "platform/vcl/application.h"

TTimedSound::TTimedSound(TApplication& application, TSoundService& sound) : application_(application), sound_(sound) {}

void TTimedSound::PlaySound(const std::string& fileName) { sound_.Play(fileName, currentEvent_); }

void TTimedSound::ExpectSounds(const std::vector<std::string>& fileNames) { sound_.Expect(fileNames); }

std::optional<TMonoTime> TTimedSound::PresentationTime() const
{
    if (!currentEvent_)
        return std::nullopt;
    return currentEvent_->due + sound_.OutputDelay();
}

std::optional<TMonoTime> TTimedSound::DueFor(const TEventStamp& event) const { return sound_.DueFor(event); }

void TTimedSound::Withdraw(const void* timer) { sound_.Withdraw(timer); }

void TTimedSound::Deliver(const TEventStamp& event, const std::function<void()>& handler)
{
    // A handler may run the message loop, and another timer's event with it.
    const std::optional<TEventStamp> previous = currentEvent_;
    currentEvent_ = event;
    application_.Dispatch(handler);
    currentEvent_ = previous;
    // What it played, or that it played nothing, is decided now.
    sound_.Handled(event);
}
