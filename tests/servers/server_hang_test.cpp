// The sound service, as the program makes it, while its private server
// hangs (stopped with SIGSTOP, as a driver stuck in the kernel leaves it),
// and while there is no server yet: the GUI thread goes on as usual, the
// service's end waits on nothing, the hang is said once, and the ticks come
// back as soon as the server answers.
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/sound_stream_service.h"
#include "tests/servers/grid_ticker.h"
#include "tests/support/os_support.h"
#include "tests/support/private_server.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

// Bounds of a failure, not of the behaviour's measure: a GUI thread or an
// end that waits on the server waits seconds (until libpulse's own time-out,
// 30 s), not a fraction of one. bench/server_hang.sh measures the real figures.
constexpr auto kNeverHeldUp = 500ms;
constexpr auto kEndsAtOnce = 2s;

double Ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The longest the GUI thread went without serving a timer due every 10 ms.
class TProbeTimer {
public:
    TProbeTimer()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const TMonoTime now = TMonoClock::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start();
    }
    std::chrono::nanoseconds Longest() const { return longest_; }

private:
    QTimer timer_;
    TMonoTime last_ = TMonoClock::now();
    std::chrono::nanoseconds longest_{0};
};

// A daemon of the private server stopped as a hung one is, and woken again
// when it goes at the latest.
class TStoppedDaemon {
public:
    explicit TStoppedDaemon(const std::string& pidFile)
    {
        std::ifstream(pidFile) >> pid_;
        if (pid_ > 0)
            kill(pid_, SIGSTOP);
    }
    ~TStoppedDaemon() { Wake(); }
    TStoppedDaemon(const TStoppedDaemon&) = delete;
    TStoppedDaemon& operator=(const TStoppedDaemon&) = delete;
    bool Stopped() const { return pid_ > 0 && !woken_; }
    void Wake()
    {
        if (pid_ > 0 && !woken_)
            kill(pid_, SIGCONT);
        woken_ = true;
    }

private:
    pid_t pid_ = 0;
    bool woken_ = false;
};

struct THangCase {
    const char* name;
    TServerKind server;
    const char* daemon;  // the pid file of the daemon that hangs, in the server's folder
    bool pulseOnly;      // PipeWire reached through its PulseAudio server only
    const char* script;
    // How far the beat may stand from where it stood before a stall: the
    // line's noise, well short of a fault's move (a whole buffer, 42.7 ms
    // and more, or the whole stall). PipeWire's line is the driver's own
    // cycle times, good to the frame; PulseAudio's (and PipeWire's PulseAudio
    // server's, which moves its read position a graph cycle at a time) comes
    // from the least delayed of the recent reports, dated as the server sends
    // them (single reports seen 14 ms late beside two busy loops).
    // bench/held_up.sh (HELD=server) measures the beat as heard.
    double boundMs;
};

std::ostream& operator<<(std::ostream& os, const THangCase& c) { return os << c.name; }

const THangCase kHangCases[] = {
    {"PulseAudio", TServerKind::PulseAudio, "pulse.pid", false, "pulse-server.sh", 10.0},
    {"PipeWire", TServerKind::PipeWire, "pipewire.pid", false, "pipewire-server.sh", 2.0},
    {"PipeWirePulse", TServerKind::PipeWire, "pipewire-pulse.pid", true, "pipewire-server.sh", 10.0},
};

class ServerHang : public ::testing::TestWithParam<THangCase> {
protected:
    void SetUp() override
    {
        const THangCase& c = GetParam();
        server_ = PrivateServer(c.server);
        if (!server_.unavailable.empty())
            GTEST_SKIP() << "no private sound server: " << server_.unavailable;
        PointAtServer(env_, c.server, server_, TestTempDir());
        if (c.pulseOnly)
            env_.Set("PIPEWIRE_RUNTIME_DIR", TestTempDir());
    }
    std::unique_ptr<TSoundService> MakeService()
    {
        return CreateStreamSoundService(CreateSystemAudioBackend(nullptr, RealAudioBackendProbes()), 1h);
    }
    std::string Script(const char* command) const
    {
        const THangCase& c = GetParam();
        const std::string state = std::string(std::getenv("TOCKWISE_TEST_SERVERS")) +
                                  (c.server == TServerKind::PulseAudio ? "/pulse-server.state" : "/pipewire-server.state");
        return std::string("bash ") + TOCKWISE_TEST_SERVER_SCRIPTS + "/" + c.script + " " + command + " " + state;
    }

    TPrivateServer server_;
    TScopedEnvironment env_;
};

} // namespace

