// The first beat of every run sounds, whatever the last run left behind.
// Replayed on the handlers along a simulated timeline: the clock step every
// 500 ms, the beat timer on its own schedule as the precision timer keeps it
// (enabling starts a schedule one period on; enabling while enabled keeps the
// one in force; disabling drops it), START at many moments.
#include "tests/form/logic_fixture.h"

#include <cstdint>
#include <optional>

namespace {

constexpr std::int64_t kMs = 1'000'000;  // ns

class Timeline {
public:
    Timeline(TForm1& form, TRecordingSoundService& sound) : form_(form), sound_(sound) { SyncBeatTimer(); }

    std::int64_t Now() const { return now_; }

    // Runs every event due up to `until`. With `stopAtBeat`, stops right
    // after the first beat event and returns the cues it played.
    std::optional<Cues> RunUntil(std::int64_t until, bool stopAtBeat = false)
    {
        for (;;) {
            const bool beatFirst = beatDue_ && *beatDue_ <= clockDue_;
            const std::int64_t due = beatFirst ? *beatDue_ : clockDue_;
            if (due > until)
                break;
            now_ = due;
            if (beatFirst) {
                const std::int64_t period = Period();
                TakeCues();
                form_.SuperTimer2Timer(form_.SuperTimer2);
                beatDue_ = due + period;
                SyncBeatTimer();
                if (stopAtBeat)
                    return TakeCues();
            } else {
                form_.SuperTimer1Timer(form_.SuperTimer1);
                clockDue_ = due + 500 * kMs;
                SyncBeatTimer();
            }
        }
        now_ = until;
        return std::nullopt;
    }

    // Runs until `done` holds after an event, at most `limit` ns on.
    template <typename Done>
    bool RunWhileNot(Done done, std::int64_t limit)
    {
        const std::int64_t end = now_ + limit;
        while (!done() && now_ < end)
            RunUntil(NextDue());
        return done();
    }

    void Click()
    {
        form_.StartStopButtonClick(form_.StartStopButton);
        SyncBeatTimer();
    }

    // The cues of the first beat event from now on.
    Cues FirstBeat()
    {
        for (;;)
            if (auto cues = RunUntil(NextDue(), true))
                return *cues;
    }

private:
    Cues TakeCues()
    {
        Cues names;
        for (const auto& e : sound_.played)
            names.push_back(e.fileName);
        sound_.played.clear();
        return names;
    }

    std::int64_t Period() const
    {
        return form_.SuperTimer2->PeriodNumeratorNs() / form_.SuperTimer2->PeriodDenominator();
    }
    std::int64_t NextDue() const { return beatDue_ ? std::min(*beatDue_, clockDue_) : clockDue_; }

    void SyncBeatTimer()
    {
        if (!form_.SuperTimer2->Enabled())
            beatDue_.reset();
        else if (!beatDue_)
            beatDue_ = now_ + Period();
    }

    TForm1& form_;
    TRecordingSoundService& sound_;
    std::int64_t now_ = 0;
    // Both timers run from the window's construction; the clock's first
    // event comes one default interval (1000 ms) later, as does the beat's.
    std::int64_t clockDue_ = 1000 * kMs;
    std::optional<std::int64_t> beatDue_;
};

// START at 82 moments over three seconds after the situation was reached.
constexpr int kMoments = 82;
constexpr std::int64_t kMomentStep = 37 * kMs;

class FirstBeatTest : public LogicTest, public ::testing::WithParamInterface<int> {
protected:
    void SetTempo() { f().Edit2->SetText(std::to_string(GetParam())); }
};

// A count-down that finished by itself leaves the beat timer running on its
// old schedule and, with the clock at zero, every idle step sets the signal
// flag; the next run's first beat must sound all the same.
TEST_P(FirstBeatTest, AfterACountDownFinishedByItself)
{
    SetTempo();
    f().Edit1->SetText("1");
    Timeline t(f(), *sound);
    int silent = 0;
    std::string silentAt;
    t.RunUntil(300 * kMs);
    t.Click();  // the first run
    for (int moment = 0; moment < kMoments; ++moment) {
        ASSERT_TRUE(t.RunWhileNot([&] { return !f().IsRunning(); }, 62'000 * kMs)) << "the count-down never finished";
        t.RunUntil(t.Now() + moment * kMomentStep);
        t.Click();  // START
        ASSERT_TRUE(f().IsRunning());
        const Cues cues = t.FirstBeat();
        EXPECT_EQ(state().Beat(), 0);
        if (cues != Cues{"loud.wav"}) {
            ++silent;
            silentAt += " " + std::to_string(moment * 37);
        }
    }
    EXPECT_EQ(silent, 0) << "silent first beats at" << silentAt << " ms after the finish";
}

// STOP in count-up mode leaves the clock at zero; switching to count-down
// makes every idle step set the signal flag, and above 120 per minute the
// first beat comes before the first step of the run.
TEST_P(FirstBeatTest, AfterACountUpStoppedAndASwitchToCountDown)
{
    SetTempo();
    Timeline t(f(), *sound);
    int silent = 0;
    std::string silentAt;
    for (int moment = 0; moment < kMoments; ++moment) {
        CountUpMode();
        t.Click();
        t.RunUntil(t.Now() + 2'000 * kMs);
        t.Click();  // STOP
        f().CheckBox5->SetChecked(true);
        t.RunUntil(t.Now() + 500 * kMs + moment * kMomentStep);
        t.Click();  // START
        ASSERT_TRUE(f().IsRunning());
        const Cues cues = t.FirstBeat();
        EXPECT_EQ(state().Beat(), 0);
        if (cues != Cues{"loud.wav"}) {
            ++silent;
            silentAt += " " + std::to_string(500 + moment * 37);
        }
        t.Click();  // STOP
    }
    EXPECT_EQ(silent, 0) << "silent first beats at" << silentAt << " ms after the switch";
}

INSTANTIATE_TEST_SUITE_P(TicksPerMinute, FirstBeatTest, ::testing::Values(60, 90, 100, 120, 150, 200, 240),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
