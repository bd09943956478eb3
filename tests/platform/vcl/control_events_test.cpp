/*
 * Checks which events the controls raise, in which order, and where a failing handler's exception
 * ends up. A form with one set of controls writes a line into a shared log from each handler; the
 * tests act on it through calls from code or through simulated keys and mouse clicks, then compare
 * the whole log. Tests about focus first show and activate the window, because focus needs an
 * active window. Failures from user events are looked up in a recording reporter, while those from
 * code are expected as exceptions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/base/messages.h"
#include "platform/base/sysutils.h"
#include "tests/support/test_support.h"

namespace {

// A small window with one of each control the event rules concern; every
// handler writes what it saw into a log.
class TEventForm : public TForm {
public:
    std::vector<std::string> log;
    TEdit* Field1;
    TEdit* Field2;
    TCheckBox* Box;
    TRadioGroup* Group;
    TButton* Button;
    TUpDown* Spin;

    TEventForm()
    {
        SetClientSize(300, 200);
        Field1 = new TEdit(this);
        Field1->SetBounds(10, 10, 60, 21);
        Field1->TabOrder = 0;
        Field2 = new TEdit(this);
        Field2->SetBounds(10, 40, 60, 21);
        Field2->TabOrder = 1;
        Spin = new TUpDown(this);
        Spin->SetBounds(70, 40, 12, 21);
        // The spin control works on the text of Field2, so its steps appear in the log as changes
        // of that field.
        Spin->SetAssociate(Field2);
        Spin->SetRange(1, 10);
        Box = new TCheckBox(this);
        Box->SetBounds(10, 70, 80, 17);
        Box->SetCaption("Box");
        Box->TabOrder = 2;
        Group = new TRadioGroup(this);
        Group->SetBounds(100, 10, 60, 70);
        Group->SetItems({"a", "b"});
        Group->SetItemIndex(0);
        Group->TabOrder = 3;
        Button = new TButton(this);
        Button->SetBounds(100, 100, 80, 30);
        Button->SetCaption("Go");
        Button->SetDefault(true);
        Button->TabOrder = 4;
        // The order is applied once all the controls have their numbers.
        ApplyTabOrder();

        // The handlers are attached last, so the values set above, such as the group's first
        // index, leave no entries in the log.
        Field1->OnChange = [this](TObject*) { log.push_back("change1:" + Field1->Text()); };
        Field1->OnExit = [this](TObject*) { log.push_back("exit1"); };
        Field2->OnChange = [this](TObject*) { log.push_back("change2:" + Field2->Text()); };
        Field2->OnExit = [this](TObject*) { log.push_back("exit2"); };
        Box->OnClick = [this](TObject*) { log.push_back(Box->Checked() ? "box:on" : "box:off"); };
        Group->OnClick = [this](TObject*) { log.push_back("group:" + std::to_string(Group->ItemIndex())); };
        Button->OnClick = [this](TObject*) {
            // The focus is read while the click is being handled, which tells whether it moved
            // before the click or not.
            log.push_back(std::string("click focus1=") + (Field1->Focused() ? "yes" : "no"));
        };
    }

    void ShowActive()
    {
        Show();
        QApplication::setActiveWindow(Widget());
        // A failing ASSERT here leaves only this method; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Widget()));
    }
};

class ControlEventsTest : public ::testing::Test {
protected:
    // Runs after the form has been built, so the constructor is not covered by the fresh recorder.
    void SetUp() override { reports = &FreshReportRecorder(); }
    TRecordingReporter* reports = nullptr;
    TEventForm form;
    // Refers to the form's own log, so it must be declared after the form.
    std::vector<std::string>& log = form.log;
};

using Log = std::vector<std::string>;

TEST_F(ControlEventsTest, CodeSettingACheckBoxOrGroupFiresTheirClickOnlyOnChange)
{
    form.Box->SetChecked(true);
    // Setting the same state again adds no entry; the log below has two lines for three calls.
    form.Box->SetChecked(true);
    form.Box->SetChecked(false);
    form.Group->SetItemIndex(1);
    form.Group->SetItemIndex(1);
    form.Group->SetItemIndex(0);
    EXPECT_EQ(log, (Log{"box:on", "box:off", "group:1", "group:0"}));
}

TEST_F(ControlEventsTest, SettingATextFiresChangeOnlyWhenItReallyChanges)
{
    form.Field1->SetText("5");
    form.Field1->SetText("5");
    form.Field1->SetText("");
    EXPECT_EQ(log, (Log{"change1:5", "change1:"}));
}

TEST_F(ControlEventsTest, TextSetInsideItsOwnChangeHandlerRunsTheHandlerNested)
{
    form.Field1->OnChange = [this](TObject*) {
        log.push_back("change:" + form.Field1->Text());
        // The condition ends the recursion: setting "1" calls the handler again, and that inner
        // call finds "1" and sets nothing. Both end lines read "1", because the inner call has
        // finished before the outer one goes on.
        if (form.Field1->Text() != "1")
            form.Field1->SetText("1");
        log.push_back("end:" + form.Field1->Text());
    };
    form.Field1->SetText("x");
    EXPECT_EQ(log, (Log{"change:x", "change:1", "end:1", "end:1"}));
}

TEST_F(ControlEventsTest, CodeTextMayExceedTheTypingLimit)
{
    form.Field1->SetMaxLength(2);
    form.Field1->SetText("150");
    EXPECT_EQ(form.Field1->Text(), "150");
    // The field is emptied first, since a text already over the limit would leave no room for
    // typing. Of the four keys only the first two are taken.
    form.Field1->SetText("");
    QTest::keyClicks(form.Field1->Widget(), "1234");
    EXPECT_EQ(form.Field1->Text(), "12");
}

TEST_F(ControlEventsTest, TypedTextFiresChangePerKeystroke)
{
    QTest::keyClicks(form.Field1->Widget(), "42");
    EXPECT_EQ(log, (Log{"change1:4", "change1:42"}));
}

TEST_F(ControlEventsTest, DisablingTheFocusedFieldRunsItsExitNestedAndFocusesTheWindow)
{
    form.ShowActive();
    form.Field1->SetFocus();
    ASSERT_TRUE(form.Field1->Focused());
    // Marks the moment before the call, so the log shows that the exit ran inside SetEnabled and
    // not later from the event queue.
    log.push_back("before");
    form.Field1->SetEnabled(false);
    log.push_back("after");
    EXPECT_EQ(log, (Log{"before", "exit1", "after"}));
    // The focus goes to the window itself and does not move on to Field2.
    EXPECT_EQ(QApplication::focusWidget(), form.Widget());
    // The next field never got the focus, so disabling it runs no exit.
    form.Field2->SetEnabled(false);
    EXPECT_EQ(log, (Log{"before", "exit1", "after"}));
}

TEST_F(ControlEventsTest, DisablingAFieldWithoutFocusRunsNoExit)
{
    form.ShowActive();
    form.Field2->SetFocus();
    // Moving the focus to Field2 may itself have run the exit of Field1, which is not what this
    // test is about.
    log.clear();
    form.Field1->SetEnabled(false);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(form.Field2->Focused());
}

TEST_F(ControlEventsTest, MouseClickOnAButtonMovesTheFocusBeforeTheClick)
{
    form.ShowActive();
    form.Field1->SetFocus();
    QTest::mouseClick(form.Button->Widget(), Qt::LeftButton);
    // The exit comes first, so a handler that checks a field on leaving it has run before the
    // button acts.
    EXPECT_EQ(log, (Log{"exit1", "click focus1=no"}));
}

TEST_F(ControlEventsTest, EnterInAFieldClicksTheDefaultButtonWhileTheFieldKeepsFocus)
{
    form.ShowActive();
    form.Field1->SetFocus();
    QTest::keyClick(form.Field1->Widget(), Qt::Key_Return);
    // There is no exit entry: the field's exit handler has not run when the button's click does.
    EXPECT_EQ(log, (Log{"click focus1=yes"}));
}

TEST_F(ControlEventsTest, TabMovesBetweenFieldsAndRunsTheExitOfTheOneLeft)
{
    form.ShowActive();
    form.Field1->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(form.Field2->Focused());
    EXPECT_EQ(log, (Log{"exit1"}));
}

struct StepCase {
    std::string text;
    int direction;
    std::string expected;
};

class UpDownStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(UpDownStepTest, StepsWithinTheRangeWithoutWrapping)
{
    TEventForm form;
    const StepCase& c = GetParam();
    // Gives the control a known last position of 5, which the rows with an unreadable text fall
    // back on.
    form.Spin->SetPosition(5);
    form.Field2->SetText(c.text);
    // Drops the entries made by the two calls above, so that only the step is judged.
    form.log.clear();
    form.Spin->Step(c.direction);
    EXPECT_EQ(form.Field2->Text(), c.expected);
    // A step that ends on the same text, such as 10 going up, must not raise a change.
    const Log expectedLog = c.expected == c.text ? Log{} : Log{"change2:" + c.expected};
    EXPECT_EQ(form.log, expectedLog);
}

// A number outside the range ends at its nearest limit: 75 going up gives 10 and 0 going down
// gives 1. Text that is no number steps from the last position, 5, so "abc" gives 6 and the empty
// text gives 4.
INSTANTIATE_TEST_SUITE_P(Table, UpDownStepTest,
                         ::testing::Values(StepCase{"5", 1, "6"}, StepCase{"5", -1, "4"}, StepCase{"10", 1, "10"},
                                           StepCase{"1", -1, "1"}, StepCase{"75", 1, "10"}, StepCase{"0", -1, "1"},
                                           StepCase{"abc", 1, "6"}, StepCase{"", -1, "4"}));

TEST_F(ControlEventsTest, ArrowKeysInTheBoundFieldStepIt)
{
    form.Field2->SetText("3");
    QTest::keyClick(form.Field2->Widget(), Qt::Key_Up);
    QTest::keyClick(form.Field2->Widget(), Qt::Key_Up);
    QTest::keyClick(form.Field2->Widget(), Qt::Key_Down);
    // The field goes from 3 to 4, to 5 and back to 4.
    EXPECT_EQ(form.Field2->Text(), "4");
}

TEST_F(ControlEventsTest, AFailureFromAUserEventIsReportedAndWhatChangedStays)
{
    form.Box->OnClick = [this](TObject*) {
        log.push_back("changed first");
        // Throws, so the line after it must not be reached.
        StrToInt("abc");
        log.push_back("never");
    };
    QTest::mouseClick(form.Box->Widget(), Qt::LeftButton);
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].caption, "Tockwise");
    // The report shows the exception's message with a full stop added.
    EXPECT_EQ(reports->reports[0].text, InvalidIntegerMessage("abc") + ".");
    EXPECT_EQ(log, (Log{"changed first"}));
    // The click had already ticked the box before the handler failed, and the failure does not
    // undo that.
    EXPECT_TRUE(form.Box->Checked());
    // Processing goes on: the next event is handled as usual.
    QTest::keyClicks(form.Field1->Widget(), "7");
    EXPECT_EQ(log, (Log{"changed first", "change1:7"}));
}

TEST_F(ControlEventsTest, AFailureFromAnEventRaisedByCodeGoesBackToTheCaller)
{
    form.Box->OnClick = [](TObject*) { throw EConvertError("boom"); };
    // The same kind of failure as from a mouse click, but here SetChecked has a caller who can
    // catch it, so nothing is reported.
    EXPECT_THROW(form.Box->SetChecked(true), EConvertError);
    EXPECT_TRUE(reports->reports.empty());
}

TEST_F(ControlEventsTest, AFailingCloseIsReportedAndKeepsTheWindowOpen)
{
    int closes = 0;
    form.OnClose = [&](TObject*) {
        ++closes;
        // Only the first attempt fails; the second must run the handler again and then really
        // close the window.
        if (closes == 1)
            throw EIniFileException(CannotWriteMessage("x"));
    };
    form.ShowActive();
    form.Close();
    EXPECT_TRUE(form.Widget()->isVisible());
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].text, CannotWriteMessage("x") + ".");
    form.Close();
    EXPECT_FALSE(form.Widget()->isVisible());
    EXPECT_EQ(closes, 2);
}

} // namespace
