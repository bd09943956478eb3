/*
 * Finds the icon pictures, then builds the window's controls and timers with fixed pixel places
 * and starting values. The constructor runs CreateComponents before WireEvents, so the values set
 * here reach none of the form's handlers. FormCreate later puts the saved settings over them, this
 * time with the handlers wired. The member pointers set here are used unchecked by the handlers,
 * so each control must exist before the wiring.
 */
#include "form/form.h"

#include <filesystem>
#include <system_error>

#include "platform/vcl/data_folders.h"

namespace {

// The icon's 16 x 16 and 32 x 32 pictures, from the first share folder that
// has them.
std::vector<std::string> IconFiles()
{
    namespace fs = std::filesystem;
    // Sizes from different folders are not mixed: a folder holding just the 32x32 picture ends the
    // search with that one file.
    for (const fs::path& share : ShareFolders()) {
        std::vector<std::string> files;
        for (const char* size : {"16x16", "32x32"}) {
            const fs::path file = share / "icons" / "hicolor" / size / "apps" / "tockwise.png";
            // With the error code passed in, a path that can't be examined counts as absent
            // instead of throwing out of the window's construction.
            std::error_code ec;
            if (fs::is_regular_file(file, ec))
                files.push_back(file.string());
        }
        if (!files.empty())
            return files;
    }
    return {};
}

} // namespace

