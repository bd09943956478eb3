// Temporary files that a writer left beside the settings file when it died
// go at the next read or write; every other file stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/ini/inifile.h"
#include "tests/support/os_support.h"

namespace {

namespace fs = std::filesystem;

// The array starts as zeros and its last byte is never handed to gethostname, so the result is
// terminated even when a long name is cut off.
std::string MachineName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// The number of a process that has ended.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    // The child leaves through _exit, so it neither runs the exit handlers nor flushes the output
    // buffers it copied from the test program.
    if (pid == 0)
        _exit(0);
    int status = 0;
    // Waiting also removes the ended child from the process table. Until then its number would
    // still count as an existing process, and its files would seem to have a live writer.
    waitpid(pid, &status, 0);
    return pid;
}

struct TLeftFile {
    std::string name;
    bool removed;
};

// A removable name is a dot, the settings file's name, optionally this machine's name, a process
// number, a dash, digits and .tmp. Most of the names to be kept break one part of that pattern;
// the one with the live process number fits it and stays because its writer is running.
std::vector<TLeftFile> LeftFiles()
{
    const std::string here = MachineName();
    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(getpid());
    return {
        {".t.ini." + here + "." + dead + "-1234567.tmp", true},
        {".t.ini." + dead + "-98765.tmp", true},  // as earlier versions named them
        {".t.ini." + here + "." + alive + "-1.tmp", false},  // its writer is still at work
        {".t.ini.elsewhere." + dead + "-1.tmp", false},  // another machine's process
        {".u.ini." + here + "." + dead + "-1.tmp", false},  // another file's
        {"t.ini." + here + "." + dead + "-1.tmp", false},
        {".t.ini." + here + "." + dead + "-1.tmp.keep", false},
        {".t.ini." + here + "." + dead + "-x1.tmp", false},
        {".t.ini." + here + ".-1.tmp", false},
        {".t.ini.tmp", false},
        {"t.ini.bak", false},
    };
}

void MakeLeftFiles(const std::string& folder, const std::vector<TLeftFile>& files)
{
    // The leftovers hold Ticks=9 while the settings file of the read test holds 90, so a value
    // taken from a leftover would show.
    for (const TLeftFile& f : files)
        WriteFileBytes(folder + "/" + f.name, "[TockwiseSettings]\nTicks=9");
}

// Builds the expected listing: the given other names plus the leftovers not marked as removed,
// sorted because the comparison with FolderEntries depends on order.
std::vector<std::string> Kept(const std::vector<TLeftFile>& files, const std::vector<std::string>& others)
{
    std::vector<std::string> names = others;
    for (const TLeftFile& f : files)
        if (!f.removed)
            names.push_back(f.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StaleTemporariesTest, AReadRemovesOnlyThoseOfDeadWritersOfThisFile)
{
    const std::string folder = FreshFolder("stale-read");
    const std::vector<TLeftFile> files = LeftFiles();
    MakeLeftFiles(folder, files);
    WriteFileBytes(folder + "/t.ini", "[TockwiseSettings]\nTicks=90\n");

    EXPECT_EQ(TIniFile(folder + "/t.ini").ReadInteger("TockwiseSettings", "Ticks", 0), 90);
    EXPECT_EQ(FolderEntries(folder), Kept(files, {"t.ini"}));
}

TEST(StaleTemporariesTest, AWriteRemovesThemToo)
{
    const std::string folder = FreshFolder("stale-write");
    const std::vector<TLeftFile> files = LeftFiles();
    MakeLeftFiles(folder, files);

    TIniFile ini(folder + "/t.ini");
    // There is no t.ini before this call, so the listing also proves that the new file arrived and
    // the write's own temporary is gone.
    ini.WriteInteger("TockwiseSettings", "Ticks", 90);
    EXPECT_EQ(FolderEntries(folder), Kept(files, {"t.ini"}));
}

TEST(StaleTemporariesTest, NotADirectoryNorALinkNorAnotherUsersFile)
{
    const std::string folder = FreshFolder("stale-kinds");
    // The three names made from this stem all fit the pattern of a dead writer, so only the kind
    // or the owner of the entry can save it.
    const std::string stem = ".t.ini." + MachineName() + "." + std::to_string(EndedProcess());
    fs::create_directory(folder + "/" + stem + "-1.tmp");
    WriteFileBytes(folder + "/target", "x");
    fs::create_symlink(folder + "/target", folder + "/" + stem + "-2.tmp");
    std::vector<std::string> expected = {stem + "-1.tmp", stem + "-2.tmp", "target"};
    // When the owner cannot be changed, this file would be an ordinary leftover and rightly
    // removed, so the test takes it away itself and does not expect it.
    WriteFileBytes(folder + "/" + stem + "-3.tmp", "x");
    // Only root can give a file away; others have no such files to meet.
    if (chown((folder + "/" + stem + "-3.tmp").c_str(), 65534, 65534) == 0)
        expected.push_back(stem + "-3.tmp");
    else
        fs::remove(folder + "/" + stem + "-3.tmp");
    std::sort(expected.begin(), expected.end());

    (void)TIniFile(folder + "/t.ini").ReadString("TockwiseSettings", "Ticks", "");
    EXPECT_EQ(FolderEntries(folder), expected);
    EXPECT_TRUE(fs::exists(folder + "/target"));
}

} // namespace
