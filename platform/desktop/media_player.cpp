/*
 * Answers media player calls on the session bus and signals changes of state. handleMessage sends
 * property calls to HandleProperties and turns the player's methods into the session's events,
 * which run through AnswerByRunning. Play and Pause do not touch playing_ here: it changes only
 * when Show is called, which also signals the change. Replies to Get and GetAll and the values in
 * the signals are built from the same two fields, playing_ and title_, so they agree.
 */
#include "platform/desktop/media_player.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>

#include "platform/desktop/bus_calls.h"
#include "platform/desktop/bus_names.h"
#include "platform/desktop/desktop_session.h"

namespace {

// The one "track": the metronome itself.
const QString TrackId = bus::AppPath + QStringLiteral("/Metronome");

// Has to stay in step with the code below: each property named here is a key in Properties(), with
// a value of the type given, and a method added here needs its branch in handleMessage.
const char* const Introspection = R"(
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/><arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/><arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/><arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/><arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
)";

} // namespace

// The session is held by reference and must outlive this object. bus_ serves the signals; replies
// go out on the connection that comes with each call.
TMediaPlayerObject::TMediaPlayerObject(TDesktopSession& session, const QDBusConnection& bus)
    : session_(session), bus_(bus)
{
}

QString TMediaPlayerObject::introspect(const QString& /*path*/) const { return QString::fromUtf8(Introspection); }

QVariantMap TMediaPlayerObject::Metadata() const
{
    // The track id is wrapped as an object path so that it goes out as D-Bus type "o"; a plain
    // QString would go out as "s".
    return {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId))},
        {QStringLiteral("xesam:title"), title_},
    };
}

// Builds the whole map anew at each call, so it shows the fields as they are now. An unknown
// interface gives an empty map: GetAll then answers with no properties, and Get with an error.
QVariantMap TMediaPlayerObject::Properties(const QString& interface) const
{
    if (interface == bus::RootInterface)
        return {
            {QStringLiteral("CanQuit"), false},
            {QStringLiteral("CanRaise"), true},
            {QStringLiteral("HasTrackList"), false},
            {QStringLiteral("Identity"), QStringLiteral("Tockwise")},
            {QStringLiteral("DesktopEntry"), bus::DesktopEntry},
            {QStringLiteral("SupportedUriSchemes"), QStringList()},
            {QStringLiteral("SupportedMimeTypes"), QStringList()},
        };
    // The C++ type of each value decides its type on the bus: qlonglong gives "x" and 1.0 gives
    // "d", as the introspection says. A plain 0 or 1 would go out as "i". The equal minimum and
    // maximum rates tell players that the speed is fixed.
    if (interface == bus::PlayerInterface)
        return {
            {QStringLiteral("PlaybackStatus"), playing_ ? QStringLiteral("Playing") : QStringLiteral("Stopped")},
            {QStringLiteral("Rate"), 1.0},
            {QStringLiteral("Metadata"), Metadata()},
            {QStringLiteral("Volume"), 1.0},
            {QStringLiteral("Position"), qlonglong(0)},
            {QStringLiteral("MinimumRate"), 1.0},
            {QStringLiteral("MaximumRate"), 1.0},
            {QStringLiteral("CanGoNext"), false},
            {QStringLiteral("CanGoPrevious"), false},
            {QStringLiteral("CanPlay"), true},
            {QStringLiteral("CanPause"), true},
            {QStringLiteral("CanSeek"), false},
            {QStringLiteral("CanControl"), true},
        };
    return {};
}

