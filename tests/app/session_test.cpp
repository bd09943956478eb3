// The real program in a desktop session: one window per session, driven
// over the bus as media keys and scripts drive it, its idle hold released
// when it ends.

#include <QDBusArgument>
#include <QPoint>
#include <QStandardPaths>

#include <filesystem>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/app/screen_user.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

namespace {

// The tempo field's centre on the screen: the window's client area
// (346 × 180) is centred on it, the field at (148, 100) and 33 × 21 in it.
const QPoint Edit2Centre((TScreenUser::ScreenWidth - 346) / 2 + 148 + 33 / 2,
                         (TScreenUser::ScreenHeight - 180) / 2 + 100 + 21 / 2);

std::string Title(const QVariant& metadata)
{
    return qdbus_cast<QVariantMap>(metadata).value(QStringLiteral("xesam:title")).toString().toStdString();
}

TEST_F(ProgramTest, ASecondLaunchHandsOverItsOptionsAndEnds)
{
    auto first = Launch({});
    ASSERT_TRUE(WaitForPlayer());
    const QString owner =
        Client().interface()->serviceOwner(QStringLiteral("org.mpris.MediaPlayer2.tockwise")).value();

    auto second = Launch({"--tempo", "150", "--time", "4"});
    EXPECT_EQ(RunToEnd(*second), 0);
    EXPECT_EQ(second->readAllStandardError().toStdString(), "");
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(Client().interface()->serviceOwner(QStringLiteral("org.mpris.MediaPlayer2.tockwise")).value(), owner);
    // The open window took the options, as typed into its fields.
    EXPECT_TRUE(ProcessUntil([&] { return Title(PlayerProperty(QStringLiteral("Metadata"))) == "150 per minute, 4/4"; }));

    auto third = Launch({"--start"});
    EXPECT_EQ(RunToEnd(*third), 0);
    EXPECT_EQ(PlayerProperty(QStringLiteral("PlaybackStatus")).toString(), "Playing");

    EXPECT_EQ(Terminate(*first), 0);
    EXPECT_EQ(Settings()["Ticks"], "150");
    EXPECT_EQ(Settings()["Time44"], "1");
}

TEST_F(ProgramTest, ASecondLaunchCannotChangeWhatARunLocks)
{
    auto first = Launch({"--start"});
    ASSERT_TRUE(WaitForPlayer());

    auto refused = Launch({"--tempo", "150"});
    EXPECT_EQ(RunToEnd(*refused), 2);
    const std::string said = refused->readAllStandardError().toStdString();
    EXPECT_NE(said.find("press STOP first"), std::string::npos) << said;
    // A bad value is refused by the later launch itself.
    auto bad = Launch({"--tempo", "999"});
    EXPECT_EQ(RunToEnd(*bad), 2);
    // The time is not locked during a run.
    auto time = Launch({"--time", "4"});
    EXPECT_EQ(RunToEnd(*time), 0);

    EXPECT_EQ(PlayerProperty(QStringLiteral("PlaybackStatus")).toString(), "Playing");
    EXPECT_EQ(Title(PlayerProperty(QStringLiteral("Metadata"))), "60 per minute, 4/4");
    EXPECT_EQ(Terminate(*first), 0);
    EXPECT_EQ(Settings()["Ticks"], "60");
}

TEST_F(ProgramTest, AFloodOfRefusedPlaysLeavesItRunning)
{
    const int port = TScreenUser::FreePort();
    environment.insert("QT_QPA_PLATFORM", QString::fromStdString(TScreenUser::Platform(port)));
    auto program = Launch({});
    ASSERT_TRUE(WaitForPlayer());
    TScreenUser user;
    ASSERT_TRUE(user.Connect(port));
    ASSERT_TRUE(user.WaitForWindow());
    const std::string refused = "'' ist kein gültiger Integerwert";
    const auto call = [&](const char* method) {
        return Client()
            .call(QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.tockwise"),
                                                 QStringLiteral("/org/mpris/MediaPlayer2"),
                                                 QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                 QString::fromLatin1(method)))
            .errorMessage()
            .toStdString();
    };
    // The user clicks into the tempo field and deletes what it holds. Keys
    // may go astray while the window is still taking the focus; a Play that
    // starts a run says so, and the user stops it and tries again.
    bool emptied = false;
    for (int attempt = 0; attempt < 5 && !emptied; ++attempt) {
        ASSERT_TRUE(user.Click(Edit2Centre.x(), Edit2Centre.y()));
        ASSERT_TRUE(user.Press(TScreenUser::End));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(user.Press(TScreenUser::BackSpace));
        ASSERT_TRUE(user.Sync());
        const std::string answer = call("Play");
        emptied = answer == refused;
        if (!emptied) {
            ASSERT_EQ(answer, "");  // the run started: the field still held a tempo
            ASSERT_EQ(call("Stop"), "");
        }
    }
    ASSERT_TRUE(emptied);

