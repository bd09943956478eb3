#include "platform/desktop/desktop_notices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/desktop/bus_names.h"
#include "platform/desktop/desktop_session.h"
#include "platform/messages.h"

namespace {

// Let the desktop decide how long a notice stays.
constexpr int DesktopsOwnTimeout = -1;

} // namespace

TDesktopNotices::TDesktopNotices(const QDBusConnection& bus) : bus_(bus)
{
    bus_.connect(bus::NotificationsService, bus::NotificationsPath, bus::NotificationsInterface,
                 QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
}

void TDesktopNotices::Notify(const QString& summary, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(bus::NotificationsService, bus::NotificationsPath,
                                                       bus::NotificationsInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Tockwise") << shown_ << bus::IconName << summary << body
         << QStringList{QStringLiteral("default"), QString::fromStdString(ShowWindowAction)}
         << QVariantMap{{QStringLiteral("desktop-entry"), bus::DesktopEntry}} << DesktopsOwnTimeout;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, bus::ServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<uint> reply(*watcher);
        if (!reply.isError())
            shown_ = reply.value();
        watcher->deleteLater();
    });
}

void TDesktopNotices::ActionInvoked(uint id, const QString& action)
{
    if (id != 0 && id == shown_ && action == QLatin1String("default"))
        TDesktopSession::RaiseMainForm();
}
