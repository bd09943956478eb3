// Each server backend against a real private server (started by the CTest
// fixture): the stream opens, is called "Tockwise" in the server's own
// listing, its frames advance in order, and the server's timing runs at the
// nominal rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/audio_backend_choice.h"
#include "tests/servers/stream_watch.h"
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
    // How far one report of the stream's position may be off: PulseAudio
    // interpolates its reports and PipeWire times each cycle, but
    // pipewire-pulse reports how far the graph has read, a whole cycle
    // (2048 frames) at a time.
    double reportErrorMs;
};

std::ostream& operator<<(std::ostream& os, const TServerCase& c) { return os << c.name; }

const TServerCase kServerCases[] = {
    {"PulseAudio", TServerKind::PulseAudio, TAudioSystem::PulseAudio, "pactl list sink-inputs",
     {"application.name = \"Tockwise\"", "media.name = \"Tockwise\""}, 1.5},
    {"PipeWireNative", TServerKind::PipeWire, TAudioSystem::PipeWire, "pw-dump",
     {"\"application.name\": \"Tockwise\"", "\"node.name\": \"Tockwise\"", "\"media.name\": \"Tockwise\"",
      "\"node.description\": \"Tockwise\""}, 1.5},
    {"PipeWirePulse", TServerKind::PipeWire, TAudioSystem::PulseAudio, "pactl list sink-inputs",
     {"application.name = \"Tockwise\"", "media.name = \"Tockwise\""}, 43},
};

class ServerBackend : public ::testing::TestWithParam<TServerCase> {
protected:
    void SetUp() override
    {
        server_ = PrivateServer(GetParam().server);
        if (!server_.unavailable.empty())
            GTEST_SKIP() << "no private sound server: " << server_.unavailable;
        PointAtServer(env_, GetParam().server, server_, TestTempDir());
    }
    std::unique_ptr<TAudioBackend> Connect() const
    {
        return GetParam().system == TAudioSystem::PipeWire ? CreatePipeWireAudioBackend() : CreatePulseAudioBackend();
    }

    TPrivateServer server_;
    TScopedEnvironment env_;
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

INSTANTIATE_TEST_SUITE_P(Servers, ServerBackend, ::testing::ValuesIn(kServerCases),
                         [](const auto& info) { return std::string(info.param.name); });
