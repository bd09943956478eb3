// The window's controls by name, and the group a run locks.
#include "tests/support/test_support.h"

// The names are typed by hand, so the lookups below find a control only once it is listed here.
// The pointers still belong to the form.
std::vector<std::pair<std::string, TControl*>> NamedControls(TForm1& f)
{
    return {
        {"Label2", f.Label2}, {"Label3", f.Label3}, {"Label4", f.Label4}, {"Label5", f.Label5},
        {"Label6", f.Label6}, {"Label7", f.Label7}, {"Bevel1", f.Bevel1}, {"Bevel2", f.Bevel2},
        {"StartStopButton", f.StartStopButton}, {"Edit1", f.Edit1}, {"UpDown1", f.UpDown1},
        {"Edit2", f.Edit2}, {"UpDown2", f.UpDown2}, {"CheckBox1", f.CheckBox1}, {"CheckBox2", f.CheckBox2},
        {"CheckBox3", f.CheckBox3}, {"CheckBox4", f.CheckBox4}, {"RadioGroup1", f.RadioGroup1},
        {"CheckBox5", f.CheckBox5}, {"Edit3", f.Edit3}, {"UpDown3", f.UpDown3}, {"CheckBox6", f.CheckBox6},
        {"CheckBox7", f.CheckBox7}, {"Panel2", f.Panel2}, {"PaintBox1", f.PaintBox1}, {"CheckBox8", f.CheckBox8},
    };
}

// The match is exact, including case, and an unknown name gives null, which callers must expect.
TControl* ControlNamed(TForm1& f, const std::string& name)
{
    for (const auto& [n, c] : NamedControls(f))
        if (name == n)
            return c;
    return nullptr;
}

// Compares pointers, not captions. When nothing in the table matches, null and an unlisted control
// get different texts, so a failure message tells them apart.
std::string NameOf(TForm1& f, const TControl* control)
{
    for (const auto& [n, c] : NamedControls(f))
        if (c == control)
            return n;
    return control ? "another control" : "none";
}

std::vector<TControl*> LockedDuringRun(TForm1& f)
{
    return {f.Edit1, f.Edit2, f.Edit3, f.UpDown1, f.UpDown2, f.UpDown3, f.CheckBox5, f.CheckBox7};
}
