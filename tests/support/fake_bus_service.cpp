/*
 * Registers one virtual object at the root of its own bus connection, so a single handler gets the
 * calls for all paths below it. That handler records a method call first, then either parks it or
 * replies from the table the test filled in. A parked call can be answered afterwards over the
 * same connection. Signals are collected by a separate recorder.
 */
#include "tests/support/fake_bus_service.h"

#include <QDBusConnectionInterface>

#include <algorithm>

TFakeBusService::TFakeBusService(const std::string& address, const QString& service)
    : connectionName_(QStringLiteral("fake-") + service),
      bus_(QDBusConnection::connectToBus(QString::fromStdString(address), connectionName_))
{
    // The object goes up before the name is claimed, so a caller that sees the name already finds
    // a handler. If the object fails, the name is not requested and Registered() stays false.
    registered_ = bus_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
                  bus_.registerService(service);
}

TFakeBusService::~TFakeBusService()
{
    bus_.unregisterObject(QStringLiteral("/"));
    QDBusConnection::disconnectFromBus(connectionName_);
}

std::vector<TFakeBusService::TCall> TFakeBusService::CallsTo(const QString& member) const
{
    std::vector<TCall> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [&](const TCall& c) { return c.member == member; });
    return found;
}

void TFakeBusService::Emit(const QString& path, const QString& interface, const QString& name,
                           const QList<QVariant>& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    bus_.send(signal);
}

QString TFakeBusService::introspect(const QString& /*path*/) const { return {}; }

bool TFakeBusService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    calls.push_back({message.path(), message.interface(), message.member(), message.arguments()});
    if (std::find(hanging.begin(), hanging.end(), message.member()) != hanging.end()) {
        // Tells Qt the answer comes later. The stored copy keeps what createReply needs in
        // AnswerLate.
        message.setDelayedReply(true);
        unanswered.push_back(message);
        return true;
    }
    QDBusMessage reply = message.createReply();
    if (const auto it = answers.find(message.member()); it != answers.end())
        reply.setArguments(it->second);
    QDBusConnection(connection).send(reply);
    return true;
}

void TFakeBusService::AnswerLate(const QDBusMessage& call, const QList<QVariant>& arguments)
{
    QDBusMessage reply = call.createReply();
    reply.setArguments(arguments);
    bus_.send(reply);
}

TSignalRecorder::TSignalRecorder(QDBusConnection bus, const QString& interface, const QString& name)
{
    bus.connect(QString(), QString(), interface, name, this, SLOT(Record(QDBusMessage)));
}
