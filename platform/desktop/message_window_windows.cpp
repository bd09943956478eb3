/*
 * Wraps a message-only window whose messages go to a handler given as a std::function. The
 * object's address travels through CreateWindowExW into the window's user data, where Procedure
 * finds it for each message; what the handler leaves unanswered gets the default handling.
 */
#include "platform/desktop/message_window_windows.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr wchar_t ClassName[] = L"TockwiseSession";

// Registered once per process; a second registration of the same class
// fails harmlessly.
void RegisterClassOnce(WNDPROC procedure)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = ClassName;
    RegisterClassExW(&windowClass);
}

} // namespace

// handler_ is set before the window is made because messages already arrive during
// CreateWindowExW, when handle_ is still null.
TMessageWindow::TMessageWindow(const std::wstring& title, THandler handler) : handler_(std::move(handler))
{
    RegisterClassOnce(&TMessageWindow::Procedure);
    handle_ = CreateWindowExW(0, ClassName, title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!handle_)
        throw std::runtime_error("CreateWindowExW failed for the session's window");
}

TMessageWindow::~TMessageWindow()
{
    // Cleared first, so that the messages DestroyWindow sends no longer reach the handler.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
}

HWND TMessageWindow::Find(const std::wstring& title)
{
    // Message-only windows are found only under HWND_MESSAGE; an ordinary search of top-level
    // windows passes them by.
    return FindWindowExW(HWND_MESSAGE, nullptr, ClassName, title.c_str());
}

LRESULT CALLBACK TMessageWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only stores the pointer and goes on: WM_NCCREATE needs a nonzero answer, which
    // DefWindowProcW gives, or the creation fails.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TMessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->handler_) {
        if (const std::optional<LRESULT> answer = self->handler_(message, wParam, lParam))
            return *answer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
