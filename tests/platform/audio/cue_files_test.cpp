// Finding cue files, reading them ahead, noticing changes, and refusing
// the ones that cannot be played.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/audio/sound_cue_files.h"
#include "platform/audio/sound_cue_reader.h"
#include "platform/audio/sound_wave_file.h"
#include "resources/cues/wave_writer.h"
#include "tests/support/test_support.h"
#include "tests/support/wave_bytes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;

// Three folders standing for the working directory, the program's directory
// and the data directory, private to one test.
class CueFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(TestTempDir()) / "cues" / (std::string(info->test_suite_name()) + "." + info->name());
        for (const char* name : {"cwd", "exe", "data"})
            fs::create_directories(root_ / name);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::vector<fs::path> Folders() const { return {root_ / "cwd", root_ / "exe", root_ / "data"}; }
    fs::path Root() const { return root_; }

    static std::vector<float> Tone(int length, float level)
    {
        return std::vector<float>(std::size_t(length), level);
    }

private:
    fs::path root_;
};

} // namespace

// Puts `bytes` in place of `path` at once, as an editor saves: a reader
// never sees it half written.
void ReplaceFile(const fs::path& path, const std::string& bytes)
{
    const fs::path part = path.string() + ".part";
    std::ofstream(part, std::ios::binary | std::ios::trunc) << bytes;
    fs::rename(part, path);
}

bool ReplaceWave(const fs::path& path, const std::vector<float>& samples, int rate)
{
    const fs::path part = path.string() + ".part";
    if (!WriteWave16(part.string(), samples, rate))
        return false;
    fs::rename(part, path);
    return true;
}

struct TLookupCase {
    std::vector<std::string> holders;  // folders that have the file
    std::string expected;              // the one it is taken from
};

void PrintTo(const TLookupCase& c, std::ostream* os)
{
    for (const auto& h : c.holders)
        *os << h << " ";
    *os << "-> " << c.expected;
}

class CueLookup : public CueFolders, public ::testing::WithParamInterface<TLookupCase> {};

TEST_P(CueLookup, BareNameIsTakenFromTheFirstFolderThatHasIt)
{
    for (const auto& holder : GetParam().holders)
        ASSERT_TRUE(WriteWave16((Root() / holder / "loud.wav").string(), Tone(10, 0.5f), kRate));
    const auto found = FindCueFile("loud.wav", Folders());
    if (GetParam().expected.empty()) {
        EXPECT_FALSE(found.has_value());
    } else {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, Root() / GetParam().expected / "loud.wav");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CueLookup,
                         ::testing::Values(TLookupCase{{"cwd", "exe", "data"}, "cwd"},
                                           TLookupCase{{"exe", "data"}, "exe"}, TLookupCase{{"data"}, "data"},
                                           TLookupCase{{"cwd", "data"}, "cwd"}, TLookupCase{{}, ""}));

TEST_F(CueFolders, NameWithADirectoryIsUsedAsGiven)
{
    ASSERT_TRUE(WriteWave16((Root() / "cwd" / "fin.wav").string(), Tone(10, 0.5f), kRate));
    ASSERT_TRUE(WriteWave16((Root() / "data" / "fin.wav").string(), Tone(10, 0.5f), kRate));
    const fs::path given = Root() / "data" / "fin.wav";
    EXPECT_EQ(FindCueFile(given.string(), Folders()), given);
    EXPECT_FALSE(FindCueFile((Root() / "exe" / "fin.wav").string(), Folders()).has_value());
}

TEST(CueSearchFolders, WorkingDirectoryThenProgramDirectoryThenDataDirectory)
{
    const auto folders = CueSearchFolders();
    ASSERT_EQ(folders.size(), 4u);
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(folders[0], fs::current_path());
    EXPECT_EQ(folders[1], exeDir);
    EXPECT_EQ(folders[2], exeDir.parent_path() / "share" / "tockwise");
    EXPECT_EQ(folders[3], fs::path(TOCKWISE_DATA_DIR));
}

TEST_F(CueFolders, FileIsConvertedToMonoFloatAtTheDeviceRate)
{
    const fs::path path = Root() / "cwd" / "soft.wav";
    ASSERT_TRUE(WriteWave16(path.string(), Tone(2400, 0.5f), 24000));  // 100 ms at half the rate
    const auto samples = LoadWaveFile(path.string(), kRate);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->rate, kRate);
    EXPECT_NEAR(double(samples->samples.size()), 4800, 48);
    EXPECT_NEAR(samples->samples[2400], 0.5, 0.01);
}

