#pragma once
// A notice on Windows: a balloon from an icon of the program's in the
// notification area (Shell_NotifyIconW, NIF_INFO; Windows 10 and 11 show it
// as a toast). The icon comes with the first notice and goes when the
// notice is withdrawn; a newer notice replaces the one still shown. A click
// on the balloon or the icon is the session window's to hear.

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <string>

class TTrayNotice {
public:
    // The message the icon sends the session window.
    static constexpr UINT CallbackMessage = WM_APP + 0x21;

    // How the notification area is told: Shell_NotifyIconW, or a test's
    // recorder.
    using TShell = std::function<void(DWORD message, const NOTIFYICONDATAW& data)>;

    explicit TTrayNotice(HWND window);
    TTrayNotice(HWND window, TShell shell);
    // Takes a notice still shown away.
    ~TTrayNotice();
    TTrayNotice(const TTrayNotice&) = delete;
    TTrayNotice& operator=(const TTrayNotice&) = delete;

    // Texts in UTF-8, cut to what a balloon holds.
    void Notify(const std::string& title, const std::string& text);
    void Withdraw();
    bool Shown() const { return shown_; }

    // Whether a message from the icon says the user clicked the balloon or
    // the icon.
    static bool Clicked(UINT message, LPARAM lParam);

private:
    NOTIFYICONDATAW Base() const;

    HWND window_;
    TShell shell_;
    bool shown_ = false;
};
