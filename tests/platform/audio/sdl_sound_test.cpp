// The real SDL service, on SDL's dummy and disk drivers and with no driver
// at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/audio/audio_backend_choice.h"
#include "platform/audio/sound.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

// An event of a timer that ticks every 250 ms, due at `due`.
TEventStamp EventDueAt(TMonoTime due, std::int64_t index = 1)
{
    static const int timer = 0;
    return TEventStamp{TGridStamp{&timer, 1, 250'000'000, 1}, index, due};
}

} // namespace

TEST(SdlSound, PlayReturnsAtOnceOnTheDummyDriver)
{
    TScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto sound = CreateSdlSoundService();
    const auto before = TMonoClock::now();
    for (const char* name : {"soft.wav", "loud.wav", "mark.wav", "fin.wav", "no-such-cue.wav"})
        sound->Play(name, std::nullopt);
    sound->Play("loud.wav", EventDueAt(TMonoClock::now() + 50ms));
    // Playing any of them to the end would take longer than the longest cue alone.
    EXPECT_LT(TMonoClock::now() - before, 1s);
}

// Whether SDL's audio thread is running in this process.
bool AudioThreadRunning()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("SDLAudio", 0) == 0)
            return true;
    }
    return false;
}

// Freed while its cues play, the service closes the device with it, every
// time: SDL's audio thread is gone once the service is. A service that has
// played nothing opens no device.
TEST(SdlSound, DestroyedWhilePlaying)
{
    TScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    for (int i = 0; i < 3; ++i) {
        auto sound = CreateSdlSoundService();
        sound->Play("fin.wav", std::nullopt);
        sound->Play("mark.wav", EventDueAt(TMonoClock::now()));
        ASSERT_TRUE(ProcessUntil(AudioThreadRunning)) << "no device opened for the cues";
        std::this_thread::sleep_for(20ms);  // let the callback take them
        sound.reset();
        EXPECT_FALSE(AudioThreadRunning()) << "the device outlived its service, round " << i;
    }
    auto unused = CreateSdlSoundService();
    EXPECT_FALSE(AudioThreadRunning()) << "opened before any cue";
    unused.reset();
}

// No device is open until the first cue; an idle service closes it again,
// so nothing wakes up for it, and the next cue opens it anew. (SDL names its
// thread from the thread itself, so the name may come a moment after the
// device opened.)
TEST(SdlSound, OpensTheDeviceForACueAndClosesItWhenIdle)
{
    TScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto sound = CreateSdlSoundService(100ms);
    const TMonoTime settled = TMonoClock::now() + 300ms;
    ProcessUntil([&] { return TMonoClock::now() >= settled; });
    EXPECT_FALSE(AudioThreadRunning()) << "opened before any cue";

    sound->Play("soft.wav", EventDueAt(TMonoClock::now()));
    EXPECT_TRUE(ProcessUntil(AudioThreadRunning));
    EXPECT_TRUE(ProcessUntil([] { return !AudioThreadRunning(); })) << "still open";

    sound->Play("loud.wav", EventDueAt(TMonoClock::now(), 2));
    EXPECT_TRUE(ProcessUntil(AudioThreadRunning));
    sound.reset();
    EXPECT_FALSE(AudioThreadRunning());
}

// The window reads how late its pictures must be shown (the output's
// delay) at any time, also while the stream is being opened on its own
// thread: it reads nothing the opening writes (ThreadSanitizer would say
// so), and once the stream runs the delay holds the output's latency.
TEST(SdlSound, OutputDelayIsReadWhileTheStreamOpens)
{
    TScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto sound = CreateSdlSoundService(100ms);
    const auto closed = sound->OutputDelay();
    for (std::int64_t round = 1; round <= 2; ++round) {
        sound->Play("soft.wav", EventDueAt(TMonoClock::now(), round));
        std::chrono::nanoseconds delay{0};
        EXPECT_TRUE(ProcessUntil([&] {
            delay = sound->OutputDelay();
            return AudioThreadRunning() && delay > closed;
        })) << "round " << round << ": the delay stays " << delay.count() << " ns";
        EXPECT_TRUE(ProcessUntil([] { return !AudioThreadRunning(); })) << "still open";
    }
}