bool TMediaPlayerObject::HandleProperties(const QDBusMessage& message, const QDBusConnection& connection)
{
    // send() is not const, so it needs a copy; the copy refers to the same connection.
    QDBusConnection bus(connection);
    const QList<QVariant> args = message.arguments();
    // value() gives an invalid QVariant for a missing argument, which becomes an empty string
    // here, so a short call does not read past the list.
    const QString interface = args.value(0).toString();
    // Comes before the name check because GetAll carries no property name.
    if (message.member() == QLatin1String("GetAll")) {
        bus.send(message.createReply(Properties(interface)));
        return true;
    }
    const QVariantMap properties = Properties(interface);
    const QString name = args.value(1).toString();
    // Get and Set share this check, so setting an unknown property is answered as unknown and not
    // as read-only.
    if (!properties.contains(name)) {
        bus.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property: ") + name));
        return true;
    }
    if (message.member() == QLatin1String("Get")) {
        // Get's result is declared as "v". Without the QDBusVariant the bare value would be sent,
        // a "b" for CanPlay, for example.
        bus.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
        return true;
    }
    if (message.member() == QLatin1String("Set")) {
        bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                          name + QStringLiteral(" cannot be set")));
        return true;
    }
    return false;
}

bool TMediaPlayerObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    const QString member = message.member();
    if (interface == bus::PropertiesInterface)
        return HandleProperties(message, connection);

    // Shared by the methods below: runs the event with the session as its sender. An empty event,
    // whether unset in the session or given as nullptr, does nothing but still counts as handled.
    // An exception goes to the session's ReportLater, so that the window's user can learn of it.
    auto run = [&](const TNotifyEvent& event) {
        AnswerByRunning(message, connection, [&] {
            if (event)
                event(&session_);
        }, [this](const std::exception& e) { session_.ReportLater(e); });
        return true;
    };
    // D-Bus lets a caller leave the interface out. Such a call matches both interfaces, which
    // works because no method name occurs in both.
    const bool root = interface == bus::RootInterface || interface.isEmpty();
    const bool player = interface == bus::PlayerInterface || interface.isEmpty();
    if (root && member == QLatin1String("Raise"))
        return run([this](TObject*) { session_.RaiseWindow(); });
    if (root && member == QLatin1String("Quit"))
        return run(nullptr);  // CanQuit is false: the window is closed by its user
    if (player && member == QLatin1String("PlayPause"))
        return run(session_.OnPlayPause);
    if (player && member == QLatin1String("Play"))
        return run(session_.OnPlay);
    if (player && member == QLatin1String("Pause"))
        return run(session_.OnPause);
    if (player && member == QLatin1String("Stop"))
        return run(session_.OnStop);
    if (player && (member == QLatin1String("Next") || member == QLatin1String("Previous") ||
                   member == QLatin1String("Seek") || member == QLatin1String("SetPosition") ||
                   member == QLatin1String("OpenUri")))
        return run(nullptr);
    // Not handled: Qt then answers the caller with an error.
    return false;
}

void TMediaPlayerObject::AnnounceChanged(const QVariantMap& changed)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(bus::PlayerPath, bus::PropertiesInterface, QStringLiteral("PropertiesChanged"));
    // The order is the signal's signature, "sa{sv}as". The last list names properties whose values
    // a listener must fetch itself; it is empty because the new values are sent along.
    signal << bus::PlayerInterface << changed << QStringList();
    bus_.send(signal);
}

// Compares with what was last shown, so it can be called as often as the caller likes. From the
// initial state, Show(false, "") signals nothing; Show(true, "120") signals status and metadata
// together; the same call again signals nothing.
void TMediaPlayerObject::Show(bool playing, const std::string& title)
{
    QVariantMap changed;
    if (playing != playing_) {
        // Set before Properties() is read, which takes the status from this field; the other way
        // round the signal would carry the old status.
        playing_ = playing;
        changed.insert(QStringLiteral("PlaybackStatus"), Properties(bus::PlayerInterface).value("PlaybackStatus"));
    }
    // Without a title of its own it is the program's name.
    const QString text = title.empty() ? QStringLiteral("Tockwise") : QString::fromStdString(title);
    if (text != title_) {
        title_ = text;
        // The whole metadata map is one property, so a new title sends the track id again as well.
        changed.insert(QStringLiteral("Metadata"), Metadata());
    }
    if (!changed.isEmpty())
        AnnounceChanged(changed);
}
