// The real program where no sound server runs at all (no PulseAudio, no
// PipeWire, SDL left with what it finds): a run at the fastest tempo says
// that there is no sound once, and then nothing more, however often the
// ticks look for a server again.

#include <QElapsedTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "tests/app/program_fixture.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

namespace {

// Long enough for twenty ticks at 240 a minute, each of which looks for a
// server again (a few attempts a second at most).
constexpr int kRunMs = 5000;
// The lines the program may say meanwhile: that there is no sound, and at
// most two more from a sound library that will not be kept quiet.
constexpr int kMaxLines = 3;

// A socket where PipeWire's daemon would listen, left behind by one that
// has gone: bound, but nobody answers.
class TStaleSocket {
public:
    explicit TStaleSocket(const std::string& path) : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TStaleSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(path_.c_str());
    }
    TStaleSocket(const TStaleSocket&) = delete;
    TStaleSocket& operator=(const TStaleSocket&) = delete;
    bool Bound() const { return bound_; }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

class NoSoundServerTest : public ProgramTest, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(NoSoundServerTest, IsSaidOnceNotAtEveryTick)
{
    // No server where each client looks: the runtime folder is empty (or
    // holds PipeWire's socket with nobody behind it), and PulseAudio's
    // address leads nowhere.
    for (const char* name : {"SDL_AUDIODRIVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_RUNTIME_PATH"})
        environment.remove(QString::fromLatin1(name));
    const std::string runtime = environment.value("XDG_RUNTIME_DIR").toStdString();
    environment.insert("PULSE_SERVER", QString::fromStdString("unix:" + runtime + "/no-such-server"));
    // And PipeWire's library without its configuration, as where only the
    // library is installed (PulseAudio's desktops): asked, it complains at
    // every attempt.
    environment.insert("PIPEWIRE_CONFIG_DIR", QString::fromStdString(FreshFolder("no-pipewire-config")));
    std::optional<TStaleSocket> stale;
    if (GetParam()) {
        stale.emplace(runtime + "/pipewire-0");
        ASSERT_TRUE(stale->Bound()) << std::strerror(errno);
    }
    QProcess* program = Launch({"--tempo", "240", "--start"});
    ASSERT_TRUE(WaitForPlayer());
    QElapsedTimer running;
    running.start();
    ProcessUntil([&] { return running.elapsed() >= kRunMs; });
    EXPECT_EQ(program->state(), QProcess::Running) << "the program ended without a server";
    EXPECT_EQ(PlayerProperty("PlaybackStatus").toString(), "Playing") << "the run did not go on";
    EXPECT_EQ(Terminate(*program), 0);
    const std::string said = program->readAllStandardError().toStdString();
    EXPECT_LE(CountOf(said, "\n"), kMaxLines) << said;
}

INSTANTIATE_TEST_SUITE_P(PipeWire, NoSoundServerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "StaleSocket" : "NoSocket"; });
