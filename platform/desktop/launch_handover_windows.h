#pragma once
// One window per settings file on Windows. The first launch with a settings
// file holds a named mutex and a session window whose names come from the
// file's full path (hashed, without regard to case, as Windows compares
// paths); a later launch that finds the mutex taken sends its options to
// that window (WM_COPYDATA), lets it come to the front
// (AllowSetForegroundWindow) and ends. The window answers Taken, or Refused
// with the reason sent back to the later launch's own window.

#include <windows.h>

#include <optional>
#include <string>

#include "platform/desktop/desktop_session.h"

// The name of the mutex and the session window for a settings file.
std::wstring SessionNameFor(const std::string& settingsFile);

// What a later launch's WM_COPYDATA is answered with.
enum class THandOver : LRESULT {
    NoAnswer = 0,  // not ours, another settings file, or no window answered
    Taken = 1,
    Refused = 2,
};

// The later launch's side: hands `request` to the window named `name`,
// waiting a few seconds for it to appear and to answer. Refused: `refusal`
// gives the window's reason.
THandOver HandOver(const std::wstring& name, const TLaunchRequest& request, std::string& refusal);

// The first window's side: the request a WM_COPYDATA carries; nothing for
// another WM_COPYDATA.
std::optional<TLaunchRequest> LaunchRequestOf(LPARAM copyData);
// The reason a request was refused, sent to the later launch's window.
void SendRefusal(HWND laterLaunch, const std::string& refusal);
