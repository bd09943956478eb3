#pragma once
// The program in the user's desktop session, over the session bus (D-Bus):
// - a media player that media keys, pedals and the desktop's media widgets
//   drive (MPRIS 2), announcing whether a run goes and what it plays;
// - one window per session: a later launch hands its options to the running
//   one and ends;
// - a notice on the desktop, which brings the window to the front when
//   clicked;
// - keeping the session from going idle (screen blanking, sleep).
// Without a session bus every part of it does nothing, quietly. Nothing here
// waits on another program: calls to the desktop's services are answered
// later or never, and the window goes on meanwhile.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"

struct TDesktopSessionData;

// What Claim found.
enum class TLaunch {
    First,       // no copy runs: this one has the session (or there is no bus)
    HandedOver,  // a running copy took the options and raised its window
    Refused,     // a running copy refused the options
};

class TDesktopSession : public TObject {
public:
    // On the bus at `address` (a D-Bus address); empty: the user's session
    // bus, if there is one.
    explicit TDesktopSession(const std::string& address = {});
    // No bus at all.
    static std::unique_ptr<TDesktopSession> Offline();
    ~TDesktopSession() override;
    TDesktopSession(const TDesktopSession&) = delete;
    TDesktopSession& operator=(const TDesktopSession&) = delete;

    bool Connected() const;

    // Takes the session for this launch (First), or hands `arguments` to the
    // copy that has it. Refused: `refusal` gives the running copy's reason.
    // A copy that does not answer within a few seconds is left alone and
    // this launch goes on as First, without the session's names.
    TLaunch Claim(const std::vector<std::string>& arguments, std::string& refusal);

    // The media player's commands, run as a click's handler runs. A failure
    // escaping one refuses the call and goes to the standard error report.
    TNotifyEvent OnPlayPause;
    TNotifyEvent OnPlay;
    TNotifyEvent OnPause;
    TNotifyEvent OnStop;
    // A later launch's options. A failure refuses them with its message.
    std::function<void(const std::vector<std::string>& arguments)> OnCommandLine;

    // What the media player announces; a change is signalled at once.
    void SetPlaying(bool playing);
    void SetTrackTitle(const std::string& title);

    // A desktop notification from the program; a click on it brings the main
    // form to the front. A newer notice replaces the one still shown.
    void Notify(const std::string& summary, const std::string& body);

    // Asks the session not to go idle until AllowIdle (or the end of the
    // program); `reason` is what the desktop may show for it.
    void KeepAwake(const std::string& reason);
    void AllowIdle();

    // Brings the main form to the front (Raise, a notice clicked, a second launch).
    static void RaiseMainForm();

private:
    struct TOffline {};
    explicit TDesktopSession(TOffline);
    std::unique_ptr<TDesktopSessionData> d_;
};
