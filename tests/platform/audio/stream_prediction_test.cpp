// A timer's next tick is on the output before its handler runs: a handler
// held up past its tick's last moment finds it sounding on its frame, and a
// handler in time that plays something else, or nothing, is heard at once.
// Over a backend that lets queued frames be replaced (as PulseAudio does)
// and over one that does not (PipeWire, SDL).
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/sound_stream_service.h"
#include "tests/platform/audio/written_ahead_backend.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace written_ahead;

namespace {

constexpr std::int64_t kPeriodFrames = 12000;  // kPeriod at kRate

struct TPredictionRun {
    TPredictionRun(bool replaceable)
    {
        auto owned = std::make_unique<TWrittenAheadBackend>();
        backend = owned.get();
        backend->replaceable = replaceable;
        sound = CreateStreamSoundService(std::move(owned), std::chrono::hours(1));
        ticks.emplace(*sound);
    }
    // Ticks 0 to 3 on time; returns tick 4's frame.
    std::int64_t FourTicks()
    {
        // Until tick 0 is on the stream (its grid anchored): on a busy
        // machine the opening may take longer than the wait below.
        EXPECT_TRUE(ticks->Until([&] { return backend->started == 1 && sound->DueFor(ticks->Event(0)); }));
        EXPECT_TRUE(ticks->Until([&] { return TMonoClock::now() >= ticks->start + 150ms; }));
        // Tick 0 is the first sound, wherever the stream could take it.
        const std::vector<std::int64_t> first = Onsets(backend->PlayedUpTo(kAhead + kPeriodFrames));
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(ticks->Until([&] { return ticks->next >= 4; }));
        return first.empty() ? 0 : first[0] + 4 * kPeriodFrames;
    }
    TWrittenAheadBackend* backend = nullptr;
    std::unique_ptr<TSoundService> sound;
    std::optional<TGridTicker> ticks;
};

} // namespace

class StreamPrediction : public ::testing::TestWithParam<bool> {};

TEST_P(StreamPrediction, AHandlerHeldUpFindsItsTickSoundingOnItsFrame)
{
    TPredictionRun run(GetParam());
    const std::int64_t tick4 = run.FourTicks();
    // The window is busy: tick 4's frame is rendered, and can no longer be
    // replaced, before its handler runs.
    run.backend->PlayedUpTo(tick4 + 6000);
    run.backend->firstReplaceable = tick4 + 3000;
    ASSERT_TRUE(run.ticks->Until([&] { return run.ticks->next >= 6; }));

    const std::vector<std::int64_t> onsets = Onsets(run.backend->PlayedUpTo(tick4 + kPeriodFrames + 6000));
    ASSERT_EQ(onsets.size(), 6u);
    for (std::size_t k = 1; k < onsets.size(); ++k)
        EXPECT_EQ(onsets[k] - onsets[k - 1], kPeriodFrames) << "tick " << k;
}

// The server's lock is taken once to hand a tick's cue over (its requests
// are worked out before, from the stream's timing), and once to put the
// next tick on the output ahead.
TEST_P(StreamPrediction, ATickTakesTheServersLockOnceForItsCueAndOnceForTheNext)
{
    TPredictionRun run(GetParam());
    run.FourTicks();
    const int before = run.backend->placements;
    ASSERT_TRUE(run.ticks->Until([&] { return run.ticks->next >= 8; }));
    EXPECT_EQ(run.backend->placements - before, 2 * 4);
}

TEST_P(StreamPrediction, ATickSwitchedOffInTimeIsNotHeard)
{
    TPredictionRun run(GetParam());
    run.ticks->cueFor = [](std::int64_t index) { return std::string(index == 4 ? "" : "soft.wav"); };
    const std::int64_t tick4 = run.FourTicks();
    // The prediction for tick 4 is on the output: queued where frames may
    // be replaced, waiting in the mixer elsewhere.
    run.backend->PlayedUpTo(run.backend->replaceable ? tick4 + 6000 : tick4 - kBuffer);
    run.backend->firstReplaceable = tick4 - 1000;
    ASSERT_TRUE(run.ticks->Until([&] { return run.ticks->next >= 6; }));

    const std::vector<std::int64_t> onsets = Onsets(run.backend->PlayedUpTo(tick4 + kPeriodFrames + 6000));
    ASSERT_EQ(onsets.size(), 5u);
    EXPECT_EQ(onsets[3], tick4 - kPeriodFrames);
    EXPECT_EQ(onsets[4], tick4 + kPeriodFrames);
}

INSTANTIATE_TEST_SUITE_P(Backends, StreamPrediction, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "QueueReplaceable" : "QueueAsWritten"; });

// A cue nobody predicted (a signal), from a handler held up past the moment
// its frame could be changed: where written frames may be replaced, it goes
// whole on the first one that still may, not cut short and not after the
// whole queue.
TEST(StreamPredictionLate, AnUnpredictedCueGoesWholeOnTheFirstFrameItCanReach)
{
    TPredictionRun run(true);
    run.ticks->cueFor = [](std::int64_t index) {
        return std::string(index == 0 ? "soft.wav" : index == 4 ? "mark.wav" : "");
    };
    const std::int64_t tick4 = run.FourTicks();
    run.backend->PlayedUpTo(tick4 + 6000);
    run.backend->firstReplaceable = tick4 + 3000;
    ASSERT_TRUE(run.ticks->Until([&] { return run.ticks->next >= 5; }));

    const std::vector<std::int64_t> onsets = Onsets(run.backend->PlayedUpTo(tick4 + kPeriodFrames));
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(onsets[1], tick4 + 3000, 1);  // (a tone may begin with a silent sample)
}
