/*
 * Plays runs tick by tick and checks which cue each tick gives and where the bar stands. The
 * accent table feeds one parameterised test that sets the form's controls, starts with Click and
 * spells the cues heard as a string to compare. The single tests then cover muting, a change of
 * metre in mid-bar, and silence while idle or after a cue. TakeCues hands over the cues gathered
 * since its last call, so where it is called decides which ticks a check covers.
 */
#include "tests/form/logic_fixture.h"

namespace {

struct AccentCase {
    const char* name;
    bool time44;
    // Indexed by beat from 0: {true, false, true, false} in 4/4 sounds as LSLS in every bar.
    bool beats[4];
    // L = loud, S = soft, one per tick from the start of a run.
    std::string pattern;
};

class AccentPatternTest : public LogicTest, public ::testing::WithParamInterface<AccentCase> {};

TEST_P(AccentPatternTest, EachTickOfARunPlaysItsBeatsCue)
{
    const AccentCase& c = GetParam();
    f().RadioGroup1->SetItemIndex(c.time44 ? 1 : 0);
    TCheckBox* boxes[4] = {f().CheckBox1, f().CheckBox2, f().CheckBox3, f().CheckBox4};
    for (int i = 0; i < 4; ++i)
        boxes[i]->SetChecked(c.beats[i]);
    Click();  // START

    std::string heard;
    for (std::size_t i = 0; i < c.pattern.size(); ++i) {
        Tick();
        const Cues cues = TakeCues();
        // Stops here on a silent tick, before cues[0] would read an empty list.
        ASSERT_EQ(cues.size(), 1u) << "tick " << i;
        heard += cues[0] == "loud.wav" ? 'L' : cues[0] == "soft.wav" ? 'S' : '?';
    }
    EXPECT_EQ(heard, c.pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccentPatternTest,
    ::testing::Values(AccentCase{"FourFourOneAndThree", true, {true, false, true, false}, "LSLSLSLS"},
                      AccentCase{"ThreeFourOne", false, {true, false, false, false}, "LSSLSSL"},
                      AccentCase{"NoneChecked", true, {false, false, false, false}, "SSSSS"},
                      AccentCase{"FourFourFourOnly", true, {false, false, false, true}, "SSSLSSSL"},
                      // In 3/4 the fourth beat never comes, whatever its box says.
                      AccentCase{"ThreeFourIgnoresFour", false, {false, false, false, true}, "SSSSSS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogicTest, ThePlayTicksBoxSilencesTicksWhileTheBarGoesOn)
{
    f().RadioGroup1->SetItemIndex(1);
    f().CheckBox1->SetChecked(true);
    Click();
    Tick();  // beat 0
    f().CheckBox6->SetChecked(false);
    Tick();  // beat 1
    Tick();  // beat 2
    Tick();  // beat 3
    EXPECT_EQ(TakeCues(), (Cues{"loud.wav"}));
    f().CheckBox6->SetChecked(true);
    Tick();  // back in step: beat 0 again
    EXPECT_EQ(TakeCues(), (Cues{"loud.wav"}));
    EXPECT_EQ(state().Beat(), 0);
}

TEST_F(LogicTest, SwitchingToThreeFourOnTheFourthBeatGoesToTheDownbeat)
{
    f().RadioGroup1->SetItemIndex(1);
    Click();
    for (int i = 0; i < 4; ++i)
        Tick();
    ASSERT_EQ(state().Beat(), 3);
    f().RadioGroup1->SetItemIndex(0);
    // Beat 3 lies outside a three-beat bar: a wrap that only looked for the last beat, 2, would go
    // on to 4.
    Tick();
    EXPECT_EQ(state().Beat(), 0);
}

TEST_F(LogicTest, TicksAreSilentAfterACueAndWhileIdle)
{
    Tick();
    Tick();
    EXPECT_TRUE(TakeCues().empty());
    EXPECT_EQ(state().Beat(), 1);  // idle ticks still move through the bar

    Click();
    // Set by hand, in place of a clock step that has just played its cue.
    state().SignalPlayed() = true;
    Tick();
    EXPECT_TRUE(TakeCues().empty());
    state().SignalPlayed() = false;
    Tick();
    EXPECT_EQ(TakeCues(), (Cues{"soft.wav"}));
}

} // namespace