    // A pedal held down, a script in a loop: Play after Play, each refused
    // for the empty field while the first refusal's message box shows.
    const QDBusMessage play = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.tockwise"),
                                                             QStringLiteral("/org/mpris/MediaPlayer2"),
                                                             QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                             QStringLiteral("Play"));
    constexpr int Requests = 5000;
    constexpr int InFlight = 100;  // well within the bus's limit of pending replies
    int answered = 0;
    for (int sent = 0; sent < Requests && program->state() == QProcess::Running; sent += InFlight) {
        std::vector<QDBusPendingCall> calls;
        for (int i = 0; i < InFlight; ++i)
            calls.push_back(Client().asyncCall(play));
        for (QDBusPendingCall& c : calls) {
            c.waitForFinished();
            answered += c.reply().errorMessage().toStdString() == refused;
        }
    }
    EXPECT_EQ(answered, Requests);
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(PlayerProperty(QStringLiteral("PlaybackStatus")).toString(), "Stopped");
}

TEST_F(ProgramTest, ASecondLaunchHandsOverWithoutADisplay)
{
    Launch({});
    ASSERT_TRUE(WaitForPlayer());
    environment.insert("QT_QPA_PLATFORM", "xcb");  // would fail at once without a display
    auto second = Launch({"--tempo", "95"});
    EXPECT_EQ(RunToEnd(*second), 0);
    EXPECT_EQ(second->readAllStandardError().toStdString(), "");
    EXPECT_TRUE(ProcessUntil([&] { return Title(PlayerProperty(QStringLiteral("Metadata"))) == "95 per minute, 3/4"; }));
}

// The names the session's windows own, for their settings files.
std::vector<QString> WindowNames(QDBusConnection& client)
{
    std::vector<QString> names;
    for (const QString& name : client.interface()->registeredServiceNames().value())
        if (name.startsWith(QStringLiteral("io.github.tockwise.Tockwise")))
            names.push_back(name);
    return names;
}

TEST_F(ProgramTest, AnotherSettingsFileOpensAWindowOfItsOwn)
{
    auto first = Launch({});
    ASSERT_TRUE(WaitForPlayer());
    const QString owner =
        Client().interface()->serviceOwner(QStringLiteral("org.mpris.MediaPlayer2.tockwise")).value();
    const std::string folderA = configFolder;
    const std::string folderB = FreshFolder("program-config-b");

    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folderB));
    auto second = Launch({"--tempo", "150"});
    // It stays, a window of its own, under a name of its own.
    ASSERT_TRUE(ProcessUntil([&] { return WindowNames(Client()).size() == 2; }));
    EXPECT_EQ(second->state(), QProcess::Running);
    // A later launch with its settings file finds it, not the first.
    auto third = Launch({"--tempo", "100"});
    EXPECT_EQ(RunToEnd(*third), 0);
    EXPECT_EQ(third->readAllStandardError().toStdString(), "");

    // The first window took nothing and is still the media player.
    EXPECT_EQ(Client().interface()->serviceOwner(QStringLiteral("org.mpris.MediaPlayer2.tockwise")).value(), owner);
    EXPECT_EQ(Title(PlayerProperty(QStringLiteral("Metadata"))), "60 per minute, 3/4");
    EXPECT_EQ(Terminate(*second), 0);
    configFolder = folderB;
    EXPECT_EQ(Settings()["Ticks"], "100");
    EXPECT_EQ(Terminate(*first), 0);
    configFolder = folderA;
    EXPECT_EQ(Settings()["Ticks"], "60");
}

TEST_F(ProgramTest, ASecondLaunchPassesItsActivationToken)
{
    // A running copy, stood in for: it records what a later launch hands it.
    TFakeBusService running(bus->Address(), QStringLiteral("io.github.tockwise.Tockwise"));
    ASSERT_TRUE(running.Registered());
    environment.insert("XDG_ACTIVATION_TOKEN", "token-from-the-compositor");
    environment.insert("DESKTOP_STARTUP_ID", "launcher-1234_TIME5678");
    auto second = Launch({"--time", "4"});
    EXPECT_EQ(RunToEnd(*second), 0);
    ASSERT_EQ(running.CallsTo(QStringLiteral("CommandLine")).size(), 1u);
    const auto call = running.CallsTo(QStringLiteral("CommandLine")).at(0);
    EXPECT_EQ(call.arguments.value(0).toStringList(), QStringList({"--time", "4"}));
    const QVariantMap data = qdbus_cast<QVariantMap>(call.arguments.value(1));
    EXPECT_EQ(data.value(QStringLiteral("activation-token")).toString(), "token-from-the-compositor");
    EXPECT_EQ(data.value(QStringLiteral("desktop-startup-id")).toString(), "launcher-1234_TIME5678");
    EXPECT_EQ(data.value(QStringLiteral("settings-file")).toString().toStdString(),
              std::filesystem::weakly_canonical(configFolder + "/Tockwise.ini").string());
}

