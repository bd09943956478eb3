#include "platform/desktop/desktop_session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/desktop/bus_names.h"
#include "platform/desktop/bus_probe.h"
#include "platform/desktop/desktop_notices.h"
#include "platform/desktop/idle_inhibitor.h"
#include "platform/desktop/launch_handover.h"
#include "platform/desktop/media_player.h"
#include "platform/base/messages.h"
#include "platform/desktop/desktop_window.h"

namespace {

// A later launch waits this long for the running copy's answer: it has no
// window to keep alive, and a copy that answers nothing within it is hung.
constexpr int HandOverTimeoutMs = 5000;
// A live bus daemon greets a client within milliseconds, even on a loaded
// machine; one that has not within this is not going to, and the window
// opens without it rather than wait.
constexpr int BusGreetingTimeoutMs = 3000;
// The bus daemon's RequestName: fail rather than queue for a taken name; 1
// in the answer: the name is ours.
constexpr uint DoNotQueue = 4;
constexpr uint PrimaryOwner = 1;

std::string EnvironmentOr(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

QDBusConnection Connect(const std::string& address, const void* owner)
{
    const std::string probed = address.empty() ? EnvironmentOr("DBUS_SESSION_BUS_ADDRESS") : address;
    if (ProbeBus(probed, BusGreetingTimeoutMs) == TBusProbe::Hung) {
        std::fprintf(stderr, "tockwise: %s\n", BusHungMessage.c_str());
        // Qt's own parts (input methods, accessibility, themes) would connect
        // to the user's bus too, and wait on it as long: they are told of none.
        if (address.empty())
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        return QDBusConnection(QStringLiteral("tockwise-offline"));
    }
    if (address.empty())
        return QDBusConnection::sessionBus();
    // A connection of its own, named after its owner, so no other uses it.
    return QDBusConnection::connectToBus(QString::fromStdString(address),
                                         QStringLiteral("tockwise-desktop-%1").arg(quintptr(owner)));
}

// The settings file as one path, however the launch named it.
std::string Canonical(const std::string& file)
{
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::weakly_canonical(file, ec);
    return ec ? file : path.string();
}

// The name that the window of one settings file goes by when the session's
// own name is taken by a window of another (FNV-1a of the path).
QString NameForSettingsFile(const std::string& file)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : file) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return bus::AppService + QStringLiteral(".Settings") + QString::number(hash, 16);
}

bool Own(QDBusConnection& bus, const QString& name)
{
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("RequestName"));
    request << name << DoNotQueue;
    const QDBusMessage reply = bus.call(request, QDBus::Block, HandOverTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toUInt() == PrimaryOwner;
}

void Release(QDBusConnection& bus, const QString& name)
{
    QDBusMessage release = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("ReleaseName"));
    release << name;
    bus.call(release, QDBus::Block, HandOverTimeoutMs);
}

} // namespace

TActivationEnvironment ActivationEnvironment(const std::string& platform, const std::string& activationToken)
{
    TActivationEnvironment environment;
    if (platform.rfind("wayland", 0) == 0 && !activationToken.empty())
        environment.emplace_back("XDG_ACTIVATION_TOKEN", activationToken);
    return environment;
}

TLaunchRequest TLaunchRequest::FromEnvironment(const std::vector<std::string>& arguments,
                                               const std::string& settingsFile)
{
    return {arguments, settingsFile, EnvironmentOr("XDG_ACTIVATION_TOKEN"), EnvironmentOr("DESKTOP_STARTUP_ID")};
}

struct TDesktopSessionData {
    explicit TDesktopSessionData(const QDBusConnection& connection) : bus(connection) {}
    QDBusConnection bus;
    bool ownConnection = false;
    std::string settingsFile;
    QStringList names;  // the well-known names this copy owns
    std::unique_ptr<TMediaPlayerObject> player;
    std::unique_ptr<TLaunchObject> launcher;
    std::unique_ptr<TDesktopNotices> notices;
    std::unique_ptr<TIdleInhibitor> inhibitor;
    TDesktopWindow* window = nullptr;  // the one the session serves, once it exists
};

TDesktopSession::TDesktopSession(const std::string& address)
    : d_(std::make_unique<TDesktopSessionData>(Connect(address, this)))
{
    d_->ownConnection = !address.empty();
}

TDesktopSession::TDesktopSession(TOffline)
    : d_(std::make_unique<TDesktopSessionData>(QDBusConnection(QStringLiteral("tockwise-offline"))))
{
}

std::unique_ptr<TDesktopSession> TDesktopSession::Offline()
{
    return std::unique_ptr<TDesktopSession>(new TDesktopSession(TOffline {}));
}