TEST(SdlSound, NoAudioDeviceRunsSilentlyAndSaysSoOnce)
{
    TScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    TCapturedStderr captured("stderr.txt");
    auto sound = CreateSdlSoundService();
    for (int i = 0; i < 5; ++i)
        sound->Play("loud.wav", EventDueAt(TMonoClock::now(), i));
    sound.reset();
    const std::string text = captured.Restore();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("without sound"), std::string::npos) << text;
}

// A device that fails under the stream (SDL's disk driver writing to a full
// disk: SDL marks it lost) is noticed, said once, and reopened on the
// default as soon as a cue wants it; the cues then sound there.
TEST(SdlSound, ALostDeviceIsReopenedForTheNextCue)
{
    TScopedEnv driver("SDL_AUDIODRIVER", "disk");
    TScopedEnv delay("SDL_DISKAUDIODELAY", "5");
    std::optional<TScopedEnv> file(std::in_place, "SDL_DISKAUDIOFILE", "/dev/full");
    TCapturedStderr captured("lost-device-stderr.txt");
    auto sound = CreateSdlSoundService();
    std::int64_t index = 0;
    TMonoTime lastCue{};
    auto playUntil = [&](const std::function<bool()>& done) {
        return ProcessUntil([&] {
            if (TMonoClock::now() - lastCue >= 50ms) {
                lastCue = TMonoClock::now();
                sound->Play("loud.wav", EventDueAt(lastCue, ++index));
            }
            return done();
        });
    };
    auto said = [&](const char* what) {
        std::ifstream in(TestTempDir() + "/lost-device-stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {}).find(what) != std::string::npos;
    };
    EXPECT_TRUE(playUntil([&] { return said("has gone"); })) << "the lost device was not noticed";

    const std::string output = TestTempDir() + "/lost-device.raw";
    std::filesystem::remove(output);
    file.reset();
    file.emplace("SDL_DISKAUDIOFILE", output);
    // The line of its return, whole ("... until it is back" ends the loss's line).
    EXPECT_TRUE(playUntil([&] { return said("tockwise: sound is back\n"); })) << "the device was not reopened";
    // What was written after it came back holds the cues, not only silence.
    // The disk driver writes many times faster than real time: each look
    // reads only what was added since the last, at most a few megabytes,
    // so that a look never outgrows the wait's bound (reading the whole
    // file each time did, under ThreadSanitizer on a busy machine).
    std::streamoff looked = 0;
    auto heard = [&] {
        std::ifstream in(output, std::ios::binary);
        in.seekg(looked);
        std::vector<char> block(1 << 16);
        for (int blocks = 0; in && blocks < 64; ++blocks) {
            in.read(block.data(), std::streamsize(block.size()));
            const auto got = std::size_t(in.gcount());
            looked += std::streamoff(got);
            if (std::any_of(block.begin(), block.begin() + std::ptrdiff_t(got), [](char c) { return c != 0; }))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(playUntil(heard)) << "no cue reached the reopened device";
    sound.reset();
    const std::string text = captured.Restore();
    // Each said once (SDL's disk driver adds lines of its own).
    EXPECT_EQ(CountOf(text, "tockwise: the sound server has gone"), 1) << text;
    EXPECT_EQ(CountOf(text, "tockwise: sound is back"), 1) << text;
}

// SDL's audio started and ended on two threads at once, as by a link left
// to end on its own beside the next link: each backend finds SDL's audio,
// and under ThreadSanitizer no start or end overlaps another.
TEST(SdlSound, BackendsMadeAndEndedOnTwoThreadsAtOnceEachFindTheAudio)
{
    TScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    constexpr int kEach = 50;
    std::atomic<int> available{0};
    auto makeAndEnd = [&] {
        for (int i = 0; i < kEach; ++i)
            if (CreateSdlAudioBackend()->Available())
                ++available;
    };
    std::thread first(makeAndEnd);
    std::thread second(makeAndEnd);
    first.join();
    second.join();
    EXPECT_EQ(available.load(), 2 * kEach);
}
