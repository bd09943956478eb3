// The real program with cue files of its working folder that cannot be
// played: it runs on with the default sound, says so once for each, and
// closes as usual, its settings saved.

#include <chrono>

#include "tests/app/program_fixture.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"
#include "tests/support/wave_bytes.h"

namespace {

// A wave file's header saying one sample a second, with 400 KB of data:
// days of sound at the device's rate.
std::string OneSamplePerSecond()
{
    constexpr std::uint32_t kData = 400000;
    return WaveBytes(1, 16, 1, kData, std::string(kData, '\x10'));
}

TEST_F(ProgramTest, ACueFileThatCannotBePlayedGivesTheDefaultSoundAndTheSettingsAreSaved)
{
    workingFolder = FreshFolder("program-cwd");
    WriteFileBytes(workingFolder + "/soft.wav", OneSamplePerSecond());
    WriteFileBytes(workingFolder + "/loud.wav", "no wave at all");
    const std::string heard = HearThrough(environment);
    auto program = Launch({"--tempo", "120", "--start"});
    ASSERT_TRUE(WaitForPlayer());
    // A few beats of the run: a soft one among them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    ProcessUntil([&] { return std::chrono::steady_clock::now() >= until || program->state() != QProcess::Running; });
    ASSERT_EQ(program->state(), QProcess::Running) << program->readAllStandardError().toStdString();
    EXPECT_EQ(PlayerProperty(QStringLiteral("PlaybackStatus")).toString(), "Playing");

    EXPECT_EQ(Terminate(*program), 0);
    EXPECT_EQ(Settings()["Ticks"], "120");
    EXPECT_TRUE(HasSound(heard)) << "the default sound did not play";
    const std::string said = program->readAllStandardError().toStdString();
    EXPECT_EQ(CountOf(said, "cannot be played"), 2) << said;
    EXPECT_EQ(CountOf(said, "soft.wav cannot be played (its rate of 1 samples per second is out of range)"), 1)
        << said;
    EXPECT_EQ(CountOf(said, "loud.wav cannot be played (it is not a wave file)"), 1) << said;
    EXPECT_EQ(CountOf(said, "does not answer"), 0) << said;
}

} // namespace
