// The event wiring: which events have handlers, and each handler reached
// from its own control.

#include <QImage>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "tests/form/window_fixture.h"

namespace {

// Every event of every control, by "Control.Event".
std::map<std::string, bool> WiredEvents(TForm1& f)
{
    // Unwired events are entered too, with false, so the map shows everything that was looked at.
    std::map<std::string, bool> wired;
    // Enter and Exit are common to the window controls, so this adds both under the control's
    // name; the events particular to a kind of control are added beside each call.
    auto winControl = [&](const std::string& name, TWinControl* c) {
        wired[name + ".Enter"] = bool(c->OnEnter);
        wired[name + ".Exit"] = bool(c->OnExit);
    };
    winControl("Form1", &f);
    wired["Form1.Create"] = bool(f.OnCreate);
    wired["Form1.Close"] = bool(f.OnClose);
    wired["Form1.Paint"] = bool(f.OnPaint);
    winControl("StartStopButton", f.StartStopButton);
    wired["StartStopButton.Click"] = bool(f.StartStopButton->OnClick);
    for (auto [name, edit] : {std::pair{"Edit1", f.Edit1}, std::pair{"Edit2", f.Edit2}, std::pair{"Edit3", f.Edit3}}) {
        winControl(name, edit);
        // The pairs hold plain character pointers, which + cannot join, so the name has to become
        // a std::string first.
        wired[std::string(name) + ".Change"] = bool(edit->OnChange);
    }
    for (auto [name, box] : {std::pair{"CheckBox1", f.CheckBox1}, std::pair{"CheckBox2", f.CheckBox2},
                             std::pair{"CheckBox3", f.CheckBox3}, std::pair{"CheckBox4", f.CheckBox4},
                             std::pair{"CheckBox5", f.CheckBox5}, std::pair{"CheckBox6", f.CheckBox6},
                             std::pair{"CheckBox7", f.CheckBox7}, std::pair{"CheckBox8", f.CheckBox8}}) {
        winControl(name, box);
        wired[std::string(name) + ".Click"] = bool(box->OnClick);
    }
    winControl("RadioGroup1", f.RadioGroup1);
    wired["RadioGroup1.Click"] = bool(f.RadioGroup1->OnClick);
    for (auto [name, upDown] :
         {std::pair{"UpDown1", f.UpDown1}, std::pair{"UpDown2", f.UpDown2}, std::pair{"UpDown3", f.UpDown3}})
        winControl(name, upDown);
    winControl("Panel2", f.Panel2);
    wired["SuperTimer1.Timer"] = bool(f.SuperTimer1->OnTimer);
    wired["SuperTimer2.Timer"] = bool(f.SuperTimer2->OnTimer);
    wired["Timer1.Timer"] = bool(f.Timer1->OnTimer);
    return wired;
}

TEST_F(WindowTest, OnlyTheDescribedEventsHaveHandlers)
{
    // The sets must match exactly: an extra handler fails the test just as a missing one does.
    // Check boxes 1 to 4, 6 and 7 are absent because their clicks have no handler. An event added
    // to a control is noticed only after WiredEvents lists it as well.
    const std::set<std::string> expected{
        "Form1.Create",      "Form1.Close",      "Form1.Paint",    "StartStopButton.Click",
        "Edit1.Change",      "Edit1.Exit",       "Edit2.Exit",     "Edit3.Exit",
        "RadioGroup1.Click", "CheckBox5.Click",  "CheckBox8.Click", "SuperTimer1.Timer",
        "SuperTimer2.Timer", "Timer1.Timer",
    };
    std::set<std::string> actual;
    for (const auto& [event, isWired] : WiredEvents(*form))
        if (isWired)
            actual.insert(event);
    EXPECT_EQ(actual, expected);
}

// One row a handler: what a user does to its control, and what shows that
// the handler ran.
struct HandlerRow {
    // Also serves as the test's name, so it must be unique and a valid identifier.
    const char* handler;
    std::function<void(TForm1&)> act;
    // Runs after act and may wait: the timer rows process events here until the handler's effect
    // shows or the time limit passes.
    std::function<void(TForm1&)> check;
};

void PrintTo(const HandlerRow& row, std::ostream* os) { *os << row.handler; }

class HandlerReachedTest : public WindowTest, public ::testing::WithParamInterface<HandlerRow> {};

// Leaving the field is what runs its exit handler. Tab goes to whichever widget has the focus,
// which is this field after the click in TypeInto.
void TypeAndLeave(TEdit* field, const std::string& text)
{
    TypeInto(field, text);
    Press(Qt::Key_Tab);
}

// The lambdas take the form as an argument because the table is built before SetUp creates a
// window. Each action makes a change that its handler must visibly answer: the exit rows type
// values out of range, 0 becoming 1 and 999 becoming 240 or 120, and the Timer1 row plants "--:--"
// for the idle refresh to overwrite with 05:00.
const HandlerRow kHandlers[] = {
    {"StartStopButtonClick", [](TForm1& f) { Click(f.StartStopButton); },
     [](TForm1& f) {
         EXPECT_TRUE(f.IsRunning());
         EXPECT_EQ(f.StartStopButton->Caption(), "STOP");
     }},
    {"Edit1Change", [](TForm1& f) { TypeInto(f.Edit1, "7"); },
     [](TForm1& f) { EXPECT_EQ(TForm1Access(f).Minutes(), 7); }},
    {"Edit1Exit", [](TForm1& f) { TypeAndLeave(f.Edit1, "0"); },
     [](TForm1& f) { EXPECT_EQ(f.Edit1->Text(), "1"); }},
    {"Edit2Exit", [](TForm1& f) { TypeAndLeave(f.Edit2, "999"); },
     [](TForm1& f) { EXPECT_EQ(f.Edit2->Text(), "240"); }},
    {"Edit3Exit", [](TForm1& f) { TypeAndLeave(f.Edit3, "999"); },
     [](TForm1& f) { EXPECT_EQ(f.Edit3->Text(), "120"); }},
    {"RadioGroup1Click", [](TForm1& f) { ClickBox(f.RadioGroup1->ItemWidget(1)); },
     [](TForm1& f) {
         EXPECT_TRUE(TForm1Access(f).Time44());
         // The fourth beat's box is disabled by default and becomes available only in this time
         // signature.
         EXPECT_TRUE(f.CheckBox4->Enabled());
     }},
    {"CheckBox5Click", [](TForm1& f) { ClickBox(f.CheckBox5); },
     [](TForm1& f) { EXPECT_FALSE(TForm1Access(f).CountDown()); }},
    {"CheckBox8Click", [](TForm1& f) { ClickBox(f.CheckBox8); },
     [](TForm1& f) { EXPECT_EQ(f.FormStyle(), TFormStyle::StayOnTop); }},
    {"Timer1Timer", [](TForm1& f) { TForm1Access(f).DisplayText() = "--:--"; },
     [](TForm1& f) { QTRY_COMPARE_WITH_TIMEOUT(TForm1Access(f).DisplayText(), std::string("05:00"), 5000); }},
    {"SuperTimer1Timer", [](TForm1& f) { Click(f.StartStopButton); },
     [](TForm1& f) { QTRY_VERIFY_WITH_TIMEOUT(TForm1Access(f).Seconds() < 300, 10000); }},
    {"SuperTimer2Timer", [](TForm1& f) { Click(f.StartStopButton); },
     [](TForm1& f) { QTRY_VERIFY_WITH_TIMEOUT(TForm1Access(f).Beat() >= 0, 10000); }},
    {"FormPaint",
     [](TForm1& f) {
         // Setting the text draws nothing by itself; the window's paint event has to bring it into
         // the picture. repaint() paints at once, so the idle refresh gets no turn in between to
         // put 05:00 back.
         TForm1Access(f).DisplayText() = "12:34";
         f.Widget()->repaint();
     },
     [](TForm1& f) {
         // The clock picture now differs from one drawn for the idle 05:00.
         const QImage shown = f.PaintBox1->Picture().copy();
         TForm1Access(f).DisplayText() = "05:00";
         f.Widget()->repaint();
         // Without a working paint handler neither text would reach the picture, and the two
         // images would be equal.
         EXPECT_NE(shown, f.PaintBox1->Picture());
     }},
};

TEST_P(HandlerReachedTest, FromItsControl)
{
    // Each row gets its own window from SetUp, so no row sees what another one did.
    GetParam().act(*form);
    GetParam().check(*form);
}

INSTANTIATE_TEST_SUITE_P(Wiring, HandlerReachedTest, ::testing::ValuesIn(kHandlers),
                         [](const auto& info) { return std::string(info.param.handler); });

// FormCreate: the first start's load, which WindowTest sees as
// FirstStartShowsTheDefaults. FormClose: closing saves the settings.
TEST_F(WindowTest, ClosingTheWindowSavesTheSettings)
{
    namespace fs = std::filesystem;
    // The folder that SetUp removes, so the count starts from nothing.
    const fs::path config = TestTempDir() + "/config";
    // Searches the whole tree by file name, so the test does not depend on the subfolder the
    // settings are kept in. A folder that does not exist counts as 0.
    auto settingsFiles = [&] {
        int n = 0;
        std::error_code ec;
        if (fs::exists(config, ec))
            for (const auto& entry : fs::recursive_directory_iterator(config, ec))
                n += entry.path().filename() == "Tockwise.ini";
        return n;
    };
    // Shows that creating and showing the window writes no file, so the one found later comes from
    // Close().
    ASSERT_EQ(settingsFiles(), 0);
    form->Close();
    // Closing only hides the window; the fixture still owns the form, so its widget can be asked
    // until TearDown.
    EXPECT_FALSE(form->Widget()->isVisible());
    EXPECT_EQ(settingsFiles(), 1);
}

} // namespace
