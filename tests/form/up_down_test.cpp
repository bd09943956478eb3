// The up-down buttons, clicked or stepped with the arrow keys in their field:
// one step within the range, no wrap-around, the result written as text.

#include "tests/form/window_fixture.h"

namespace {

// The two ways a user can step a value; every step case is run with both.
enum class Via { ArrowButton, ArrowKey };

struct StepCase {
    const char* name;
    // 1 is the minutes, 2 the tempo, 3 the signal, matching the number in the names of the Edit
    // and UpDown controls.
    int field;
    std::string start;
    int direction;
    std::string expected;
};

// The rows imply the ranges 1 to 60, 30 to 240 and 1 to 120. A start above the range is pulled
// back by the step: 75 up gives 60, not 76.
const StepCase kStepCases[] = {
    {"MinutesUp", 1, "5", +1, "6"},
    {"MinutesDown", 1, "5", -1, "4"},
    {"MinutesToTop", 1, "59", +1, "60"},
    {"MinutesAtTop", 1, "60", +1, "60"},
    {"MinutesAtBottom", 1, "1", -1, "1"},
    {"MinutesAboveRange", 1, "75", +1, "60"},
    {"TempoUp", 2, "60", +1, "61"},
    {"TempoAtTop", 2, "240", +1, "240"},
    {"TempoAtBottom", 2, "30", -1, "30"},
    {"SignalDown", 3, "60", -1, "59"},
    {"SignalAtTop", 3, "120", +1, "120"},
    {"SignalAtBottom", 3, "1", -1, "1"},
};

// gtest finds PrintTo by argument-dependent lookup, so both overloads must stay in the namespace
// of their types.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Via via, std::ostream* os) { *os << (via == Via::ArrowButton ? "button" : "key"); }

class UpDownTest : public WindowTest, public ::testing::WithParamInterface<std::tuple<StepCase, Via>> {
protected:
    // Any number other than 1 or 2 selects the third control, here and in UpDownOf.
    TEdit* Field(int n) { return n == 1 ? form->Edit1 : n == 2 ? form->Edit2 : form->Edit3; }
    TUpDown* UpDownOf(int n) { return n == 1 ? form->UpDown1 : n == 2 ? form->UpDown2 : form->UpDown3; }
};

TEST_P(UpDownTest, StepsByOneWithinTheRange)
{
    const auto& [c, via] = GetParam();
    TEdit* field = Field(c.field);
    TypeInto(field, c.start);
    // Makes sure that typing left the start value alone, so that 75 is still out of range when the
    // step comes.
    ASSERT_EQ(field->Text(), c.start);

    // The click goes to the up-down's own arrow, the key to the edit field beside it.
    if (via == Via::ArrowButton)
        Click(Arrow(UpDownOf(c.field), c.direction));
    else
        QTest::keyClick(field->Widget(), c.direction > 0 ? Qt::Key_Up : Qt::Key_Down);

    EXPECT_EQ(field->Text(), c.expected);
    if (c.field == 1) {
        // Written as text, so the minutes check saw the change.
        EXPECT_EQ(State().MinutesText(), c.expected);
        EXPECT_EQ(State().Minutes(), std::stoi(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, UpDownTest,
                         ::testing::Combine(::testing::ValuesIn(kStepCases),
                                            ::testing::Values(Via::ArrowButton, Via::ArrowKey)),
                         [](const auto& info) {
                             // Each case occurs twice, and the suffix keeps the test names unique,
                             // as in MinutesUp_Button and MinutesUp_Key.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Via::ArrowButton ? "_Button" : "_Key");
                         });

TEST_F(WindowTest, RepeatedStepsStopAtTheRangeEnd)
{
    TypeInto(form->Edit1, "58");
    // Goes 59, 60, 60, 60: two of the four clicks hit the limit.
    for (int i = 0; i < 4; ++i)
        Click(Arrow(form->UpDown1, +1));
    EXPECT_EQ(form->Edit1->Text(), "60");
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(form->Edit1->Widget(), Qt::Key_Down);
    // Three steps down from 60. Had the surplus clicks been counted beyond the limit, the result
    // would be higher.
    EXPECT_EQ(form->Edit1->Text(), "57");
    EXPECT_EQ(State().Minutes(), 57);
}

TEST_F(WindowTest, LockedUpDownsDoNotStep)
{
    Click(form->StartStopButton);
    ASSERT_TRUE(form->IsRunning());
    // The tempo is at 60, well inside its range, so only the lock can keep it from becoming 61.
    Click(Arrow(form->UpDown2, +1));
    EXPECT_EQ(form->Edit2->Text(), "60");
}

TEST_F(WindowTest, CountUpModeLeavesTheMinutesAlone)
{
    // Count-down is on by default, so one click switches to counting up.
    ClickBox(form->CheckBox5);
    ASSERT_FALSE(form->UpDown1->Enabled());
    Click(Arrow(form->UpDown1, +1));
    EXPECT_EQ(form->Edit1->Text(), "5");
}

} // namespace