TEST_P(ServerHang, NeitherTheWindowNorTheEndWaitsOnIt)
{
    const THangCase& c = GetParam();
    TCapturedStderr captured("hang-stderr.txt");
    TProbeTimer probe;
    auto sound = MakeService();
    TTicker ticker(*sound);
    auto counted = [&] { return sound->DueFor(ticker.Event(ticker.Next())).has_value(); };

    // Hung before the first tick: the stream cannot be opened meanwhile.
    TStoppedDaemon hung(server_.folder + "/" + c.daemon);
    ASSERT_TRUE(hung.Stopped());
    EXPECT_FALSE(ticker.TickUntil(counted, 3s)) << "counted in a stream of a stopped server";
    hung.Wake();
    EXPECT_TRUE(ticker.TickUntil(counted, 10s)) << "the ticks did not come once the server answered";
    ticker.TickUntil([] { return false; }, 1s);
    const std::chrono::nanoseconds heldUpOpening = probe.Longest();

    // Hung while the stream plays: the ticks go on being taken, and the
    // service ends at once.
    TStoppedDaemon hungAgain(server_.folder + "/" + c.daemon);
    ticker.TickUntil([] { return false; }, 1s);
    const TMonoTime ending = TMonoClock::now();
    sound.reset();
    const auto ended = TMonoClock::now() - ending;
    hungAgain.Wake();

    const std::string text = captured.Restore();
    std::cout << "GUI thread held up " << Ms(heldUpOpening) << " ms at most while the stream opened, "
              << Ms(probe.Longest()) << " ms in all; the service ended in " << Ms(ended) << " ms\n"
              << text;
    EXPECT_LT(probe.Longest(), kNeverHeldUp);
    EXPECT_LT(ended, kEndsAtOnce);
    EXPECT_EQ(CountOf(text, "does not answer"), 1) << text;
    EXPECT_EQ(CountOf(text, "sound is back"), 1) << text;
}

// The server stalls for 3 s while the stream plays (as a held-up daemon
// does) and goes on: the ticks are counted where the timer's grid, which
// went on meanwhile, puts them, not on a grid moved by the stall.
TEST_P(ServerHang, AfterAStallTheBeatIsBackOnItsGrid)
{
    const THangCase& c = GetParam();
    auto sound = MakeService();
    TTicker ticker(*sound);
    auto counted = [&] { return sound->DueFor(ticker.Event(ticker.Next())).has_value(); };
    ASSERT_TRUE(ticker.TickUntil(counted, 5s)) << "the ticks were never counted in a stream";
    ticker.TickUntil([] { return false; }, 2s);
    auto offGrid = [&] {
        const TEventStamp next = ticker.Event(ticker.Next());
        const std::optional<TMonoTime> due = sound->DueFor(next);
        return due ? std::optional<double>(Ms(*due - ticker.Unsteered(next.index))) : std::nullopt;
    };
    const std::optional<double> before = offGrid();
    {
        TStoppedDaemon stalled(server_.folder + "/" + c.daemon);
        ASSERT_TRUE(stalled.Stopped());
        ticker.TickUntil([] { return false; }, 3s);
    }
    // The first cycles after a stall may still move the line; the ticks
    // after them are what is heard from then on. The grid's first tick went
    // on the first frame the stream could reach, so the grid stands where
    // it stood before the stall, to the line's noise.
    ticker.TickUntil([] { return false; }, 3s);
    const std::optional<double> after = offGrid();
    ASSERT_TRUE(before && after) << "not counted in a stream";
    std::cout << "counted " << *before << " ms from the timer's grid before the stall, " << *after
              << " ms after it\n";
    EXPECT_LT(std::abs(*after - *before), c.boundMs) << "the beat moved with the stall";
}

// A service that goes while its stream is still being opened from a hung
// server leaves the opening behind.
TEST_P(ServerHang, AnOpeningLeftBehindHoldsUpNothing)
{
    const THangCase& c = GetParam();
    TStoppedDaemon hung(server_.folder + "/" + c.daemon);
    ASSERT_TRUE(hung.Stopped());
    auto sound = MakeService();
    TTicker ticker(*sound);
    ticker.TickUntil([] { return false; }, 500ms);
    const TMonoTime ending = TMonoClock::now();
    sound.reset();
    const auto ended = TMonoClock::now() - ending;
    std::cout << "the service ended in " << Ms(ended) << " ms\n";
    EXPECT_LT(ended, kEndsAtOnce);
}

// No server when the service starts: SDL's audio serves meanwhile (here it
// has no device), and a server that starts later is used once it answers.
TEST_P(ServerHang, AServerThatStartsLaterIsUsedOnceItAnswers)
{
    if (GetParam().pulseOnly)
        GTEST_SKIP() << "the same daemons as PipeWire's";
    TCapturedStderr captured("later-stderr.txt");
    ASSERT_EQ(std::system(Script("stop-daemons").c_str()), 0);
    auto sound = MakeService();
    TTicker ticker(*sound);
    auto counted = [&] { return sound->DueFor(ticker.Event(ticker.Next())).has_value(); };
    EXPECT_FALSE(ticker.TickUntil(counted, 2s)) << "counted in a stream with no server";

    ASSERT_EQ(std::system(Script("start-daemons").c_str()), 0);
    const TMonoTime answering = TMonoClock::now();
    EXPECT_TRUE(ticker.TickUntil(counted, 10s)) << "the server that started was not used";
    const auto after = TMonoClock::now() - answering;
    sound.reset();

    const std::string text = captured.Restore();
    std::cout << "counted " << Ms(after) << " ms after the server answered\n" << text;
    // The fallback's "no audio device", once, and the server taken up (on a
    // slow machine also that an opening took long, and then that sound is
    // back): no line for each attempt, and none of the libraries' own.
    EXPECT_LE(CountOf(text, "\n"), 4) << text;
    EXPECT_EQ(CountOf(text, "\n"), CountOf(text, "tockwise: ")) << text;
    EXPECT_EQ(CountOf(text, "answers; playing through it"), 1) << text;
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerHang, ::testing::ValuesIn(kHangCases),
                         [](const auto& info) { return std::string(info.param.name); });
