#include "platform/desktop/idle_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <cstdio>
#include <functional>

#include "platform/desktop/bus_names.h"
#include "platform/base/messages.h"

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
    if (!listening_.isEmpty())
        bus_.disconnect(bus::PortalService, listening_, bus::PortalRequestInterface, QStringLiteral("Response"), this,
                        SLOT(PortalResponse(QDBusMessage)));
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
    portalRefused_ = false;
    // The handle is known before the call (the portal makes it from our
    // name and a token of ours), so its Response, which may come before the
    // call's answer, is listened for first.
    const QString token = QStringLiteral("tockwise_idle_%1").arg(++asked_);
    ListenOnRequest(QStringLiteral("/org/freedesktop/portal/desktop/request/") +
                    bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) + QLatin1Char('/') + token);
    QDBusMessage call = QDBusMessage::createMethodCall(bus::PortalService, bus::PortalPath,
                                                       bus::PortalInhibitInterface, QStringLiteral("Inhibit"));
    call << QString() << PortalInhibitIdle
         << QVariantMap{{QStringLiteral("reason"), reason_}, {QStringLiteral("handle_token"), token}};
    WhenAnswered<QDBusObjectPath>(bus_, call, &context_, [this](const QDBusPendingReply<QDBusObjectPath>& reply) {
        if (reply.isError() || portalRefused_) {
            AskScreenSaver();
            return;
        }
        request_ = reply.value();
        ListenOnRequest(request_.path());  // an older portal's handle of its own
        Took(THold::Portal);
    });
}

void TIdleInhibitor::ListenOnRequest(const QString& path)
{
    if (path == listening_)
        return;
    if (!listening_.isEmpty())
        bus_.disconnect(bus::PortalService, listening_, bus::PortalRequestInterface, QStringLiteral("Response"), this,
                        SLOT(PortalResponse(QDBusMessage)));
    listening_ = path;
    bus_.connect(bus::PortalService, listening_, bus::PortalRequestInterface, QStringLiteral("Response"), this,
                 SLOT(PortalResponse(QDBusMessage)));
}

void TIdleInhibitor::PortalResponse(const QDBusMessage& response)
{
    // 0: the back end holds it; anything else (the user or the back end
    // said no, or it failed): the hold is not there.
    if (response.path() != listening_ || response.arguments().value(0).toUInt() == 0)
        return;
    if (asking_ && held_ == THold::None) {
        portalRefused_ = true;  // the handle is still on its way: its answer asks the ScreenSaver
        return;
    }
    if (held_ != THold::Portal || request_.path() != response.path())
        return;
    held_ = THold::None;
    if (wanted_) {
        asking_ = true;
        AskScreenSaver();
    }
}

void TIdleInhibitor::AskScreenSaver()
{
    QDBusMessage call = QDBusMessage::createMethodCall(bus::ScreenSaverService, bus::ScreenSaverPath,
                                                       bus::ScreenSaverInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Tockwise") << reason_;
    WhenAnswered<uint>(bus_, call, &context_, [this](const QDBusPendingReply<uint>& reply) {
        if (reply.isError()) {
            asking_ = false;  // nobody to ask: the session may go idle
            if (!saidNoHold_)
                std::fprintf(stderr, "tockwise: %s\n", NoIdleHoldMessage.c_str());
            saidNoHold_ = true;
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
