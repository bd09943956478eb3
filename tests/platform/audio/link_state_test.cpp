// The sound link's states: every event in every state, as the link is meant
// to move, written out here apart from the link's own table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/sound_link_state.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

namespace {

using S = TLinkState;
using E = TLinkEvent;

struct TMoveCase {
    TLinkState from;
    TLinkEvent event;
    std::optional<TLinkState> to;  // none: refused
};

constexpr S kStates[] = {S::Idle, S::Opening, S::Running, S::Lost, S::Reopening, S::Closing};
constexpr E kEvents[] = {E::OpenRequested, E::Opened, E::OpenFailed, E::StreamLost, E::IdleTimeout, E::Close};

// Each state's row, in the order of kEvents:
// OpenRequested, Opened, OpenFailed, StreamLost, IdleTimeout, Close.
const std::vector<TMoveCase> kMoves = {
    {S::Idle, E::OpenRequested, S::Opening},
    {S::Idle, E::Opened, std::nullopt},
    {S::Idle, E::OpenFailed, std::nullopt},
    {S::Idle, E::StreamLost, std::nullopt},
    {S::Idle, E::IdleTimeout, std::nullopt},
    {S::Idle, E::Close, S::Closing},

    {S::Opening, E::OpenRequested, std::nullopt},  // one opening at a time
    {S::Opening, E::Opened, S::Running},
    {S::Opening, E::OpenFailed, S::Idle},
    {S::Opening, E::StreamLost, std::nullopt},
    {S::Opening, E::IdleTimeout, std::nullopt},
    {S::Opening, E::Close, S::Closing},

    {S::Running, E::OpenRequested, std::nullopt},
    {S::Running, E::Opened, std::nullopt},
    {S::Running, E::OpenFailed, std::nullopt},
    {S::Running, E::StreamLost, S::Lost},
    {S::Running, E::IdleTimeout, S::Idle},
    {S::Running, E::Close, S::Closing},

    {S::Lost, E::OpenRequested, S::Reopening},
    {S::Lost, E::Opened, std::nullopt},
    {S::Lost, E::OpenFailed, std::nullopt},
    {S::Lost, E::StreamLost, std::nullopt},
    {S::Lost, E::IdleTimeout, std::nullopt},  // nothing open to close
    {S::Lost, E::Close, S::Closing},

    {S::Reopening, E::OpenRequested, std::nullopt},
    {S::Reopening, E::Opened, S::Running},
    {S::Reopening, E::OpenFailed, S::Lost},  // still an outage
    {S::Reopening, E::StreamLost, std::nullopt},
    {S::Reopening, E::IdleTimeout, std::nullopt},
    {S::Reopening, E::Close, S::Closing},

    // The end is the end.
    {S::Closing, E::OpenRequested, std::nullopt},
    {S::Closing, E::Opened, std::nullopt},
    {S::Closing, E::OpenFailed, std::nullopt},
    {S::Closing, E::StreamLost, std::nullopt},
    {S::Closing, E::IdleTimeout, std::nullopt},
    {S::Closing, E::Close, std::nullopt},
};

std::string Name(const std::optional<TLinkState>& state) { return state ? LinkStateName(*state) : "refused"; }

// Drives a machine from Idle into `state` through allowed moves.
TLinkStateMachine MachineIn(TLinkState state)
{
    TLinkStateMachine machine;
    const std::vector<std::vector<E>> paths = {
        {},
        {E::OpenRequested},
        {E::OpenRequested, E::Opened},
        {E::OpenRequested, E::Opened, E::StreamLost},
        {E::OpenRequested, E::Opened, E::StreamLost, E::OpenRequested},
        {E::Close},
    };
    for (E event : paths[std::size_t(state)])
        EXPECT_TRUE(machine.Apply(event));
    return machine;
}

} // namespace

TEST(SoundLinkState, EveryEventInEveryStateMovesAsMeant)
{
    ASSERT_EQ(kMoves.size(), std::size(kStates) * std::size(kEvents)) << "a pair is missing";
    for (std::size_t s = 0; s < std::size(kStates); ++s)
        for (std::size_t e = 0; e < std::size(kEvents); ++e) {
            const TMoveCase& move = kMoves[s * std::size(kEvents) + e];
            ASSERT_EQ(move.from, kStates[s]);
            ASSERT_EQ(move.event, kEvents[e]);
            EXPECT_EQ(Name(NextLinkState(move.from, move.event)), Name(move.to))
                << LinkEventName(move.event) << " in " << LinkStateName(move.from);
        }
}

// The machine follows the table through its allowed moves: a stream opened,
// lost, opened again, closed when idle, and the end.
TEST(SoundLinkState, TheMachineMovesThroughTheAllowedMoves)
{
    for (const TMoveCase& move : kMoves) {
        if (!move.to)
            continue;
        TLinkStateMachine machine = MachineIn(move.from);
        ASSERT_EQ(machine.State(), move.from);
        EXPECT_TRUE(machine.Apply(move.event));
        EXPECT_EQ(machine.State(), *move.to) << LinkEventName(move.event) << " in " << LinkStateName(move.from);
        EXPECT_EQ(machine.IsOpening(), *move.to == S::Opening || *move.to == S::Reopening);
    }
}

#ifdef NDEBUG
// A refused move is a fault in the caller: said on standard error, and the
// state stays as it was.
TEST(SoundLinkState, ARefusedMoveIsSaidAndChangesNothing)
{
    TCapturedStderr captured("link-state-refused.txt");
    TLinkStateMachine machine = MachineIn(S::Running);
    EXPECT_FALSE(machine.Apply(E::OpenRequested));
    EXPECT_EQ(machine.State(), S::Running);
    const std::string text = captured.Restore();
    EXPECT_EQ(text, "tockwise: sound link: OpenRequested refused in state Running\n");
}
#else
// A debug build stops at a refused move, where it is made.
TEST(SoundLinkStateDeathTest, ARefusedMoveStopsADebugBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TLinkStateMachine machine = MachineIn(S::Running);
            machine.Apply(E::OpenRequested);
        },
        "OpenRequested refused in state Running");
}
#endif
