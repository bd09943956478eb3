#pragma once
// The application object: title, message loop, the standard error report and
// the platform's services (the sound device), all in one place.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/timer/clock.h"
#include "platform/audio/sound.h"
#include "platform/timer/event_stamp.h"
#include "platform/timer/timer_host.h"

class QApplication;
class TForm;
class TDesktopSession;

// Shows a failure to the user. The real one is a modal message box; tests
// put a recorder in its place.
class TErrorReporter {
public:
    virtual ~TErrorReporter() = default;
    virtual void Show(const std::string& caption, const std::string& text) = 0;
};

std::unique_ptr<TErrorReporter> CreateMessageBoxReporter();

// The precision timers' host, for as long as it exists.
class TApplication : private TTimerHost {
public:
    // `sound` replaces the real sound device (tests pass a recorder).
    TApplication(int& argc, char** argv, std::unique_ptr<TSoundService> sound = nullptr);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);

    // Shows the main form and runs the message loop until it is closed.
    void Run();
    // Handles the messages waiting now, then returns.
    void ProcessMessages();

    TForm* MainForm() const { return mainForm_; }
    void SetMainForm(TForm* form) { mainForm_ = form; }

    // The standard error report: the failure's message and a full stop, the
    // title as caption, a stop icon and an OK button.
    void ShowException(const std::exception& e);
    // A failure from outside the window (a request over the bus), reported
    // as ShowException does but from the message loop, after the request is
    // answered: a request never waits on a message box nor opens one inside
    // another. While such a report shows or waits, a new one is dropped (its
    // request was refused all the same), so a flood of requests opens one box.
    void ReportLater(const std::exception& e);
    // Runs one event handler for the message loop: a failure that escapes it
    // is reported and processing goes on.
    void Dispatch(const std::function<void()>& handler);

    void SetErrorReporter(std::unique_ptr<TErrorReporter> reporter);

    TSoundService& Sound() { return *sound_; }
    void SetSound(std::unique_ptr<TSoundService> sound);

    // The desktop session (media keys, notices, staying awake); offline
    // until one is set.
    TDesktopSession& Desktop() { return *desktop_; }
    void SetDesktop(std::unique_ptr<TDesktopSession> desktop);

    // While a precision-timer handler runs: its event, and the moment it was due.
    const std::optional<TEventStamp>& CurrentEvent() const { return currentEvent_; }
    void SetCurrentEvent(const std::optional<TEventStamp>& event) { currentEvent_ = event; }
    std::optional<TMonoTime> CurrentEventDue() const
    {
        return currentEvent_ ? std::optional<TMonoTime>(currentEvent_->due) : std::nullopt;
    }
    // While a precision-timer handler runs: when a cue it plays is heard, so
    // that what it paints is shown then too.
    std::optional<TMonoTime> PresentationTime() const;

private:
    std::optional<TMonoTime> DueFor(const TEventStamp& event) const override;
    void Withdraw(const void* timer) override;
    void Deliver(const TEventStamp& event, const std::function<void()>& handler) override;

    std::unique_ptr<QApplication> qapp_;
    std::string title_;
    TForm* mainForm_ = nullptr;
    std::unique_ptr<TErrorReporter> reporter_;
    std::unique_ptr<TSoundService> sound_;
    std::unique_ptr<TDesktopSession> desktop_;
    std::optional<TEventStamp> currentEvent_;
    bool laterReportOpen_ = false;  // one from ReportLater waits or shows
};

// The one application object, set while it exists.
extern TApplication* Application;
