#include "platform/desktop/launch_handover.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <string>
#include <vector>

#include "platform/desktop/bus_calls.h"
#include "platform/desktop/bus_names.h"
#include "platform/desktop/desktop_session.h"

QString TLaunchObject::introspect(const QString& /*path*/) const
{
    return QStringLiteral(R"(
  <interface name="io.github.tockwise.Tockwise">
    <method name="CommandLine"><arg name="arguments" type="as" direction="in"/></method>
  </interface>
)");
}

bool TLaunchObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != bus::AppInterface ||
        message.member() != QLatin1String("CommandLine") || message.signature() != QLatin1String("as"))
        return false;
    std::vector<std::string> arguments;
    for (const QString& a : message.arguments().value(0).toStringList())
        arguments.push_back(a.toStdString());
    // The later launch says why its options were refused; the window has
    // nothing to report, and comes to the front either way.
    AnswerByRunning(message, connection, [&] {
        if (session_.OnCommandLine)
            session_.OnCommandLine(arguments);
    }, false);
    TDesktopSession::RaiseMainForm();
    return true;
}