TDesktopSession::~TDesktopSession()
{
    d_->inhibitor.reset();
    d_->notices.reset();
    if (d_->player)
        d_->bus.unregisterObject(bus::PlayerPath);
    if (d_->launcher)
        d_->bus.unregisterObject(bus::AppPath);
    for (const QString& name : d_->names)
        Release(d_->bus, name);
    const QString name = d_->bus.name();
    const bool own = d_->ownConnection;
    d_.reset();
    if (own)
        QDBusConnection::disconnectFromBus(name);
}

bool TDesktopSession::Connected() const { return d_->bus.isConnected(); }

const std::string& TDesktopSession::SettingsFile() const { return d_->settingsFile; }

TLaunch TDesktopSession::Claim(const TLaunchRequest& request, std::string& refusal)
{
    d_->settingsFile = Canonical(request.settingsFile);
    if (!Connected())
        return TLaunch::First;
    QDBusConnection& bus = d_->bus;
    // The objects are there before a name is, so a launch that finds the
    // name always finds whom to call.
    d_->launcher = std::make_unique<TLaunchObject>(*this);
    bus.registerVirtualObject(bus::AppPath, d_->launcher.get());

    QStringList arguments;
    for (const std::string& a : request.arguments)
        arguments << QString::fromStdString(a);
    const QVariantMap platformData {
        {bus::SettingsFileKey, QString::fromStdString(d_->settingsFile)},
        {bus::ActivationTokenKey, QString::fromStdString(request.activationToken)},
        {bus::StartupIdKey, QString::fromStdString(request.startupId)},
    };
    // The session's name first (its owner is the media player too), then the
    // one for this settings file, where the owner of the first has another.
    for (const QString& name : {bus::AppService, NameForSettingsFile(d_->settingsFile)}) {
        if (Own(bus, name)) {
            d_->names << name;
            if (name == bus::AppService) {
                d_->player = std::make_unique<TMediaPlayerObject>(*this, bus);
                bus.registerVirtualObject(bus::PlayerPath, d_->player.get());
                if (Own(bus, bus::PlayerService))
                    d_->names << bus::PlayerService;
            }
            return TLaunch::First;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(name, bus::AppPath, bus::AppInterface, QStringLiteral("CommandLine"));
        call << arguments << platformData;
        const QDBusMessage reply = bus.call(call, QDBus::Block, HandOverTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return TLaunch::HandedOver;
        if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == bus::RefusedError) {
            refusal = reply.errorMessage().toStdString();
            return TLaunch::Refused;
        }
        if (reply.type() != QDBusMessage::ErrorMessage || reply.errorName() != bus::OtherSettingsError)
            break;  // it does not answer: this launch goes on without the names
    }
    bus.unregisterObject(bus::AppPath);
    d_->launcher.reset();
    return TLaunch::First;
}

void TDesktopSession::ShowRun(const TRunShown& run)
{
    if (d_->player)
        d_->player->Show(run.running, run.title);
    if (run.running && Connected()) {
        if (!d_->inhibitor)
            d_->inhibitor = std::make_unique<TIdleInhibitor>(d_->bus);
        d_->inhibitor->Want(true, QString::fromStdString(run.awakeReason));
    } else if (!run.running && d_->inhibitor) {
        d_->inhibitor->Want(false, {});
    }
}

void TDesktopSession::Notify(const std::string& summary, const std::string& body)
{
    if (!Connected())
        return;
    // Made when first wanted, by then with the window's application.
    if (!d_->notices)
        d_->notices = std::make_unique<TDesktopNotices>(d_->bus, *this);
    d_->notices->Notify(QString::fromStdString(summary), QString::fromStdString(body));
}

void TDesktopSession::SetWindow(TDesktopWindow* window) { d_->window = window; }

bool TDesktopSession::WindowFocused() const { return d_->window && d_->window->Focused(); }

void TDesktopSession::ReportLater(const std::exception& failure)
{
    if (d_->window)
        d_->window->ReportLater(failure);
}

void TDesktopSession::RaiseWindow(const std::string& activationToken)
{
    if (!d_->window)
        return;
    // A Wayland compositor raises a window only for the launch it gave a
    // token to; Qt's Wayland platform reads the token from the environment
    // when it asks for the focus.
    const TActivationEnvironment environment =
        ActivationEnvironment(QGuiApplication::platformName().toStdString(), activationToken);
    for (const auto& [name, value] : environment)
        qputenv(name.c_str(), QByteArray::fromStdString(value));
    d_->window->BringToFront();
}