namespace {

// A reader over the test's folders that keeps what it said, and counts how
// often each file was read.
class ReaderFolders : public CueFolders {
protected:
    TCueReader::TOptions Options(std::chrono::milliseconds recheck = std::chrono::hours(1))
    {
        TCueReader::TOptions options;
        options.folders = [this] { return Folders(); };
        options.recheck = recheck;
        options.say = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            said_.push_back(line);
        };
        options.disk.read = [this](const fs::path& path) {
            {
                std::lock_guard lock(mutex_);
                ++reads_[path.filename().string()];
            }
            return ReadWaveFile(path.string());
        };
        return options;
    }
    std::vector<std::string> Said()
    {
        std::lock_guard lock(mutex_);
        return said_;
    }
    int Reads(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        return reads_[name];
    }
    static TCueSamplesPtr Read(TCueReader& reader, const std::string& name)
    {
        return reader.Table()->Find(name, reader.Table()->rate);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> said_;
    std::map<std::string, int> reads_;
};

} // namespace

TEST_F(ReaderFolders, UnchangedFileIsReadOnceAndAChangedOneAgain)
{
    const fs::path path = Root() / "cwd" / "mark.wav";
    ASSERT_TRUE(WriteWave16(path.string(), Tone(480, 0.5f), kRate));
    TCueReader reader(Options());
    reader.Prepare(kRate);
    reader.Want({"mark.wav"});
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    const auto first = Read(reader, "mark.wav");
    ASSERT_TRUE(first);
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    EXPECT_EQ(Read(reader, "mark.wav"), first);
    EXPECT_EQ(Reads("mark.wav"), 1);

    ASSERT_TRUE(ReplaceWave(path, Tone(960, -0.25f), kRate));
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    const auto second = Read(reader, "mark.wav");
    ASSERT_TRUE(second);
    EXPECT_EQ(Reads("mark.wav"), 2);
    EXPECT_EQ(second->samples.size(), 960u);
    EXPECT_NEAR(second->samples[10], -0.25, 0.001);
}

TEST_F(ReaderFolders, PlayableFileIsReadAndConvertedToTheStreamsRate)
{
    ASSERT_TRUE(WriteWave16((Root() / "exe" / "loud.wav").string(), Tone(480, 0.5f), kRate));
    TCueReader reader(Options());
    reader.Want({"loud.wav"});
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    // Read before any stream says its rate; converted, without the disk, when one does.
    reader.Prepare(kRate / 2);
    const auto samples = reader.Table()->Find("loud.wav", kRate / 2);
    ASSERT_TRUE(samples);
    EXPECT_NEAR(double(samples->samples.size()), 240, 4);
    EXPECT_FALSE(reader.Table()->Find("loud.wav", kRate)) << "at a rate the stream does not play";
    EXPECT_EQ(Reads("loud.wav"), 1);
    EXPECT_TRUE(Said().empty());
}


struct TBrokenCase {
    std::string name;
    std::string content;  // empty: no file at all
    std::string said;     // in the line said about it; empty: nothing said
};

void PrintTo(const TBrokenCase& c, std::ostream* os) { *os << c.name; }

class CueFileBroken : public ReaderFolders, public ::testing::WithParamInterface<TBrokenCase> {};

// Whatever the file holds, the reader ends its look with no sound for the
// name (the default tone plays), says why in one line, and reads the file
// at most once.
TEST_P(CueFileBroken, FileThatCannotBePlayedHasNoSoundAndOneLineSaysWhy)
{
    const fs::path path = Root() / "cwd" / "loud.wav";
    if (!GetParam().content.empty())
        std::ofstream(path, std::ios::binary) << GetParam().content;
    TCueReader reader(Options());
    reader.Prepare(kRate);
    reader.Want({"loud.wav"});
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    EXPECT_FALSE(reader.Table()->Find("loud.wav", kRate));
    const auto said = Said();
    if (GetParam().said.empty()) {
        EXPECT_TRUE(said.empty());
        return;
    }
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(path.string()), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(GetParam().said), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("playing the default sound instead"), std::string::npos) << said[0];
    EXPECT_LE(Reads("loud.wav"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CueFileBroken,
    ::testing::Values(
        TBrokenCase{"Missing", "", ""}, TBrokenCase{"NotAWave", "just some text", "it is not a wave file"},
        TBrokenCase{"CutShort", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), "cannot be decoded"},
        // One sample a second and 400 KB of data: hours of sound at the
        // device's rate, once converted.
        TBrokenCase{"OneSamplePerSecond", WaveBytes(1, 16, 1, 400000, std::string(400000, '\x10')),
                    "rate of 1 samples per second is out of range"},
        TBrokenCase{"HugeRate", WaveBytes(1000000, 16, 1, 4000, std::string(4000, '\x10')), "out of range"},
        TBrokenCase{"TooLong", WaveBytes(1000, 8, 1, 20000, std::string(20000, '\x80')), "longer than 10 seconds"},
        TBrokenCase{"NoChannels", WaveBytes(48000, 16, 0, 400, std::string(400, '\x10')), "cannot be decoded"},
        TBrokenCase{"NoData", WaveBytes(48000, 16, 1, 0, ""), "holds no sound"},
        TBrokenCase{"TooLarge", WaveBytes(48000, 16, 1, 5 << 20, std::string(5 << 20, '\x10')), "larger than 4 MB"}),
    [](const auto& info) { return info.param.name; });

