// The window writes its settings back when it is closed; a save that fails
// is reported, keeps the window open and runs again in full at the next close;
// if that one fails too, the window closes all the same.

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini/inifile.h"
#include "platform/base/messages.h"
#include "tests/support/os_support.h"
#include "tests/form/settings_window.h"

namespace {

// The default file's first `count` keys after its section line.
std::string FirstDefaultLines(int count)
{
    std::string text;
    std::size_t pos = 0;
    for (int line = 0; line <= count; ++line) {
        const std::size_t end = DefaultSettingsFile.find('\n', pos) + 1;
        text += DefaultSettingsFile.substr(pos, end - pos);
        pos = end;
    }
    return text;
}

TEST_F(SettingsWindowTest, OtherSectionsAndCommentsSurviveTheSaveByteForByte)
{
    const std::string before =
        "; Tockwise and friends\n"
        "[Other]\n"
        "Name = value ; not a comment\n"
        "\n"
        "[TockwiseSettings]\n"
        "  ticks = 100  \n"
        "; the tempo I practise at\n"
        "Beat3 = 1\n"
        "\n"
        "; the next one is mine too\n"
        "[Zeta]\n"
        "k=v";
    WriteFileBytes(SettingsPath(), before);
    TTestServices services;
    TForm1 f(services);
    f.FormClose(nullptr);
    EXPECT_EQ(ReadFileBytes(SettingsPath()),
              "; Tockwise and friends\n"
              "[Other]\n"
              "Name = value ; not a comment\n"
              "\n"
              "[TockwiseSettings]\n"
              "  ticks = 100\n"
              "; the tempo I practise at\n"
              "Beat3 = 1\n"
              "CountDown=1\n"
              "Time44=0\n"
              "Beat1=1\n"
              "Beat2=0\n"
              "Beat4=0\n"
              "TickSound=1\n"
              "SignalSound=0\n"
              "OnTop=0\n"
              "Minutes=5\n"
              "Signal=60\n"
              "\n"
              "; the next one is mine too\n"
              "[Zeta]\n"
              "k=v");
}

TEST_F(SettingsWindowTest, CrLfFileStaysCrLf)
{
    WriteFileBytes(SettingsPath(), "; from another system\r\n[TockwiseSettings]\r\nTicks=90\r\n");
    TTestServices services;
    TForm1 f(services);
    f.FormClose(nullptr);
    std::string expected = DefaultSettingsFile;
    expected = Replaced(expected, "Ticks=60\n", "");
    expected = Replaced(expected, "[TockwiseSettings]\n", "[TockwiseSettings]\nTicks=90\n");
    std::string withCrLf;
    for (char c : "; from another system\n" + expected) {
        if (c == '\n')
            withCrLf += '\r';
        withCrLf += c;
    }
    EXPECT_EQ(ReadFileBytes(SettingsPath()), withCrLf);
}

// A save that meets a field that is not an integer stops there.
struct THalfSaveCase {
    std::string name;
    TEdit* TForm1::*field;
    std::string badText;
    int keysWritten;  // before the failure, in the default file's order
    std::string goodText;
    std::string goodLine;  // what the good text writes
};

std::ostream& operator<<(std::ostream& os, const THalfSaveCase& c) { return os << c.name; }

const std::vector<THalfSaveCase> HalfSaveCases = {
    {"TempoNotAnInteger", &TForm1::Edit2, "abc", 10, "100", "Ticks=100\n"},
    {"SignalNotAnInteger", &TForm1::Edit3, "1 2", 11, "30", "Signal=30\n"},
    {"MinutesTooLong", &TForm1::Edit1, "99999999999", 0, "7", "Minutes=7\n"},
};

class SettingsHalfSaveTest : public SettingsWindowTest, public ::testing::WithParamInterface<THalfSaveCase> {};

TEST_P(SettingsHalfSaveTest, KeysBeforeStayWrittenWindowStaysOpenNextCloseSavesAll)
{
    TTestServices services;
    TForm1 f(services);
    f.Show();
    TEdit* field = f.*GetParam().field;
    field->SetText(GetParam().badText);
    f.Close();

    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].caption, "Tockwise");
    EXPECT_EQ(reports->reports[0].text, InvalidIntegerMessage(GetParam().badText) + ".");
    EXPECT_TRUE(f.Widget()->isVisible());
    if (GetParam().keysWritten == 0)
        EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    else
        EXPECT_EQ(ReadFileBytes(SettingsPath()), FirstDefaultLines(GetParam().keysWritten));

    // The next close saves everything again from the first key.
    field->SetText(GetParam().goodText);
    f.CheckBox2->SetChecked(true);
    f.Close();
    EXPECT_EQ(reports->reports.size(), 1u);
    EXPECT_FALSE(f.Widget()->isVisible());
    std::string expected = Replaced(DefaultSettingsFile, "Beat2=0\n", "Beat2=1\n");
    const std::string key = GetParam().goodLine.substr(0, GetParam().goodLine.find('=') + 1);
    const std::size_t at = expected.find("\n" + key) + 1;
    expected.replace(at, expected.find('\n', at) + 1 - at, GetParam().goodLine);
    EXPECT_EQ(ReadFileBytes(SettingsPath()), expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, SettingsHalfSaveTest, ::testing::ValuesIn(HalfSaveCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SettingsWindowTest, UnwritableFileIsReportedAndTheNextCloseSaves)
{
    // A folder where the file should be cannot be replaced, even by root.
    std::filesystem::create_directories(SettingsPath());
    TTestServices services;
    TForm1 f(services);
    EXPECT_EQ(StateOf(f), TWindowState {});
    EXPECT_TRUE(reports->reports.empty());
    f.Show();
    f.CheckBox2->SetChecked(true);
    f.Close();

    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].text, CannotWriteMessage(SettingsPath()) + ".");
    EXPECT_TRUE(f.Widget()->isVisible());

    std::filesystem::remove(SettingsPath());
    f.Close();
    EXPECT_EQ(reports->reports.size(), 1u);
    EXPECT_FALSE(f.Widget()->isVisible());
    EXPECT_EQ(ReadFileBytes(SettingsPath()), Replaced(DefaultSettingsFile, "Beat2=0\n", "Beat2=1\n"));
}

