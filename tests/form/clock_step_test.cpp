#include "tests/form/logic_fixture.h"

namespace {

// What a run of clock steps played: each cue with the clock text shown
// after the step that played it.
struct Heard {
    std::string display;
    std::string cue;
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& h, std::ostream* os) { *os << h.display << ' ' << h.cue; }

class ClockStepTest : public LogicTest {
protected:
    std::vector<Heard> RunSteps(int steps)
    {
        std::vector<Heard> heard;
        for (int i = 0; i < steps; ++i) {
            Step();
            for (const auto& cue : TakeCues())
                heard.push_back({f().GetDisplayText(), cue});
        }
        return heard;
    }

    void Setup(bool countDown, int minutes, const std::string& signal, bool playSignal)
    {
        f().CheckBox5->SetChecked(countDown);
        f().Edit1->SetText(std::to_string(minutes));
        f().Edit3->SetText(signal);
        f().CheckBox7->SetChecked(playSignal);
    }
};

struct SequenceCase {
    const char* name;
    bool countDown;
    int minutes;
    std::string signal;
    bool playSignal;
    int steps;
    std::vector<Heard> expected;
};

class ClockSequenceTest : public ClockStepTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(ClockSequenceTest, PlaysItsCuesOnTheRightSteps)
{
    const SequenceCase& c = GetParam();
    Setup(c.countDown, c.minutes, c.signal, c.playSignal);
    Click();
    EXPECT_EQ(RunSteps(c.steps), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockSequenceTest,
    ::testing::Values(
        // The warning sounds as the display drops to the warning time, the finish at zero.
        SequenceCase{"CountDownWarnsAndFinishes", true, 1, "10", true, 130,
                     {{"00:10", "mark.wav"}, {"00:00", "fin.wav"}}},
        SequenceCase{"FinishWithoutSignal", true, 1, "10", false, 130, {{"00:00", "fin.wav"}}},
        // A warning at or above the whole length never comes.
        SequenceCase{"WarnAtTheFullLength", true, 1, "60", true, 130, {{"00:00", "fin.wav"}}},
        SequenceCase{"WarnAboveTheFullLength", true, 1, "61", true, 130, {{"00:00", "fin.wav"}}},
        // A signal text that is no integer only silences the warning.
        SequenceCase{"SignalNoInteger", true, 1, "abc", true, 130, {{"00:00", "fin.wav"}}},
        SequenceCase{"CountUpEveryFive", false, 5, "5", true, 31,
                     {{"00:05", "mark.wav"}, {"00:10", "mark.wav"}, {"00:15", "mark.wav"}}},
        SequenceCase{"CountUpSignalOff", false, 5, "5", false, 31, {}},
        SequenceCase{"CountUpSignalNoInteger", false, 5, "", true, 31, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClockStepTest, AFinishedCountDownUnlocksAndGoesIdle)
{
    Setup(true, 1, "10", true);
    Click();
    RunSteps(117);
    EXPECT_EQ(f().GetDisplayText(), "00:01");
    RunSteps(2);
    EXPECT_EQ(f().GetDisplayText(), "00:00");
    EXPECT_FALSE(f().IsRunning());
    EXPECT_EQ(f().StartStopButton->Caption(), "START");
    for (TControl* c : LockedDuringRun(f()))
        EXPECT_TRUE(c->Enabled());
    EXPECT_TRUE(f().SuperTimer2->Enabled());  // left running; its ticks are silent now
    Tick();
    EXPECT_TRUE(TakeCues().empty());
    // The idle refresh, back on, puts the full length back.
    EXPECT_TRUE(f().Timer1->Enabled());
    f().Timer1Timer(f().Timer1);
    EXPECT_EQ(f().GetDisplayText(), "01:00");
}

TEST_F(ClockStepTest, ACountDownOfNoMinutesFinishesAtTheFirstStep)
{
    Setup(true, 1, "10", true);
    state().Minutes() = 0;
    Click();
    EXPECT_EQ(RunSteps(1), (std::vector<Heard>{{"00:00", "fin.wav"}}));
    EXPECT_FALSE(f().IsRunning());
}

TEST_F(ClockStepTest, ACountDownLongerThanAnHourWrapsAndFinishes)
{
    Setup(true, 1, "10", true);
    state().Minutes() = 90;
    Click();
    EXPECT_EQ(RunSteps(1), (std::vector<Heard>{{"00:00", "fin.wav"}}));
}

TEST_F(ClockStepTest, CountUpWrapsPastAnHourAndKeepsCountingSignals)
{
    Setup(false, 5, "5", true);
    Click();
    std::vector<Heard> heard = RunSteps(2 * 3600);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), (Heard{"60:00", "mark.wav"}));
    EXPECT_EQ(heard.size(), 720u);

    Step();
    Step();
    EXPECT_EQ(f().GetDisplayText(), "00:00");
    Step();
    Step();
    EXPECT_EQ(f().GetDisplayText(), "00:01");
    // Every fifth counted second, not every multiple of five on the display.
    EXPECT_EQ(RunSteps(16), (std::vector<Heard>{{"00:04", "mark.wav"}, {"00:09", "mark.wav"}}));
}

TEST_F(ClockStepTest, AnIdleCountUpPlaysOnceWhenTheSignalMeetsTheKeptCount)
{
    Setup(false, 5, "5", true);
    Click();
    RunSteps(2 * 8);  // signal at 5, then 3 counted seconds
    Click();          // STOP keeps the count
    ASSERT_EQ(state().SignalCounter(), 3);
    TakeCues();
    f().Edit3->SetText("3");
    EXPECT_EQ(RunSteps(1).size(), 1u);
    EXPECT_EQ(RunSteps(4).size(), 0u);
}

TEST_F(ClockStepTest, ATickAfterACueIsSilentUntilTheNextStep)
{
    Setup(false, 5, "1", true);
    Click();
    Step();  // a counted second: the signal
    EXPECT_EQ(TakeCues(), (Cues{"mark.wav"}));
    Tick();
    EXPECT_TRUE(TakeCues().empty());
    Step();  // not counted: no signal, the silence ends
    Tick();
    EXPECT_EQ(TakeCues(), (Cues{"soft.wav"}));  // beat 1; beat 0 fell silent
}

TEST_F(ClockStepTest, TheColonPhaseAlternatesOnlyWhileRunning)
{
    Step();
    EXPECT_EQ(state().HalfPhase(), 0);
    Click();
    std::vector<int> phases;
    for (int i = 0; i < 4; ++i) {
        Step();
        phases.push_back(state().HalfPhase());
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(state().Seconds(), 298);
    EXPECT_EQ(state().MinutePart(), 4);
    EXPECT_EQ(state().SecondPart(), 58);
    EXPECT_EQ(f().GetDisplayText(), "04:58");
}

} // namespace