// A data chunk that claims more than the file holds plays what it holds.
TEST_F(CueFolders, DataClaimedBeyondTheFilePlaysWhatTheFileHolds)
{
    const std::string data(960, '\x20');  // 480 samples of 0x2020
    std::ofstream(Root() / "cwd" / "fin.wav", std::ios::binary) << WaveBytes(48000, 16, 1, 0xfffffff0u, data);
    const TWaveSound read = ReadWaveFile((Root() / "cwd" / "fin.wav").string());
    ASSERT_TRUE(read.sound) << read.refusal;
    EXPECT_EQ(read.sound->samples.size(), 480u);
    EXPECT_NEAR(read.sound->samples[100], 0x2020 / 32768.0, 1e-3);
}

// A file that goes bad while in use leaves its name without a sound (the
// default tone), said once; a good one put back is read and used again.
TEST_F(ReaderFolders, ABadFileInUseIsDroppedOnceAndAGoodOneIsTakenAgain)
{
    const fs::path path = Root() / "cwd" / "soft.wav";
    ASSERT_TRUE(WriteWave16(path.string(), Tone(480, 0.5f), kRate));
    TCueReader reader(Options(std::chrono::milliseconds(0)));
    reader.Prepare(kRate);
    reader.Want({"soft.wav"});
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    ASSERT_TRUE(Read(reader, "soft.wav"));

    ReplaceFile(path, WaveBytes(1, 16, 1, 200, std::string(200, '\0')));
    // In use: looked at again without being asked.
    ASSERT_TRUE(ProcessUntil([&] {
        reader.InUse();
        return !Read(reader, "soft.wav");
    }));
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    EXPECT_EQ(Said().size(), 1u);

    ASSERT_TRUE(ReplaceWave(path, Tone(960, 0.5f), kRate));
    ASSERT_TRUE(ProcessUntil([&] {
        reader.InUse();
        return Read(reader, "soft.wav") != nullptr;
    }));
    EXPECT_EQ(Read(reader, "soft.wav")->samples.size(), 960u);
    EXPECT_EQ(Said().size(), 1u);
}

// Played at every beat, a name costs the disk one look per interval at most:
// none when the last look is more recent.
TEST_F(ReaderFolders, FilesInUseAreLookedAtAgainOnlyOncePerInterval)
{
    const fs::path path = Root() / "cwd" / "loud.wav";
    ASSERT_TRUE(WriteWave16(path.string(), Tone(480, 0.5f), kRate));
    TCueReader reader(Options(std::chrono::hours(1)));
    reader.Prepare(kRate);
    reader.Want({"loud.wav"});
    ASSERT_TRUE(reader.WaitForLook(std::chrono::seconds(20)));
    ASSERT_TRUE(ReplaceWave(path, Tone(960, 0.5f), kRate));
    for (int i = 0; i < 100; ++i)
        reader.InUse();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Read(reader, "loud.wav")->samples.size(), 480u) << "looked at again within the interval";

    TCueReader often(Options(std::chrono::milliseconds(0)));
    often.Prepare(kRate);
    often.Want({"loud.wav"});
    ASSERT_TRUE(often.WaitForLook(std::chrono::seconds(20)));
    ASSERT_TRUE(ReplaceWave(path, Tone(240, 0.5f), kRate));
    EXPECT_TRUE(ProcessUntil([&] {
        often.InUse();
        const auto cue = Read(often, "loud.wav");
        return cue && cue->samples.size() == 240u;
    }));
}
