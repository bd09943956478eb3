// Windows: where the configuration folder holds no settings file yet, the
// one an older copy kept in the Windows directory, or in the per-user copy
// Windows redirected it to (VirtualStore), is read, and the first write
// puts it, with the change, into the configuration folder.

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini/inifile.h"
#include "tests/support/os_support.h"

namespace fs = std::filesystem;

namespace {

// A name of the test's own, so no settings file of a real copy is touched.
const std::string Name = "TockwiseEarlierPlaceTest.ini";

fs::path WindowsFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetWindowsDirectoryW(path, MAX_PATH);
    return path;
}

fs::path VirtualStore()
{
    PWSTR local = nullptr;
    fs::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)))
        folder = fs::path(local) / L"VirtualStore" / WindowsFolder().relative_path();
    ::CoTaskMemFree(local);
    return folder;
}

struct TPlacesCase {
    std::string name;
    std::optional<std::string> inWindows;       // the file in the Windows directory
    std::optional<std::string> inVirtualStore;  // its redirected copy
    std::optional<std::string> inConfig;        // the file where it belongs
    std::string expectedTicks;                  // "Ticks" as read
};

std::ostream& operator<<(std::ostream& os, const TPlacesCase& c) { return os << c.name; }

class EarlierPlaceTest : public ::testing::TestWithParam<TPlacesCase> {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    void Clean()
    {
        std::error_code ec;
        for (const fs::path& p : {WindowsFolder() / Name, VirtualStore() / Name, fs::u8path(Config())})
            fs::remove(p, ec);
    }
    static std::string Config() { return ConfigFolderPath() + "\\" + Name; }
    static void Put(const fs::path& path, const std::optional<std::string>& text)
    {
        if (text)
            WriteFileBytes(path.string(), *text);
    }
};

std::string Ticks(const std::string& n) { return "[TockwiseSettings]\r\nTicks=" + n + "\r\n"; }

const std::vector<TPlacesCase> PlacesCases = {
    {"NoneAnywhere", std::nullopt, std::nullopt, std::nullopt, "<none>"},
    {"WindowsFolderRead", Ticks("71"), std::nullopt, std::nullopt, "71"},
    {"VirtualStoreRead", std::nullopt, Ticks("72"), std::nullopt, "72"},
    {"VirtualStoreBeforeWindowsFolder", Ticks("71"), Ticks("72"), std::nullopt, "72"},
    {"ConfigFolderFirst", Ticks("71"), Ticks("72"), Ticks("73"), "73"},
};

} // namespace

TEST_P(EarlierPlaceTest, ReadFromTheFirstPlaceThatHasIt)
{
    const TPlacesCase& c = GetParam();
    Put(WindowsFolder() / Name, c.inWindows);
    Put(VirtualStore() / Name, c.inVirtualStore);
    Put(fs::u8path(Config()), c.inConfig);

    const TIniFile ini(Name);
    EXPECT_EQ(ini.FileName(), Config());
    EXPECT_EQ(ini.ReadString("TockwiseSettings", "Ticks", "<none>"), c.expectedTicks);
}

TEST_P(EarlierPlaceTest, FirstWriteKeepsWhatWasReadAndLeavesTheEarlierFile)
{
    const TPlacesCase& c = GetParam();
    Put(WindowsFolder() / Name, c.inWindows);
    Put(VirtualStore() / Name, c.inVirtualStore);
    Put(fs::u8path(Config()), c.inConfig);

    TIniFile ini(Name);
    ini.WriteInteger("TockwiseSettings", "Minutes", 9);
    EXPECT_EQ(TIniFile(Name).ReadString("TockwiseSettings", "Ticks", "<none>"), c.expectedTicks);
    EXPECT_EQ(TIniFile(Name).ReadInteger("TockwiseSettings", "Minutes", 0), 9);
    ASSERT_TRUE(ReadFileBytes(Config()));
    // The older copy's file stays as it was.
    if (c.inWindows) {
        EXPECT_EQ(ReadFileBytes((WindowsFolder() / Name).string()), c.inWindows);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, EarlierPlaceTest, ::testing::ValuesIn(PlacesCases),
                         [](const auto& info) { return info.param.name; });
