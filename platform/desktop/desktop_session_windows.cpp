// The desktop session on Windows, for now: no session bus, so no media
// player over it, no hand-over of a later launch and no notices; what the
// window asks of it is answered as a session without a bus answers it.
// Windows' own services (a named mutex for one window, the execution state
// during a run, the tray's balloon, WM_APPCOMMAND) come in files of their own.
#include "platform/desktop/desktop_session.h"

#include <filesystem>
#include <system_error>

#include "platform/desktop/desktop_window.h"

namespace {

// The settings file as one path, however the launch named it.
std::string Canonical(const std::string& file)
{
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::u8path(file), ec);
    if (ec)
        return file;
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

TActivationEnvironment ActivationEnvironment(const std::string&, const std::string&) { return {}; }

TLaunchRequest TLaunchRequest::FromEnvironment(const std::vector<std::string>& arguments,
                                               const std::string& settingsFile)
{
    return {arguments, settingsFile, {}, {}};
}

struct TDesktopSessionData {
    std::string settingsFile;
    TDesktopWindow* window = nullptr;  // the one the session serves, once it exists
};

TDesktopSession::TDesktopSession(const std::string&) : d_(std::make_unique<TDesktopSessionData>()) {}

TDesktopSession::TDesktopSession(TOffline) : d_(std::make_unique<TDesktopSessionData>()) {}

std::unique_ptr<TDesktopSession> TDesktopSession::Offline()
{
    return std::unique_ptr<TDesktopSession>(new TDesktopSession(TOffline {}));
}

TDesktopSession::~TDesktopSession() = default;

bool TDesktopSession::Connected() const { return false; }

const std::string& TDesktopSession::SettingsFile() const { return d_->settingsFile; }

TLaunch TDesktopSession::Claim(const TLaunchRequest& request, std::string&)
{
    d_->settingsFile = Canonical(request.settingsFile);
    return TLaunch::First;
}

void TDesktopSession::ShowRun(const TRunShown&) {}
void TDesktopSession::Notify(const std::string&, const std::string&) {}

void TDesktopSession::SetWindow(TDesktopWindow* window) { d_->window = window; }

bool TDesktopSession::WindowFocused() const { return d_->window && d_->window->Focused(); }

void TDesktopSession::ReportLater(const std::exception& failure)
{
    if (d_->window)
        d_->window->ReportLater(failure);
}

void TDesktopSession::RaiseWindow(const std::string&)
{
    if (d_->window)
        d_->window->BringToFront();
}
