// The command line, against the real program: options fill the fields as
// typed (and are kept at close), bad ones are refused and change nothing.

#include <sstream>

#include "tests/app/program_fixture.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

namespace {

// What the settings file says before each launch.
const std::string EarlierSettings =
    "[TockwiseSettings]\nCountDown=1\nTime44=0\nBeat1=1\nBeat2=0\nBeat3=0\nBeat4=0\nTickSound=1\n"
    "SignalSound=0\nOnTop=0\nMinutes=5\nTicks=60\nSignal=60\n";

struct OptionsRow {
    std::vector<std::string> arguments;
    int exitStatus;                                   // 2: refused, before any window
    std::string said;                                 // part of what it says on standard error
    std::map<std::string, std::string> keptAtClose;  // settings written at the close
    bool running = false;                             // a run goes once the window is up
};

void PrintTo(const OptionsRow& row, std::ostream* os)
{
    if (row.arguments.empty())
        *os << "no options";
    for (std::size_t i = 0; i < row.arguments.size(); ++i)
        *os << (i ? " " : "") << row.arguments[i];
}

class CommandLineTest : public ProgramTest, public ::testing::WithParamInterface<OptionsRow> {};

TEST_P(CommandLineTest, FillsTheFieldsOrRefuses)
{
    const OptionsRow& row = GetParam();
    WriteFileBytes(configFolder + "/Tockwise.ini", EarlierSettings);
    // A desktop that keeps the session awake during a run (without one the
    // program says that it could not).
    TFakeBusService screenSaver(bus->Address(), QStringLiteral("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(screenSaver.Registered());
    screenSaver.answers[QStringLiteral("Inhibit")] = {uint(3)};
    auto program = Launch(row.arguments);

    if (row.exitStatus != 0) {
        EXPECT_EQ(RunToEnd(*program), row.exitStatus);
        const std::string err = program->readAllStandardError().toStdString();
        EXPECT_NE(err.find(row.said), std::string::npos) << err;
        EXPECT_EQ(SettingsText(), EarlierSettings);  // nothing changed
        EXPECT_FALSE(Client().interface()->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.tockwise")));
        return;
    }
    ASSERT_TRUE(WaitForPlayer());
    EXPECT_EQ(PlayerProperty(QStringLiteral("PlaybackStatus")).toString(), row.running ? "Playing" : "Stopped");
    EXPECT_EQ(Terminate(*program), 0);
    EXPECT_EQ(program->readAllStandardError().toStdString(), "");
    const auto kept = Settings();
    for (const auto& [key, value] : row.keptAtClose)
        EXPECT_EQ(kept.count(key) ? kept.at(key) : "(none)", value) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        OptionsRow {{}, 0, "", {{"Ticks", "60"}, {"Minutes", "5"}, {"CountDown", "1"}}},
        OptionsRow {{"--tempo", "120", "--time", "4"}, 0, "", {{"Ticks", "120"}, {"Time44", "1"}}},
        OptionsRow {{"--tempo=240", "--time=3"}, 0, "", {{"Ticks", "240"}, {"Time44", "0"}}},
        OptionsRow {{"--tempo", "30"}, 0, "", {{"Ticks", "30"}}},
        OptionsRow {{"--count-down", "12"}, 0, "", {{"CountDown", "1"}, {"Minutes", "12"}}},
        OptionsRow {{"--count-up", "30"}, 0, "", {{"CountDown", "0"}, {"Signal", "30"}}},
        OptionsRow {{"--start", "--tempo", "90"}, 0, "", {{"Ticks", "90"}}, true},
        OptionsRow {{"--count-up", "15", "--start"}, 0, "", {{"CountDown", "0"}, {"Signal", "15"}}, true},
        OptionsRow {{"--tempo", "300"}, 2, "--tempo takes a whole number of ticks per minute from 30 to 240, not '300'", {}},
        OptionsRow {{"--tempo", "29"}, 2, "from 30 to 240, not '29'", {}},
        OptionsRow {{"--tempo", "12x"}, 2, "not '12x'", {}},
        OptionsRow {{"--tempo", "-60"}, 2, "not '-60'", {}},
        OptionsRow {{"--tempo"}, 2, "--tempo needs a value", {}},
        OptionsRow {{"--time", "2"}, 2, "--time takes 3 (for 3/4) or 4 (for 4/4), not '2'", {}},
        OptionsRow {{"--count-down", "0"}, 2, "--count-down takes a whole number of minutes from 1 to 60, not '0'", {}},
        OptionsRow {{"--count-down", "61"}, 2, "not '61'", {}},
        OptionsRow {{"--count-up", "121"}, 2, "--count-up takes a whole number of seconds between signals from 1 to 120", {}},
        OptionsRow {{"--count-down", "5", "--count-up", "5"}, 2, "cannot go together", {}},
        OptionsRow {{"--start=1"}, 2, "--start takes no value", {}},
        OptionsRow {{"--loud"}, 2, "unknown option '--loud'", {}},
        OptionsRow {{"120"}, 2, "unknown option '120'", {}},
        OptionsRow {{"--tempo", "120", "--bogus"}, 2, "unknown option '--bogus'", {}},
        // Qt's own options are Qt's: a restored session's, the GUI's.
        OptionsRow {{"-session", "10d2c3e4f5a6b7c8d9e0f1a2b3c4d5e6f7_1234"}, 0, "", {{"Ticks", "60"}}},
        OptionsRow {{"--tempo", "90", "-session", "1234_5", "-name", "practice", "-reverse"}, 0, "", {{"Ticks", "90"}}},
        OptionsRow {{"-style=Fusion", "--session", "77_8", "--start"}, 0, "", {}, true},
        OptionsRow {{"-sessions", "1"}, 2, "unknown option '-sessions'", {}},
        // What a terminal would act on is shown as escapes, and a long value cut.
        OptionsRow {{"--tempo", "1\x1b[2J\n\t2\x7f"}, 2, "not '1\\x1b[2J\\n\\t2\\x7f'", {}},
        OptionsRow {{"--time", "\xc2\x9b" "3"}, 2, "not '\\xc2\\x9b3'", {}},
        OptionsRow {{"--tempo", std::string(39, '7') + "\xc3\xa4" + std::string(500, '8')}, 2,
                    "not '" + std::string(39, '7') + "\xc3\xa4\u2026'\n", {}},
        OptionsRow {{std::string(41, 'x')}, 2, "unknown option '" + std::string(40, 'x') + "\u2026'\n", {}},
        OptionsRow {{"--bogus=\x1b]0;title\x07"}, 2, "unknown option '--bogus=\\x1b]0;title\\x07'", {}}));

// Help and the version need neither a display nor a bus.
TEST_F(ProgramTest, HelpAndVersionWithoutADisplay)
{
    environment.insert("QT_QPA_PLATFORM", "xcb");  // would fail at once without a display
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    auto help = Launch({"--help"});
    EXPECT_EQ(RunToEnd(*help), 0);
    const std::string usage = help->readAllStandardOutput().toStdString();
    for (const char* option : {"--tempo", "--time", "--count-down", "--count-up", "--start", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(help->readAllStandardError().toStdString(), "");

    auto version = Launch({"--version"});
    EXPECT_EQ(RunToEnd(*version), 0);
    EXPECT_EQ(version->readAllStandardOutput().toStdString(), std::string("tockwise ") + TOCKWISE_VERSION + "\n");
    EXPECT_FALSE(SettingsText().has_value());
}

// Without a session bus the window is as it always was, and says nothing.
TEST_F(ProgramTest, WithoutASessionBus)
{
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString("unix:path=" + configFolder + "/no-bus"));
    const std::string heard = HearThrough(environment);
    auto program = Launch({"--tempo", "150", "--start"});
    EXPECT_TRUE(ProcessUntil([&] { return HasSound(heard); }));  // it ticks
    EXPECT_EQ(Terminate(*program), 0);
    // SDL's disk driver announces itself; nothing else may be said.
    std::string said;
    std::istringstream lines(program->readAllStandardError().toStdString());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("CRITICAL:", 0) != 0)
            said += line + "\n";
    EXPECT_EQ(said, "");
    EXPECT_EQ(Settings()["Ticks"], "150");
}

} // namespace