// A close that fails, asked again without the cause mended: the second
// request still tries the whole save, then closes the window anyway and says
// on standard error what was not saved, so a window can never trap its user.
struct TStuckCloseCase {
    std::string name;
    std::function<void(TForm1&)> breakSave;
    std::function<std::string()> message;  // the failure's text
    std::function<std::optional<std::string>()> fileAfter;  // what the second try leaves
};

std::ostream& operator<<(std::ostream& os, const TStuckCloseCase& c) { return os << c.name; }

const std::vector<TStuckCloseCase> StuckCloseCases = {
    {"TempoEmptied", [](TForm1& f) { f.Edit2->SetText(""); }, [] { return InvalidIntegerMessage(""); },
     [] { return std::optional<std::string>(FirstDefaultLines(10)); }},
    {"SettingsFileNotWritable", [](TForm1&) { std::filesystem::create_directories(SettingsPath()); },
     [] { return CannotWriteMessage(SettingsPath()); }, [] { return std::optional<std::string>(); }},
};

class SettingsStuckCloseTest : public SettingsWindowTest, public ::testing::WithParamInterface<TStuckCloseCase> {};

TEST_P(SettingsStuckCloseTest, TheSecondRequestClosesTheWindowAndSaysWhatWasNotSaved)
{
    TTestServices services;
    TForm1 f(services);
    f.Show();
    GetParam().breakSave(f);
    f.Close();
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].text, GetParam().message() + ".");
    EXPECT_TRUE(f.Widget()->isVisible());

    testing::internal::CaptureStderr();
    f.Close();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(f.Widget()->isVisible());
    EXPECT_EQ(reports->reports.size(), 1u) << "the second failure needs no second message box";
    EXPECT_NE(said.find("closed without saving the remaining settings: " + GetParam().message()), std::string::npos)
        << said;
    const std::optional<std::string> expected = GetParam().fileAfter();
    if (expected)
        EXPECT_EQ(ReadFileBytes(SettingsPath()), *expected);
    else
        EXPECT_TRUE(std::filesystem::is_directory(SettingsPath())) << "nothing was written in place of the folder";
}

INSTANTIATE_TEST_SUITE_P(Causes, SettingsStuckCloseTest, ::testing::ValuesIn(StuckCloseCases),
                         [](const auto& info) { return info.param.name; });

// Files that hold no settings: the window starts with the defaults and the
// save adds the settings without losing a byte of what was there.
struct TNotSettingsCase {
    std::string name;
    std::function<std::string()> file;  // made when the test runs
};

std::ostream& operator<<(std::ostream& os, const TNotSettingsCase& c) { return os << c.name; }

const std::vector<TNotSettingsCase> NotSettingsCases = {
    {"BinaryGarbage", [] { return RandomBytes(100 * 1024, 1); }},
    {"TenMegabytesOfGarbage", [] { return RandomBytes(10 * 1024 * 1024, 2); }},
    {"NulBytes", [] { return std::string(5000, '\0'); }},
    {"LineOf100000Characters", [] { return std::string(100000, 'x') + "\n"; }},
    {"TicksOf100000Digits", [] { return "[TockwiseSettings]\nTicks=" + std::string(100000, '1') + "\n"; }},
};

class SettingsNotSettingsTest : public SettingsWindowTest, public ::testing::WithParamInterface<TNotSettingsCase> {};

TEST_P(SettingsNotSettingsTest, StartsWithDefaultsAndKeepsTheContent)
{
    const std::string file = GetParam().file();
    WriteFileBytes(SettingsPath(), file);
    TTestServices services;
    TForm1 f(services);
    EXPECT_EQ(StateOf(f), TWindowState {});
    EXPECT_TRUE(reports->reports.empty());
    f.FormClose(nullptr);

    const std::string after = ReadFileBytes(SettingsPath()).value_or("");
    // Everything before the settings' own section is kept as it was.
    const std::size_t section = file.find("[TockwiseSettings]");
    const std::size_t kept = section == std::string::npos ? file.size() : section;
    ASSERT_GE(after.size(), kept);
    EXPECT_TRUE(after.compare(0, kept, file, 0, kept) == 0) << "content was lost";
    const TIniFile ini(SettingsPath());
    EXPECT_EQ(ini.ReadString("TockwiseSettings", "Ticks", ""), "60");
    EXPECT_EQ(ini.ReadString("TockwiseSettings", "Signal", ""), "60");
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsNotSettingsTest, ::testing::ValuesIn(NotSettingsCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
