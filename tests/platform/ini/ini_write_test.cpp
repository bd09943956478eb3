// Writing one key changes that key only; everything else keeps its bytes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/ini/inifile.h"
#include "platform/base/sysutils.h"
#include "tests/support/os_support.h"

namespace {

// One row of the table. The value written is v in each row, so a row names only the place of the
// key and the complete bytes expected afterwards.
struct TWriteCase {
    std::string name;
    std::optional<std::string> before;  // nothing: no file yet
    // Section and key are given as the caller spells them, which may differ in case from the file:
    // one row asks for s and k where the file has [S] and K.
    std::string section;
    std::string key;
    std::string after;  // the file after writing key=v
};

// GoogleTest prints a failing parameter through this operator. It has to stay in the namespace of
// TWriteCase to be found; without it the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const TWriteCase& c) { return os << c.name; }

// A new key goes right after the last entry of its section, so the blank line and the comment that
// lead to the next section stay with that section. With "[S]\na=1" the last line first gets an
// ending and then k=v follows with one of its own, but a changed last line without an ending stays
// without one: "[S]\nk=1" becomes "[S]\nk=v". A changed value loses its old quotes and trailing
// blanks, while the text up to the value stays.
const std::vector<TWriteCase> WriteCases = {
    {"NewFileUsesLf", std::nullopt, "S", "k", "[S]\nk=v\n"},
    {"EmptyFile", "", "S", "k", "[S]\nk=v\n"},
    {"ExistingKeyKeepsItsPlace", "; top\n[S]\na=1\nk=old\nz=2\n[T]\nk=3\n", "S", "k",
     "; top\n[S]\na=1\nk=v\nz=2\n[T]\nk=3\n"},
    {"ExistingKeyKeepsItsSpellingAndBlanks", "[S]\n  K \t= \"old\"  \n", "s", "k", "[S]\n  K \t= v\n"},
    {"NewKeyAfterLastEntryOfItsSection", "[S]\na=1\n; note\nb=2\n\n; about T\n[T]\nc=3\n", "S", "k",
     "[S]\na=1\n; note\nb=2\nk=v\n\n; about T\n[T]\nc=3\n"},
    {"NewKeyInSectionWithoutEntries", "[S]\n\n[T]\n", "S", "k", "[S]\nk=v\n\n[T]\n"},
    {"NewSectionAtEnd", "; c\n[T]\nb=2\n\n", "S", "k", "; c\n[T]\nb=2\n\n[S]\nk=v\n"},
    {"NewSectionAfterLastLineWithoutEnding", "[T]\nb=2", "S", "k", "[T]\nb=2\n[S]\nk=v\n"},
    {"NewKeyAfterLastLineWithoutEnding", "[S]\na=1", "S", "k", "[S]\na=1\nk=v\n"},
    {"LastKeyWithoutEnding", "[S]\nk=1", "S", "k", "[S]\nk=v"},
    {"CrLfKeptForNewSection", "[T]\r\nb=2\r\n", "S", "k", "[T]\r\nb=2\r\n[S]\r\nk=v\r\n"},
    {"CrLfKeptForNewKey", "[S]\r\na=1\r\n", "S", "k", "[S]\r\na=1\r\nk=v\r\n"},
    {"CrLfKeptForChangedKey", "[S]\r\nk=1  \r\nz=2\r\n", "S", "k", "[S]\r\nk=v\r\nz=2\r\n"},
    {"OnlyFirstOfDuplicateSections", "[S]\na=1\n[T]\n[S]\nk=1\n", "S", "k", "[S]\na=1\nk=v\n[T]\n[S]\nk=1\n"},
    {"OnlyFirstOfDuplicateKeys", "[S]\nk=1\nk=2\n", "S", "k", "[S]\nk=v\nk=2\n"},
    {"LinesBeforeFirstSectionKept", "k=1\n[S]\n", "S", "k", "k=1\n[S]\nk=v\n"},
    {"CommentedKeyIsNoEntry", "[S]\n;k=1\n", "S", "k", "[S]\nk=v\n;k=1\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[S]\nk=1\n", "S", "k", "\xEF\xBB\xBF[S]\nk=v\n"},
};

class IniWriteTest : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyItsOwnKey)
{
    // The folder has to start empty, because the last check compares all it holds with one name.
    const std::string folder = FreshFolder("write");
    const std::string path = folder + "/t.ini";
    // No value leaves the file missing, while an empty string creates a file of zero bytes; both
    // must end up with the same text.
    if (GetParam().before)
        WriteFileBytes(path, *GetParam().before);
    TIniFile ini(path);
    ini.WriteString(GetParam().section, GetParam().key, "v");
    EXPECT_EQ(ReadFileBytes(path), GetParam().after);
    // The same object reads the value back, so what it may remember from before the write must not
    // win over the new text.
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, ""), "v");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> {"t.ini"}) << "a temporary file was left";
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Files, IniWriteTest, ::testing::ValuesIn(WriteCases),
                         [](const auto& info) { return info.param.name; });