TEST_F(ProgramTest, AHungSessionBusHoldsUpNoWindow)
{
    TPrivateBus hung;
    ASSERT_EQ(hung.Unavailable(), "");
    hung.Pause();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(hung.Address()));
    const int port = TScreenUser::FreePort();
    environment.insert("QT_QPA_PLATFORM", QString::fromStdString(TScreenUser::Platform(port)));
    auto program = Launch({"--tempo", "95"});
    TScreenUser user;
    ASSERT_TRUE(user.Connect(port));
    ASSERT_TRUE(user.WaitForWindow());
    EXPECT_EQ(Terminate(*program), 0);
    EXPECT_EQ(Settings()["Ticks"], "95");
    // Said once, in one line (Qt's VNC screen announces itself besides).
    const std::string said = program->readAllStandardError().toStdString();
    EXPECT_EQ(CountOf(said, "tockwise: "), 1) << said;
    EXPECT_NE(said.find("session bus does not answer"), std::string::npos) << said;
}

// Runs gdbus against the private bus and gives what it printed.
std::string Gdbus(const std::string& address, const QStringList& arguments)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), QStringList {QStringLiteral("call"), QStringLiteral("--address"),
                                                      QString::fromStdString(address)} +
                                             arguments);
    EXPECT_TRUE(ProcessUntil([&] { return gdbus.state() == QProcess::NotRunning; }));
    return gdbus.readAllStandardOutput().trimmed().toStdString();
}

TEST_F(ProgramTest, DrivenOverTheBusItTicksAndStops)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
        GTEST_SKIP() << "gdbus is not installed (package libglib2.0-bin; scripts/deps.sh installs it)";
    const std::string heard = HearThrough(environment);
    auto program = Launch({});
    ASSERT_TRUE(WaitForPlayer());
    const QStringList player {QStringLiteral("--dest"), QStringLiteral("org.mpris.MediaPlayer2.tockwise"),
                              QStringLiteral("--object-path"), QStringLiteral("/org/mpris/MediaPlayer2"),
                              QStringLiteral("--method")};
    auto status = [&] {
        return Gdbus(bus->Address(), player + QStringList {QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                                           QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                           QStringLiteral("PlaybackStatus")});
    };
    EXPECT_EQ(status(), "(<'Stopped'>,)");
    EXPECT_FALSE(HasSound(heard));

    EXPECT_EQ(Gdbus(bus->Address(), player + QStringList {QStringLiteral("org.mpris.MediaPlayer2.Player.PlayPause")}),
              "()");
    EXPECT_EQ(status(), "(<'Playing'>,)");
    EXPECT_TRUE(ProcessUntil([&] { return HasSound(heard); }));  // it ticks

    EXPECT_EQ(Gdbus(bus->Address(), player + QStringList {QStringLiteral("org.mpris.MediaPlayer2.Player.Stop")}), "()");
    EXPECT_EQ(status(), "(<'Stopped'>,)");
    EXPECT_EQ(Terminate(*program), 0);
}

TEST_F(ProgramTest, TheIdleHoldEndsWithTheProgram)
{
    // A desktop without a portal: the ScreenSaver service holds it.
    TFakeBusService screenSaver(bus->Address(), QStringLiteral("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(screenSaver.Registered());
    screenSaver.answers[QStringLiteral("Inhibit")] = {uint(17)};
    auto program = Launch({"--start"});
    ASSERT_TRUE(ProcessUntil([&] { return !screenSaver.CallsTo(QStringLiteral("Inhibit")).empty(); }));
    // A round trip through the program's event loop: the answer to Inhibit,
    // sent before it, has then been taken, so the program holds the hold.
    // (Terminated while the answer is still on its way, the program has no
    // cookie to release; the bus drops such a hold with its connection.)
    EXPECT_EQ(PlayerProperty(QStringLiteral("PlaybackStatus")).toString(), "Playing");
    EXPECT_TRUE(screenSaver.CallsTo(QStringLiteral("UnInhibit")).empty());

    // Terminated the way logout does, while the run goes: the program
    // releases its hold on the way out (the bus would drop it later anyway).
    program->terminate();
    ASSERT_TRUE(ProcessUntil([&] { return !screenSaver.CallsTo(QStringLiteral("UnInhibit")).empty(); }));
    EXPECT_EQ(screenSaver.CallsTo(QStringLiteral("UnInhibit")).at(0).arguments.value(0).toUInt(), 17u);
    EXPECT_EQ(RunToEnd(*program), 0);
}

} // namespace
