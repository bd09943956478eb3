// A run's time is its clock's grid, whatever held the window up. The two
// precision timers are replayed along a simulated timeline with their event
// stamps, as the timers hand them over: on their grids, and after a hold-up
// (the window stopped) only the latest event due, at the moment the window
// runs again, the ones before it skipped.
#include "tests/form/logic_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMs = 1'000'000;  // ns
// Far from zero, so that nothing can lean on a zero time.
const TMonoTime kOrigin = TMonoTime{} + std::chrono::hours(100);

// The window stopped from `fromMs` to `toMs`: events due in between wait.
struct THold {
    std::int64_t fromMs;
    std::int64_t toMs;
};

// A cue as played: its name, the index of the event whose handler played it
// on that event's grid, and when that handler ran.
struct TPlayed {
    std::string cue;
    std::int64_t index;
    std::int64_t atMs;
    bool operator==(const TPlayed&) const = default;
};

void PrintTo(const TPlayed& p, std::ostream* os) { *os << p.cue << " #" << p.index << " at " << p.atMs << " ms"; }

class GridTimeline {
public:
    GridTimeline(TForm1& form, TTestServices& services, std::vector<THold> holds)
        : form_(form), sound_(services.Recorder()), timed_(services.timed), holds_(std::move(holds))
    {
        // The clock's grid: an event every 500 ms from 500 ms on.
        clock_ = TGrid{form.SuperTimer1, 1, 500 * kMs, 0, 1};
        sound_.played.clear();
    }

    // Hands over every event delivered before `ms`, in order.
    void RunUntil(std::int64_t ms)
    {
        for (;;) {
            const TDelivery c = Next(clock_);
            const std::optional<TDelivery> b = beat_ ? std::optional(Next(*beat_)) : std::nullopt;
            const bool beatFirst = b && b->atNs < c.atNs;
            const TDelivery d = beatFirst ? *b : c;
            if (d.atNs >= ms * kMs)
                break;
            TGrid& grid = beatFirst ? *beat_ : clock_;
            Deliver(grid, d);
            if (!beatFirst)
                shown.push_back({d.index, form_.GetDisplayText()});
        }
    }

    // START or STOP at `ms`, before any event delivered then.
    void ClickAt(std::int64_t ms)
    {
        RunUntil(ms);
        form_.StartStopButtonClick(form_.StartStopButton);
        TForm1Access(form_).RunStartedAt() = kOrigin + std::chrono::nanoseconds(ms * kMs);
        // START sets the beat's period, which anchors a new grid there.
        beat_.reset();
        if (form_.SuperTimer2->Enabled()) {
            const std::int64_t period = form_.SuperTimer2->PeriodNumeratorNs() / form_.SuperTimer2->PeriodDenominator();
            beat_ = TGrid{form_.SuperTimer2, ++beatGeneration_, period, ms * kMs, 1};
        }
    }

    std::vector<TPlayed> played;
    // The clock text after each clock event, by the event's index.
    struct TShown {
        std::int64_t index;
        std::string text;
    };
    std::vector<TShown> shown;

private:
    struct TGrid {
        const void* timer;
        std::uint64_t generation;
        std::int64_t periodNs;
        std::int64_t anchorNs;
        std::int64_t next;  // the index of the next event due
        std::int64_t DueNs(std::int64_t index) const { return anchorNs + index * periodNs; }
    };
    struct TDelivery {
        std::int64_t index;
        std::int64_t atNs;
    };

    // When the grid's next event is handed over, and which one: one held up
    // waits for the window, which then gets the latest event due.
    TDelivery Next(const TGrid& g) const
    {
        const std::int64_t due = g.DueNs(g.next);
        for (const THold& h : holds_) {
            if (due > h.fromMs * kMs && due < h.toMs * kMs) {
                const std::int64_t latest = (h.toMs * kMs - g.anchorNs) / g.periodNs;
                return {latest, h.toMs * kMs};
            }
        }
        return {g.next, due};
    }

