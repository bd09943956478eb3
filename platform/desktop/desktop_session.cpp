#include "platform/desktop/desktop_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>

#include "platform/desktop/bus_names.h"
#include "platform/desktop/desktop_notices.h"
#include "platform/desktop/idle_inhibitor.h"
#include "platform/desktop/launch_handover.h"
#include "platform/desktop/media_player.h"
#include "platform/vcl/application.h"

namespace {

// A later launch waits this long for the running copy's answer: it has no
// window to keep alive, and a copy that answers nothing within it is hung.
constexpr int HandOverTimeoutMs = 5000;

QDBusConnection Connect(const std::string& address, const void* owner)
{
    if (address.empty())
        return QDBusConnection::sessionBus();
    // A connection of its own, named after its owner, so no other uses it.
    return QDBusConnection::connectToBus(QString::fromStdString(address),
                                         QStringLiteral("tockwise-desktop-%1").arg(quintptr(owner)));
}

} // namespace

struct TDesktopSessionData {
    explicit TDesktopSessionData(const QDBusConnection& connection) : bus(connection) {}
    QDBusConnection bus;
    bool ownConnection = false;
    std::unique_ptr<TMediaPlayerObject> player;
    std::unique_ptr<TLaunchObject> launcher;
    std::unique_ptr<TDesktopNotices> notices;
    std::unique_ptr<TIdleInhibitor> inhibitor;
};

TDesktopSession::TDesktopSession(const std::string& address)
    : d_(std::make_unique<TDesktopSessionData>(Connect(address, this)))
{
    d_->ownConnection = !address.empty();
    if (!d_->bus.isConnected())
        return;
    d_->notices = std::make_unique<TDesktopNotices>(d_->bus);
    d_->inhibitor = std::make_unique<TIdleInhibitor>(d_->bus);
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
    if (d_->player || d_->launcher) {
        d_->bus.unregisterObject(bus::PlayerPath);
        d_->bus.unregisterObject(bus::AppPath);
        d_->bus.unregisterService(bus::PlayerService);
        d_->bus.unregisterService(bus::AppService);
    }
    const QString name = d_->bus.name();
    const bool own = d_->ownConnection;
    d_.reset();
    if (own)
        QDBusConnection::disconnectFromBus(name);
}

bool TDesktopSession::Connected() const { return d_->bus.isConnected(); }

TLaunch TDesktopSession::Claim(const std::vector<std::string>& arguments, std::string& refusal)
{
    if (!Connected())
        return TLaunch::First;
    QDBusConnection& bus = d_->bus;
    // The objects are there before the name is, so a launch that finds the
    // name always finds whom to call.
    d_->launcher = std::make_unique<TLaunchObject>(*this);
    bus.registerVirtualObject(bus::AppPath, d_->launcher.get());
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed = bus.interface()->registerService(
        bus::AppService, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (claimed.isValid() && claimed.value() == QDBusConnectionInterface::ServiceRegistered) {
        d_->player = std::make_unique<TMediaPlayerObject>(*this, bus);
        bus.registerVirtualObject(bus::PlayerPath, d_->player.get());
        bus.interface()->registerService(bus::PlayerService, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
        return TLaunch::First;
    }
    bus.unregisterObject(bus::AppPath);
    d_->launcher.reset();

    QStringList list;
    for (const std::string& a : arguments)
        list << QString::fromStdString(a);
    QDBusMessage call =
        QDBusMessage::createMethodCall(bus::AppService, bus::AppPath, bus::AppInterface, QStringLiteral("CommandLine"));
    call << list;
    const QDBusMessage reply = bus.call(call, QDBus::Block, HandOverTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return TLaunch::HandedOver;
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == bus::RefusedError) {
        refusal = reply.errorMessage().toStdString();
        return TLaunch::Refused;
    }
    return TLaunch::First;
}

void TDesktopSession::SetPlaying(bool playing)
{
    if (d_->player)
        d_->player->SetPlaying(playing);
}

void TDesktopSession::SetTrackTitle(const std::string& title)
{
    if (d_->player)
        d_->player->SetTrackTitle(title);
}

void TDesktopSession::Notify(const std::string& summary, const std::string& body)
{
    if (d_->notices)
        d_->notices->Notify(QString::fromStdString(summary), QString::fromStdString(body));
}

void TDesktopSession::KeepAwake(const std::string& reason)
{
    if (d_->inhibitor)
        d_->inhibitor->Want(true, QString::fromStdString(reason));
}

void TDesktopSession::AllowIdle()
{
    if (d_->inhibitor)
        d_->inhibitor->Want(false, {});
}

void TDesktopSession::RaiseMainForm()
{
    if (Application && Application->MainForm())
        Application->MainForm()->BringToFront();
}
