// Windows kept awake during a run: the execution state each change of the
// run sets, and the session's run shown reaching the thread's state.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/desktop/awake_hold_windows.h"
#include "platform/desktop/desktop_session.h"

namespace {

constexpr unsigned long Held = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
constexpr unsigned long Released = ES_CONTINUOUS;

struct TWantCase {
    std::string name;
    std::vector<bool> wants;
    std::vector<unsigned long> states;  // set, in order, before the hold goes
};

void PrintTo(const TWantCase& c, std::ostream* out) { *out << c.name; }

class AwakeHoldTest : public ::testing::TestWithParam<TWantCase> {};

TEST_P(AwakeHoldTest, SetsTheStateOnlyWhenItChanges)
{
    std::vector<unsigned long> states;
    {
        TAwakeHold hold([&](unsigned long flags) { states.push_back(flags); });
        for (bool wanted : GetParam().wants)
            hold.Want(wanted);
        EXPECT_EQ(states, GetParam().states);
    }
    // A hold still taken is let go with the object.
    std::vector<unsigned long> expected = GetParam().states;
    if (!expected.empty() && expected.back() == Held)
        expected.push_back(Released);
    EXPECT_EQ(states, expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, AwakeHoldTest,
    ::testing::Values(TWantCase {"NeverRunning", {false, false}, {}},
                      TWantCase {"Started", {true}, {Held}},
                      TWantCase {"StartedTwice", {true, true}, {Held}},
                      TWantCase {"StartedAndStopped", {true, false}, {Held, Released}},
                      TWantCase {"StoppedTwice", {true, false, false}, {Held, Released}},
                      TWantCase {"StartedAgain", {true, false, true}, {Held, Released, Held}}),
    [](const auto& info) { return info.param.name; });

// The state the thread holds now: a call without ES_CONTINUOUS leaves a
// continuous state as it is and says what it was.
unsigned long CurrentState() { return SetThreadExecutionState(ES_SYSTEM_REQUIRED); }

TEST(AwakeHoldSessionTest, ARunShownRunningHoldsTheMachineAndTheDisplayAwake)
{
    auto session = TDesktopSession::Offline();
    session->ShowRun({true, "120/min", "A metronome run"});
    EXPECT_EQ(CurrentState(), Held);
    session->ShowRun({false, "120/min", {}});
    EXPECT_EQ(CurrentState(), Released);
    session->ShowRun({true, "90/min", "A metronome run"});
    EXPECT_EQ(CurrentState(), Held);
    session.reset();
    EXPECT_EQ(CurrentState(), Released);
}

} // namespace