    void Deliver(TGrid& g, const TDelivery& d)
    {
        const TEventStamp stamp{TGridStamp{g.timer, g.generation, g.periodNs, 1}, d.index,
                                kOrigin + std::chrono::nanoseconds(g.DueNs(d.index))};
        g.next = d.index + 1;
        timed_.SetCurrentEvent(stamp);
        if (g.timer == form_.SuperTimer1)
            form_.SuperTimer1Timer(form_.SuperTimer1);
        else
            form_.SuperTimer2Timer(form_.SuperTimer2);
        timed_.SetCurrentEvent(std::nullopt);
        for (const auto& e : sound_.played)
            played.push_back({e.fileName, e.event ? e.event->index : -1, d.atNs / kMs});
        sound_.played.clear();
    }

    TForm1& form_;
    TRecordingSoundService& sound_;
    TTimedSound& timed_;
    std::vector<THold> holds_;
    TGrid clock_{};
    std::optional<TGrid> beat_;
    std::uint64_t beatGeneration_ = 100;
};

// The clock text of a run `seconds` long, counted down or up, at clock event
// `index` of a run started between events 0 and 1: its counted seconds are
// the events 1, 3, 5, ...
std::string TrueClockText(bool countDown, int seconds, std::int64_t index)
{
    const std::int64_t counted = (index + 1) / 2;
    const std::int64_t value = countDown ? std::max<std::int64_t>(seconds - counted, 0) : counted % 3601;
    const auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return two(value / 60) + ":" + two(value % 60);
}

struct THeldUpCase {
    const char* name;
    bool countDown;
    std::vector<THold> holds;
    std::int64_t untilMs;
    std::vector<TPlayed> expected;
};

void PrintTo(const THeldUpCase& c, std::ostream* os) { *os << c.name; }

class HeldUpClockTest : public LogicTest, public ::testing::WithParamInterface<THeldUpCase> {};

