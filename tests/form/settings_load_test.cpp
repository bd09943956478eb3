// The window takes its settings from the file when it is created.

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini/inifile.h"
#include "tests/form/failing_allocation.h"
#include "tests/support/os_support.h"
#include "tests/form/settings_window.h"

namespace {

// Creates the window over settings files with chosen contents and checks what the controls show,
// what closing writes back and what a failed load leaves behind. The table cases make a full round
// trip: write the file, load it, save it through FormClose, then load the saved file into a second
// window that must reach the same state. The other two tests cover a start without a file and a
// load cut short by lack of memory.
const std::string Header = "[TockwiseSettings]\n";

TEST_F(SettingsWindowTest, FirstStartShowsTheDefaultsAndCloseWritesTheDefaultFile)
{
    TTestServices services;
    TForm1 f(services);
    EXPECT_EQ(StateOf(f), TWindowState {});
    ExpectConsistent(f);
    EXPECT_EQ(f.Label5->Caption(), "Warn at");
    EXPECT_EQ(f.FormStyle(), TFormStyle::Normal);
    EXPECT_EQ(TForm1Access(f).Minutes(), 5);
    EXPECT_TRUE(reports->reports.empty());
    // Checked before Close, since closing is what creates the folder and the file.
    EXPECT_FALSE(std::filesystem::exists(ConfigFolderPath())) << "loading wrote something";

    f.Show();
    f.Close();
    EXPECT_FALSE(f.Widget()->isVisible());
    EXPECT_EQ(ReadFileBytes(SettingsPath()), DefaultSettingsFile);
    EXPECT_TRUE(reports->reports.empty());
}

struct TLoadCase {
    std::string name;
    std::string file;
    TWindowState expected;
    std::vector<std::pair<std::string, std::string>> saved;  // key and value in the file after closing
};

std::ostream& operator<<(std::ostream& os, const TLoadCase& c) { return os << c.name; }

// Fields not named in a state keep the defaults of TWindowState. Hex is accepted with 0x, $ or x:
// 0x78 is 7 * 16 + 8 = 120. The negative -0x78 yields the default 60, not the lower bound 30, so
// it counts as unreadable rather than too small. The flags 2 and -1 are saved as 1. When a section
// or key repeats, the first wins: Ticks stays 90, and Signal=7 in the second section is ignored,
// leaving 60.
const std::vector<TLoadCase> LoadCases = {
    {"FourFourWithBeatFour", Header + "Time44=1\nBeat4=1\n",
     {.time44 = true, .beats = {true, false, false, true}, .beat4Enabled = true}, {{"Time44", "1"}, {"Beat4", "1"}}},
    {"BeatFourSetInThreeFour", Header + "Beat4=1\nTime44=0\n",
     {.beats = {true, false, false, true}, .beat4Enabled = false}, {{"Time44", "0"}, {"Beat4", "1"}}},
    {"CountUp", Header + "CountDown=0\n", {.countDown = false, .display = "00:00"},
     {{"CountDown", "0"}, {"Minutes", "5"}}},
    {"CountUpKeepsTheMinutes", Header + "CountDown=0\nMinutes=12\n",
     {.countDown = false, .minutes = "12", .display = "00:00"}, {{"Minutes", "12"}}},
    {"TicksHexWith0x", Header + "Ticks=0x78\n", {.ticks = "120"}, {{"Ticks", "120"}}},
    {"TicksHexWithDollar", Header + "Ticks=$78\n", {.ticks = "120"}, {{"Ticks", "120"}}},
    {"TicksHexWithX", Header + "Ticks=x78\n", {.ticks = "120"}, {{"Ticks", "120"}}},
    {"TicksNegativeHexIsTheDefault", Header + "Ticks=-0x78\n", {.ticks = "60"}, {{"Ticks", "60"}}},
    {"FlagTwoIsSet", Header + "Beat2=2\nSignalSound=2\n", {.beats = {true, true, false, false}, .signalSound = true},
     {{"Beat2", "1"}, {"SignalSound", "1"}}},
    {"FlagMinusOneIsSet", Header + "Beat3=-1\nOnTop=-1\n", {.beats = {true, false, true, false}, .onTop = true},
     {{"Beat3", "1"}, {"OnTop", "1"}}},
    {"FlagTextIsTheDefault", Header + "CountDown=abc\nTime44=abc\nBeat1=abc\nTickSound=abc\nSignalSound=abc\n", {},
     {{"CountDown", "1"}, {"Time44", "0"}, {"Beat1", "1"}, {"TickSound", "1"}, {"SignalSound", "0"}}},
    {"FlagsOff", Header + "Beat1=0\nTickSound=0\n", {.beats = {false, false, false, false}, .tickSound = false},
     {{"Beat1", "0"}, {"TickSound", "0"}}},
    {"MinutesAboveRange", Header + "Minutes=90\n", {.minutes = "60", .display = "60:00"}, {{"Minutes", "60"}}},
    {"MinutesFarAboveRange", Header + "Minutes=150\n", {.minutes = "60", .display = "60:00"}, {{"Minutes", "60"}}},
    {"MinutesZero", Header + "Minutes=0\n", {.minutes = "1", .display = "01:00"}, {{"Minutes", "1"}}},
    {"MinutesNegative", Header + "Minutes=-5\n", {.minutes = "1", .display = "01:00"}, {{"Minutes", "1"}}},
    {"MinutesHex", Header + "Minutes=0x0A\n", {.minutes = "10", .display = "10:00"}, {{"Minutes", "10"}}},
    {"TicksAboveRange", Header + "Ticks=500\n", {.ticks = "240"}, {{"Ticks", "240"}}},
    {"TicksBelowRange", Header + "Ticks=10\n", {.ticks = "30"}, {{"Ticks", "30"}}},
    {"SignalZero", Header + "Signal=0\n", {.signal = "1"}, {{"Signal", "1"}}},
    {"SignalAboveRange", Header + "Signal=500\n", {.signal = "120"}, {{"Signal", "120"}}},
    {"EveryKeySet",
     Header + "CountDown=1\nTime44=1\nBeat1=0\nBeat2=1\nBeat3=1\nBeat4=1\nTickSound=0\nSignalSound=1\nOnTop=1\n"
              "Minutes=25\nTicks=144\nSignal=30\n",
     {.time44 = true, .beats = {false, true, true, true}, .beat4Enabled = true, .tickSound = false,
      .signalSound = true, .onTop = true, .minutes = "25", .ticks = "144", .signal = "30", .display = "25:00"},
     {{"Minutes", "25"}, {"Ticks", "144"}, {"Signal", "30"}, {"OnTop", "1"}}},
    {"MixedCaseBlanksAndQuotes", "  [ tockwisesettings ]\n  TICKS = '100' \n\tminutes\t=\t\"7\"\n  ; Signal=5\n",
     {.minutes = "7", .ticks = "100", .display = "07:00"}, {{"Ticks", "100"}, {"Minutes", "7"}, {"Signal", "60"}}},
    {"CrLfFile", "[TockwiseSettings]\r\nTicks=90\r\nOnTop=1\r\n", {.onTop = true, .ticks = "90"},
     {{"Ticks", "90"}, {"OnTop", "1"}}},
    {"OnlyTheFirstSectionAndKey",
     Header + "Ticks=90\nTicks=100\n[Other]\nSignal=5\n[TockwiseSettings]\nSignal=7\n", {.ticks = "90"},
     {{"Ticks", "90"}, {"Signal", "60"}}},
    {"KeysInOtherSectionsOnly", "Ticks=90\n[Other]\nTicks=90\n", {}, {{"Ticks", "60"}}},
};

class SettingsLoadTest : public SettingsWindowTest, public ::testing::WithParamInterface<TLoadCase> {};

TEST_P(SettingsLoadTest, ShowsTheStoredSettingsAndSavesThemBack)
{
    WriteFileBytes(SettingsPath(), GetParam().file);
    {
        // The block destroys this window before the second one is created below.
        TTestServices services;
        TForm1 f(services);
        EXPECT_EQ(StateOf(f), GetParam().expected);
        ExpectConsistent(f);
        // Has to precede FormClose, which rewrites the file.
        EXPECT_EQ(ReadFileBytes(SettingsPath()), GetParam().file) << "loading wrote to the file";
        f.FormClose(nullptr);
    }
    const TIniFile ini(SettingsPath());
    for (const auto& [key, value] : GetParam().saved)
        EXPECT_EQ(ini.ReadString("TockwiseSettings", key, "<missing>"), value) << key;

    // What was saved loads back into the same window state.
    TTestServices services;
    // A corrected value must be stable: Ticks=500 loads as 240, is saved as 240 and loads as 240
    // again.
    TForm1 again(services);
    EXPECT_EQ(StateOf(again), GetParam().expected);
    EXPECT_TRUE(reports->reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsLoadTest, ::testing::ValuesIn(LoadCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SettingsWindowTest, FailureWhileLoadingIsReportedAndTheWindowStillComes)
{
    // Padding makes every read of the file one large allocation; the fourth
    // read ("Beat2") runs out of memory.
    const std::size_t padding = 3 * 1024 * 1024;
    // The padding sits in a comment line, so it enlarges the file without changing a setting.
    WriteFileBytes(SettingsPath(), Header + "CountDown=0\nTime44=1\nBeat1=0\nBeat2=1\nTicks=100\n; " +
                                       std::string(padding, 'p') + "\n");
    // Armed only after the file is written, because building the padded text makes large
    // allocations itself. Three large allocations succeed and the next one fails.
    FailLargeAllocation(padding, 3);
    TTestServices services;
    TForm1 f(services);
    // The count is taken and the failure disarmed before the checks, so that their own allocations
    // are not affected.
    const int largeAllocations = LargeAllocationsSeen();
    DisarmAllocationFailure();
    // Three reads that succeeded plus the one that failed; a higher count would mean loading went
    // on after the error.
    EXPECT_EQ(largeAllocations, 4);

    // The exception does not leave the constructor; it arrives as one report, its text followed by
    // a full stop.
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].caption, "Tockwise");
    EXPECT_EQ(reports->reports[0].text, "std::bad_alloc.");

    // Done before the failure: the mode and time flags and "1"; after it,
    // nothing: the controls keep the values the layout gave them.
    TForm1Access access(f);
    EXPECT_FALSE(access.CountDown());
    EXPECT_TRUE(access.Time44());
    EXPECT_FALSE(f.CheckBox1->Checked());
    EXPECT_FALSE(f.CheckBox2->Checked());
    EXPECT_FALSE(f.CheckBox5->Checked());
    // Time44 is already true, yet the radio group still shows item 0: the flags were read but not
    // carried over to the controls.
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(f.Edit2->Text(), "60");
    EXPECT_EQ(access.DisplayText(), "");

    // The global pointer is set and the window can be shown even though the load was cut short.
    EXPECT_EQ(Form1, &f);
    f.Show();
    EXPECT_TRUE(f.Widget()->isVisible());
}

} // namespace
