// Finished cue requests handed to the mixer under a server's lock: what the
// mixer is told, and from which frame the written frames are rendered again.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/sound_cue_requests.h"

namespace {

using K = TCueRequest::TKind;

// Says what it was told, one line a call, and refuses what it is told to.
struct TToldMixer {
    // Calls are noted even when refused, so a case can tell a request the mixer turned down from
    // one it was not offered. The type has no base class: HandOverCues() works with it through its
    // method names and signatures, which have to match.
    std::vector<std::string> told;
    bool refuses = false;

    static std::string Frame(std::optional<std::int64_t> frame) { return frame ? std::to_string(*frame) : "next"; }
    bool Submit(TCueSamplesPtr samples, std::optional<std::int64_t> frame, const void*)
    {
        told.push_back(std::string("cue ") + (samples ? "" : "none ") + "at " + Frame(frame));
        return !refuses;
    }
    bool Predict(TCueSamplesPtr, std::int64_t frame, const void*)
    {
        told.push_back("prediction at " + std::to_string(frame));
        return !refuses;
    }
    bool Decide(TCueSamplesPtr samples, std::int64_t frame, const void*)
    {
        // Null samples are how a decision says that the tick plays nothing.
        told.push_back(std::string(samples ? "decision" : "silence") + " at " + std::to_string(frame));
        return !refuses;
    }
    bool Withdraw(const void*, std::int64_t frame)
    {
        told.push_back("withdrawal from " + std::to_string(frame));
        return !refuses;
    }
};

// `bound` is the earliest frame to use when the server names no replaceable one. With `sound`
// false the samples stay null, which turns a decision into a silence.
TCueRequest Request(K kind, std::optional<std::int64_t> frame, std::optional<std::int64_t> bound, bool sound = true)
{
    TCueRequest r;
    r.kind = kind;
    r.frame = frame;
    r.bound = bound;
    if (sound)
        r.samples = MakeDefaultTone(48000);
    return r;
}

struct THandOverCase {
    const char* name;
    std::vector<TCueRequest> requests;
    std::optional<std::int64_t> firstReplaceable;  // as the server says under its lock
    bool refuses;
    std::vector<std::string> told;
    // Empty when no written frame has to be rendered again.
    std::optional<std::int64_t> renderedFrom;
    std::vector<bool> taken;
};

std::vector<THandOverCase> Cases()
{
    // A cue is moved up to the first frame allowed: 900 becomes 1000 when the server says so, or
    // 1200 from its own bound when it says nothing. A prediction below that limit is dropped
    // instead of moved. A decision keeps its frame, since it has to match the prediction there,
    // and only the rendering is held to the limit: silence at 900, rendered from 1000. With
    // several requests the lowest frame wins, as 3000 does among 8000, 3000 and 5000.
    return {
        {"ACueBeforeTheReplaceableFramesGoesWholeOnTheFirst",
         {Request(K::Cue, 900, 1200)}, 1000, false, {"cue at 1000"}, 1000, {true}},
        {"ACueInThemKeepsItsFrame", {Request(K::Cue, 1500, 1200)}, 1000, false, {"cue at 1500"}, 1500, {true}},
        {"WithoutReplaceableFramesItsOwnBoundHolds",
         {Request(K::Cue, 900, 1200)}, std::nullopt, false, {"cue at 1200"}, 1200, {true}},
        {"ACueWithoutAFrameGoesWithTheNextBuffer",
         {Request(K::Cue, std::nullopt, std::nullopt)}, std::nullopt, false, {"cue at next"}, std::nullopt, {true}},
        {"APredictionTooCloseIsNotMade",
         {Request(K::Prediction, 900, 5000)}, 1000, false, {}, std::nullopt, {false}},
        {"APredictionWithoutReplaceableFramesNeedsItsBound",
         {Request(K::Prediction, 4000, 5000), Request(K::Prediction, 6000, 5000)},
         std::nullopt, false, {"prediction at 6000"}, 6000, {false, true}},
        {"APredictionRefusedChangesNothing",
         {Request(K::Prediction, 4000, 3000)}, 1000, true, {"prediction at 4000"}, std::nullopt, {false}},
        {"ADecisionOnFramesNoLongerReplaceableRendersFromTheFirstThatIs",
         {Request(K::Decision, 900, std::nullopt, false), Request(K::Cue, 3000, 1000)},
         1000, false, {"silence at 900", "cue at 3000"}, 1000, {true, true}},
        {"AWithdrawalTakesBackFromTheFirstReplaceableFrame",
         {Request(K::Withdrawal, std::nullopt, 7000, false)}, 1000, false, {"withdrawal from 1000"}, 1000, {true}},
        {"AWithdrawalWithoutThemFromItsBound",
         {Request(K::Withdrawal, std::nullopt, 7000, false)}, std::nullopt, false, {"withdrawal from 7000"}, 7000,
         {true}},
        {"TheEarliestChangeIsRenderedFrom",
         {Request(K::Prediction, 8000, 0), Request(K::Decision, 3000, std::nullopt), Request(K::Cue, 5000, 0)},
         1000, false, {"prediction at 8000", "decision at 3000", "cue at 5000"}, 3000, {true, true, true}},
    };
}

class CueHandOver : public ::testing::TestWithParam<THandOverCase> {};

} // namespace

TEST_P(CueHandOver, TellsTheMixerAndSaysWhereToRenderAgain)
{
    // A copy, because the hand-over writes `taken` into the requests and gtest's parameter is
    // const.
    THandOverCase c = GetParam();
    TToldMixer mixer;
    mixer.refuses = c.refuses;
    const std::optional<std::int64_t> from = HandOverCues(mixer, c.requests, c.firstReplaceable);
    EXPECT_EQ(mixer.told, c.told);
    EXPECT_EQ(from, c.renderedFrom);
    // Read after the hand-over and in the order of the requests, so each flag is checked against
    // its own request.
    std::vector<bool> taken;
    for (const TCueRequest& r : c.requests)
        taken.push_back(r.taken);
    EXPECT_EQ(taken, c.taken);
}

// The names go to gtest unchanged, so they have to be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Requests, CueHandOver, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });
