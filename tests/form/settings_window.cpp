/*
 * Gives the settings tests a snapshot of the window, a check that controls and run state agree,
 * and a clean start. StateOf gathers the controls into a TWindowState, which tests compare with ==
 * and gtest prints through operator<< when they differ. ExpectConsistent instead compares the live
 * form with itself, so it needs no expected values but does need an idle clock. Expected file
 * contents are built by passing DefaultSettingsFile through Replaced, once for each changed key.
 */
#include "tests/form/settings_window.h"

#include <filesystem>

#include "platform/base/sysutils.h"
#include "tests/support/os_support.h"

std::ostream& operator<<(std::ostream& os, const TWindowState& s)
{
    // The four beats print without separators, so the default state reads "beats 1000".
    return os << "{countDown " << s.countDown << ", time44 " << s.time44 << ", beats " << s.beats[0] << s.beats[1]
              << s.beats[2] << s.beats[3] << ", beat4Enabled " << s.beat4Enabled << ", tickSound " << s.tickSound
              << ", signalSound " << s.signalSound << ", onTop " << s.onTop << ", minutes \"" << s.minutes
              << "\", ticks \"" << s.ticks << "\", signal \"" << s.signal << "\", display \"" << s.display << "\"}";
}

TWindowState StateOf(TForm1& form)
{
    TForm1Access access(form);
    TWindowState s;
    s.countDown = form.CheckBox5->Checked();
    s.time44 = form.RadioGroup1->ItemIndex() == 1;
    s.beats = {form.CheckBox1->Checked(), form.CheckBox2->Checked(), form.CheckBox3->Checked(),
               form.CheckBox4->Checked()};
    s.beat4Enabled = form.CheckBox4->Enabled();
    s.tickSound = form.CheckBox6->Checked();
    s.signalSound = form.CheckBox7->Checked();
    s.onTop = form.CheckBox8->Checked();
    s.minutes = form.Edit1->Text();
    s.ticks = form.Edit2->Text();
    s.signal = form.Edit3->Text();
    // Unlike the fields above, this comes from the form's state and not from a control.
    s.display = access.DisplayText();
    return s;
}

void ExpectConsistent(TForm1& form)
{
    TForm1Access access(form);
    const bool countDown = form.CheckBox5->Checked();
    EXPECT_EQ(access.CountDown(), countDown);
    EXPECT_EQ(form.Label5->Caption(), countDown ? "Warn at" : "Signal every");
    EXPECT_EQ(form.Edit1->Enabled(), countDown);
    EXPECT_EQ(form.UpDown1->Enabled(), countDown);
    EXPECT_EQ(access.Time44(), form.RadioGroup1->ItemIndex() == 1);
    EXPECT_EQ(form.CheckBox4->Enabled(), access.Time44());
    EXPECT_EQ(form.FormStyle(), form.CheckBox8->Checked() ? TFormStyle::StayOnTop : TFormStyle::Normal);
    EXPECT_EQ(access.MinutesText(), form.Edit1->Text());
    EXPECT_EQ(access.Minutes(), StrToInt(form.Edit1->Text()));
    EXPECT_EQ(access.SavedMinutes(), access.Minutes());
    EXPECT_FALSE(access.Running());
}

// Key order matters: TerminationTest cuts this text at "Ticks=" to get what a save that fails
// there leaves behind.
const std::string DefaultSettingsFile =
    "[TockwiseSettings]\n"
    "CountDown=1\n"
    "Time44=0\n"
    "Beat1=1\n"
    "Beat2=0\n"
    "Beat3=0\n"
    "Beat4=0\n"
    "TickSound=1\n"
    "SignalSound=0\n"
    "OnTop=0\n"
    "Minutes=5\n"
    "Ticks=60\n"
    "Signal=60\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records the failure but carries on, and replace() at npos would throw
    // std::out_of_range.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

void SettingsWindowTest::SetUp()
{
    // With an error code passed in, a removal that fails does not throw out of SetUp.
    std::error_code ec;
    std::filesystem::remove_all(ConfigFolderPath(), ec);
    reports = &FreshReportRecorder();
}
