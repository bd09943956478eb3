#pragma once
// The media keys on Windows. WM_APPCOMMAND carries play/pause, play, pause
// and stop: Windows sends it to the focused window (Qt's, where
// TMediaKeyFilter takes it before Qt makes a key of it), and another
// program may send it to the session's own window. The play/pause key is
// also taken as a global hot key, where no other program holds it, so it
// reaches the program in the background too.

#include <windows.h>

#include <QAbstractNativeEventFilter>

#include <functional>
#include <optional>

enum class TMediaCommand { PlayPause, Play, Pause, Stop };

// The play/pause hot key's id, the program's own (0x0000 to 0xBFFF).
constexpr int MediaHotKeyId = 0x7C01;

// The command a message carries: WM_APPCOMMAND's media ones, or the hot
// key's WM_HOTKEY; nothing for any other.
std::optional<TMediaCommand> MediaCommandOf(UINT message, WPARAM wParam, LPARAM lParam);

// The play/pause key as a hot key of `window`, for as long as the object
// lives; not registered where another program holds it.
class TMediaHotKey {
public:
    explicit TMediaHotKey(HWND window);
    ~TMediaHotKey();
    TMediaHotKey(const TMediaHotKey&) = delete;
    TMediaHotKey& operator=(const TMediaHotKey&) = delete;
    bool Registered() const { return registered_; }

private:
    HWND window_;
    bool registered_;
};

// WM_APPCOMMAND to any of Qt's windows: the command runs and the message is
// answered as handled.
class TMediaKeyFilter : public QAbstractNativeEventFilter {
public:
    explicit TMediaKeyFilter(std::function<void(TMediaCommand)> run) : run_(std::move(run)) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(TMediaCommand)> run_;
};
