// A timer switched off (STOP): its cues not yet heard do not sound, over a
// backend that lets queued frames be replaced (as PulseAudio does) and over
// one that does not (PipeWire, SDL: only what is not yet asked for).
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/sound_stream_service.h"
#include "tests/platform/audio/written_ahead_backend.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace written_ahead;

class StreamWithdraw : public ::testing::TestWithParam<bool> {};

TEST_P(StreamWithdraw, NoCueOfAStoppedTimerSoundsOnAFrameNotYetTaken)
{
    auto owned = std::make_unique<TWrittenAheadBackend>();
    TWrittenAheadBackend& backend = *owned;
    backend.replaceable = GetParam();
    auto sound = CreateStreamSoundService(std::move(owned), std::chrono::hours(1));
    TGridTicker ticks(*sound);
    // The stream opens for tick 0, which goes into it once it runs.
    ASSERT_TRUE(ticks.Until([&] { return backend.started == 1; }));
    ASSERT_TRUE(ticks.Until([&] { return TMonoClock::now() >= ticks.start + 150ms; }));
    const std::vector<std::int64_t> first = Onsets(backend.PlayedUpTo(kAhead + 12000));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(ticks.Until([&] { return ticks.next >= 4; }));
    const std::int64_t withdrawn = first[0] + 3 * 12000;  // tick 3's frame
    // Where frames may be replaced, the server has queued tick 3 but not yet
    // taken it; elsewhere it waits in the mixer, not yet asked for.
    if (backend.replaceable) {
        backend.PlayedUpTo(withdrawn + 6000);
        backend.firstReplaceable = withdrawn - 1000;
    } else {
        backend.PlayedUpTo(withdrawn - kBuffer);
    }
    sound->Withdraw(ticks.Timer());

    // Ticks 0 to 2 as they were, then nothing.
    const std::vector<std::int64_t> onsets = Onsets(backend.PlayedUpTo(withdrawn + 3 * 12000));
    ASSERT_EQ(onsets.size(), 3u);
    EXPECT_EQ(onsets[0], first[0]);
    EXPECT_EQ(onsets[2] - onsets[0], 2 * 12000);
}

INSTANTIATE_TEST_SUITE_P(Backends, StreamWithdraw, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "QueueReplaceable" : "QueueAsWritten"; });
