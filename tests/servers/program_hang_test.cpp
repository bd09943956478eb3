// The real program on a private sound server that hangs (its daemon
// stopped with SIGSTOP) before its run starts, or while it plays: ended as
// logout ends it, it saves its settings and ends at once all the same.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sys/types.h>

#include "tests/app/program_fixture.h"
#include "tests/support/os_support.h"
#include "tests/support/private_server.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

// A failure's bound, not the behaviour's measure (a close that waits on the
// server waits libpulse's 30 s time-out or more); bench/server_hang.sh
// measures the real figure.
constexpr auto kEndsAtOnce = 5s;

struct THungCase {
    const char* name;
    TServerKind kind;
    const char* daemonPid;  // the pid file of the daemon stopped, in the server's folder
    bool hungBeforeStart;
};

const THungCase kHungCases[] = {
    {"PulseAudioHungBeforeStart", TServerKind::PulseAudio, "pulse.pid", true},
    {"PulseAudioHungWhilePlaying", TServerKind::PulseAudio, "pulse.pid", false},
    // The program plays to PipeWire natively; stopping the daemon stops its
    // PulseAudio server's graph too.
    {"PipeWireHungBeforeStart", TServerKind::PipeWire, "pipewire.pid", true},
    {"PipeWireHungWhilePlaying", TServerKind::PipeWire, "pipewire.pid", false},
};

class ProgramOnHungServer : public ProgramTest, public ::testing::WithParamInterface<THungCase> {};

} // namespace

TEST_P(ProgramOnHungServer, EndsAtOnceWithItsSettingsSaved)
{
    const THungCase& hung = GetParam();
    const bool hungBeforeStart = hung.hungBeforeStart;
    const TPrivateServer server = PrivateServer(hung.kind);
    if (!server.unavailable.empty())
        GTEST_SKIP() << "no private sound server: " << server.unavailable;
    environment.remove("SDL_AUDIODRIVER");
    environment.remove("PIPEWIRE_REMOTE");
    environment.remove("PULSE_SINK");
    const std::string pulseServer =
        "unix:" + server.folder + (hung.kind == TServerKind::PipeWire ? "/run/pulse/native" : "/native");
    environment.insert("PULSE_SERVER", QString::fromStdString(pulseServer));
    environment.insert("PIPEWIRE_RUNTIME_DIR", QString::fromStdString(hung.kind == TServerKind::PipeWire
                                                                          ? server.folder + "/run"
                                                                          : FreshFolder("no-pipewire")));
    pid_t daemon = 0;
    std::ifstream(server.folder + "/" + hung.daemonPid) >> daemon;
    ASSERT_GT(daemon, 0);
    // The fixture's server serves the tests after this one: let go however this ends.
    struct TLetGo {
        pid_t pid;
        ~TLetGo() { kill(pid, SIGCONT); }
    } letGo{daemon};
    const std::string pactl = "PULSE_SERVER=" + pulseServer + " pactl list sink-inputs 2>&1";

    if (hungBeforeStart)
        kill(daemon, SIGSTOP);
    QProcess* program = Launch({"--start", "--tempo", "240"});
    ASSERT_TRUE(WaitForPlayer());
    if (!hungBeforeStart) {
        EXPECT_TRUE(ProcessUntil([&] { return CommandOutput(pactl).find("Tockwise") != std::string::npos; }))
            << "the program's stream never played";
        kill(daemon, SIGSTOP);
    }
    // A moment of the run on the hung server: the window still answers on the bus.
    const TMonoTime until = TMonoClock::now() + 1s;
    ProcessUntil([&] { return TMonoClock::now() >= until; });
    EXPECT_EQ(PlayerProperty(QStringLiteral("PlaybackStatus")).toString(), "Playing");

    const TMonoTime ending = TMonoClock::now();
    program->terminate();
    const bool ended = ProcessUntil([&] {
        return program->state() == QProcess::NotRunning || TMonoClock::now() - ending > kEndsAtOnce;
    }) && program->state() == QProcess::NotRunning;
    const auto took = TMonoClock::now() - ending;
    kill(daemon, SIGCONT);
    std::cout << "ended " << std::chrono::duration<double, std::milli>(took).count() << " ms after SIGTERM\n"
              << program->readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << "still running " << kEndsAtOnce.count() << " s after SIGTERM";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_EQ(Settings()["Ticks"], "240");
}

INSTANTIATE_TEST_SUITE_P(Servers, ProgramOnHungServer, ::testing::ValuesIn(kHungCases),
                         [](const auto& info) { return std::string(info.param.name); });