TEST(IniWriteTest, IntegersInDecimalAndFlagsAsOneOrZero)
{
    const std::string path = FreshFolder("encoding") + "/t.ini";
    TIniFile ini(path);
    ini.WriteInteger("S", "max", 2147483647);
    // The lowest int is computed, because 2147483648 does not fit an int and a minus sign before
    // it would not give an int literal.
    ini.WriteInteger("S", "min", -2147483647 - 1);
    ini.WriteBool("S", "yes", true);
    ini.WriteBool("S", "no", false);
    // The keys stand in the order of the calls, since each new one is added after the last entry
    // of the section.
    EXPECT_EQ(ReadFileBytes(path), "[S]\nmax=2147483647\nmin=-2147483648\nyes=1\nno=0\n");
}

TEST(IniWriteTest, KeepsTheFilesPermissions)
{
    const std::string path = FreshFolder("mode") + "/t.ini";
    WriteFileBytes(path, "[S]\nk=1\n");
    // Under the common mask 022 a newly made file would get 0644, so 0640 shows that the mode was
    // carried over and not made afresh.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    TIniFile(path).WriteString("S", "k", "2");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniWriteTest, NewFileGetsTheUsualModeForNewFiles)
{
    const std::string path = FreshFolder("newmode") + "/t.ini";
    // The mask belongs to the whole process. It is put back before the first assertion, because a
    // failing ASSERT leaves the test at once and later tests would inherit 027. A new file asks
    // for 0666, and 0666 without the bits of 027 is 0640.
    const mode_t mask = umask(027);
    TIniFile(path).WriteString("S", "k", "1");
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniWriteTest, ALinkIsFollowedAndStaysALink)
{
    const std::string folder = FreshFolder("link");
    WriteFileBytes(folder + "/real.ini", "; mine\n[S]\nk=1\n");
    // The link's target is relative, so it counts from the folder of the link and not from the
    // working directory of the test.
    ASSERT_EQ(symlink("real.ini", (folder + "/t.ini").c_str()), 0);
    TIniFile(folder + "/t.ini").WriteString("S", "k", "2");
    struct stat st {};
    // lstat describes the link itself; stat would follow it and report a regular file even if the
    // link were still there.
    ASSERT_EQ(lstat((folder + "/t.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(folder + "/real.ini"), "; mine\n[S]\nk=2\n");
}

TEST(IniPlaceTest, BareNameLivesInTheConfigurationFolder)
{
    const std::string home = FreshFolder("home");
    {
        // The value ends in a slash, and the expected name shows that no second one is added.
        TScopedEnv config("XDG_CONFIG_HOME", home + "/xdg/");
        EXPECT_EQ(TIniFile("Tockwise.ini").FileName(), home + "/xdg/Tockwise.ini");
    }
    TScopedEnv homeEnv("HOME", home);
    // No value, an empty one and a relative path all lead to .config under HOME.
    for (const std::optional<std::string>& unusable : {std::optional<std::string>(), std::optional<std::string>(""),
                                                       std::optional<std::string>("relative/xdg")}) {
        TScopedEnv config("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(TIniFile("Tockwise.ini").FileName(), home + "/.config/Tockwise.ini");
    }
    // A name with an absolute path is used as it stands, whatever the environment says.
    EXPECT_EQ(TIniFile("/elsewhere/t.ini").FileName(), "/elsewhere/t.ini");
}

TEST(IniPlaceTest, WritingCreatesTheMissingConfigurationFolder)
{
    const std::string base = FreshFolder("xdg");
    // Neither deep nor config exists yet, so the write has to create two levels.
    TScopedEnv config("XDG_CONFIG_HOME", base + "/deep/config");
    TIniFile ini("Tockwise.ini");
    EXPECT_EQ(ini.ReadInteger("S", "k", 3), 3);
    EXPECT_TRUE(FolderEntries(base).empty()) << "reading made the folder";
    ini.WriteInteger("S", "k", 4);
    EXPECT_EQ(ReadFileBytes(base + "/deep/config/Tockwise.ini"), "[S]\nk=4\n");
    struct stat st {};
    ASSERT_EQ(stat((base + "/deep/config").c_str(), &st), 0);
    // Only the nine permission bits are compared, since a folder can inherit others, such as
    // set-group-ID, from its parent.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
