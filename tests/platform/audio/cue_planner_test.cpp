// Where the sound service's cues go, worked out by the pure planner: each
// case sets up a stream's timing and a timer's history, then plans the
// waiting cues or the predictions, and names the requests it expects.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/sound_cue_planner.h"

using namespace std::chrono_literals;

namespace {

// At 48 kHz a buffer of 2400 frames lasts 50 ms and a tick's period is five buffers. The frame
// numbers expected below are worked out from these values, so a change to one means working the
// cases out again.
constexpr int kRate = 48000;
constexpr int kBuffer = 2400;
constexpr std::int64_t kPeriodFrames = 12000;  // 250 ms
constexpr auto kLead = 50ms;
const TMonoTime kNow = TMonoTime(100s);
const int kTimer = 0;

// Timer, generation and period are the same for every index, so all ticks belong to one grid and
// later ones can be counted from the first one's frame.
TEventStamp Tick(std::int64_t index, TMonoTime due)
{
    return TEventStamp{TGridStamp{&kTimer, 1, 250'000'000, 1}, index, due};
}

// The stream asked for frame 48000 at kNow; `nextFrame` is the first not yet asked for.
TStreamTiming Timing(std::int64_t nextFrame, bool provisional = false)
{
    // Frame 48000 is tied to kNow, so a moment d ms later maps to 48000 + 48 * d: 100 ms ahead
    // gives 52800. `nextFrame` is set apart from this mapping and does not move it.
    return TStreamTiming{true, 48000, Ns(kNow), 1e9 / kRate, nextFrame, provisional};
}

// Said() tells the two cues apart by pointer, so they have to be separate objects. Lookup() gives
// the soft one for every name but "loud".
const TCueSamplesPtr kSoft = MakeDefaultTone(kRate);
const TCueSamplesPtr kLoud = MakeDefaultTone(kRate / 2);
TCueSamplesPtr Lookup(const std::string& name) { return name == "loud" ? kLoud : kSoft; }

// A request in a few words: "cue 50000", "decision 62000", "silence 62000",
// "prediction 74000 #3"; "cue next" for the next buffer.
std::string Said(const TCueRequest& r)
{
    // Indexed by the kind's number, so the words have to stand in the order of the enum.
    static const char* const kinds[] = {"cue", "prediction", "decision", "withdrawal"};
    std::string s = kinds[int(r.kind)];
    if (r.kind == TCueRequest::TKind::Decision && !r.samples)
        s = "silence";
    s += " " + (r.frame ? std::to_string(*r.frame) : std::string("next"));
    if (r.kind == TCueRequest::TKind::Prediction)
        s += " #" + std::to_string(r.index);
    if (r.samples == kLoud)
        s += " loud";
    return s;
}

std::vector<std::string> Said(const std::vector<TCueRequest>& requests)
{
    std::vector<std::string> said;
    for (const TCueRequest& r : requests)
        said.push_back(Said(r));
    return said;
}

struct TPlannerRun {
    explicit TPlannerRun(int replaceable = 0, bool afterLoss = false)
    {
        // Opened here so that each case starts on a fresh stream with no grid anchored.
        planner.Open({kRate, kBuffer, replaceable, kLead, afterLoss});
    }
    // Plans the waiting cues at kNow, as the service does, and hands them
    // all over where they were planned.
    std::vector<std::string> Plan(const std::vector<TWaitingCue>& waiting, const TStreamTiming& timing)
    {
        std::vector<TCueRequest> requests;
        std::vector<TCuePlanner::TAnchoring> anchoring;
        // Without a valid timing there is no frame to name as the first changeable one; the
        // planner gets nullopt and the cue goes out without a frame.
        planner.PlanWaiting(waiting, timing, timing.valid ? std::optional(planner.FirstChangeable(timing, kNow))
                                                           : std::nullopt,
                            kNow, Lookup, requests, anchoring);
        // Plays the mixer's part of accepting the requests. It has to come before HandedOver(),
        // which fixes a new grid's anchor from the requests as they were handed over.
        for (TCueRequest& r : requests)
            r.taken = true;
        planner.HandedOver(requests, anchoring);
        return Said(requests);
    }
    // Tick 0 waits and is planned, its handler plays nothing, tick 1's plays
    // "soft": from here the timer's soft ticks are predicted.
    void SoftTicksBegun()
    {
        // Tick 0 goes on 50000, which puts tick 1 on 62000, tick 2 on 74000 and tick 3 on 86000.
        // Plan() does not tell the planner that "soft" was played, so tick 1 is the first soft one
        // in the history, and one is not enough to predict from.
        Plan({{"soft", Tick(0, kNow), kNow}}, Timing(50000));
        Handle(0, "", Timing(50000));
        Handle(1, "soft", Timing(50000));
    }
    // The timer's handler of tick `index` plays `name` ("" for nothing) and returns.
    std::vector<std::string> Handle(std::int64_t index, const std::string& name, const TStreamTiming& timing)
    {
        // The due time is kNow whatever the index: the cases anchor the grid before they come
        // here, so the frame follows from the index.
        const TEventStamp event = Tick(index, kNow);
        std::vector<std::string> said;
        if (!name.empty()) {
            planner.Played(event, name);
            for (const std::string& s : Plan({{name, event, kNow}}, timing))
                said.push_back(s);
        }
        // Asked after Played(), so that the planner knows whether the tick played anything; if it
        // did not and a cue was predicted for it, a silencing request comes back.
        if (const std::optional<TCueRequest> silence = planner.Handled(event))
            said.push_back(Said(*silence));
        std::vector<TCueRequest> ahead;
        // Predicts last, when the history already holds what this tick did. Predicted() then
        // records what was taken, which is what the next tick's cue is compared with.
        planner.PredictAhead(event, timing, Lookup, ahead);
        for (TCueRequest& r : ahead) {
            r.taken = true;
            said.push_back(Said(r));
        }
        planner.Predicted(ahead, event);
        return said;
    }
    TCuePlanner planner{kLead};
};

using TSaid = std::vector<std::string>;

struct TPlanCase {
    const char* name;
    // A function rather than a result, so that each case builds its own planner when its test
    // runs.
    std::function<TSaid()> run;
    TSaid expected;
};

// In the first case 10 ms ago maps to frame 47520, already asked for, so the cue moves up to
// 50000. In the third only 100 frames, about 2 ms, are left before 48100, so a buffer is added:
// 48100 + 2400 = 50500.
const TPlanCase kCases[] = {
    {"a grid's first cue goes on the first frame not yet asked for, its moment gone by",
     [] { return TPlannerRun().Plan({{"soft", Tick(0, kNow - 10ms), kNow}}, Timing(50000)); },
     {"cue 50000"}},
    {"a grid's first cue due ahead goes on its own frame",
     [] { return TPlannerRun().Plan({{"soft", Tick(0, kNow + 100ms), kNow}}, Timing(50000)); },
     {"cue 52800"}},
    {"the next buffer's frames are asked for within the hand-over margin: the cue goes a buffer later",
     [] { return TPlannerRun().Plan({{"soft", Tick(0, kNow - 10ms), kNow}}, Timing(48100)); },
     {"cue 50500"}},
    {"a later cue of the grid goes on its counted frame, wherever the timing has moved",
     [] {
         TPlannerRun run;
         run.Plan({{"soft", Tick(0, kNow), kNow}}, Timing(50000));
         // Three periods after the anchor: 50000 + 3 * 12000 = 86000. The second timing's 60000
         // plays no part.
         return run.Plan({{"loud", Tick(3, kNow), kNow}}, Timing(60000));
     },
     {"cue 86000 loud"}},
    {"a cue without a timer goes as soon as the stream allows",
     [] { return TPlannerRun().Plan({{"soft", std::nullopt, kNow}}, Timing(50000)); },
     {"cue 50000"}},
    {"without the stream's timing, cues go with the next buffer",
     [] { return TPlannerRun().Plan({{"soft", Tick(0, kNow), kNow}}, TStreamTiming{}); },
     {"cue next"}},
    {"where written frames may be replaced, the first cue goes on the change line's frame now",
     [] { return TPlannerRun(6000).Plan({{"soft", Tick(0, kNow - 10ms), kNow}}, Timing(50000)); },
     {"cue 42001"}},
    {"a provisional timing says nothing of the written frames: past them",
     [] { return TPlannerRun(6000).Plan({{"soft", Tick(0, kNow - 10ms), kNow}}, Timing(50000, true)); },
     {"cue 50000"}},
    {"back after a loss, a cue whose beat has gone by is left out and the next is on the beat",
     [] {
         return TPlannerRun(0, true).Plan({{"soft", Tick(4, kNow - 200ms), kNow}, {"loud", Tick(5, kNow + 50ms), kNow}},
                                          Timing(48000));
     },
     {"cue 52800 loud"}},
    {"a tick's next ones are put on the output ahead, as far as the frames asked for",
     [] {
         TPlannerRun run;
         run.Plan({{"soft", Tick(0, kNow), kNow}}, Timing(50000));  // tick 0 on 50000
         run.Handle(0, "", Timing(50000));
         run.Handle(1, "soft", Timing(50000));
         // Tick 3's frame, 86000, is just below the first frame not asked for, 86001, so the
         // predictions run one tick further, to 98000.
         return run.Handle(2, "soft", Timing(50000 + 3 * kPeriodFrames + 1));
     },
     {"cue 74000", "prediction 86000 #3", "prediction 98000 #4"}},
    {"no more than four events ahead",
     [] {
         TPlannerRun run;
         run.SoftTicksBegun();
         // The frames asked for reach far beyond tick 6 on 122000, so here it is the limit of four
         // that ends the predictions.
         return run.Handle(2, "soft", Timing(1'000'000));
     },
     {"cue 74000", "prediction 86000 #3", "prediction 98000 #4", "prediction 110000 #5", "prediction 122000 #6"}},
    {"a tick played as predicted needs no request",
     [] {
         TPlannerRun run;
         run.SoftTicksBegun();
         run.Handle(2, "soft", Timing(80000));
         // Tick 2's handler already put the soft cue on 86000 for tick 3, so only tick 4 is new.
         return run.Handle(3, "soft", Timing(80000));
     },
     {"prediction 98000 #4"}},
    {"a tick that plays another cue than predicted replaces the prediction",
     [] {
         TPlannerRun run;
         run.SoftTicksBegun();
         run.Handle(2, "soft", Timing(80000));
         // The loud cue breaks the run of soft ones, so nothing is predicted for tick 4 either.
         return run.Handle(3, "loud", Timing(80000));
     },
     {"decision 86000 loud"}},
    {"a tick that plays nothing where one was predicted silences it",
     [] {
         TPlannerRun run;
         run.SoftTicksBegun();
         run.Handle(2, "soft", Timing(80000));
         return run.Handle(3, "", Timing(80000));
     },
     {"silence 86000"}},
    {"a timer forgotten predicts nothing until its cues repeat again",
     [] {
         TPlannerRun run;
         run.SoftTicksBegun();
         run.planner.Forget(&kTimer);
         // Forgetting drops the history but not the anchor: tick 2 still goes on its counted frame
         // 74000, although the stream has asked for frames up to 80000.
         return run.Handle(2, "soft", Timing(80000));
     },
     {"cue 74000"}},
    {"a new stream anchors every grid afresh",
     [] {
         TPlannerRun run;
         run.Plan({{"soft", Tick(0, kNow), kNow}}, Timing(50000));
         run.planner.Open({kRate, kBuffer, 0, kLead, false});
         // On the old anchor tick 1 would go on 62000; after Open() it is a first cue again.
         return run.Plan({{"soft", Tick(1, kNow - 10ms), kNow}}, Timing(50000));
     },
     {"cue 50000"}},
};

// Has gtest print a case by its name; it must stay in the namespace of TPlanCase to be found.
void PrintTo(const TPlanCase& c, std::ostream* os) { *os << c.name; }

class CuePlannerCases : public ::testing::TestWithParam<TPlanCase> {};

} // namespace