// The window as it is described: every control with its place, size,
// caption, initial settings and tab order.
void TForm1::CreateComponents()
{
    SetCaption("Tockwise");
    SetClientSize(346, 180);
    SetFont("MS Sans Serif", 11, clWindowText);
    SetIcon(IconFiles());

    auto label = [this](int x, int y, int w, int h, const char* caption, TAlignment align) {
        auto* l = new TLabel(this);
        l->SetBounds(x, y, w, h);
        l->SetAlignment(align);
        l->SetCaption(caption);
        return l;
    };
    Label2 = label(12, 64, 37, 13, "Minutes", TAlignment::RightJustify);
    Label3 = label(64, 104, 79, 13, "Ticks per Minute", TAlignment::RightJustify);
    Label4 = label(64, 156, 81, 13, "Emphasize Beat", TAlignment::RightJustify);
    Label5 = label(87, 128, 58, 13, "Signal every", TAlignment::RightJustify);
    Label6 = label(196, 128, 17, 13, "sec", TAlignment::LeftJustify);
    // The two escaped bytes are a middle dot in UTF-8; the space after them ends the hex escape,
    // which would swallow a following hex digit.
    Label7 = label(0, 0, 214, 13, "Tockwise \xC2\xB7 metronome and practice clock", TAlignment::LeftJustify);
    Label7->SetFont("MS Sans Serif", 11, RGB(128, 128, 128));

    Bevel1 = new TBevel(this);
    Bevel1->SetBounds(0, 16, 373, 2);
    Bevel2 = new TBevel(this);
    // Runs from -15 to 358, past both edges of the 346-wide window, so the line has no visible
    // ends.
    Bevel2->SetBounds(-15, 92, 373, 2);

    StartStopButton = new TButton(this);
    StartStopButton->SetBounds(228, 100, 109, 45);
    StartStopButton->SetCaption("START");
    StartStopButton->SetDefault(true);
    StartStopButton->SetFont("Arial", 19, RGB(0, 0, 0));
    StartStopButton->TabOrder = 0;

    Edit1 = new TEdit(this);
    Edit1->SetBounds(56, 60, 33, 21);
    Edit1->SetText("5");
    // Two characters still admit 0 and 61 to 99; Edit1Exit brings those into 1 to 60.
    Edit1->SetMaxLength(2);
    Edit1->SetAutoSelect(false);
    Edit1->TabOrder = 2;

    UpDown1 = new TUpDown(this);
    // Starts where the field ends: 56 + 33 = 89. The other two pairs meet the same way, at 181.
    UpDown1->SetBounds(89, 60, 12, 21);
    UpDown1->SetAssociate(Edit1);
    UpDown1->SetRange(1, 60);
    UpDown1->SetPosition(5);
    UpDown1->SetWrap(false);
    UpDown1->TabOrder = 13;

    Edit2 = new TEdit(this);
    Edit2->SetBounds(148, 100, 33, 21);
    Edit2->SetText("60");
    Edit2->TabOrder = 7;

    UpDown2 = new TUpDown(this);
    UpDown2->SetBounds(181, 100, 12, 21);
    UpDown2->SetAssociate(Edit2);
    // The same bounds stand in CheckTempoField and in FormCreate's clamp; change them together.
    UpDown2->SetRange(30, 240);
    UpDown2->SetPosition(60);
    UpDown2->SetWrap(false);
    UpDown2->TabOrder = 14;

    auto checkBox = [this](int x, int y, int w, const char* caption, bool checked, int tab) {
        auto* c = new TCheckBox(this);
        c->SetBounds(x, y, w, 17);
        c->SetCaption(caption);
        c->SetChecked(checked);
        c->TabOrder = tab;
        return c;
    };
    CheckBox1 = checkBox(156, 156, 33, "1", true, 9);
    CheckBox2 = checkBox(194, 156, 33, "2", false, 10);
    CheckBox3 = checkBox(232, 156, 33, "3", false, 11);
    CheckBox4 = checkBox(270, 156, 35, "4", false, 12);
    // Matches the 3/4 chosen below; RadioGroup1Click enables it for 4/4.
    CheckBox4->SetEnabled(false);

    RadioGroup1 = new TRadioGroup(this);
    RadioGroup1->SetBounds(8, 104, 49, 69);
    RadioGroup1->SetCaption("Time");
    // The order matters: the handlers and the command line take index 1 as 4/4.
    RadioGroup1->SetItems({"3/4", "4/4"});
    RadioGroup1->SetItemIndex(0);
    RadioGroup1->TabOrder = 6;

    // Starts unchecked, in step with Label5's "Signal every", so that FormCreate's check is a
    // change and runs CheckBox5Click.
    CheckBox5 = checkBox(12, 24, 89, "Count Down", false, 1);

    Edit3 = new TEdit(this);
    Edit3->SetBounds(148, 124, 33, 21);
    Edit3->SetText("60");
    Edit3->TabOrder = 8;

    UpDown3 = new TUpDown(this);
    UpDown3->SetBounds(181, 124, 12, 21);
    UpDown3->SetAssociate(Edit3);
    UpDown3->SetRange(1, 120);
    UpDown3->SetPosition(60);
    UpDown3->SetWrap(false);
    UpDown3->TabOrder = 15;

    CheckBox6 = checkBox(112, 24, 73, "Play Ticks", true, 3);
    CheckBox7 = checkBox(112, 44, 77, "Play Signal", true, 4);

    Panel2 = new TPanel(this);
    Panel2->SetBounds(196, 24, 145, 61);
    Panel2->SetBevelWidth(3);
    Panel2->TabOrder = 16;

    PaintBox1 = new TPaintBox(Panel2);
    // Placed within the panel, inside its bevel of 3: 3 + 139 + 3 = 145 wide, 3 + 55 + 3 = 61
    // high.
    PaintBox1->SetBounds(3, 3, 139, 55);
    // The clock a timer's handler paints shows when that handler's cue is heard.
    PaintBox1->SetPresentationTime([this] { return Sound.PresentationTime(); });

    CheckBox8 = checkBox(112, 68, 77, "Stay on Top", false, 5);

    // Screen readers announce each number field by its label's caption.
    Label2->SetFocusControl(Edit1);
    Label3->SetFocusControl(Edit2);
    Label5->SetFocusControl(Edit3);
    PaintBox1->SetAccessibleName("Clock");

    // Comes after the last TabOrder is set, since the controls are not created in tab order.
    ApplyTabOrder();

    // The clock timer is enabled before its interval is set, so its first
    // event comes one default interval (1000 ms) after now, and the clock's
    // half-steps keep that phase.
    SuperTimer1 = new TSuperTimer(this, Sound);
    SuperTimer1->SetEnabled(true);
    SuperTimer1->SetInterval(500);
    SuperTimer1->SetThreadPriority(TThreadPriority::TimeCritical);

    // Gets no interval here: START sets the period from the tempo field.
    SuperTimer2 = new TSuperTimer(this, Sound);
    SuperTimer2->SetEnabled(true);
    SuperTimer2->SetThreadPriority(TThreadPriority::TimeCritical);

    Timer1 = new TTimer(this);
    Timer1->SetEnabled(true);
    // Ten idle refreshes a second; StartStopButtonClick rests this timer during a run.
    Timer1->SetInterval(100);
}
