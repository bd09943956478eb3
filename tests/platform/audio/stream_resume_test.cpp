// The sound service back after its server went away, over a backend that
// writes a quarter of a second ahead before it knows where its stream plays,
// and lets written frames be replaced until they are played (as PulseAudio
// does).
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/sound_stream_service.h"
#include "tests/platform/audio/written_ahead_backend.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

using namespace written_ahead;

// Back after a loss, the new stream has written a quarter of a second
// before it knew where it plays. The beat comes back with the first tick
// that falls on frames it may still replace, not only after what it wrote.
TEST(StreamResume, TheBeatComesBackOnTheFirstFrameTheServerLetsBeReplaced)
{
    auto owned = std::make_unique<TWrittenAheadBackend>();
    TWrittenAheadBackend& backend = *owned;
    TCapturedStderr captured("stream-resume-stderr.txt");
    auto sound = CreateStreamSoundService(std::move(owned), std::chrono::hours(1));
    TGridTicker ticks(*sound);

    ASSERT_TRUE(ticks.Until([&] { return backend.started == 1 && ticks.next >= 2; }));
    backend.down = true;
    ASSERT_TRUE(ticks.Until([&] { return ticks.next >= 6; }));
    backend.down = false;
    ASSERT_TRUE(ticks.Until([&] { return backend.started == 2; })) << "no new stream";
    // A tick is handled while the new stream waits to be placed; it starts
    // playing a tenth of a second later.
    const std::int64_t k = ticks.next + 1;
    ASSERT_TRUE(ticks.Until([&] { return ticks.next > k; }));
    const TMonoTime playing = ticks.Event(k).due + 100ms;
    ASSERT_TRUE(ticks.Until([&] { return TMonoClock::now() >= playing; }));
    backend.replacedFrom.reset();  // the first stream's first tick went into written frames too
    backend.PlaysFrom(playing);
    ASSERT_TRUE(ticks.Until([&] { return backend.replacedFrom.has_value(); })) << "nothing was placed in the written frames";

    // Ticks k-1 and k were due 350 and 100 ms before the stream played, so
    // their moments have gone by. Tick k+1 is due 150 ms after it and heard
    // 50 ms (the handler's margin) later: frame 9600, past the first
    // replaceable frame and inside what was written. Tick k+2 follows a beat later.
    const std::int64_t expected = std::llround((150 + 50) * kRate / 1000.0);
    EXPECT_EQ(*backend.replacedFrom, expected);
    const std::vector<std::int64_t> onsets = Onsets(backend.PlayedUpTo(expected + 2 * 12000 + kBuffer));
    ASSERT_GE(onsets.size(), 2u);
    // (A tone may begin with a silent sample.)
    EXPECT_NEAR(onsets[0], expected, 1) << "the first tick back is not on its beat";
    EXPECT_EQ(onsets[1] - onsets[0], 12000);
    sound.reset();
    const std::string text = captured.Restore();
    EXPECT_EQ(CountOf(text, "sound is back"), 1) << text;
}
