// The sound service through each server backend while its private server is
// stopped and started again: the program carries on silently, says so once,
// and the ticks come back on their beat when the server does.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/sound_stream_service.h"
#include "tests/support/os_support.h"
#include "tests/servers/server_fixture.h"
#include "tests/support/private_server.h"
#include "tests/support/test_support.h"
#include "tests/servers/grid_ticker.h"
#include "tests/servers/sink_recorder.h"

using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kPeriodFrames = 12000;  // on the 48 kHz null sinks

// Every onset a whole number of beats after the first, to a frame: one grid,
// exactly, as the sink played it.
void ExpectOneGrid(const std::vector<std::int64_t>& onsets, const char* when)
{
    for (std::int64_t onset : onsets) {
        const std::int64_t frames = onset - onsets.front();
        const std::int64_t off = frames - (frames + kPeriodFrames / 2) / kPeriodFrames * kPeriodFrames;
        EXPECT_LE(std::abs(off), 1) << "a tick " << when << " the outage " << off << " frames off its grid";
    }
}

struct TRestartCase {
    const char* name;
    TServerKind server;
    const char* script;
    const char* listing;  // shows our stream by name
    // Whether the sink's monitor is recorded. Not on PipeWire: a recorder
    // there goes through its PulseAudio server and pulls the graph down to
    // short cycles, where a busy test machine (sanitizers) makes the graph
    // skip one now and then, and the recording with it.
    bool recorded;
};

std::ostream& operator<<(std::ostream& os, const TRestartCase& c) { return os << c.name; }

const TRestartCase kRestartCases[] = {
    {"PulseAudio", TServerKind::PulseAudio, "pulse-server.sh", "pactl list sink-inputs", true},
    {"PipeWire", TServerKind::PipeWire, "pipewire-server.sh", "pw-dump", false},
};

class ServerRestart : public TServerTest<TRestartCase> {};

} // namespace

TEST_P(ServerRestart, TicksComeBackOnTheirBeatWhenTheServerDoes)
{
    const TRestartCase& c = GetParam();
    const std::string script = std::string("bash ") + TOCKWISE_TEST_SERVER_SCRIPTS + "/" + c.script + " ";
    const std::string state = std::string(std::getenv("TOCKWISE_TEST_SERVERS")) +
                              (c.server == TServerKind::PulseAudio ? "/pulse-server.state" : "/pipewire-server.state");

    TCapturedStderr captured("restart-stderr.txt");
    TChosenAudioBackend chosen = ChooseAudioBackend(nullptr, RealAudioBackendProbes());
    ASSERT_EQ(chosen.system, c.server == TServerKind::PulseAudio ? TAudioSystem::PulseAudio : TAudioSystem::PipeWire);
    auto sound = CreateStreamSoundService(std::move(chosen.backend), std::chrono::hours(1));
    TTicker ticker(*sound);
    auto counted = [&] { return sound->DueFor(ticker.Event(ticker.Next())).has_value(); };
    // What the sink plays, as the ticktime rig records it.
    const char* monitor = "tockwise_test.monitor";
    std::optional<TSinkRecorder> recorder;
    if (c.recorded)
        recorder.emplace(monitor);
    ASSERT_TRUE(ticker.TickUntil(counted, 5s)) << "the ticks were never counted in a stream";
    ticker.TickUntil([] { return false; }, c.recorded ? 3s : 0s);  // ticks heard before the outage

    // The recording ends before the server does: a record stream that holds
    // a block of the server's memory when it dies deadlocks inside libpulse.
    const std::vector<std::int64_t> before = recorder ? recorder->Onsets() : std::vector<std::int64_t>{};
    ASSERT_EQ(std::system((script + "stop-daemons " + state).c_str()), 0);
    EXPECT_TRUE(ticker.TickUntil([&] { return !counted(); }, 5s)) << "the lost stream was not noticed";
    ticker.TickUntil([] { return false; }, 1s);  // a second without a server

    ASSERT_EQ(std::system((script + "start-daemons " + state).c_str()), 0);
    const TMonoTime back = TMonoClock::now();
    if (c.recorded)
        recorder.emplace(monitor);
    EXPECT_TRUE(ticker.TickUntil(counted, 10s)) << "the ticks did not come back";

    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(TMonoClock::now() - back);
    // On the beat: the ticks are counted where the timer's grid, which went
    // on through the outage, puts them (to the mapping's millisecond).
    const TEventStamp next = ticker.Event(ticker.Next());
    const std::optional<TMonoTime> due = sound->DueFor(next);
    ASSERT_TRUE(due);
    EXPECT_LT(std::chrono::abs(*due - next.due), 2ms) << "the grid moved";
    EXPECT_NE(CommandOutput(std::string(c.listing) + " 2>&1").find("Tockwise"), std::string::npos);

    // As heard: the ticks before the outage on one grid, and those after it
    // on one grid, each exactly; that the two are the same grid is what the
    // line above says (and bench/server_restart.sh measures as heard).
    if (recorder) {
        ticker.TickUntil([] { return false; }, 3s);
        const std::vector<std::int64_t> heardAfter = recorder->Onsets();
        ASSERT_GE(before.size(), 4u) << "too few ticks recorded before the outage";
        ASSERT_GE(heardAfter.size(), 4u) << "too few ticks recorded after it";
        ExpectOneGrid(before, "before");
        ExpectOneGrid(heardAfter, "after");
    }

    sound.reset();
    const std::string text = captured.Restore();
    std::cout << "counted again " << after.count() << " ms after the server was back";
    if (due)
        std::cout << ", due " << std::chrono::duration<double, std::milli>(*due - next.due).count() << " ms off the beat";
    std::cout << "\n" << text;
    EXPECT_EQ(CountOf(text, "the sound server has gone"), 1) << text;
    EXPECT_EQ(CountOf(text, "sound is back"), 1) << text;
}

