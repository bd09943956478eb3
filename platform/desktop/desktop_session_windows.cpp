// The desktop session on Windows: no session bus; Windows' own services,
// each in a file of its own: one window per settings file, a later launch
// handing its options over (launch_handover_windows), the media keys
// (media_keys_windows), the machine and the display kept awake during a
// run (awake_hold_windows) and the notice as a tray balloon
// (tray_notice_windows), all but the hold through a window of the
// session's own (message_window_windows).
#include "platform/desktop/desktop_session.h"

#include <windows.h>

#include <QGuiApplication>
#include <QObject>
#include <QWindow>

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/desktop/awake_hold_windows.h"
#include "platform/desktop/desktop_window.h"
#include "platform/desktop/launch_handover_windows.h"
#include "platform/desktop/media_keys_windows.h"
#include "platform/desktop/message_window_windows.h"
#include "platform/desktop/tray_notice_windows.h"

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
    explicit TDesktopSessionData(bool offline) : offline(offline) {}
    ~TDesktopSessionData()
    {
        if (QCoreApplication* app = QCoreApplication::instance(); app && mediaKeys)
            app->removeNativeEventFilter(mediaKeys.get());
        if (mutex)
            CloseHandle(mutex);
    }

    const bool offline;  // claims nothing: a window of its own, as tests want
    std::string settingsFile;
    TDesktopWindow* window = nullptr;  // the one the session serves, once it exists
    TAwakeHold awake;
    HANDLE mutex = nullptr;  // held while this copy is the settings file's window
    std::unique_ptr<TMessageWindow> sessionWindow;
    std::unique_ptr<TMediaHotKey> hotKey;
    std::unique_ptr<TMediaKeyFilter> mediaKeys;  // while the window is there
    std::unique_ptr<TTrayNotice> notice;         // from the first notice on
    std::unique_ptr<QObject> noticeWatch;        // the focus followed while there are notices
};

namespace {

// A request from outside, run as a click's handler runs: a failure goes to
// the window's error report.
void RunRequest(TDesktopSession& session, const TNotifyEvent& event)
{
    try {
        if (event)
            event(&session);
    } catch (const std::exception& failure) {
        session.ReportLater(failure);
    }
}

void RunMediaCommand(TDesktopSession& session, TMediaCommand command)
{
    switch (command) {
    case TMediaCommand::PlayPause:
        return RunRequest(session, session.OnPlayPause);
    case TMediaCommand::Play:
        return RunRequest(session, session.OnPlay);
    case TMediaCommand::Pause:
        return RunRequest(session, session.OnPause);
    case TMediaCommand::Stop:
        return RunRequest(session, session.OnStop);
    }
}

// A later launch's options: applied as the Linux session applies them, the
// window coming to the front either way. Another settings file is not ours.
THandOver TakeLaterLaunch(TDesktopSession& session, HWND laterLaunch, const TLaunchRequest& request)
{
    if (request.settingsFile != session.SettingsFile())
        return THandOver::NoAnswer;
    THandOver answer = THandOver::Taken;
    try {
        if (session.OnCommandLine)
            session.OnCommandLine(request.arguments);
    } catch (const std::exception& refused) {
        SendRefusal(laterLaunch, refused.what());
        answer = THandOver::Refused;
    }
    session.RaiseWindow();
    return answer;
}

} // namespace

TDesktopSession::TDesktopSession(const std::string&) : d_(std::make_unique<TDesktopSessionData>(false)) {}

TDesktopSession::TDesktopSession(TOffline) : d_(std::make_unique<TDesktopSessionData>(true)) {}

std::unique_ptr<TDesktopSession> TDesktopSession::Offline()
{
    return std::unique_ptr<TDesktopSession>(new TDesktopSession(TOffline {}));
}

TDesktopSession::~TDesktopSession() = default;

bool TDesktopSession::Connected() const { return false; }

const std::string& TDesktopSession::SettingsFile() const { return d_->settingsFile; }

TLaunch TDesktopSession::Claim(const TLaunchRequest& request, std::string& refusal)
{
    d_->settingsFile = Canonical(request.settingsFile);
    if (d_->offline)
        return TLaunch::First;
    const std::wstring name = SessionNameFor(d_->settingsFile);
    d_->mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (d_->mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        TLaunchRequest mine = request;
        mine.settingsFile = d_->settingsFile;
        switch (HandOver(name, mine, refusal)) {
        case THandOver::Taken:
            return TLaunch::HandedOver;
        case THandOver::Refused:
            return TLaunch::Refused;
        case THandOver::NoAnswer:
            break;  // a copy that does not answer is left alone
        }
    }
    d_->sessionWindow = std::make_unique<TMessageWindow>(
        name, [this](UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            if (const std::optional<TMediaCommand> command = MediaCommandOf(message, wParam, lParam)) {
                RunMediaCommand(*this, *command);
                return TRUE;
            }
            if (TTrayNotice::Clicked(message, lParam) && d_->notice && d_->notice->Shown()) {
                d_->notice->Withdraw();
                RaiseWindow();
                return 0;
            }
            if (message == WM_COPYDATA) {
                if (const std::optional<TLaunchRequest> later = LaunchRequestOf(lParam))
                    return static_cast<LRESULT>(TakeLaterLaunch(*this, reinterpret_cast<HWND>(wParam), *later));
            }
            return std::nullopt;
        });
    d_->hotKey = std::make_unique<TMediaHotKey>(d_->sessionWindow->Handle());
    return TLaunch::First;
}

void TDesktopSession::ShowRun(const TRunShown& run) { d_->awake.Want(run.running); }
void TDesktopSession::Notify(const std::string& summary, const std::string& body)
{
    if (!d_->sessionWindow)
        return;
    if (!d_->notice) {
        d_->notice = std::make_unique<TTrayNotice>(d_->sessionWindow->Handle());
        // The user coming back to the window has seen what it says.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            d_->noticeWatch = std::make_unique<QObject>();
            QObject::connect(app, &QGuiApplication::focusWindowChanged, d_->noticeWatch.get(), [this](QWindow* focused) {
                if (focused && WindowFocused())
                    d_->notice->Withdraw();
            });
        }
    }
    d_->notice->Notify(summary, body);
}

void TDesktopSession::SetWindow(TDesktopWindow* window)
{
    d_->window = window;
    // The media keys that reach the window itself, while it is there.
    QCoreApplication* app = QCoreApplication::instance();
    if (window && app && !d_->offline && !d_->mediaKeys) {
        d_->mediaKeys =
            std::make_unique<TMediaKeyFilter>([this](TMediaCommand command) { RunMediaCommand(*this, command); });
        app->installNativeEventFilter(d_->mediaKeys.get());
    } else if (!window && app && d_->mediaKeys) {
        app->removeNativeEventFilter(d_->mediaKeys.get());
        d_->mediaKeys.reset();
    }
}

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
