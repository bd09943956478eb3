// One window per settings file on Windows: the names a settings file gives,
// and a later launch of the real program (tockwise.exe, a process of its
// own) handing its options to this process's session.

#include <gtest/gtest.h>

// Before <windows.h>, whose RGB and Get?Value macros would rewrite the
// window's colour functions.
#include "form/form.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/launch_handover_windows.h"
#include "tests/platform/desktop/windows_session_fixture.h"
#include "tests/support/os_support.h"
#include "tests/support/test_support.h"

namespace {

TEST(SessionNameTest, OneNamePerSettingsFileWhateverItsCase)
{
    const std::wstring name = SessionNameFor("C:\\Users\\Anna\\AppData\\Roaming\\Tockwise\\Tockwise.ini");
    EXPECT_EQ(name.rfind(L"Tockwise-", 0), 0u);
    EXPECT_EQ(name.size(), std::wstring(L"Tockwise-").size() + 16);
    EXPECT_EQ(SessionNameFor("c:\\users\\anna\\appdata\\roaming\\tockwise\\TOCKWISE.INI"), name);
    EXPECT_NE(SessionNameFor("C:\\Users\\Anna\\AppData\\Roaming\\Tockwise\\Other.ini"), name);
    EXPECT_NE(SessionNameFor("C:\\Users\\Ben\\AppData\\Roaming\\Tockwise\\Tockwise.ini"), name);
}

// tockwise.exe beside this test program's folder, as the build lays it out.
std::wstring ProgramPath()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path().parent_path() / L"app" / L"tockwise.exe").wstring();
}

// Starts tockwise.exe with `arguments`, lets this process's loop answer it
// until it ends, and gives its exit status (or -1 when it did not end).
int RunLaterLaunch(const std::wstring& arguments)
{
    std::wstring commandLine = L"\"" + ProgramPath() + L"\" " + arguments;
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -2;
    CloseHandle(process.hThread);
    const bool ended = ProcessUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; });
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(status) : -1;
}

TEST_F(WindowsSessionTest, ALaterLaunchHandsItsOptionsToTheFirstAndEnds)
{
    // The settings file the later launch finds too: the test main's folder.
    Claim(TForm1::SettingsFilePath());
    EXPECT_EQ(RunLaterLaunch(L"--tempo 150"), 0);
    EXPECT_EQ(laterLaunches, (std::vector<std::vector<std::string>> {{"--tempo", "150"}}));
    EXPECT_EQ(window.raised, 1);
}

TEST_F(WindowsSessionTest, OptionsTheFirstRefusesEndTheLaterLaunchRefused)
{
    Claim(TForm1::SettingsFilePath());
    session->OnCommandLine = [](const std::vector<std::string>&) { throw std::runtime_error("not now"); };
    EXPECT_EQ(RunLaterLaunch(L"--start"), 2);
    // The window comes to the front either way.
    EXPECT_EQ(window.raised, 1);
}

} // namespace