// Twenty restarts in a row in one run: the ticks come back every time, on
// the grid the timer kept. Long (a minute or more per server), so run by
// bench/server_restarts.sh rather than by CI.
TEST_P(ServerRestart, DISABLED_TwentyRestartsInARow)
{
    constexpr int kRestarts = 20;
    const TRestartCase& c = GetParam();
    const TPrivateServer server = PrivateServer(c.server);
    if (!server.unavailable.empty())
        GTEST_SKIP() << "no private sound server: " << server.unavailable;
    TScopedEnvironment env;
    PointAtServer(env, c.server, server, TestTempDir());
    const std::string script = std::string("bash ") + TOCKWISE_TEST_SERVER_SCRIPTS + "/" + c.script + " ";
    const std::string state = std::string(std::getenv("TOCKWISE_TEST_SERVERS")) +
                              (c.server == TServerKind::PulseAudio ? "/pulse-server.state" : "/pipewire-server.state");
    TCapturedStderr captured("restarts-stderr.txt");
    auto sound = CreateStreamSoundService(CreateSystemAudioBackend(nullptr, RealAudioBackendProbes()), std::chrono::hours(1));
    TTicker ticker(*sound);
    auto counted = [&] { return sound->DueFor(ticker.Event(ticker.Next())).has_value(); };
    ASSERT_TRUE(ticker.TickUntil(counted, 5s)) << "the ticks were never counted in a stream";
    int back = 0;
    for (int restart = 1; restart <= kRestarts; ++restart) {
        ticker.TickUntil([] { return false; }, 1s);
        ASSERT_EQ(std::system((script + "stop-daemons " + state).c_str()), 0);
        EXPECT_TRUE(ticker.TickUntil([&] { return !counted(); }, 5s)) << "restart " << restart << ": not noticed";
        ticker.TickUntil([] { return false; }, 500ms);
        ASSERT_EQ(std::system((script + "start-daemons " + state).c_str()), 0);
        const TMonoTime started = TMonoClock::now();
        if (!ticker.TickUntil(counted, 10s)) {
            ADD_FAILURE() << "restart " << restart << ": the ticks did not come back";
            continue;
        }
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(TMonoClock::now() - started);
        const TEventStamp next = ticker.Event(ticker.Next());
        const std::optional<TMonoTime> due = sound->DueFor(next);
        ASSERT_TRUE(due);
        const double off = std::chrono::duration<double, std::milli>(*due - next.due).count();
        std::cout << "restart " << restart << ": counted again " << after.count() << " ms after the server was back, "
                  << off << " ms off the beat\n";
        EXPECT_LT(std::abs(off), 2.0) << "restart " << restart << ": the grid moved";
        ++back;
    }
    sound.reset();
    const std::string text = captured.Restore();
    EXPECT_EQ(back, kRestarts);
    EXPECT_EQ(CountOf(text, "has gone"), kRestarts) << text;
    EXPECT_EQ(CountOf(text, "sound is back"), kRestarts) << text;
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerRestart, ::testing::ValuesIn(kRestartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// PulseAudio's only sink removed while the stream plays on it, and loaded
// again: the server stayed, so the outage is said as the device's, once,
// and the return once.
TEST(DeviceGone, ASinkRemovedIsSaidAsTheDeviceGoneNotTheServer)
{
    const TPrivateServer server = PrivateServer(TServerKind::PulseAudio);
    if (!server.unavailable.empty())
        GTEST_SKIP() << "no private sound server: " << server.unavailable;
    TScopedEnvironment env;
    PointAtServer(env, TServerKind::PulseAudio, server, TestTempDir());
    TCapturedStderr captured("device-gone-stderr.txt");
    auto sound = CreateStreamSoundService(CreateSystemAudioBackend(nullptr, RealAudioBackendProbes()), std::chrono::hours(1));
    TTicker ticker(*sound);
    auto counted = [&] { return sound->DueFor(ticker.Event(ticker.Next())).has_value(); };
    ASSERT_TRUE(ticker.TickUntil(counted, 5s)) << "the ticks were never counted in a stream";

    ASSERT_EQ(std::system("pactl unload-module module-null-sink"), 0);
    EXPECT_TRUE(ticker.TickUntil([&] { return !counted(); }, 5s)) << "the lost stream was not noticed";
    ticker.TickUntil([] { return false; }, 1s);
    ASSERT_EQ(std::system("pactl load-module module-null-sink sink_name=tockwise_test rate=48000 channels=2 >/dev/null"
                          " && pactl set-default-sink tockwise_test"),
              0);
    EXPECT_TRUE(ticker.TickUntil(counted, 10s)) << "the ticks did not come back";
    sound.reset();

    const std::string text = captured.Restore();
    std::cout << text;
    EXPECT_EQ(CountOf(text, "the sound device has gone"), 1) << text;
    EXPECT_EQ(CountOf(text, "the sound server has gone"), 0) << text;
    EXPECT_EQ(CountOf(text, "sound is back"), 1) << text;
    EXPECT_EQ(CountOf(text, "tockwise:"), 2) << text;
}
