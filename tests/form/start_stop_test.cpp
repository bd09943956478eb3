/*
 * Checks what the START/STOP button does to the controls, the two kinds of timer and the run
 * state. Each test prepares fields or state, presses the button through Click(), which starts an
 * idle clock and stops a running one, and then compares the outcome. Some tests plant odd values
 * in the state first, so that a reset, or the lack of one, becomes visible. The tempo tests run
 * the same steps over a table of typed texts.
 */
#include "tests/form/logic_fixture.h"

#include <QApplication>
#include <QTest>

#include "platform/base/messages.h"

namespace {

// The results follow the order of LockedDuringRun, so an expected vector must list its values in
// that same order.
std::vector<bool> EnabledStates(TForm1& f)
{
    std::vector<bool> states;
    for (TControl* c : LockedDuringRun(f))
        states.push_back(c->Enabled());
    return states;
}

// Vectors of different length are unequal, so these also fix the number of locked controls at
// eight.
const std::vector<bool> kAllEnabled(8, true);
const std::vector<bool> kAllDisabled(8, false);

TEST_F(LogicTest, StartAndStopACountDown)
{
    Click();
    EXPECT_TRUE(f().IsRunning());
    EXPECT_EQ(f().StartStopButton->Caption(), "STOP");
    EXPECT_EQ(EnabledStates(f()), kAllDisabled);
    // The default 5 minutes times 60.
    EXPECT_EQ(state().Seconds(), 300);
    EXPECT_EQ(state().Beat(), -1);
    EXPECT_EQ(state().SavedMinutes(), 5);
    EXPECT_TRUE(f().SuperTimer2->Enabled());
    // Milliseconds per beat at the default tempo: 60000 / 60.
    EXPECT_EQ(f().SuperTimer2->Interval(), 1000);
    EXPECT_FALSE(f().Timer1->Enabled()) << "the idle refresh rests during a run";

    Step();
    Click();
    EXPECT_FALSE(f().IsRunning());
    EXPECT_EQ(f().StartStopButton->Caption(), "START");
    EXPECT_EQ(EnabledStates(f()), kAllEnabled);
    EXPECT_EQ(f().GetDisplayText(), "05:00");
    EXPECT_EQ(state().Seconds(), 300);  // a reset, not a pause
    EXPECT_FALSE(f().SuperTimer2->Enabled());
    EXPECT_TRUE(f().Timer1->Enabled()) << "the idle refresh is back after STOP";
}

TEST_F(LogicTest, StopTakesBackTheBeatsCuesNotYetHeard)
{
    Click();
    Step();
    EXPECT_TRUE(sound->withdrawn.empty()) << "nothing is taken back while the run goes";
    Click();
    // The cues are withdrawn under the beat timer's address, and just once.
    EXPECT_EQ(sound->withdrawn, std::vector<const void*>{f().SuperTimer2});
}

TEST_F(LogicTest, StartAndStopACountUpKeepsTheMinutesFieldLocked)
{
    CountUpMode();
    // A leftover count, planted so that the 0 expected below can only come from START clearing it.
    state().SignalCounter() = 9;
    Click();
    EXPECT_EQ(state().Seconds(), 0);
    EXPECT_EQ(state().SignalCounter(), 0);
    EXPECT_EQ(EnabledStates(f()), kAllDisabled);
    Step();
    Step();
    EXPECT_EQ(f().GetDisplayText(), "00:01");

    Click();
    EXPECT_EQ(state().Seconds(), 0);
    EXPECT_EQ(f().GetDisplayText(), "00:00");
    // Entries 0 and 3 stay disabled because count-up mode locks the minutes field and its up-down
    // even when idle; the other six come back.
    EXPECT_EQ(EnabledStates(f()), (std::vector<bool>{false, true, true, false, true, true, true, true}));
}

struct TempoCase {
    std::string typed;
    std::string shown;  // the field after START
    int tempo;
    // Whole milliseconds, rounded down: 60000 / 90 is 666.67 and gives 666, 60000 / 233 gives 257.
    int interval;
};

class StartTempoTest : public LogicTest, public ::testing::WithParamInterface<TempoCase> {};

TEST_P(StartTempoTest, StartTakesTheCheckedTempo)
{
    const TempoCase& c = GetParam();
    f().Edit2->SetText(c.typed);
    Click();
    EXPECT_EQ(f().Edit2->Text(), c.shown);
    EXPECT_EQ(state().TicksPerMinute(), c.tempo);
    EXPECT_EQ(f().SuperTimer2->Interval(), c.interval);
    // The beat period is exactly a minute over the tempo, not whole milliseconds.
    const __int128 period = f().SuperTimer2->PeriodNumeratorNs();
    const __int128 per = f().SuperTimer2->PeriodDenominator();
    // Compares the fractions by cross-multiplying, since a division would round: at tempo 90 the
    // period is 666,666,666.67 ns. The 128-bit type keeps the products from overflowing.
    EXPECT_TRUE(period * c.tempo == __int128(60'000'000'000) * per)
        << f().SuperTimer2->PeriodNumeratorNs() << "/" << f().SuperTimer2->PeriodDenominator();
}

// In the last row "$78" is hexadecimal, 7 * 16 + 8 = 120, and being within the range it stays in
// the field as typed.
INSTANTIATE_TEST_SUITE_P(Table, StartTempoTest,
                         ::testing::Values(TempoCase{"30", "30", 30, 2000}, TempoCase{"60", "60", 60, 1000},
                                           TempoCase{"90", "90", 90, 666}, TempoCase{"233", "233", 233, 257},
                                           TempoCase{"240", "240", 240, 250},
                                           // out of range: the field's own check applies first
                                           TempoCase{"500", "240", 240, 250}, TempoCase{"10", "30", 30, 2000},
                                           TempoCase{"0", "30", 30, 2000}, TempoCase{"-5", "30", 30, 2000},
                                           TempoCase{"$78", "$78", 120, 500}));

// The parameter tells whether a complete run came before the failing START.
class BadTempoTest : public LogicTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BadTempoTest, StartWithATempoThatIsNoIntegerLeavesEverythingIdle)
{
    const bool afterAStop = GetParam();
    if (afterAStop) {
        Click();
        Click();
    }
    const bool timerWasEnabled = f().SuperTimer2->Enabled();
    const int intervalBefore = f().SuperTimer2->Interval();
    // A successful START leaves Beat at -1, so a surviving 2 shows that the failed one stopped
    // before touching the run state.
    state().Beat() = 2;
    f().Edit2->SetText("12a");

    // Run inside Dispatch, the conversion error ends as a recorded report instead of leaving the
    // test as an exception.
    Application->Dispatch([&] { Click(); });

    // Must be an ASSERT, as the next lines index the first report.
    ASSERT_EQ(reports->reports.size(), 1u);
    EXPECT_EQ(reports->reports[0].text, InvalidIntegerMessage("12a") + ".");
    EXPECT_EQ(reports->reports[0].caption, "Tockwise");
    EXPECT_FALSE(f().IsRunning());
    EXPECT_EQ(f().StartStopButton->Caption(), "START");
    EXPECT_EQ(EnabledStates(f()), kAllEnabled);
    EXPECT_EQ(f().SuperTimer2->Enabled(), timerWasEnabled);
    EXPECT_EQ(f().SuperTimer2->Interval(), intervalBefore);
    EXPECT_EQ(state().Beat(), 2);
    EXPECT_EQ(f().Edit2->Text(), "12a");
}

INSTANTIATE_TEST_SUITE_P(BeatTimer, BadTempoTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AfterAStop" : "AtFirstStart"; });

// Starting with a field focused disables it, which runs its exit check nested
// in the click: the minutes check before the clock is set.
TEST_F(LogicTest, StartingFromTheMinutesFieldChecksItBeforeSettingTheClock)
{
    // The exit check depends on real keyboard focus, which Qt gives a widget only in an active
    // window, hence the wait before SetFocus.
    f().Show();
    QApplication::setActiveWindow(f().Widget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f().Widget()));
    f().Edit1->SetFocus();
    f().Edit1->SetText("75");
    // Typing alone does not limit the value; 75 stands until the field is left.
    ASSERT_EQ(state().Minutes(), 75);

    Click();
    EXPECT_EQ(f().Edit1->Text(), "60");
    // 60 * 60; had the clock been set before the exit check, this would be 75 * 60 = 4500.
    EXPECT_EQ(state().Seconds(), 3600);
    EXPECT_EQ(state().SavedMinutes(), 60);
    EXPECT_FALSE(f().Edit1->Focused());
}

} // namespace
