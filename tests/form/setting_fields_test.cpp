// The setting fields and mode controls, typed into and clicked as a user does.

#include <QLineEdit>

#include "tests/form/window_fixture.h"

namespace {

// Drives the real window with simulated keys and clicks, then compares what the controls show with
// the state the form holds. Two tables feed the field tests: the minutes field is watched both
// during typing and after focus leaves it, while tempo and signal seconds are corrected only on
// exit. The remaining tests click the mode boxes and the start button and check how other controls
// react.
enum class Leave { ByTab, ByClickElsewhere };

std::string LeaveName(Leave how) { return how == Leave::ByTab ? "Tab" : "Click"; }

struct MinutesCase {
    const char* name;
    std::string typed;
    std::string whileTyping;  // the field's text right after typing
    std::int32_t minutesWhileTyping;
    std::string afterLeaving;
    std::int32_t minutes;
    std::string clock;
};

// Numbers out of range stand until the field is left: 75 stays 75, with the minutes at 75, and
// leaving turns it into 60. Text that is no number is replaced at once, so 5x and an empty field
// become 1 while typing. A value in range keeps its spelling: 05 stays 05 although the minutes are
// 5.
const MinutesCase kMinutesCases[] = {
    {"Zero", "0", "0", 0, "1", 1, "01:00"},
    {"AboveRange", "75", "75", 75, "60", 60, "60:00"},
    {"NotDigits", "5x", "1", 1, "1", 1, "01:00"},
    {"Empty", "", "1", 1, "1", 1, "01:00"},
    {"LeadingZero", "05", "05", 5, "05", 5, "05:00"},
    {"AtMostTwoDigits", "123", "12", 12, "12", 12, "12:00"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages; without it the struct would appear as raw bytes.
void PrintTo(const MinutesCase& c, std::ostream* os) { *os << c.name; }

class MinutesFieldTest : public WindowTest,
                         public ::testing::WithParamInterface<std::tuple<MinutesCase, Leave>> {
protected:
    void LeaveField(Leave how)
    {
        if (how == Leave::ByTab)
            Press(Qt::Key_Tab);
        else
            Click(form->Edit3);
    }
};

TEST_P(MinutesFieldTest, CheckedWhileTypedAndOnLeaving)
{
    const auto& [c, how] = GetParam();
    TypeInto(form->Edit1, c.typed);
    // These checks must come before LeaveField, because leaving may rewrite the text and the
    // minutes.
    EXPECT_EQ(form->Edit1->Text(), c.whileTyping);
    EXPECT_EQ(State().Minutes(), c.minutesWhileTyping);
    EXPECT_EQ(State().MinutesText(), c.whileTyping);

    LeaveField(how);
    // Focus must really have gone, otherwise the texts below would say nothing about the exit
    // check.
    EXPECT_FALSE(form->Edit1->Focused());
    EXPECT_EQ(form->Edit1->Text(), c.afterLeaving);
    EXPECT_EQ(State().Minutes(), c.minutes);
    EXPECT_EQ(State().DisplayText(), c.clock);
}

INSTANTIATE_TEST_SUITE_P(Typed, MinutesFieldTest,
                         ::testing::Combine(::testing::ValuesIn(kMinutesCases),
                                            ::testing::Values(Leave::ByTab, Leave::ByClickElsewhere)),
                         [](const auto& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores; the first case yields Zero_Tab and Zero_Click.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    LeaveName(std::get<1>(info.param));
                         });

struct ClampCase {
    const char* name;
    int field;  // 2: tempo, 3: signal seconds
    std::string typed;
    std::string afterLeaving;
};

// The bounds are 30 to 240 for tempo and 1 to 120 for signal seconds, so 121 becomes 120. Text
// that is not a number is left alone, unlike in the minutes field, where it turns into 1.
const ClampCase kClampCases[] = {
    {"TempoAbove", 2, "500", "240"},
    {"TempoBelow", 2, "10", "30"},
    {"TempoInRange", 2, "120", "120"},
    {"TempoNotANumber", 2, "abc", "abc"},
    {"SignalZero", 3, "0", "1"},
    {"SignalAbove", 3, "121", "120"},
    {"SignalInRange", 3, "45", "45"},
    {"SignalNotANumber", 3, "abc", "abc"},
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Leave how, std::ostream* os) { *os << LeaveName(how); }

class ClampedFieldTest : public WindowTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(ClampedFieldTest, ExitCheckKeepsTheRange)
{
    const ClampCase& c = GetParam();
    // A number other than 2 selects the signal field, so a further field needs its own branch
    // here.
    TEdit* field = c.field == 2 ? form->Edit2 : form->Edit3;
    TypeInto(field, c.typed);
    EXPECT_EQ(field->Text(), c.typed) << "no check while typing";
    Press(Qt::Key_Tab);
    EXPECT_EQ(field->Text(), c.afterLeaving);
}

INSTANTIATE_TEST_SUITE_P(Typed, ClampedFieldTest, ::testing::ValuesIn(kClampCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ThreeFourTimeDisablesTheFourthBeatButKeepsItsCheck)
{
    ClickBox(form->RadioGroup1->ItemWidget(1));
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 1);
    EXPECT_TRUE(State().Time44());
    // A click on a disabled box changes nothing, so the test stops here if four-four time did not
    // enable it.
    ASSERT_TRUE(form->CheckBox4->Enabled());
    ClickBox(form->CheckBox4);
    ASSERT_TRUE(form->CheckBox4->Checked());

    ClickBox(form->RadioGroup1->ItemWidget(0));
    EXPECT_FALSE(State().Time44());
    EXPECT_FALSE(form->CheckBox4->Enabled());
    // Only the box is disabled; its tick remains, so going back to four-four restores the beat
    // without another click.
    EXPECT_TRUE(form->CheckBox4->Checked());

    ClickBox(form->RadioGroup1->ItemWidget(1));
    EXPECT_TRUE(form->CheckBox4->Enabled());
    EXPECT_TRUE(form->CheckBox4->Checked());
}

TEST_F(WindowTest, UncheckingCountDownSwitchesToCountingUp)
{
    ClickBox(form->CheckBox5);
    EXPECT_FALSE(form->CheckBox5->Checked());
    EXPECT_EQ(form->Label5->Caption(), "Signal every");
    EXPECT_FALSE(form->Edit1->Enabled());
    EXPECT_FALSE(form->UpDown1->Enabled());
    EXPECT_FALSE(State().CountDown());
    EXPECT_EQ(State().DisplayText(), "00:00");

    ClickBox(form->CheckBox5);
    EXPECT_EQ(form->Label5->Caption(), "Warn at");
    EXPECT_TRUE(form->Edit1->Enabled());
    EXPECT_TRUE(form->UpDown1->Enabled());
    EXPECT_TRUE(State().CountDown());
    // The idle refresh brings the chosen length back.
    QTRY_COMPARE(State().DisplayText(), std::string("05:00"));
}

TEST_F(WindowTest, StayOnTopFollowsItsBox)
{
    ClickBox(form->CheckBox8);
    EXPECT_EQ(form->FormStyle(), TFormStyle::StayOnTop);
    EXPECT_TRUE(form->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing the window flags hides a Qt widget until it is shown again, so visibility is
    // checked after each switch.
    EXPECT_TRUE(form->Widget()->isVisible());
    EXPECT_EQ(form->ClientWidth(), 346);

    ClickBox(form->CheckBox8);
    EXPECT_EQ(form->FormStyle(), TFormStyle::Normal);
    EXPECT_FALSE(form->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->Widget()->isVisible());
}

// The time selection, the beat boxes, "Play Ticks" and "Stay on Top" stay
// usable during a run; the eight setting controls are locked.
TEST_F(WindowTest, RunLocksTheSettingControlsOnly)
{
    Click(form->StartStopButton);
    ASSERT_TRUE(form->IsRunning());
    for (TControl* c : LockedDuringRun(*form))
        EXPECT_FALSE(c->Enabled());
    // CheckBox4 is absent because the window starts in three-four time, where it is disabled with
    // or without a run.
    for (TControl* c : std::initializer_list<TControl*>{form->RadioGroup1, form->CheckBox1, form->CheckBox2,
                                                        form->CheckBox3, form->CheckBox6, form->CheckBox8,
                                                        form->StartStopButton})
        EXPECT_TRUE(c->Enabled());

    ClickBox(form->RadioGroup1->ItemWidget(1));
    EXPECT_TRUE(State().Time44());
    EXPECT_TRUE(form->CheckBox4->Enabled());

    Click(form->StartStopButton);
    EXPECT_FALSE(form->IsRunning());
    EXPECT_TRUE(form->Edit1->Enabled());
}

} // namespace
