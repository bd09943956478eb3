/*
 * Shows a notice as a balloon on a notification area icon. Notify adds the icon if it is not there
 * and then changes it to carry the balloon; Withdraw deletes it. All calls go through shell_, and
 * shown_ decides whether an add or a delete is due.
 */
#include "platform/desktop/tray_notice_windows.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The icon's id among the session window's (it has one).
constexpr UINT IconId = 1;
// tockwise.exe's icon (packaging/windows/tockwise.rc.in).
constexpr int ProgramIcon = 1;

// Copies `text` (UTF-8) into a fixed field, cut to fit with its end.
template <std::size_t N>
void CopyInto(wchar_t (&field)[N], const std::string& text)
{
    std::wstring wide;
    if (!text.empty()) {
        const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        wide.resize(static_cast<std::size_t>(size));
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    }
    // One place is kept for the terminator: in a field of 64, a text of 70 units keeps 63 and the
    // terminator goes to index 63.
    const std::size_t length = std::min(wide.size(), N - 1);
    std::copy_n(wide.begin(), length, std::begin(field));
    field[length] = L'\0';
}

} // namespace

TTrayNotice::TTrayNotice(HWND window)
    : TTrayNotice(window, [](DWORD message, const NOTIFYICONDATAW& data) {
          // Shell_NotifyIconW takes a pointer to non-const data, hence the cast.
          Shell_NotifyIconW(message, const_cast<NOTIFYICONDATAW*>(&data));
      })
{
}

TTrayNotice::TTrayNotice(HWND window, TShell shell) : window_(window), shell_(std::move(shell)) {}

TTrayNotice::~TTrayNotice() { Withdraw(); }

// Window and id together name the icon, so adding, changing and deleting must all start from the
// same pair.
NOTIFYICONDATAW TTrayNotice::Base() const
{
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = IconId;
    return data;
}

void TTrayNotice::Notify(const std::string& title, const std::string& text)
{
    if (!shown_) {
        NOTIFYICONDATAW icon = Base();
        icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        icon.uCallbackMessage = CallbackMessage;
        icon.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ProgramIcon));
        if (!icon.hIcon)
            icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        CopyInto(icon.szTip, "Tockwise");
        shell_(NIM_ADD, icon);
        // The version is set for an icon that exists, so this follows NIM_ADD. It decides how the
        // callback packs its parameters, and Clicked relies on that; NIF_SHOWTIP above keeps the
        // plain tooltip, which this version otherwise leaves out.
        icon.uVersion = NOTIFYICON_VERSION_4;
        shell_(NIM_SETVERSION, icon);
        shown_ = true;
    }
    NOTIFYICONDATAW balloon = Base();
    // Only the balloon's fields are marked as valid, so the icon, tooltip and callback stay as
    // they were.
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    CopyInto(balloon.szInfoTitle, title);
    CopyInto(balloon.szInfo, text);
    shell_(NIM_MODIFY, balloon);
}

void TTrayNotice::Withdraw()
{
    if (!shown_)
        return;
    // A second Withdraw, or the destructor after one, then sends nothing.
    shown_ = false;
    shell_(NIM_DELETE, Base());
}

bool TTrayNotice::Clicked(UINT message, LPARAM lParam)
{
    if (message != CallbackMessage)
        return false;
    // NOTIFYICON_VERSION_4: the event in the low word.
    switch (LOWORD(lParam)) {
    case NIN_BALLOONUSERCLICK:
    // The icon itself chosen by mouse; NIN_KEYSELECT is the same by keyboard.
    case NIN_SELECT:
    case NIN_KEYSELECT:
        return true;
    default:
        return false;
    }
}
