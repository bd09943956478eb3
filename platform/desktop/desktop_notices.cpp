/*
 * Shows notices through asynchronous bus calls and reacts to the user's answer. The id from
 * Notify's reply is kept in shown_, which ties the methods together: the next Notify replaces that
 * notice, ActionInvoked accepts only that id, and Withdraw closes it once the window has the focus
 * again.
 */
#include "platform/desktop/desktop_notices.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QWindow>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <exception>

#include "platform/desktop/bus_names.h"
#include "platform/desktop/desktop_session.h"
#include "platform/base/messages.h"

namespace {

// Let the desktop decide how long a notice stays.
constexpr int DesktopsOwnTimeout = -1;
// The key of the action that starts a run again.
const QString StartAgain = QStringLiteral("start-again");

} // namespace

TDesktopNotices::TDesktopNotices(const QDBusConnection& bus, TDesktopSession& session) : bus_(bus), session_(session)
{
    // The SLOT text is matched at run time, so it must change together with the slot's declared
    // parameter types.
    bus_.connect(bus::NotificationsService, bus::NotificationsPath, bus::NotificationsInterface,
                 QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
    // Under a plain QCoreApplication there is no window focus to follow.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            if (focused && session_.WindowFocused())
                Withdraw();
        });
}

void TDesktopNotices::Notify(const QString& summary, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(bus::NotificationsService, bus::NotificationsPath,
                                                       bus::NotificationsInterface, QStringLiteral("Notify"));
    // The order is fixed by the service's Notify method. The second argument is the notice to
    // replace, where 0 asks for a new one; the actions are a flat list of key and label pairs.
    call << QStringLiteral("Tockwise") << shown_ << bus::IconName << summary << body
         << QStringList{QStringLiteral("default"), QString::fromStdString(ShowWindowAction), StartAgain,
                        QString::fromStdString(StartAgainAction)}
         << QVariantMap{{QStringLiteral("desktop-entry"), bus::DesktopEntry}} << DesktopsOwnTimeout;
    // As a child of this object, the watcher goes with it if the reply is still pending.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, bus::ServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<uint> reply(*watcher);
        if (!reply.isError())
            shown_ = reply.value();
        // The watcher is still emitting its signal here, so it must not be deleted at once.
        watcher->deleteLater();
    });
}

void TDesktopNotices::ActionInvoked(uint id, const QString& action)
{
    if (id == 0 || id != shown_)
        return;  // somebody else's notice, or one withdrawn
    if (action == QLatin1String("default"))
        session_.RaiseWindow();
    if (action == StartAgain && session_.OnStartAgain) {
        // As a media key's failure: reported from the loop, not from here.
        try {
            session_.OnStartAgain(&session_);
        } catch (const std::exception& e) {
            session_.ReportLater(e);
        }
    }
}

void TDesktopNotices::Withdraw()
{
    if (shown_ == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(bus::NotificationsService, bus::NotificationsPath,
                                                       bus::NotificationsInterface, QStringLiteral("CloseNotification"));
    call << shown_;
    bus_.send(call);
    // Cleared without awaiting a reply: a late action on the closed notice then fails the id
    // check, and the next Notify starts a new one.
    shown_ = 0;
}
