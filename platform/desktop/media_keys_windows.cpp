/*
 * Turns Windows' media messages into TMediaCommand values. MediaCommandOf does the mapping for
 * WM_APPCOMMAND and the hot key alike, TMediaHotKey holds the key's registration, and
 * TMediaKeyFilter runs the commands that reach Qt's windows.
 */
#include "platform/desktop/media_keys_windows.h"

#include <QByteArray>

std::optional<TMediaCommand> MediaCommandOf(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HOTKEY && wParam == static_cast<WPARAM>(MediaHotKeyId))
        return TMediaCommand::PlayPause;
    if (message != WM_APPCOMMAND)
        return std::nullopt;
    switch (GET_APPCOMMAND_LPARAM(lParam)) {
    case APPCOMMAND_MEDIA_PLAY_PAUSE:
        return TMediaCommand::PlayPause;
    case APPCOMMAND_MEDIA_PLAY:
        return TMediaCommand::Play;
    case APPCOMMAND_MEDIA_PAUSE:
        return TMediaCommand::Pause;
    case APPCOMMAND_MEDIA_STOP:
        return TMediaCommand::Stop;
    default:
        return std::nullopt;
    }
}

TMediaHotKey::TMediaHotKey(HWND window)
    : window_(window), registered_(RegisterHotKey(window, MediaHotKeyId, MOD_NOREPEAT, VK_MEDIA_PLAY_PAUSE) != 0)
{
}

TMediaHotKey::~TMediaHotKey()
{
    // Without a registration of its own there is nothing to give back.
    if (registered_)
        UnregisterHotKey(window_, MediaHotKeyId);
}

bool TMediaKeyFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    // Only as the window receives it: a posted message is also seen once
    // as the loop takes it ("windows_dispatcher_MSG").
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    // MediaCommandOf would also accept WM_HOTKEY; this check keeps the hot key from being run by
    // the filter.
    if (msg->message != WM_APPCOMMAND)
        return false;
    const std::optional<TMediaCommand> command = MediaCommandOf(msg->message, msg->wParam, msg->lParam);
    // Other app commands, such as volume, go on to Qt untouched.
    if (!command)
        return false;
    run_(*command);
    *result = TRUE;
    // Ends Qt's handling, so the same key press does not also arrive as a key event.
    return true;
}
