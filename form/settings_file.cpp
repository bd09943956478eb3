#include "form/form.h"

#include <algorithm>

#include "platform/ini/inifile.h"
#include "platform/base/sysutils.h"

namespace {

const char* const SettingsFile = "Tockwise.ini";
const char* const Section = "TockwiseSettings";

} // namespace

std::string TForm1::SettingsFilePath() { return TIniFile(SettingsFile).FileName(); }

void TForm1::FormCreate(TObject* /*Sender*/)
{
    // Each read below opens and reads the file once; nothing stays open.
    const TIniFile ini(SettingsFile);
    CountDown = ini.ReadBool(Section, "CountDown", true);
    Time44 = ini.ReadBool(Section, "Time44", false);

    CheckBox1->SetChecked(ini.ReadBool(Section, "Beat1", true));
    CheckBox2->SetChecked(ini.ReadBool(Section, "Beat2", false));
    CheckBox3->SetChecked(ini.ReadBool(Section, "Beat3", false));
    CheckBox4->SetChecked(ini.ReadBool(Section, "Beat4", false));
    CheckBox6->SetChecked(ini.ReadBool(Section, "TickSound", true));
    CheckBox7->SetChecked(ini.ReadBool(Section, "SignalSound", false));
    CheckBox8->SetChecked(ini.ReadBool(Section, "OnTop", false));  // stays on top at once

    // A hand-edited file may hold anything; bring the numbers into the
    // ranges the fields' own checks keep, so a run never starts outside them.
    SavedMinutes = std::clamp(ini.ReadInteger(Section, "Minutes", 5), 1, 60);
    Edit2->SetText(IntToStr(std::clamp(ini.ReadInteger(Section, "Ticks", 60), 30, 240)));
    Edit3->SetText(IntToStr(std::clamp(ini.ReadInteger(Section, "Signal", 60), 1, 120)));

    if (CountDown)
        CheckBox5->SetChecked(true);  // its click shows "Warn at" and enables the minutes
    RadioGroup1->SetItemIndex(Time44 ? 1 : 0);  // its click enables "4" for 4/4
    Edit1->SetText(IntToStr(SavedMinutes));  // its change sets MinutesText and Minutes

    if (!CountDown) {
        DisplayText = "00:00";
        Edit1->SetEnabled(false);
        UpDown1->SetEnabled(false);
    } else {
        DisplayText = IdleClockText();
    }
}

void TForm1::FormClose(TObject* /*Sender*/)
{
    // A failure anywhere leaves the keys before it written and the window
    // open; the next close starts again from here.
    SavedMinutes = StrToInt(Edit1->Text());

    TIniFile ini(SettingsFile);
    // The keys reach the file together, with one replace: a close that is
    // cut short (a kill, a power cut) leaves the old file whole, and it costs
    // one replace instead of twelve.
    ini.BeginUpdate();
    try {
        ini.WriteBool(Section, "CountDown", CheckBox5->Checked());
        ini.WriteBool(Section, "Time44", Time44);
        ini.WriteBool(Section, "Beat1", CheckBox1->Checked());
        ini.WriteBool(Section, "Beat2", CheckBox2->Checked());
        ini.WriteBool(Section, "Beat3", CheckBox3->Checked());
        ini.WriteBool(Section, "Beat4", CheckBox4->Checked());
        ini.WriteBool(Section, "TickSound", CheckBox6->Checked());
        ini.WriteBool(Section, "SignalSound", CheckBox7->Checked());
        ini.WriteBool(Section, "OnTop", CheckBox8->Checked());

        ini.WriteInteger(Section, "Minutes", SavedMinutes);
        ini.WriteInteger(Section, "Ticks", StrToInt(Edit2->Text()));
        ini.WriteInteger(Section, "Signal", StrToInt(Edit3->Text()));
    } catch (...) {
        // The keys before the failure are saved all the same.
        ini.UpdateFile();
        throw;
    }
    ini.UpdateFile();
}
