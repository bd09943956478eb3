// Finding cue files, reading them, noticing changes, and the default tone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/sound_cue_files.h"
#include "resources/cues/wave_writer.h"
#include "tests/support/test_support.h"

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
    TCueFileCache cache(kRate);
    const auto samples = cache.Get(path);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->rate, kRate);
    EXPECT_NEAR(double(samples->samples.size()), 4800, 48);
    EXPECT_NEAR(samples->samples[2400], 0.5, 0.01);
}

TEST_F(CueFolders, UnchangedFileIsReadOnceAndAChangedOneAgain)
{
    const fs::path path = Root() / "cwd" / "mark.wav";
    ASSERT_TRUE(WriteWave16(path.string(), Tone(480, 0.5f), kRate));
    TCueFileCache cache(kRate);
    const auto first = cache.Get(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.Get(path), first);

    ASSERT_TRUE(WriteWave16(path.string(), Tone(960, -0.25f), kRate));
    const auto second = cache.Get(path);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->samples.size(), 960u);
    EXPECT_NEAR(second->samples[10], -0.25, 0.001);
}

struct TBrokenCase {
    std::string name;
    std::string content;  // empty: no file at all
};

void PrintTo(const TBrokenCase& c, std::ostream* os) { *os << c.name; }

class CueLibraryBroken : public CueFolders, public ::testing::WithParamInterface<TBrokenCase> {};

TEST_P(CueLibraryBroken, FileThatCannotBePlayedGivesTheDefaultTone)
{
    if (!GetParam().content.empty())
        std::ofstream(Root() / "cwd" / "loud.wav", std::ios::binary) << GetParam().content;
    TCueLibrary library(kRate, [this] { return Folders(); });
    const auto samples = library.Samples("loud.wav");
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples, library.DefaultTone());
    EXPECT_GT(samples->samples.size(), std::size_t(kRate / 20));
}

INSTANTIATE_TEST_SUITE_P(Cases, CueLibraryBroken,
                         ::testing::Values(TBrokenCase{"Missing", ""}, TBrokenCase{"NotAWave", "just some text"},
                                           TBrokenCase{"CutShort", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16)}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CueFolders, PlayableFileIsPlayedInsteadOfTheDefaultTone)
{
    ASSERT_TRUE(WriteWave16((Root() / "exe" / "loud.wav").string(), Tone(480, 0.5f), kRate));
    TCueLibrary library(kRate, [this] { return Folders(); });
    const auto samples = library.Samples("loud.wav");
    ASSERT_TRUE(samples);
    EXPECT_NE(samples, library.DefaultTone());
    EXPECT_EQ(samples->samples.size(), 480u);
}

// A beat must not cost a look at the disk: within the interval the name's
// last answer stands, even for a file since replaced or removed; after it,
// the disk is seen as it is now.
TEST_F(CueFolders, ANameIsLookedUpOnDiskAtMostOncePerInterval)
{
    const fs::path path = Root() / "cwd" / "loud.wav";
    ASSERT_TRUE(WriteWave16(path.string(), Tone(480, 0.5f), kRate));
    TMonoTime now{};
    TCueLibrary library(kRate, [this] { return Folders(); }, [&now] { return now; });
    const auto first = library.Samples("loud.wav");
    ASSERT_EQ(first->samples.size(), 480u);

    ASSERT_TRUE(WriteWave16(path.string(), Tone(960, 0.5f), kRate));
    now += TCueLibrary::kRecheckInterval - std::chrono::milliseconds(1);
    EXPECT_EQ(library.Samples("loud.wav"), first);
    now += std::chrono::milliseconds(1);
    EXPECT_EQ(library.Samples("loud.wav")->samples.size(), 960u);

    fs::remove(path);
    EXPECT_EQ(library.Samples("loud.wav")->samples.size(), 960u);
    now += TCueLibrary::kRecheckInterval;
    EXPECT_EQ(library.Samples("loud.wav"), library.DefaultTone());
}
