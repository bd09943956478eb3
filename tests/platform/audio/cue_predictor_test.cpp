// What a timer's next event will play, from what the events before played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/audio_cue_predictor.h"

// `played` is told to a fresh predictor as events 0, 1, 2 and so on, then the event `ahead` places
// after the last one is asked for. An empty name stands both for an event that played nothing and
// for no prediction, so a case expecting it does not tell the two apart.
struct TPredictionCase {
    const char* what;
    std::vector<std::string> played;  // events 0, 1, ... in order
    std::string next;                 // expected for the event `ahead` after them
    int ahead = 1;
};

void PrintTo(const TPredictionCase& c, std::ostream* os) { *os << c.what; }

class CuePredictorCases : public ::testing::TestWithParam<TPredictionCase> {};

TEST_P(CuePredictorCases, PredictsTheNextEvent)
{
    const TPredictionCase& c = GetParam();
    TCuePredictor predictor;
    // The indexes run on without a gap, since a gap would start the history afresh.
    for (std::size_t i = 0; i < c.played.size(); ++i)
        predictor.Played(std::int64_t(i), c.played[i]);
    // The size is made signed before 1 is taken off, so an empty history asks for event 0. Eight
    // events and `ahead` 5 ask for event 12, the first beat of the fourth 4/4 bar.
    EXPECT_EQ(predictor.Next(std::int64_t(c.played.size()) - 1 + c.ahead), c.next);
}

const std::string L = "loud.wav", S = "soft.wav", M = "mark.wav", N = "";

INSTANTIATE_TEST_SUITE_P(
    Histories, CuePredictorCases,
    ::testing::Values(
        TPredictionCase{"nothing told yet", {}, N},
        TPredictionCase{"the same cue each time", {S, S, S}, S},
        TPredictionCase{"one event: nothing yet", {L}, N},
        TPredictionCase{"a signal once after silence: not again at once", {N, N, N, N, N, M}, N},
        TPredictionCase{"a 4/4 bar, accent on 1, after the third beat of bar 2", {L, S, S, S, L, S, S}, S},
        TPredictionCase{"a 4/4 bar, accent on 1, after the fourth beat of bar 2", {L, S, S, S, L, S, S, S}, L},
        TPredictionCase{"a 3/4 bar, accent on 2, before the accent", {S, L, S, S, L, S, S}, L},
        TPredictionCase{"accents on 1 and 3 of 4", {L, S, L, S, L, S}, L},
        TPredictionCase{"a cycle not yet seen twice, the latest once: nothing", {L, S, S, S, L}, N},
        TPredictionCase{"silence (ticks switched off)", {S, S, N, N}, N},
        TPredictionCase{"a signal every 4th step", {N, N, N, M, N, N, N, M, N, N, N}, M},
        TPredictionCase{"a 3/4 bar right after a switch from 4/4", {L, S, S, S, L, S, S, L, S, S}, S},
        TPredictionCase{"a 4/4 bar after two bars, two ahead: the second beat", {L, S, S, S, L, S, S, S}, S, 2},
        TPredictionCase{"a 4/4 bar after two bars, five ahead: the accent after next", {L, S, S, S, L, S, S, S}, L, 5},
        TPredictionCase{"no cycle yet, three ahead: the latest again", {L, S, S}, S, 3}));

TEST(CuePredictor, AGapInTheEventsStartsAfresh)
{
    TCuePredictor predictor;
    // Two whole 4/4 bars with accents on events 0 and 4, enough for a cycle to be known.
    for (int i = 0; i < 8; ++i)
        predictor.Played(i, i % 4 == 0 ? L : S);
    // Events 8 and 9 missed (the window was busy): the bar's place is not
    // known from the history, which starts again with event 10.
    predictor.Played(10, S);
    // The old bars would give the soft cue here; a history of one event gives nothing.
    EXPECT_EQ(predictor.Next(11), N);
    predictor.Played(11, S);
    // Counted on from the old bars, event 12 would be an accent. The soft cue shows that only
    // events 10 and 11 count.
    EXPECT_EQ(predictor.Next(12), S);
    // Asked for an event already told: nothing.
    EXPECT_EQ(predictor.Next(10), N);
}
