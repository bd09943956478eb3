// A grid's first cue, where written frames stay as written (PipeWire, SDL):
// it goes on the first frame not yet asked for when the callback that asks
// for it is far enough off for the cue to reach the mixer first, else a
// buffer later, never into a buffer that may already be being rendered.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/sound_stream_service.h"
#include "tests/platform/audio/written_ahead_backend.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace written_ahead;

namespace {

struct TFirstCueCase {
    const char* name;
    std::chrono::milliseconds askedIn;  // from the stream's start to the next callback
    std::int64_t onset;                 // where the first tick is heard
};

const TFirstCueCase kFirstCueCases[] = {
    {"CallbackFarOff", 30ms, kAhead},
    {"CallbackAboutToBegin", 2ms, kAhead + kBuffer},
    {"CallbackUnderWay", 0ms, kAhead + kBuffer},
};

// The cue's own first sample is zero (a tone starting at its zero crossing),
// so it is heard from the frame after the one it starts on.
constexpr std::int64_t kSilentFirstSample = 1;

class StreamFirstCue : public ::testing::TestWithParam<TFirstCueCase> {};

} // namespace

TEST_P(StreamFirstCue, GoesOnTheFirstFrameItSurelyReaches)
{
    auto owned = std::make_unique<TWrittenAheadBackend>();
    TWrittenAheadBackend& backend = *owned;
    backend.replaceable = false;
    backend.askedIn = GetParam().askedIn;
    auto sound = CreateStreamSoundService(std::move(owned), std::chrono::hours(1));
    TGridTicker ticks(*sound);
    ASSERT_TRUE(ticks.Until([&] { return ticks.next >= 1 && backend.started == 1; }));
    // The cue went to the mixer as the stream started; the stream asks for
    // its frames only now, later than any callback the case describes.
    ProcessUntil([&] { return TMonoClock::now() >= ticks.start + 50ms; });
    const std::vector<std::int64_t> onsets = Onsets(backend.PlayedUpTo(kAhead + 4 * kBuffer));
    ASSERT_FALSE(onsets.empty());
    EXPECT_EQ(onsets[0], GetParam().onset + kSilentFirstSample);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, StreamFirstCue, ::testing::ValuesIn(kFirstCueCases),
                         [](const auto& info) { return std::string(info.param.name); });
