// The service's cues from their files: read ahead on the reader's thread,
// never on the window's thread nor under a server's lock; a file that goes
// bad during a run gives way to the default tone, and a good one put back
// is played again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/sound_stream_service.h"
#include "platform/audio/sound_wave_file.h"
#include "resources/cues/wave_writer.h"
#include "tests/platform/audio/written_ahead_backend.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"
#include "tests/support/wave_bytes.h"

using namespace std::chrono_literals;
using namespace written_ahead;
namespace fs = std::filesystem;

namespace {

// The file's own sound: 20 ms held at 0.5, louder than any part of the
// default tone.
constexpr float kFileLevel = 0.5f;
constexpr int kFileFrames = 960;

enum class THeard { File, DefaultTone, Silence };

// What sounds from `onset` on.
THeard HeardAt(const std::vector<float>& played, std::int64_t onset)
{
    float peak = 0;
    for (std::int64_t f = onset; f < onset + kFileFrames && f < std::int64_t(played.size()); ++f)
        peak = std::max(peak, std::abs(played[std::size_t(f)]));
    return peak > 0.45f ? THeard::File : peak > 0.05f ? THeard::DefaultTone : THeard::Silence;
}

void PutInPlace(const fs::path& path, const std::string& bytes)
{
    const fs::path part = path.string() + ".part";
    std::ofstream(part, std::ios::binary | std::ios::trunc) << bytes;
    fs::rename(part, path);
}

void PutGoodFile(const fs::path& path)
{
    const fs::path part = path.string() + ".part";
    ASSERT_TRUE(WriteWave16(part.string(), std::vector<float>(kFileFrames, kFileLevel), kRate));
    fs::rename(part, path);
}

// A wave file whose header says one sample a second, with 100 of them:
// minutes of sound at the device's rate.
std::string OneSamplePerSecond()
{
    return WaveBytes(1, 16, 1, 200, std::string(200, '\0'));
}

// One timer's ticks through the service on a stream that keeps frames as
// written, its cue files in a folder of the test's own, and what the
// service said.
class StreamCueFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = FreshFolder("stream-cue-files");
        auto owned = std::make_unique<TWrittenAheadBackend>();
        backend_ = owned.get();
        backend_->replaceable = GetReplaceable();
        TCueReader::TOptions options;
        options.folders = [this] { return std::vector<fs::path>{folder_}; };
        options.recheck = 50ms;
        options.say = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            said_.push_back(line);
        };
        options.disk.locate = [this](const std::string& name) {
            Touched();
            return LocateCueFile(name, {folder_});
        };
        options.disk.read = [this](const fs::path& path) {
            Touched();
            return ReadWaveFile(path.string());
        };
        sound_ = CreateStreamSoundService(std::move(owned), std::chrono::hours(1), options);
        ticks_ = std::make_unique<TGridTicker>(*sound_);
    }
    virtual bool GetReplaceable() const { return false; }

    // The stream's frames as far as it has been asked for by now.
    std::vector<float> Played()
    {
        const auto elapsed = TMonoClock::now() - started_;
        return backend_->PlayedUpTo(kAhead + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() *
                                                 kRate / 1000);
    }
    std::vector<std::int64_t> HeardOnsets() { return Onsets(Played()); }
    bool RunUntil(const std::function<bool()>& done)
    {
        return ticks_->Until([&] { return started_ != TMonoTime{} && done(); });
    }
    bool Open()
    {
        const bool opened = ticks_->Until([&] { return backend_->started == 1; });
        started_ = TMonoClock::now();
        return opened;
    }
    std::vector<std::string> Said()
    {
        std::lock_guard lock(mutex_);
        return said_;
    }
    // Each look at the disk: on which thread, and whether the server's
    // lock was held (the window's thread holds it in PlaceInWritten).
    void Touched()
    {
        std::lock_guard lock(mutex_);
        ++touches_;
        if (std::this_thread::get_id() == windowThread_)
            ++onWindowThread_;
    }

    fs::path folder_;
    TWrittenAheadBackend* backend_ = nullptr;
    std::unique_ptr<TSoundService> sound_;
    std::unique_ptr<TGridTicker> ticks_;
    TMonoTime started_{};
    std::mutex mutex_;
    std::vector<std::string> said_;
    int touches_ = 0;
    int onWindowThread_ = 0;
    const std::thread::id windowThread_ = std::this_thread::get_id();
};

} // namespace

// Every tick sounds: the file's sound, then, once the file has gone bad,
// the default tone (said once), then the file's sound again once a good one
// is back. No tick is silent.
TEST_F(StreamCueFiles, AFileThatGoesBadDuringARunGivesWayToTheDefaultToneUntilAGoodOneIsBack)
{
    const fs::path path = folder_ / "soft.wav";
    PutGoodFile(path);
    sound_->Expect({"soft.wav"});
    ASSERT_TRUE(Open());
    ASSERT_TRUE(RunUntil([&] {
        const auto onsets = HeardOnsets();
        return onsets.size() >= 3 && HeardAt(Played(), onsets.back()) == THeard::File;
    })) << "the file's sound never played";

    PutInPlace(path, OneSamplePerSecond());
    std::size_t onsetsWhenSaid = 0;
    ASSERT_TRUE(RunUntil([&] {
        if (Said().empty())
            return false;
        if (onsetsWhenSaid == 0)
            onsetsWhenSaid = HeardOnsets().size();
        return HeardOnsets().size() >= onsetsWhenSaid + 6;
    })) << "nothing was said of the bad file, or the ticks went silent";
    ASSERT_EQ(Said().size(), 1u);
    EXPECT_NE(Said()[0].find("rate of 1 samples per second is out of range"), std::string::npos) << Said()[0];
    {
        const std::vector<float> played = Played();
        const auto onsets = Onsets(played);
        EXPECT_EQ(HeardAt(played, onsets.back()), THeard::DefaultTone);
    }

    PutGoodFile(path);
    ASSERT_TRUE(RunUntil([&] {
        const auto onsets = HeardOnsets();
        return HeardAt(Played(), onsets.back()) == THeard::File;
    })) << "the good file put back was never played again";
    EXPECT_EQ(Said().size(), 1u);

    // No beat went silent: the onsets follow the grid without a gap.
    const auto onsets = HeardOnsets();
    for (std::size_t i = 1; i < onsets.size(); ++i)
        // (The default tone's first sample is silent.)
        EXPECT_NEAR(double(onsets[i] - onsets[i - 1]), 12000, 2) << "a tick missing after onset " << i - 1;
}

namespace {
class StreamCueFilesReplaceable : public StreamCueFiles {
    bool GetReplaceable() const override { return true; }
};
} // namespace

// Where queued frames may be replaced (PulseAudio), cues are handed over
// inside the server's lock: the disk is never reached from there, nor from
// the window's thread at all, while files are read and played all the same.
TEST_F(StreamCueFilesReplaceable, NoCueFileIsLookedAtOnTheWindowsThread)
{
    PutGoodFile(folder_ / "soft.wav");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(RunUntil([&] {
        const auto onsets = HeardOnsets();
        return !onsets.empty() && HeardAt(Played(), onsets.back()) == THeard::File;
    })) << "the file's sound never played";
    // Changed during the run: read again, on the reader's thread.
    PutInPlace(folder_ / "soft.wav", "not a wave");
    ASSERT_TRUE(RunUntil([&] { return !Said().empty(); }));
    ASSERT_TRUE(RunUntil([&] { return ticks_->next >= 12; }));
    std::lock_guard lock(mutex_);
    EXPECT_GT(touches_, 2);
    EXPECT_EQ(onWindowThread_, 0);
}
