// Files that cannot be written or are not settings at all: reads give the
// default, a write that cannot be done says so and leaves the file whole.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "platform/ini/inifile.h"
#include "platform/base/messages.h"
#include "platform/base/sysutils.h"
#include "tests/support/os_support.h"

namespace {

// Puts TIniFile before paths it cannot write and contents that are not settings, then checks both
// what it answers and what is left on disk. FailureOfWrite turns the exception of a failed write
// into text, which is compared with CannotWriteMessage for the full path. Folder listings
// afterwards show that no helper file stayed behind. The tests that depend on user rights or a
// size limit do the write in a child process and get the outcome as its exit status. The last
// group sets a good section behind bulk data and checks that writes leave the data alone. This
// text has a comment and a second section, so a rewrite that drops either is noticed.
const std::string Settings = "; keep me\n[S]\nk=1\n[Other]\nx=y\n";

// Writes k=2 and gives the message of the failure ("" when it worked).
std::string FailureOfWrite(const std::string& path)
{
    try {
        TIniFile(path).WriteString("S", "k", "2");
    } catch (const EIniFileException& e) {
        // Another type of exception is not caught here and fails the test.
        return e.Message();
    }
    return "";
}

TEST(IniFaultTest, FolderInPlaceOfTheFile)
{
    const std::string folder = FreshFolder("dir");
    const std::string path = folder + "/t.ini";
    // Makes t.ini itself a folder with something in it: the path exists but is no file to read or
    // replace.
    WriteFileBytes(path + "/inside", "x");
    EXPECT_EQ(TIniFile(path).ReadInteger("S", "k", 7), 7);
    EXPECT_EQ(FailureOfWrite(path), CannotWriteMessage(path));
    EXPECT_EQ(FolderEntries(path), std::vector<std::string> {"inside"});
    // Looks beside the path as well, where a half-done write could have left a file.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> {"t.ini"});
}

TEST(IniFaultTest, FileInPlaceOfTheFolder)
{
    const std::string folder = FreshFolder("notafolder");
    WriteFileBytes(folder + "/plain", Settings);
    // The path runs through a plain file, so opening it fails for another reason than a missing
    // entry. A read must still give the default.
    const std::string path = folder + "/plain/t.ini";
    EXPECT_EQ(TIniFile(path).ReadInteger("S", "k", 7), 7);
    EXPECT_EQ(FailureOfWrite(path), CannotWriteMessage(path));
    EXPECT_EQ(ReadFileBytes(folder + "/plain"), Settings);
}

TEST(IniFaultTest, MissingFolderOfAPathIsNotCreated)
{
    const std::string folder = FreshFolder("nofolder");
    const std::string path = folder + "/missing/t.ini";
    EXPECT_EQ(FailureOfWrite(path), CannotWriteMessage(path));
    // An empty listing rules out both the missing folder and a stray file.
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST(IniFaultTest, ConfigurationFolderThatCannotBeMade)
{
    const std::string folder = FreshFolder("badconfig");
    WriteFileBytes(folder + "/plain", Settings);
    // A bare file name is looked up in the configuration folder. This one would have to be made
    // below a plain file, which cannot work.
    TScopedEnv config("XDG_CONFIG_HOME", folder + "/plain/config");
    // The message names the resolved path, not the bare name the caller gave.
    EXPECT_EQ(FailureOfWrite("Tockwise.ini"), CannotWriteMessage(folder + "/plain/config/Tockwise.ini"));
    EXPECT_EQ(ReadFileBytes(folder + "/plain"), Settings);
}

TEST(IniFaultTest, FifoInPlaceOfTheFileNeitherBlocksNorIsWritten)
{
    const std::string folder = FreshFolder("fifo");
    const std::string path = folder + "/t.ini";
    // Opening a FIFO the ordinary way waits for the other end, and nobody opens that here, so a
    // mistake would show as a hang rather than a failed check.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(TIniFile(path).ReadInteger("S", "k", 7), 7);
    EXPECT_EQ(FailureOfWrite(path), CannotWriteMessage(path));
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // A write that renamed a new file over the path would have left a regular file here.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Read-only file and read-only folder, tried by a process without the powers
// that let root write anyway.
struct TReadOnlyCase {
    std::string name;
    mode_t fileMode;
    mode_t folderMode;
};

std::ostream& operator<<(std::ostream& os, const TReadOnlyCase& c) { return os << c.name; }

class IniReadOnlyTest : public ::testing::TestWithParam<TReadOnlyCase> {};

TEST_P(IniReadOnlyTest, WriteFailsAndTheFileStaysAsItWas)
{
    const std::string folder = FreshFolder("readonly");
    const std::string path = folder + "/t.ini";
    WriteFileBytes(path, Settings);
    ASSERT_EQ(chmod(path.c_str(), GetParam().fileMode), 0);
    // Comes last, since a folder without write permission takes no new file.
    ASSERT_EQ(chmod(folder.c_str(), GetParam().folderMode), 0);

    // 0: refused with the message; 1: refused with another; 2: written.
    const int result = RunInChildProcess(
        [&] {
            // 3 stands apart from the outcomes above: the file could not even be read, so the
            // write would prove nothing.
            if (TIniFile(path).ReadInteger("S", "k", 0) != 1)
                return 3;
            const std::string failure = FailureOfWrite(path);
            return failure == CannotWriteMessage(path) ? 0 : failure.empty() ? 2 : 1;
        },
        true);
    // Given back before the checks, so a failing one does not leave a folder whose entries cannot
    // be deleted.
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(path), Settings);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> {"t.ini"});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits, which a replaced file could have
    // changed.
    EXPECT_EQ(st.st_mode & 07777, GetParam().fileMode);
}

// The two cases close different ways. With the read-only file the folder would still allow a
// rename over it; with the read-only folder the file could still be written in place. Both must be
// refused.
INSTANTIATE_TEST_SUITE_P(Modes, IniReadOnlyTest,
                         ::testing::Values(TReadOnlyCase {"ReadOnlyFile", 0444, 0700},
                                           TReadOnlyCase {"ReadOnlyFolder", 0644, 0500}),
                         [](const auto& info) { return info.param.name; });

TEST(IniFaultTest, DiskFullHalfWayLeavesTheOldFileWhole)
{
    const std::string folder = FreshFolder("full");
    const std::string path = folder + "/t.ini";
    // The old file is larger than what may still be written.
    const std::string old = Settings + "; " + std::string(8000, 'p') + "\n";
    WriteFileBytes(path, old);

    const int result = RunInChildProcess(
        [&] {
            // A file-size limit fails the write part way, as a full disk does,
            // for root as well.
            std::signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, going past the limit makes the write fail instead of ending
            // the process. The old file has 8033 bytes and k=2 is as long as k=1, so a full
            // rewrite passes 4096 about half way. The limit is set in the child and ends with it.
            const rlimit limit {4096, RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            return FailureOfWrite(path) == CannotWriteMessage(path) ? 0 : 1;
        },
        false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(path), old);
    // The part that did fit must not stay behind as a second file.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> {"t.ini"});
}

// Files that are no settings at all still read and keep every byte.
struct TNotTextCase {
    std::string name;
    // Made when the test runs, not when the program starts: followed by a
    // line break and the section with k=5.
    std::function<std::string()> before;
};

// A name that random bytes do not spell by chance.
const std::string Section = "TockwiseSettings";

std::ostream& operator<<(std::ostream& os, const TNotTextCase& c) { return os << c.name; }

// Fixed, so each run gets the same bytes and a failure can be repeated.
constexpr unsigned kGarbageSeed = 20240611;

// The long lines have no line end of their own; the test adds it. The section line also lacks its
// bracket, so its name runs to the end of the line.
const std::vector<TNotTextCase> NotTextCases = {
    {"BinaryGarbage", [] { return RandomBytes(64 * 1024, kGarbageSeed); }},
    {"NulBytesOnly", [] { return std::string(4096, '\0'); }},
    {"TenMegabytes", [] { return RandomBytes(10 * 1024 * 1024, kGarbageSeed); }},
    {"LineOf100000Characters", [] { return std::string(100000, 'x'); }},
    {"SectionLineOf100000Characters", [] { return "[" + std::string(100000, 'S'); }},
    {"KeyLineOf100000Characters", [] { return "[Other]\n" + std::string(100000, 'k') + "=1"; }},
    {"ValueOf100000Characters", [] { return "[T]\nk=" + std::string(100000, '9'); }},
};

class IniNotTextTest : public ::testing::TestWithParam<TNotTextCase> {};

TEST_P(IniNotTextTest, ReadsTheSettingsAndKeepsEveryOtherByte)
{
    const std::string path = FreshFolder("nottext") + "/t.ini";
    const std::string before = GetParam().before();
    // The leading line break closes whatever line the data left open, so the section header starts
    // a line.
    WriteFileBytes(path, before + "\n[" + Section + "]\nk=5\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger(Section, "k", 0), 5);
    EXPECT_EQ(ini.ReadInteger(Section, "missing", 9), 9);

    // Changes a key that is there; the next write adds one that is not. Both have to find the
    // section behind the data.
    ini.WriteInteger(Section, "k", 6);
    ini.WriteInteger(Section, "m", 7);
    // An unreadable file becomes an empty text and stops at the size check below.
    const std::string after = ReadFileBytes(path).value_or("");
    ASSERT_GT(after.size(), before.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print up to ten megabytes on failure.
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "other bytes were lost";
    EXPECT_EQ(ini.ReadInteger(Section, "k", 0), 6);
    EXPECT_EQ(ini.ReadInteger(Section, "m", 0), 7);
}

INSTANTIATE_TEST_SUITE_P(Files, IniNotTextTest, ::testing::ValuesIn(NotTextCases),
                         [](const auto& info) { return info.param.name; });

TEST(IniFaultTest, ValueOf100000CharactersIsCutAndFailsToConvert)
{
    const std::string path = FreshFolder("longvalue") + "/t.ini";
    // The key after the long value shows that the cut shortens the value and does not lose the
    // place in the file.
    WriteFileBytes(path, "[S]\nk=" + std::string(100000, '9') + "\nm=3\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", ""), std::string(1023, '9'));
    // The 1023 nines that remain are far beyond 32 bits, so the default comes back.
    EXPECT_EQ(ini.ReadInteger("S", "k", 60), 60);
    EXPECT_EQ(ini.ReadInteger("S", "m", 0), 3);
}

} // namespace
