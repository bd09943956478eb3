// A close that is cut short (a kill, a power cut) leaves either the old
// settings file whole or the new one whole, never a mix; and the temporary
// file that such a kill leaves behind goes at the next read.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/ini/inifile.h"
#include "tests/support/os_support.h"
#include "tests/form/settings_window.h"

namespace {

// Armed in a child process: the number of renames still allowed before the
// child kills itself, just before the next one reaches the file system.
std::atomic<int> g_renamesBeforeKill {-1};

} // namespace

// Every rename of this test program passes here; a replace lands with its rename.
extern "C" int rename(const char* from, const char* to) noexcept
{
    if (g_renamesBeforeKill.load() == 0)
        ::kill(::getpid(), SIGKILL);
    if (g_renamesBeforeKill.load() > 0)
        g_renamesBeforeKill.fetch_sub(1);
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

// Every key differs from the defaults.
const std::string OldFile = "[TockwiseSettings]\n"
                            "CountDown=0\n"
                            "Time44=1\n"
                            "Beat1=0\n"
                            "Beat2=1\n"
                            "Beat3=1\n"
                            "Beat4=1\n"
                            "TickSound=0\n"
                            "SignalSound=1\n"
                            "OnTop=1\n"
                            "Minutes=7\n"
                            "Ticks=100\n"
                            "Signal=30\n";

// The window back at every default, so that each key of the close changes.
void SetEveryDefault(TForm1& f)
{
    f.CheckBox5->SetChecked(true);
    f.RadioGroup1->SetItemIndex(0);
    f.CheckBox1->SetChecked(true);
    f.CheckBox2->SetChecked(false);
    f.CheckBox3->SetChecked(false);
    f.CheckBox4->SetChecked(false);
    f.CheckBox6->SetChecked(true);
    f.CheckBox7->SetChecked(false);
    f.CheckBox8->SetChecked(false);
    f.Edit1->SetText("5");
    f.Edit2->SetText("60");
    f.Edit3->SetText("60");
}

TEST_F(SettingsWindowTest, CloseKilledAtAnyPointLeavesTheOldOrTheNewFileWhole)
{
    // Killed before the first rename of the close, before the second, ...,
    // and one more than twelve keys could need.
    for (int allowed = 0; allowed <= 12; ++allowed) {
        WriteFileBytes(SettingsPath(), OldFile);
        TTestServices services;
        TForm1 f(services);
        SetEveryDefault(f);
        const int result = RunInChildProcess(
            [&] {
                g_renamesBeforeKill = allowed;
                f.FormClose(nullptr);
                return 0;
            },
            false);
        EXPECT_TRUE(result == 0 || result == 150 + SIGKILL) << "child ended with " << result;
        const std::string after = ReadFileBytes(SettingsPath()).value_or("(none)");
        EXPECT_TRUE(after == OldFile || after == DefaultSettingsFile)
            << "killed after " << allowed << " renames, the file mixes old and new keys:\n" << after;

        // The kill's temporary file goes with the next read of the settings.
        (void)TIniFile("Tockwise.ini").ReadString("TockwiseSettings", "Ticks", "");
        EXPECT_EQ(FolderEntries(ConfigFolderPath()), std::vector<std::string> {"Tockwise.ini"})
            << "killed after " << allowed << " renames";
    }
}

} // namespace