// A one-minute count-down warning at 10 s, or a count-up signalling every
// 5 s, started at 300 ms: the cues come on their events, the finish sounds
// at once when its moment went by in the hold-up, a warning or signal whose
// moment went by is not played late, and from the first event after a
// hold-up on the clock shows the run's true time.
TEST_P(HeldUpClockTest, FollowsTheGridThroughAHoldUp)
{
    const THeldUpCase& c = GetParam();
    f().CheckBox5->SetChecked(c.countDown);
    f().Edit1->SetText("1");
    f().Edit3->SetText(c.countDown ? "10" : "5");
    f().CheckBox7->SetChecked(true);
    f().CheckBox6->SetChecked(false);  // the beat is another test's
    GridTimeline t(f(), services, c.holds);
    t.ClickAt(300);
    t.RunUntil(c.untilMs);

    EXPECT_EQ(t.played, c.expected);
    bool finished = false;
    for (const auto& s : t.shown) {
        if (finished)
            break;
        EXPECT_EQ(s.text, TrueClockText(c.countDown, 60, s.index)) << "clock event " << s.index;
        finished = c.countDown && s.text == "00:00";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldUpClockTest,
    ::testing::Values(
        THeldUpCase{"NeverHeldUp", true, {}, 65'000, {{"mark.wav", 99, 49'500}, {"fin.wav", 119, 59'500}}},
        THeldUpCase{"StoppedThreeSecondsAtTwenty", true, {{20'000, 23'000}}, 65'000,
                    {{"mark.wav", 99, 49'500}, {"fin.wav", 119, 59'500}}},
        THeldUpCase{"StoppedOffTheGrid", true, {{20'120, 23'370}}, 65'000,
                    {{"mark.wav", 99, 49'500}, {"fin.wav", 119, 59'500}}},
        THeldUpCase{"StoppedTwice", true, {{3'000, 4'700}, {30'100, 37'000}}, 65'000,
                    {{"mark.wav", 99, 49'500}, {"fin.wav", 119, 59'500}}},
        // The warning's moment went by unheard: not played late.
        THeldUpCase{"StoppedAcrossTheWarning", true, {{49'000, 51'200}}, 65'000, {{"fin.wav", 119, 59'500}}},
        // The finish's moment went by: it sounds as the window runs again.
        THeldUpCase{"StoppedAcrossTheFinish", true, {{58'000, 62'000}}, 65'000,
                    {{"mark.wav", 99, 49'500}, {"fin.wav", 124, 62'000}}},
        THeldUpCase{"StoppedForLongerThanTheRun", true, {{1'000, 95'300}}, 96'000, {{"fin.wav", 190, 95'300}}},
        THeldUpCase{"CountUpNeverHeldUp", false, {}, 20'000,
                    {{"mark.wav", 9, 4'500}, {"mark.wav", 19, 9'500}, {"mark.wav", 29, 14'500},
                     {"mark.wav", 39, 19'500}}},
        // The signal at 10 s went by unheard: none late, the next on its event.
        THeldUpCase{"CountUpStoppedAcrossASignal", false, {{8'200, 12'100}}, 20'000,
                    {{"mark.wav", 9, 4'500}, {"mark.wav", 29, 14'500}, {"mark.wav", 39, 19'500}}},
        // Stopped over three signals: still none late, and no burst.
        THeldUpCase{"CountUpStoppedAcrossThreeSignals", false, {{3'000, 16'100}}, 20'000,
                    {{"mark.wav", 39, 19'500}}},
        // Ending on a counted second that is a signal's: it sounds then.
        THeldUpCase{"CountUpStoppedUpToASignal", false, {{6'000, 9'500}}, 15'000,
                    {{"mark.wav", 9, 4'500}, {"mark.wav", 19, 9'500}, {"mark.wav", 29, 14'500}}}),
    [](const auto& info) { return std::string(info.param.name); });

// START handled as the window runs again, before the clock's event that
// waited through the hold-up: the events due before START are not the run's,
// so its first counted second is the first event after START.
TEST_F(LogicTest, AStartHandledFirstAfterAHoldUpCountsFromItsOwnMoment)
{
    f().Edit1->SetText("1");
    f().CheckBox6->SetChecked(false);
    GridTimeline t(f(), services, {{5'000, 8'001}});
    t.RunUntil(5'000);
    t.ClickAt(8'001);
    t.RunUntil(70'000);
    ASSERT_FALSE(t.played.empty());
    // 60 counted seconds: the events 17, 19, ..., 135.
    EXPECT_EQ(t.played.back(), (TPlayed{"fin.wav", 135, 67'500}));
    // The run's first counted second is the first event after START.
    const auto first = std::find_if(t.shown.begin(), t.shown.end(), [](const auto& s) { return s.index == 17; });
    ASSERT_NE(first, t.shown.end());
    EXPECT_EQ(first->text, "00:59");
}

// 4/4 at 120 per minute, the first beat accented: after a hold-up the missed
// beats are not played late, and the bar goes on as the beat's grid counts,
// so the accent stays on every fourth beat of the grid.
TEST_F(LogicTest, BeatsAfterAHoldUpKeepTheBarOnTheGrid)
{
    CountUpMode();
    f().CheckBox7->SetChecked(false);
    f().Edit2->SetText("120");
    f().RadioGroup1->SetItemIndex(1);
    f().CheckBox1->SetChecked(true);
    f().CheckBox2->SetChecked(false);
    f().CheckBox3->SetChecked(false);
    f().CheckBox4->SetChecked(false);
    f().CheckBox6->SetChecked(true);
    GridTimeline t(f(), services, {{2'100, 4'900}, {6'000, 7'400}});
    t.ClickAt(300);
    t.RunUntil(10'000);

    // Beats every 500 ms from 800 ms; those due from 2.3 s to 4.8 s and
    // from 6.3 s to 7.3 s were held up: only the latest of each is played.
    std::vector<std::int64_t> indices;
    for (const TPlayed& p : t.played) {
        indices.push_back(p.index);
        EXPECT_EQ(p.cue, (p.index - 1) % 4 == 0 ? "loud.wav" : "soft.wav") << "beat #" << p.index;
    }
    EXPECT_EQ(indices, (std::vector<std::int64_t>{1, 2, 3, 9, 10, 11, 14, 15, 16, 17, 18, 19}));
}

} // namespace
