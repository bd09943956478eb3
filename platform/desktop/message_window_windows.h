#pragma once
// A window of the session's own that nobody sees (a message-only window),
// for what other programs and Windows send the session: a later launch's
// options, media commands, the media hot key, the tray icon's news. Its
// messages come through the thread's message loop (the application's), or
// at once when sent from the same thread. Found by its title.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

class TMessageWindow {
public:
    // A message's answer, or nothing for Windows' default handling.
    using THandler = std::function<std::optional<LRESULT>(UINT message, WPARAM wParam, LPARAM lParam)>;

    TMessageWindow(const std::wstring& title, THandler handler);
    ~TMessageWindow();
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    HWND Handle() const { return handle_; }

    // The session window titled `title`, of this program or another; null
    // when there is none.
    static HWND Find(const std::wstring& title);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    THandler handler_;
    HWND handle_ = nullptr;
};
