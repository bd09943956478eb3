// The keyboard: the tab order, text selection on entry, and Enter running
// START/STOP from any field with the field's exit check nested in the click.

#include <QLineEdit>

#include <vector>

#include "platform/base/sysutils.h"
#include "tests/form/window_fixture.h"

namespace {

// Drives the window with key presses and clicks, then checks where the focus lands, what is
// selected and what values a run starts from. TabCycle gives the expected focus order, and the
// parameterised tests pick their field or control from a number or name in the case. The Enter
// tests type a value outside the field's range first, so one key press has to correct the field as
// well as start the run. Each test places the focus before it presses a key, because the outcome
// depends on which control holds it.
std::vector<TWinControl*> TabCycle(TForm1& f, bool fourFour)
{
    // Listed by rising TabOrder, 0 to 11, with CheckBox4 at 12. The up-down buttons and Panel2
    // hold 13 to 16 but have TabStop off, so Tab passes them by. A new tab stop needs its entry
    // here at the matching place.
    std::vector<TWinControl*> cycle{f.StartStopButton, f.CheckBox5, f.Edit1,     f.CheckBox6, f.CheckBox7,
                                    f.CheckBox8,       f.RadioGroup1, f.Edit2,   f.Edit3,     f.CheckBox1,
                                    f.CheckBox2,       f.CheckBox3};
    if (fourFour)
        cycle.push_back(f.CheckBox4);  // disabled, and so skipped, in 3/4
    return cycle;
}

// The parameter says whether 4/4 is chosen: false gives a cycle of twelve stops, true one of
// thirteen.
class TabOrderTest : public WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TabOrderTest, TabAndShiftTabFollowTheTabOrder)
{
    const bool fourFour = GetParam();
    if (fourFour)
        ClickBox(form->RadioGroup1->ItemWidget(1));
    const std::vector<TWinControl*> cycle = TabCycle(*form, fourFour);

    // Fixes the starting point, since the click on the 4/4 item may have left the focus elsewhere.
    form->StartStopButton->SetFocus();
    // Names are compared instead of pointers so that a failure prints a readable order. The start
    // is recorded before the first Tab, which makes 13 entries in 3/4 and 14 in 4/4.
    std::vector<std::string> forward{NameOf(*form, form->ActiveControl())};
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        Press(Qt::Key_Tab);
        forward.push_back(NameOf(*form, form->ActiveControl()));
    }
    std::vector<std::string> expected;
    for (TWinControl* c : cycle)
        expected.push_back(NameOf(*form, c));
    expected.push_back(expected.front());  // round again
    EXPECT_EQ(forward, expected);

    // Starts where the forward round ended. The expected list begins and ends with
    // StartStopButton, so its reverse fits a backward round from the same control.
    std::vector<std::string> backward{NameOf(*form, form->ActiveControl())};
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        Press(Qt::Key_Tab, Qt::ShiftModifier);
        backward.push_back(NameOf(*form, form->ActiveControl()));
    }
    EXPECT_EQ(backward, std::vector<std::string>(expected.rbegin(), expected.rend()));
}

INSTANTIATE_TEST_SUITE_P(Time, TabOrderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FourFour" : "ThreeFour"; });

// ActiveControl reports the whole group, so the item inside it is checked through Qt's own focus
// widget. CheckBox8 comes directly before the group in the tab order, so a single Tab is enough.
TEST_F(WindowTest, TabEntersTheTimeSelectionAtItsSelectedItem)
{
    ClickBox(form->RadioGroup1->ItemWidget(1));
    form->CheckBox8->SetFocus();
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->RadioGroup1->ItemWidget(1));
}

