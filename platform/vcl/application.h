#pragma once
// The application object: title, the main form, the message loop and the
// standard error report. The services the window uses (sound, desktop) are
// given to it by whoever builds the program, not kept here.

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QApplication;
class TForm;

// Shows a failure to the user. The real one is a modal message box; tests
// put a recorder in its place.
class TErrorReporter {
public:
    virtual ~TErrorReporter() = default;
    virtual void Show(const std::string& caption, const std::string& text) = 0;
};

std::unique_ptr<TErrorReporter> CreateMessageBoxReporter();

class TApplication {
public:
    TApplication(int& argc, char** argv);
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

private:
    std::unique_ptr<QApplication> qapp_;
    std::string title_;
    TForm* mainForm_ = nullptr;
    std::unique_ptr<TErrorReporter> reporter_;
    bool laterReportOpen_ = false;  // one from ReportLater waits or shows
};

// The one application object, set while it exists.
extern TApplication* Application;
