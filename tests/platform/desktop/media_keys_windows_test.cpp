// The media keys on Windows: WM_APPCOMMAND and the play/pause hot key sent
// to the session's window, and WM_APPCOMMAND as Qt's window receives it,
// each run through the session's media commands.

#include <gtest/gtest.h>

#include <windows.h>

#include <QByteArray>

#include <stdexcept>

#include "platform/desktop/launch_handover_windows.h"
#include "platform/desktop/media_keys_windows.h"
#include "platform/desktop/message_window_windows.h"
#include "tests/platform/desktop/windows_session_fixture.h"
#include "tests/support/os_support.h"

namespace {

// Sends media key messages along the two routes by which they arrive and checks which command each
// one runs. In the first, Claim builds a session whose handlers write to ran, the window is found
// by the name its settings file gives, and messages are sent straight to it. In the second, a
// TMediaKeyFilter gets hand-made messages under the two event types Qt uses, with no session
// behind it. The WM_APPCOMMAND messages carry an lParam from AppCommand: the command and the
// device code for a key in the high word, the key state, here 0, in the low one.
LPARAM AppCommand(int command) { return MAKELPARAM(0, command | FAPPCOMMAND_KEY); }

struct TCommandCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Empty for a message that must run nothing; the answer to it is then not checked.
    std::vector<std::string> ran;  // the session's commands it runs
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const TCommandCase& c, std::ostream* out) { *out << c.name; }

class MediaKeysTest : public WindowsSessionTest, public ::testing::WithParamInterface<TCommandCase> {};

TEST_P(MediaKeysTest, SentToTheSessionsWindowRunsItsCommand)
{
    // The session's name follows from this path, so a folder of the test's own keeps the claim
    // apart from a session held for other settings.
    const std::string settings = FreshFolder("media-keys") + "\\Tockwise.ini";
    Claim(settings);
    const HWND target = TMessageWindow::Find(SessionNameFor(session->SettingsFile()));
    ASSERT_NE(target, nullptr);
    // SendMessageW returns after the window procedure has run, so ran is complete on the next line
    // without turning a message loop.
    const LRESULT answer = SendMessageW(target, GetParam().message, GetParam().wParam, GetParam().lParam);
    EXPECT_EQ(ran, GetParam().ran);
    // A command taken is answered as handled.
    if (!GetParam().ran.empty()) {
        EXPECT_EQ(answer, TRUE);
    }
}

// The last two cases carry the same key in lParam and differ in the id alone, so it is the id that
// decides.
INSTANTIATE_TEST_SUITE_P(Messages, MediaKeysTest,
    ::testing::Values(
        TCommandCase {"PlayPause", WM_APPCOMMAND, 0, AppCommand(APPCOMMAND_MEDIA_PLAY_PAUSE), {"PlayPause"}},
        TCommandCase {"Play", WM_APPCOMMAND, 0, AppCommand(APPCOMMAND_MEDIA_PLAY), {"Play"}},
        TCommandCase {"Pause", WM_APPCOMMAND, 0, AppCommand(APPCOMMAND_MEDIA_PAUSE), {"Pause"}},
        TCommandCase {"Stop", WM_APPCOMMAND, 0, AppCommand(APPCOMMAND_MEDIA_STOP), {"Stop"}},
        TCommandCase {"NextTrackIsNotOurs", WM_APPCOMMAND, 0, AppCommand(APPCOMMAND_MEDIA_NEXTTRACK), {}},
        TCommandCase {"VolumeIsNotOurs", WM_APPCOMMAND, 0, AppCommand(APPCOMMAND_VOLUME_UP), {}},
        TCommandCase {"TheHotKey", WM_HOTKEY, MediaHotKeyId, MAKELPARAM(0, VK_MEDIA_PLAY_PAUSE), {"PlayPause"}},
        TCommandCase {"AnotherHotKey", WM_HOTKEY, MediaHotKeyId + 1, MAKELPARAM(0, VK_MEDIA_PLAY_PAUSE), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsSessionTest, AFailingMediaCommandGoesToTheWindowsReport)
{
    Claim(FreshFolder("media-key-fails") + "\\Tockwise.ini");
    // Has to follow Claim, which sets a handler of its own here. The exception must be caught on
    // the way out of the handler and end in ReportLater, not travel through SendMessageW.
    session->OnPlayPause = [](TObject*) { throw std::runtime_error("the sound is gone"); };
    const HWND target = TMessageWindow::Find(SessionNameFor(session->SettingsFile()));
    ASSERT_NE(target, nullptr);
    SendMessageW(target, WM_APPCOMMAND, 0, AppCommand(APPCOMMAND_MEDIA_PLAY_PAUSE));
    EXPECT_EQ(window.reported, std::vector<std::string> {"the sound is gone"});
}

TEST(MediaKeyFilterTest, TakesTheCommandAsQtsWindowReceivesItOnlyOnce)
{
    std::vector<TMediaCommand> ran;
    // Qt shows a posted message to a native filter twice, first off the queue and then in the
    // window procedure. Acting on both would run one key press twice.
    TMediaKeyFilter filter([&](TMediaCommand command) { ran.push_back(command); });
    MSG message {};
    message.message = WM_APPCOMMAND;
    message.lParam = AppCommand(APPCOMMAND_MEDIA_STOP);
    qintptr result = 0;
    // As the loop takes a posted one from the queue: not yet.
    EXPECT_FALSE(filter.nativeEventFilter(QByteArray("windows_dispatcher_MSG"), &message, &result));
    EXPECT_TRUE(ran.empty());
    // As the window receives it.
    EXPECT_TRUE(filter.nativeEventFilter(QByteArray("windows_generic_MSG"), &message, &result));
    EXPECT_EQ(ran, std::vector<TMediaCommand> {TMediaCommand::Stop});
    // With true from the filter, this is what the window procedure answers to the sender.
    EXPECT_EQ(result, TRUE);
    // Any other command goes on to Qt.
    message.lParam = AppCommand(APPCOMMAND_BROWSER_BACKWARD);
    EXPECT_FALSE(filter.nativeEventFilter(QByteArray("windows_generic_MSG"), &message, &result));
    // Still the Stop from before; the browser command added nothing.
    EXPECT_EQ(ran.size(), 1u);
}

} // namespace
