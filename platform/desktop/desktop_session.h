#pragma once
// The program in the user's desktop session, over the session bus (D-Bus):
// - a media player that media keys, pedals and the desktop's media widgets
//   drive (MPRIS 2), announcing whether a run goes and what it plays;
// - one window per settings file: a later launch with the same settings file
//   hands its options (and its activation token) to the running one and
//   ends; one with another settings file opens a window of its own;
// - a notice on the desktop, which brings the window to the front when
//   clicked;
// - keeping the session from going idle (screen blanking, sleep).
// Without a session bus every part of it does nothing, quietly; a bus that
// hangs is left alone after a bounded wait, with one line on standard error.
// Nothing here waits on another program: calls to the desktop's services are
// answered later or never, and the window goes on meanwhile. Connecting and
// Claim need no application object: a later launch hands over without a
// display.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/object.h"
#include "platform/desktop/run_shown.h"

struct TDesktopSessionData;
class TDesktopWindow;

// What Claim found.
enum class TLaunch {
    First,       // no copy runs: this one has the session (or there is no bus)
    HandedOver,  // a running copy took the options and raised its window
    Refused,     // a running copy refused the options
};

// What a launch brings: its options, the settings file its window would
// use, and the tokens the desktop gave it to raise a window with.
struct TLaunchRequest {
    std::vector<std::string> arguments;
    std::string settingsFile;
    std::string activationToken;  // XDG_ACTIVATION_TOKEN (Wayland)
    // DESKTOP_STARTUP_ID (X11 startup notification): passed on, though Qt's
    // X11 platform takes one only when it starts.
    std::string startupId;

    // This launch's own, from the environment.
    static TLaunchRequest FromEnvironment(const std::vector<std::string>& arguments, const std::string& settingsFile);
};

// What the window puts into its environment before it asks for the focus
// for a later launch, on the Qt platform named `platform`.
using TActivationEnvironment = std::vector<std::pair<std::string, std::string>>;
TActivationEnvironment ActivationEnvironment(const std::string& platform, const std::string& activationToken);

class TDesktopSession : public TObject {
public:
    // On the bus at `address` (a D-Bus address); empty: the user's session
    // bus, if there is one. A bus that does not answer within a few seconds
    // is said once on standard error, and the session is offline.
    explicit TDesktopSession(const std::string& address = {});
    // No bus at all.
    static std::unique_ptr<TDesktopSession> Offline();
    ~TDesktopSession() override;
    TDesktopSession(const TDesktopSession&) = delete;
    TDesktopSession& operator=(const TDesktopSession&) = delete;

    bool Connected() const;

    // Takes the session for this launch (First), or hands the request to
    // the copy that has the same settings file. Refused: `refusal` gives the
    // running copy's reason. Only the first copy is the media player; a copy
    // with another settings file is First with a name of its own for its
    // later launches. A copy that does not answer within a few seconds is
    // left alone and this launch goes on as First, without the names.
    TLaunch Claim(const TLaunchRequest& request, std::string& refusal);
    // The settings file of the window this copy runs (after Claim).
    const std::string& SettingsFile() const;

    // The media player's commands, run as a click's handler runs. A failure
    // escaping one refuses the call and goes to the standard error report.
    TNotifyEvent OnPlayPause;
    TNotifyEvent OnPlay;
    TNotifyEvent OnPause;
    TNotifyEvent OnStop;
    // A later launch's options. A failure refuses them with its message.
    std::function<void(const std::vector<std::string>& arguments)> OnCommandLine;
    // "Start again" chosen on the notice. A failure goes to the standard
    // error report.
    TNotifyEvent OnStartAgain;

    // The run as the desktop shows it: the media player announces it (a
    // change is signalled at once), and while it runs the session is kept
    // from going idle (screen blanking, sleep). The window tells only what
    // changed; the same run shown again changes nothing.
    void ShowRun(const TRunShown& run);

    // A desktop notification from the program; a click on it brings the main
    // form to the front, its "Start again" fires OnStartAgain. A newer notice
    // replaces the one still shown; the user coming back to the window
    // withdraws it.
    void Notify(const std::string& summary, const std::string& body);

    // The window the session serves, once it exists (nullptr: none any
    // more). Until then a request to raise it does nothing.
    void SetWindow(TDesktopWindow* window);
    // Brings the window to the front (Raise, a notice clicked, a second
    // launch), with the token the desktop gave the launch that asks for it.
    void RaiseWindow(const std::string& activationToken = {});
    bool WindowFocused() const;
    // A failure of a request from the desktop, to the window's error report.
    void ReportLater(const std::exception& failure);

private:
    struct TOffline {};
    explicit TDesktopSession(TOffline);
    std::unique_ptr<TDesktopSessionData> d_;
};
