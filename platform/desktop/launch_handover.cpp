#include "platform/desktop/launch_handover.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

#include "platform/desktop/bus_calls.h"
#include "platform/desktop/bus_names.h"
#include "platform/desktop/desktop_session.h"

QString TLaunchObject::introspect(const QString& /*path*/) const
{
    return QStringLiteral(R"(
  <interface name="%1">
    <method name="CommandLine">
      <arg name="arguments" type="as" direction="in"/><arg name="platform_data" type="a{sv}" direction="in"/>
    </method>
  </interface>
)").arg(bus::AppInterface);
}

bool TLaunchObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // "as": an earlier version's launch, which sends only its options.
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != bus::AppInterface ||
        message.member() != QLatin1String("CommandLine") ||
        (message.signature() != QLatin1String("asa{sv}") && message.signature() != QLatin1String("as")))
        return false;
    std::vector<std::string> arguments;
    for (const QString& a : message.arguments().value(0).toStringList())
        arguments.push_back(a.toStdString());
    const QVariantMap platformData = qdbus_cast<QVariantMap>(message.arguments().value(1));
    // One window per settings file: a launch with another opens its own.
    const QString settingsFile = platformData.value(bus::SettingsFileKey).toString();
    if (!settingsFile.isEmpty() && settingsFile.toStdString() != session_.SettingsFile()) {
        QDBusConnection(connection).send(message.createErrorReply(
            bus::OtherSettingsError, QStringLiteral("this window keeps its settings in ") +
                                         QString::fromStdString(session_.SettingsFile())));
        return true;
    }
    // The later launch says why its options were refused; the window has
    // nothing to report, and comes to the front either way.
    AnswerByRunning(message, connection, [&] {
        if (session_.OnCommandLine)
            session_.OnCommandLine(arguments);
    }, nullptr);
    session_.RaiseWindow(platformData.value(bus::ActivationTokenKey).toString().toStdString());
    return true;
}
