// The real program where no sound server runs at all (no PulseAudio, no
// PipeWire, SDL left with what it finds): a run at the fastest tempo says
// that there is no sound once, and then nothing more, however often the
// ticks look for a server again.

#include <QElapsedTimer>

#include <sstream>

#include "tests/app/program_fixture.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

namespace {

// Long enough for twenty ticks at 240 a minute, each of which looks for a
// server again (a few attempts a second at most).
constexpr int kRunMs = 5000;
// The lines the program may say meanwhile: that there is no sound, and at
// most one more from a sound library that will not be kept quiet.
constexpr int kMaxLines = 3;

} // namespace

TEST_F(ProgramTest, NoSoundServerIsSaidOnceNotAtEveryTick)
{
    // No server where each client looks: the runtime folder is empty, and
    // PulseAudio's address leads nowhere.
    for (const char* name : {"SDL_AUDIODRIVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_RUNTIME_PATH"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("PULSE_SERVER", "unix:" + environment.value("XDG_RUNTIME_DIR") + "/no-such-server");
    // And PipeWire's library without its configuration, as where only the
    // library is installed (PulseAudio's desktops): asked, it complains at
    // every attempt.
    environment.insert("PIPEWIRE_CONFIG_DIR", QString::fromStdString(FreshFolder("no-pipewire-config")));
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