TEST_P(CuePlannerCases, PlansTheRequestsItShould)
{
    EXPECT_EQ(GetParam().run(), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Plans, CuePlannerCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TPlanCase>& info) {
                             // gtest takes only letters, digits and underscores in a test's name,
                             // so the rest become underscores. Two names differing only in such
                             // characters would clash.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A grid's first cue that the server put later than planned (its own first
// replaceable frame was later than the timing said) counts the grid from
// where it went, so its next cues keep their distance from it.
TEST(CuePlanner, AGridCountsFromWhereItsFirstCueWent)
{
    TCuePlanner planner(kLead);
    planner.Open({kRate, kBuffer, 6000, kLead, false});
    std::vector<TCueRequest> requests;
    std::vector<TCuePlanner::TAnchoring> anchoring;
    const TStreamTiming timing = Timing(50000);
    planner.PlanWaiting({{"soft", Tick(0, kNow - 10ms), kNow}}, timing, planner.FirstChangeable(timing, kNow), kNow,
                        Lookup, requests, anchoring);
    ASSERT_EQ(requests.size(), 1u);
    const std::int64_t planned = *requests[0].frame;
    // Planned on 42001, the cue went on 42701, so the next tick belongs on 42701 + 12000 = 54701,
    // not on 54001.
    requests[0].frame = planned + 700;  // where the hand-over put it
    requests[0].taken = true;
    planner.HandedOver(requests, anchoring);
    requests.clear();
    planner.PlanWaiting({{"soft", Tick(1, kNow), kNow}}, timing, std::nullopt, kNow, Lookup, requests, anchoring);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(*requests[0].frame, planned + 700 + kPeriodFrames);
}
