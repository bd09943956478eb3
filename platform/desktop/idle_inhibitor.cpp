#include "platform/desktop/idle_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <functional>

#include "platform/desktop/bus_names.h"

namespace {

// The portal's flag for "the session must not go idle".
constexpr uint PortalInhibitIdle = 8;
// At the end of the program: long enough for a live service to take the
// release, short enough that a hung one does not hold up the exit.
constexpr int ReleaseAtExitMs = 250;

template <typename Reply>
void WhenAnswered(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                  std::function<void(const QDBusPendingReply<Reply>&)> then)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, bus::ServiceTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, then] {
        then(QDBusPendingReply<Reply>(*watcher));
        watcher->deleteLater();
    });
}

} // namespace

TIdleInhibitor::TIdleInhibitor(const QDBusConnection& bus) : bus_(bus) {}

TIdleInhibitor::~TIdleInhibitor()
{
    if (held_ != THold::None)
        bus_.call(ReleaseMessage(), QDBus::Block, ReleaseAtExitMs);
}

void TIdleInhibitor::Want(bool wanted, const QString& reason)
{
    wanted_ = wanted;
    reason_ = reason;
    if (wanted_ && held_ == THold::None && !asking_)
        AskPortal();
    else if (!wanted_ && held_ != THold::None) {
        bus_.send(ReleaseMessage());
        held_ = THold::None;
    }
}

void TIdleInhibitor::AskPortal()
{
    asking_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(bus::PortalService, bus::PortalPath,
                                                       bus::PortalInhibitInterface, QStringLiteral("Inhibit"));
    call << QString() << PortalInhibitIdle << QVariantMap{{QStringLiteral("reason"), reason_}};
    WhenAnswered<QDBusObjectPath>(bus_, call, &context_, [this](const QDBusPendingReply<QDBusObjectPath>& reply) {
        if (reply.isError()) {
            AskScreenSaver();
            return;
        }
        request_ = reply.value();
        Took(THold::Portal);
    });
}

void TIdleInhibitor::AskScreenSaver()
{
    QDBusMessage call = QDBusMessage::createMethodCall(bus::ScreenSaverService, bus::ScreenSaverPath,
                                                       bus::ScreenSaverInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Tockwise") << reason_;
    WhenAnswered<uint>(bus_, call, &context_, [this](const QDBusPendingReply<uint>& reply) {
        if (reply.isError()) {
            asking_ = false;  // nobody to ask: the session may go idle
            return;
        }
        cookie_ = reply.value();
        Took(THold::ScreenSaver);
    });
}

void TIdleInhibitor::Took(THold hold)
{
    asking_ = false;
    held_ = hold;
    if (!wanted_)
        Want(false, reason_);  // the run ended while we asked
}

QDBusMessage TIdleInhibitor::ReleaseMessage() const
{
    if (held_ == THold::Portal)
        return QDBusMessage::createMethodCall(bus::PortalService, request_.path(), bus::PortalRequestInterface,
                                              QStringLiteral("Close"));
    QDBusMessage call = QDBusMessage::createMethodCall(bus::ScreenSaverService, bus::ScreenSaverPath,
                                                       bus::ScreenSaverInterface, QStringLiteral("UnInhibit"));
    call << cookie_;
    return call;
}
