// The notice as a tray balloon on Windows: what the notification area is
// told at each step, and a click on the balloon bringing the window to the
// front.

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/desktop/launch_handover_windows.h"
#include "platform/desktop/message_window_windows.h"
#include "platform/desktop/tray_notice_windows.h"
#include "tests/platform/desktop/windows_session_fixture.h"
#include "tests/support/os_support.h"

namespace {

// Follows a notice from Notify to the notification area and a click on it back to the window. The
// TrayNoticeTest cases hand TTrayNotice a recorder in place of the shell; it keeps each call as a
// TShellCall, in order, so that whole sequences can be compared, and calls is cleared between
// steps to look at one step alone. The last test claims a session, sends its window the icon's
// callback message and counts how often the desktop window is raised.
struct TShellCall {
    DWORD message;
    UINT flags;
    std::wstring title;
    std::wstring text;

    // Compares all four members, which is what EXPECT_EQ on two vectors of calls rests on.
    friend bool operator==(const TShellCall&, const TShellCall&) = default;
};

// Narrows the text character by character, which is good enough for a failure message but no
// conversion to UTF-8. std::dec puts the stream back for whatever is printed next.
void PrintTo(const TShellCall& call, std::ostream* out)
{
    *out << "{" << call.message << ", 0x" << std::hex << call.flags << std::dec << ", \""
         << std::string(call.title.begin(), call.title.end()) << "\", \""
         << std::string(call.text.begin(), call.text.end()) << "\"}";
}

// Without NIF_INFO, so adding the icon shows no balloon; the text follows in a NIM_MODIFY.
constexpr UINT IconFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;

class TrayNoticeTest : public ::testing::Test {
protected:
    // The function keeps a pointer to the fixture, so a notice made with it must end before the
    // test object does. Being a local of the test, it does.
    TTrayNotice::TShell Recorder()
    {
        return [this](DWORD message, const NOTIFYICONDATAW& data) {
            calls.push_back({message, data.uFlags, data.szInfoTitle, data.szInfo});
            EXPECT_EQ(data.hWnd, window);
            if (message == NIM_ADD) {
                EXPECT_EQ(data.uCallbackMessage, TTrayNotice::CallbackMessage);
                EXPECT_NE(data.hIcon, nullptr);
            }
        };
    }

    // Merely compared with what the shell is told; no window stands behind this value.
    HWND window = reinterpret_cast<HWND>(0x1234);
    std::vector<TShellCall> calls;
};

TEST_F(TrayNoticeTest, TheFirstNoticeBringsTheIconANewerOneReplacesItsText)
{
    TTrayNotice notice(window, Recorder());
    // The two bytes are the UTF-8 form of U+00FC and must reach the shell as one wide character.
    notice.Notify("Time is up", "5 minutes \xc3\xbc");
    notice.Notify("Time is up", "10 minutes");
    EXPECT_EQ(calls, (std::vector<TShellCall> {{NIM_ADD, IconFlags, L"", L""},
                                              {NIM_SETVERSION, IconFlags, L"", L""},
                                              {NIM_MODIFY, NIF_INFO, L"Time is up", L"5 minutes \u00fc"},
                                              {NIM_MODIFY, NIF_INFO, L"Time is up", L"10 minutes"}}));
}

TEST_F(TrayNoticeTest, WithdrawnTheIconGoesOnceAndComesBackWithTheNextNotice)
{
    {
        TTrayNotice notice(window, Recorder());
        notice.Withdraw();
        // Withdrawing before any notice must not reach the shell, as there is no icon to delete.
        EXPECT_TRUE(calls.empty());
        notice.Notify("A", "a");
        calls.clear();
        notice.Withdraw();
        notice.Withdraw();
        EXPECT_EQ(calls, (std::vector<TShellCall> {{NIM_DELETE, 0, L"", L""}}));
        calls.clear();
        notice.Notify("B", "b");
        // Add, set version and modify again: after a withdrawal the icon is built up from the
        // start.
        EXPECT_EQ(calls.size(), 3u);
        EXPECT_TRUE(notice.Shown());
        // Emptied before the scope closes, so the one call found below comes from the destructor.
        calls.clear();
    }
    // A notice still shown goes with the object.
    EXPECT_EQ(calls, (std::vector<TShellCall> {{NIM_DELETE, 0, L"", L""}}));
}

TEST_F(TrayNoticeTest, ALongTextIsCutToWhatABalloonHolds)
{
    TTrayNotice notice(window, Recorder());
    notice.Notify(std::string(100, 'T'), std::string(300, 'x'));
    ASSERT_EQ(calls.size(), 3u);
    // szInfoTitle has room for 64 characters and szInfo for 256, each with its closing zero, which
    // leaves 63 and 255.
    EXPECT_EQ(calls[2].title, std::wstring(63, L'T'));
    EXPECT_EQ(calls[2].text, std::wstring(255, L'x'));
}

// In the version 4 layout the event is in the low word and the icon's id, here 1, in the high
// word.
LPARAM IconEvent(UINT event) { return MAKELPARAM(event, 1); }

TEST_F(WindowsSessionTest, AClickOnTheBalloonBringsTheWindowToTheFront)
{
    Claim(FreshFolder("tray-notice") + "\\Tockwise.ini");
    const HWND target = TMessageWindow::Find(SessionNameFor(session->SettingsFile()));
    ASSERT_NE(target, nullptr);
    // No notice yet: the icon is not there to be clicked.
    SendMessageW(target, TTrayNotice::CallbackMessage, 0, IconEvent(NIN_BALLOONUSERCLICK));
    EXPECT_EQ(window.raised, 0);
    // From here a notice is up, so the click that did nothing above now counts.
    session->Notify("Time is up", "5 minutes");
    // The balloon going by itself is no click.
    SendMessageW(target, TTrayNotice::CallbackMessage, 0, IconEvent(NIN_BALLOONTIMEOUT));
    EXPECT_EQ(window.raised, 0);
    SendMessageW(target, TTrayNotice::CallbackMessage, 0, IconEvent(NIN_BALLOONUSERCLICK));
    EXPECT_EQ(window.raised, 1);
    // Clicked, it is withdrawn: a second click finds nothing.
    SendMessageW(target, TTrayNotice::CallbackMessage, 0, IconEvent(NIN_BALLOONUSERCLICK));
    EXPECT_EQ(window.raised, 1);
}

} // namespace
