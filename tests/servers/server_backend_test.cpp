// Each server backend against a real private server (started by the CTest
// fixture): the stream opens, is called "Tockwise" in the server's own
// listing, its frames advance in order, and the server's timing runs at the
// nominal rate; an audio thread held up for longer than the server has
// queued leaves every later frame where it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/audio_backend_choice.h"
#include "tests/servers/stream_watch.h"
#include "tests/servers/server_fixture.h"
#include "tests/support/private_server.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

struct TServerCase {
    const char* name;
    TServerKind server;
    TAudioSystem system;  // the backend under test
    // What lists our stream, and a name in its listing of it.
    const char* listing;
    std::vector<const char*> names;
    // How far one report of the stream's position may be off: PipeWire
    // times each cycle by the driver's own clock, good to the frame;
    // PulseAudio dates its reports as the server sends them, which a busy
    // machine holds up by some milliseconds (15 ms between two reports seen
    // beside two busy loops: 10 ms a report still tells that noise from a
    // line off by a whole buffer, 42.7 ms and more, or from a wrong rate);
    // pipewire-pulse reports how far the graph has read, a whole cycle
    // (2048 frames) at a time. bench/stream_timing_bench measures the line
    // on a quiet machine.
    double reportErrorMs;
};

std::ostream& operator<<(std::ostream& os, const TServerCase& c) { return os << c.name; }

const TServerCase kServerCases[] = {
    {"PulseAudio", TServerKind::PulseAudio, TAudioSystem::PulseAudio, "pactl list sink-inputs",
     {"application.name = \"Tockwise\"", "media.name = \"Tockwise\""}, 10},
    {"PipeWireNative", TServerKind::PipeWire, TAudioSystem::PipeWire, "pw-dump",
     {"\"application.name\": \"Tockwise\"", "\"node.name\": \"Tockwise\"", "\"media.name\": \"Tockwise\"",
      "\"node.description\": \"Tockwise\""}, 1.5},
    {"PipeWirePulse", TServerKind::PipeWire, TAudioSystem::PulseAudio, "pactl list sink-inputs",
     {"application.name = \"Tockwise\"", "media.name = \"Tockwise\""}, 43},
};

class ServerBackend : public TServerTest<TServerCase> {
protected:
    std::unique_ptr<TAudioBackend> Connect() const
    {
        return GetParam().system == TAudioSystem::PipeWire ? CreatePipeWireAudioBackend() : CreatePulseAudioBackend();
    }
};

} // namespace

TEST_P(ServerBackend, StreamOpensIsNamedAndItsFramesAdvanceAtTheNominalRate)
{
    const std::unique_ptr<TAudioBackend> backend = Connect();
    ASSERT_TRUE(backend) << "the server did not answer";
    ASSERT_TRUE(backend->Available());
    EXPECT_FALSE(backend->Timing().valid);

    const std::optional<TStreamFormat> format = backend->Open();
    ASSERT_TRUE(format);
    // The private server's output: 48 kHz stereo.
    EXPECT_EQ(format->rate, 48000);
    EXPECT_EQ(format->channels, 2);
    EXPECT_GT(format->bufferFrames, 0);

    TCountingRenderer renderer;
    backend->Start(renderer);
    ASSERT_TRUE(WaitFor([&] { return backend->Timing().valid && renderer.rendered > format->rate / 2; }))
        << "rendered " << renderer.rendered << " frames, timing valid " << backend->Timing().valid;

    const std::string listing = CommandOutput(std::string(GetParam().listing) + " 2>&1");
    for (const char* name : GetParam().names)
        EXPECT_NE(listing.find(name), std::string::npos) << name << " not in:\n" << listing;

    // Two of the server's reports at least three seconds apart: the frames
    // between them against the monotonic clock, at the nominal rate within
    // 0.1 % and the reports' own error.
    const TStreamTiming first = backend->Timing();
    std::this_thread::sleep_for(3s);
    TStreamTiming second = backend->Timing();
    ASSERT_TRUE(WaitFor([&] { return (second = backend->Timing()).timeNs - first.timeNs >= 3'000'000'000; }));
    const double spanSeconds = double(second.timeNs - first.timeNs) / 1e9;
    const double frames = double(second.frame - first.frame);
    EXPECT_NEAR(frames, format->rate * spanSeconds,
                format->rate * (0.001 * spanSeconds + 2 * GetParam().reportErrorMs / 1000))
        << "over " << spanSeconds << " s";
    EXPECT_NEAR(1e9 / second.nsPerFrame, format->rate, format->rate * 0.001);
    // Frames are asked for ahead of where the timing says they are.
    EXPECT_GT(second.nextFrame, first.nextFrame);
    EXPECT_GE(second.nextFrame + format->bufferFrames, second.FrameAt(TMonoClock::now()));
    EXPECT_FALSE(renderer.outOfOrder);

    backend->Close();
    EXPECT_FALSE(backend->Timing().valid);
    const std::int64_t closedAt = renderer.rendered;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(renderer.rendered, closedAt) << "rendered after Close";

    // And again, counted from 0.
    TCountingRenderer again;
    ASSERT_TRUE(backend->Open());
    backend->Start(again);
    EXPECT_TRUE(WaitFor([&] { return again.rendered > 0; }));
    backend->Close();
    EXPECT_FALSE(again.outOfOrder);
}

// The output goes on while our thread is held up, so the frames we did not
// render in time go by unheard; the ones after them must still be heard
// when their place says, or every cue counted from before would sound late
// from then on. So the stream's line through frames and time is the same
// after as before (a server that waited for us would move it by the wait).
TEST_P(ServerBackend, AThreadHeldUpPastWhatIsQueuedLeavesEveryLaterFrameInItsPlace)
{
    const std::unique_ptr<TAudioBackend> backend = Connect();
    ASSERT_TRUE(backend) << "the server did not answer";
    const std::optional<TStreamFormat> format = backend->Open();
    ASSERT_TRUE(format);
    TCountingRenderer renderer;
    backend->Start(renderer);
    TStreamTiming before;
    ASSERT_TRUE(WaitFor([&] {
        before = backend->Timing();
        return before.valid && !before.provisional && renderer.rendered > format->rate;
    }));

    // Longer than the 250 ms a server queues for us and the sink's buffer.
    constexpr int kHoldUpMs = 700;
    renderer.holdUpMs = kHoldUpMs;
    ASSERT_TRUE(WaitFor([&] { return renderer.heldUp.load(std::memory_order_acquire); }));
    const TMonoTime released = TMonoClock::now();
    // A report made after the stream plays again (PulseAudio's come once a
    // second).
    TStreamTiming after;
    ASSERT_TRUE(WaitFor([&] {
        after = backend->Timing();
        return after.valid && after.timeNs > std::chrono::nanoseconds((released + 200ms).time_since_epoch()).count();
    }));
    backend->Close();

    const TMonoTime now = TMonoClock::now();
    const double offMs = double(after.FrameAt(now) - before.FrameAt(now)) * 1000.0 / format->rate;
    EXPECT_NEAR(offMs, 0.0, 2 * GetParam().reportErrorMs + 2.0)
        << "the frames after a hold-up of " << kHoldUpMs << " ms moved by " << offMs << " ms";
    EXPECT_FALSE(renderer.outOfOrder) << "a frame was asked for twice";
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerBackend, ::testing::ValuesIn(kServerCases),
                         [](const auto& info) { return std::string(info.param.name); });