struct SelectCase {
    const char* name;
    int field;
    bool selectsAll;
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class EntrySelectionTest : public WindowTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(EntrySelectionTest, KeyboardEntrySelectsTheTempoAndSignalFieldsOnly)
{
    const SelectCase& c = GetParam();
    TEdit* field = c.field == 1 ? form->Edit1 : c.field == 2 ? form->Edit2 : form->Edit3;
    // Each is the control just before the field in the tab order, so one Tab enters it: 1 before
    // 2, 6 before 7, 7 before 8. The casts give the branches one common type.
    TWinControl* before = c.field == 1 ? static_cast<TWinControl*>(form->CheckBox5)
                        : c.field == 2 ? static_cast<TWinControl*>(form->RadioGroup1)
                                       : static_cast<TWinControl*>(form->Edit2);
    before->SetFocus();
    Press(Qt::Key_Tab);
    ASSERT_EQ(form->ActiveControl(), field);
    auto* line = static_cast<QLineEdit*>(field->Widget());
    // For the tempo field the whole text, "60", must be selected; for the minutes field the
    // selection must be empty.
    EXPECT_EQ(line->selectedText().toStdString(), c.selectsAll ? field->Text() : std::string());

    // Clicking into a field selects nothing.
    Click(field == form->Edit1 ? form->Edit3 : form->Edit1);
    // The field still had the focus from the Tab press. The click on another field takes it away,
    // so this click is a fresh entry by mouse.
    Click(line);
    EXPECT_FALSE(line->hasSelectedText());
}

INSTANTIATE_TEST_SUITE_P(Fields, EntrySelectionTest,
                         ::testing::Values(SelectCase{"Minutes", 1, false}, SelectCase{"Tempo", 2, true},
                                           SelectCase{"Signal", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EnterCase {
    const char* name;
    int field;
    std::string typed;
    std::string checked;  // the field's text after its nested exit check
};

// The exit check moves a value to the nearest limit: 1 to 60 for minutes, 30 to 240 for tempo, 1
// to 120 for the signal. So 500 becomes 240 in field 2 but 120 in field 3.
const EnterCase kEnterCases[] = {
    {"MinutesAbove", 1, "75", "60"},
    {"MinutesZero", 1, "0", "1"},
    {"TempoAbove", 2, "500", "240"},
    {"TempoBelow", 2, "10", "30"},
    {"SignalZero", 3, "0", "1"},
    {"SignalAbove", 3, "500", "120"},
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class EnterInFieldTest : public WindowTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterInFieldTest, StartsTheRunWithTheExitCheckNested)
{
    const EnterCase& c = GetParam();
    TEdit* field = c.field == 1 ? form->Edit1 : c.field == 2 ? form->Edit2 : form->Edit3;
    TypeInto(field, c.typed);
    // The typed text must still stand here. Otherwise the correction would have happened before
    // Enter, and the test would not show that it is nested in the click.
    ASSERT_EQ(field->Text(), c.typed);
    ASSERT_EQ(form->ActiveControl(), field);

    Press(Qt::Key_Return);
    auto s = State();
    EXPECT_TRUE(form->IsRunning());
    EXPECT_EQ(form->StartStopButton->Caption(), "STOP");
    EXPECT_FALSE(field->Enabled());
    // Disabling the focused field moved the focus to the window itself.
    EXPECT_EQ(form->ActiveControl(), nullptr);
    EXPECT_EQ(field->Text(), c.checked);
    // The run is set up from the checked values.
    EXPECT_EQ(s.SavedMinutes(), s.Minutes());
    // The minutes rows give 60 * 60 = 3600 or 1 * 60 = 60 seconds; the other rows keep the default
    // 5 minutes, 300 seconds.
    EXPECT_EQ(s.Seconds(), StrToInt(form->Edit1->Text()) * 60);
    EXPECT_EQ(s.TicksPerMinute(), StrToInt(form->Edit2->Text()));
    // Milliseconds between ticks, by integer division: 240 per minute gives 250, 30 gives 2000.
    EXPECT_EQ(form->SuperTimer2->Interval(), 60000 / s.TicksPerMinute());

    // Enter again, with the focus on the window: STOP.
    Press(Qt::Key_Return);
    EXPECT_FALSE(form->IsRunning());
    EXPECT_EQ(form->StartStopButton->Caption(), "START");
    EXPECT_TRUE(field->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Typed, EnterInFieldTest, ::testing::ValuesIn(kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the parameterised cases, this one lets the clock run and waits up to ten seconds for it.
// The display must begin with "59:", which it can only reach from 60:00 if the run took the
// corrected value.
TEST_F(WindowTest, EnterWithSeventyFiveMinutesCountsDownFromAnHour)
{
    TypeInto(form->Edit1, "75");
    Press(Qt::Key_Return);
    EXPECT_EQ(State().Seconds(), 3600);
    EXPECT_EQ(form->Edit1->Text(), "60");
    // The first clock steps of the run count down from 60:00.
    QTRY_VERIFY_WITH_TIMEOUT(State().DisplayText().rfind("59:", 0) == 0, 10000);
}

// The interval must follow the corrected tempo: 60000 / 240 = 250, where the typed 500 would have
// given 120.
TEST_F(WindowTest, EnterWithTempoFiveHundredTicksAtTwoFortyAFieldShows)
{
    TypeInto(form->Edit2, "500");
    Press(Qt::Key_Return);
    EXPECT_EQ(form->Edit2->Text(), "240");
    EXPECT_EQ(State().TicksPerMinute(), 240);
    EXPECT_EQ(form->SuperTimer2->Interval(), 250);
}

// Enter anywhere in the window is one click of START, whichever control has
// the focus; the control keeps its own state.
class EnterOnControlTest : public WindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Turns the test parameter into a control. An unknown name gives null, which the test's first
    // assertion catches, so a new parameter also needs an entry in this table.
    TWinControl* Control(const std::string& name)
    {
        TForm1& f = *form;
        const std::pair<const char*, TWinControl*> all[] = {
            {"StartStopButton", f.StartStopButton}, {"CountDown", f.CheckBox5}, {"PlayTicks", f.CheckBox6},
            {"PlaySignal", f.CheckBox7},            {"StayOnTop", f.CheckBox8}, {"Time", f.RadioGroup1},
            {"Beat1", f.CheckBox1},                 {"Beat2", f.CheckBox2},
        };
        for (const auto& [n, c] : all)
            if (name == n)
                return c;
        return nullptr;
    }
};

TEST_P(EnterOnControlTest, StartsOnceAndLeavesTheControlAsItWas)
{
    TWinControl* c = Control(GetParam());
    ASSERT_NE(c, nullptr);
    // Null for the button and the radio group; they have no checked state, so that comparison is
    // skipped for them.
    auto* box = dynamic_cast<TCheckBox*>(c);
    const bool checked = box && box->Checked();
    c->SetFocus();
    ASSERT_EQ(form->ActiveControl(), c);

    Press(Qt::Key_Return);
    EXPECT_TRUE(form->IsRunning());
    EXPECT_EQ(form->StartStopButton->Caption(), "STOP");
    if (box) {
        EXPECT_EQ(box->Checked(), checked);
    }
    // 3/4 is the initial choice, so Enter on the focused group must not have moved the selection.
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    // A locked control hands the focus to the window; the others keep it.
    EXPECT_EQ(form->ActiveControl(), c->Enabled() ? c : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Focused, EnterOnControlTest,
                         ::testing::Values("StartStopButton", "CountDown", "PlayTicks", "PlaySignal", "StayOnTop",
                                           "Time", "Beat1", "Beat2"),
                         [](const auto& info) { return std::string(info.param); });

// With the mouse, the focus moves to the button before the click, so the exit check is over when
// the run starts. The button is not locked by the run and keeps the focus, whereas Enter in a
// field leaves it with the window.
TEST_F(WindowTest, ClickOnStartRunsTheExitCheckFirst)
{
    TypeInto(form->Edit1, "75");
    Click(form->StartStopButton);
    EXPECT_TRUE(form->IsRunning());
    EXPECT_EQ(form->Edit1->Text(), "60");
    EXPECT_EQ(State().Seconds(), 3600);
    EXPECT_EQ(form->ActiveControl(), form->StartStopButton);
}

} // namespace
