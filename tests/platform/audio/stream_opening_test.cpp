// A stream whose opening fails by throwing, on the sound link's thread: the
// program goes on, says so once, and the next cue opens a stream again.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/audio/sound_stream_service.h"
#include "tests/platform/audio/written_ahead_backend.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace written_ahead;

namespace {

// Two cases fail before the inner backend is opened, the third after it, when the stream is to
// start. AnythingInOpen throws a plain int, which carries no message to pass on.
enum class TThrows { StdExceptionInOpen, StdExceptionInStart, AnythingInOpen };

struct TThrowCase {
    const char* name;
    TThrows throws;
    const char* said;  // the words that say what was thrown
};

// The backend that writes ahead, its first opening failing by a throw.
class TThrowingOnceBackend final : public TAudioBackend {
public:
    explicit TThrowingOnceBackend(TThrows throws) : throws_(throws) {}

    // Atomic because the test's thread reads it while the service may be closing on the sound
    // link's thread.
    std::atomic<int> closes{0};
    TWrittenAheadBackend& Inner() { return inner_; }

    bool Available() const override { return true; }
    std::optional<TStreamFormat> Open() override
    {
        // The flag is set before the throw, so the next opening falls through to the inner
        // backend. In the StdExceptionInStart case even the first call goes through, leaving the
        // throw to Start.
        if (!thrown_ && throws_ != TThrows::StdExceptionInStart) {
            thrown_ = true;
            if (throws_ == TThrows::AnythingInOpen)
                throw 42;
            throw std::runtime_error("the card caught fire");
        }
        return inner_.Open();
    }
    void Start(TAudioRenderer& renderer) override
    {
        // The case needs no check here: where Open was to throw, it has set the flag before a
        // stream can get as far as Start.
        if (!thrown_) {
            thrown_ = true;
            throw std::runtime_error("the card caught fire");
        }
        inner_.Start(renderer);
    }
    void Close() override
    {
        ++closes;
        inner_.Close();
    }
    TStreamTiming Timing() const override { return inner_.Timing(); }
    std::chrono::nanoseconds OutputLatency() const override { return inner_.OutputLatency(); }
    bool Lost() const override { return inner_.Lost(); }
    void PlaceInWritten(const TPlaceCues& place) override { inner_.PlaceInWritten(place); }

private:
    const TThrows throws_;
    bool thrown_ = false;  // the sound link's thread's
    TWrittenAheadBackend inner_;
};

class StreamOpeningThrows : public ::testing::TestWithParam<TThrowCase> {};

} // namespace

TEST_P(StreamOpeningThrows, IsSaidOnceAndTheNextCueOpensAStream)
{
    auto owned = std::make_unique<TThrowingOnceBackend>(GetParam().throws);
    TThrowingOnceBackend& backend = *owned;
    // Captures from before the service exists, so that no line it writes is missed; the case's
    // name keeps the files apart.
    TCapturedStderr captured(std::string("stream-opening-") + GetParam().name + ".txt");
    auto sound = CreateStreamSoundService(std::move(owned), std::chrono::hours(1));
    TGridTicker ticks(*sound);
    // The inner backend's Start is not reached by an attempt that throws, so a count of 1 means
    // that a later opening went all the way through.
    ASSERT_TRUE(ticks.Until([&] { return backend.Inner().started == 1; })) << "no stream after the failed opening";
    // The failed opening was closed before the next one opened.
    EXPECT_GE(backend.closes, 1);
    // Its ticks go into the new stream.
    const TMonoTime opened = TMonoClock::now();
    // Two periods are 24000 frames at 12000 each, the stretch that is searched for onsets below.
    ASSERT_TRUE(ticks.Until([&] { return TMonoClock::now() >= opened + 2 * kPeriod; }));
    EXPECT_FALSE(Onsets(backend.Inner().PlayedUpTo(kAhead + 2 * 12000)).empty()) << "the new stream plays no tick";
    // The service goes before the capture ends, so that anything said while closing counts too. It
    // was given the backend, so `backend` must not be used from here on.
    sound.reset();
    const std::string text = captured.Restore();
    // Two lines in all, the failure and the return; the two checks below account for both, so a
    // repeated or extra message fails here.
    EXPECT_EQ(CountOf(text, "\n"), 2) << text;
    EXPECT_EQ(CountOf(text, std::string("tockwise: the sound output could not be opened (") + GetParam().said +
                                "); running without sound until it is back\n"),
              1)
        << text;
    EXPECT_EQ(CountOf(text, "tockwise: sound is back\n"), 1) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StreamOpeningThrows,
    ::testing::Values(TThrowCase{"InOpen", TThrows::StdExceptionInOpen, "the card caught fire"},
                      TThrowCase{"InStart", TThrows::StdExceptionInStart, "the card caught fire"},
                      TThrowCase{"NoStdException", TThrows::AnythingInOpen, "an unknown failure"}),
    [](const auto& info) { return std::string(info.param.name); });
