// The sound service back after its server went away, over a backend that
// writes a quarter of a second ahead before it knows where its stream plays,
// and lets written frames be replaced until they are played (as PulseAudio
// does).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio/sound_stream_service.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 2400;    // a request: 50 ms
constexpr int kAhead = 12000;    // written at Start: 250 ms
constexpr std::int64_t kFirstReplaceable = 2400;  // the sink's read position + a request
constexpr auto kPeriod = 250ms;

std::int64_t Ns(TMonoTime t) { return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(); }

// One mono stream at a time; what it was given to play is kept, frame by frame.
class TWrittenAheadBackend final : public TAudioBackend {
public:
    std::atomic<bool> down{false};  // the server is gone
    std::atomic<int> started{0};

    bool Available() const override { return true; }
    std::optional<TStreamFormat> Open() override
    {
        if (down)
            return std::nullopt;
        std::lock_guard lock(mutex_);
        open_ = true;
        return TStreamFormat{kRate, 1, kBuffer};
    }
    // Writes ahead at once. The first stream plays from now on; a later
    // one waits for the test to say where it plays.
    void Start(TAudioRenderer& renderer) override
    {
        std::lock_guard lock(mutex_);
        renderer_ = &renderer;
        played_.assign(std::size_t(kAhead), 0.0f);
        renderer.Render(played_.data(), kAhead, 1, 0);
        timing_ = TStreamTiming{true, kAhead, Ns(TMonoClock::now()), 1e9 / kRate, kAhead, started > 0};
        ++started;
    }
    void Close() override
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        renderer_ = nullptr;
    }
    TStreamTiming Timing() const override
    {
        std::lock_guard lock(mutex_);
        return timing_;
    }
    std::chrono::nanoseconds OutputLatency() const override { return 500ms; }
    bool Lost() const override { return down && open_; }

    void PlaceInWritten(const TPlaceCues& place) override
    {
        std::lock_guard lock(mutex_);
        const std::optional<std::int64_t> from = place(kFirstReplaceable);
        if (!from || *from < kFirstReplaceable || *from >= std::int64_t(played_.size()))
            return;
        replacedFrom = *from;
        renderer_->Render(played_.data() + *from, int(played_.size()) - int(*from), 1, *from);
    }

    // The stream plays from `at` on: frame 0 is heard then, and the frame
    // asked for then is the last one written.
    void PlaysFrom(TMonoTime at)
    {
        std::lock_guard lock(mutex_);
        timing_ = TStreamTiming{true, kAhead, Ns(at), 1e9 / kRate, std::int64_t(played_.size()), false};
    }
    // The stream's frames up to `end`, written in requests as the server asks.
    std::vector<float> PlayedUpTo(std::int64_t end)
    {
        std::lock_guard lock(mutex_);
        while (std::int64_t(played_.size()) < end) {
            const std::int64_t first = std::int64_t(played_.size());
            played_.resize(played_.size() + kBuffer);
            renderer_->Render(played_.data() + first, kBuffer, 1, first);
        }
        return played_;
    }
    std::optional<std::int64_t> replacedFrom;

private:
    mutable std::recursive_mutex mutex_;
    bool open_ = false;
    TAudioRenderer* renderer_ = nullptr;
    std::vector<float> played_;
    TStreamTiming timing_;
};

// Where each sound in `samples` starts: the first frame that is not silent
// after at least a tenth of a second that is.
std::vector<std::int64_t> Onsets(const std::vector<float>& samples)
{
    std::vector<std::int64_t> onsets;
    std::int64_t quiet = kRate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0.0f) {
            ++quiet;
            continue;
        }
        if (quiet >= kRate / 10)
            onsets.push_back(std::int64_t(i));
        quiet = 0;
    }
    return onsets;
}

} // namespace

// Back after a loss, the new stream has written a quarter of a second
// before it knew where it plays. The beat comes back with the first tick
// that falls on frames it may still replace, not only after what it wrote.
TEST(StreamResume, TheBeatComesBackOnTheFirstFrameTheServerLetsBeReplaced)
{
    auto owned = std::make_unique<TWrittenAheadBackend>();
    TWrittenAheadBackend& backend = *owned;
    TCapturedStderr captured("stream-resume-stderr.txt");
    auto sound = CreateStreamSoundService(std::move(owned), std::chrono::hours(1));
    const int timer = 0;
    const TMonoTime start = TMonoClock::now();
    std::int64_t next = 0;
    auto event = [&](std::int64_t index) {
        return TEventStamp{TGridStamp{&timer, 1, std::chrono::nanoseconds(kPeriod).count(), 1}, index,
                           start + index * kPeriod};
    };
    // Ticks as their timer would, each when it is due, until `done`.
    auto tickUntil = [&](const std::function<bool()>& done) {
        return ProcessUntil([&] {
            if (TMonoClock::now() >= event(next).due)
                sound->Play("soft.wav", event(next++));
            return done();
        });
    };

    ASSERT_TRUE(tickUntil([&] { return backend.started == 1 && next >= 2; }));
    backend.down = true;
    ASSERT_TRUE(tickUntil([&] { return next >= 6; }));
    backend.down = false;
    ASSERT_TRUE(tickUntil([&] { return backend.started == 2; })) << "no new stream";
    // A tick is handled while the new stream waits to be placed; it starts
    // playing a tenth of a second later.
    const std::int64_t k = next + 1;
    ASSERT_TRUE(tickUntil([&] { return next > k; }));
    const TMonoTime playing = event(k).due + 100ms;
    ASSERT_TRUE(tickUntil([&] { return TMonoClock::now() >= playing; }));
    backend.PlaysFrom(playing);
    ASSERT_TRUE(tickUntil([&] { return backend.replacedFrom.has_value(); })) << "nothing was placed in the written frames";

    // Tick k-1 was handled 350 ms before the stream played, so it is heard
    // 200 ms (the lead) + 250 ms (what was written) - 350 ms into the stream:
    // frame 4800, past the first replaceable frame. Tick k follows a beat later.
    const std::int64_t expected = kAhead + std::llround((-350 + 200) * kRate / 1000.0);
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
