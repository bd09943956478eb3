/*
 * Carries a later launch's options to the window already running under the same session name, and
 * the window's answer back. HandOver finds that window, packs the request into one block of
 * NUL-ended strings and sends it; LaunchRequestOf unpacks the block at the other end. A refusal's
 * text travels by SendRefusal while HandOver still waits in its own send, so the text has to
 * arrive before the numeric answer is returned.
 */
#include "platform/desktop/launch_handover_windows.h"

#include <chrono>
#include <cstdint>
#include <cwctype>
#include <thread>

#include "platform/desktop/message_window_windows.h"

namespace {

// What WM_COPYDATA's dwData says the data is: the later launch's settings
// file and options, or the window's refusal.
constexpr ULONG_PTR RequestData = 0x544B4C31;  // "TKL1"
constexpr ULONG_PTR RefusalData = 0x544B5231;  // "TKR1"

// How long a later launch waits for the first's window to appear (it makes
// it right after the mutex) and to answer (its message loop may still be
// starting: loading Qt, reading the settings).
constexpr auto WindowAppears = std::chrono::seconds(5);
constexpr UINT AnswerTimeoutMs = 15000;

std::wstring Wide(const std::string& text)
{
    // MultiByteToWideChar fails for a length of 0, so empty text stops here. The first call below
    // only measures, and counts no terminator because the length is given.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

} // namespace

std::wstring SessionNameFor(const std::string& settingsFile)
{
    // FNV-1a, 64 bits, over the path's UTF-16 in lower case.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (wchar_t c : Wide(settingsFile)) {
        // Both bytes of a unit are hashed, the low one first: 'A' becomes 0x61, so 0x61 goes in
        // and then 0x00.
        const auto unit = static_cast<std::uint16_t>(std::towlower(c));
        for (int byte = 0; byte < 2; ++byte) {
            hash ^= (unit >> (8 * byte)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    }
    wchar_t hex[17];
    // The shift runs from 60 down to 0, highest digit first. Leading zeros stay, so the name has
    // 25 characters for any path.
    for (int i = 0; i < 16; ++i)
        hex[i] = L"0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xF];
    hex[16] = L'\0';
    return std::wstring(L"Tockwise-") + hex;
}

THandOver HandOver(const std::wstring& name, const TLaunchRequest& request, std::string& refusal)
{
    HWND first = TMessageWindow::Find(name);
    for (const auto giveUp = std::chrono::steady_clock::now() + WindowAppears;
         !first && std::chrono::steady_clock::now() < giveUp; first = TMessageWindow::Find(name))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!first)
        return THandOver::NoAnswer;

    // Settings file first, then the options, each ended by a NUL: "s.ini" with "-a" and "90" makes
    // 6 + 3 + 3 = 12 bytes. An empty settings file still takes its place as a lone NUL.
    std::string data = request.settingsFile;
    data.push_back('\0');
    for (const std::string& argument : request.arguments) {
        data += argument;
        data.push_back('\0');
    }
    COPYDATASTRUCT copy {RequestData, static_cast<DWORD>(data.size()), data.data()};

    // The refusal comes back to a window of this launch's own, while it
    // waits for the answer.
    std::optional<std::string> reason;
    // Must exist before the request goes out, since its handle is the address for the refusal. The
    // suffix keeps Find(name) from taking it for the first window. The text is copied because the
    // sender's data is valid only during the message.
    TMessageWindow own(name + L"-later", [&](UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_COPYDATA)
            return std::nullopt;
        const auto* sent = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (sent->dwData != RefusalData)
            return std::nullopt;
        reason = std::string(static_cast<const char*>(sent->lpData), sent->cbData);
        return TRUE;
    });
    DWORD process = 0;
    GetWindowThreadProcessId(first, &process);
    // Before the send, so that the window may already come to the front while it handles the
    // request.
    AllowSetForegroundWindow(process);
    DWORD_PTR answer = 0;
    // SMTO_NORMAL lets this thread take messages sent to it while it waits; with SMTO_BLOCK the
    // refusal could not reach `own` during the call.
    if (!SendMessageTimeoutW(first, WM_COPYDATA, reinterpret_cast<WPARAM>(own.Handle()),
                             reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, AnswerTimeoutMs, &answer))
        return THandOver::NoAnswer;
    switch (static_cast<THandOver>(answer)) {
    case THandOver::Taken:
        return THandOver::Taken;
    case THandOver::Refused:
        refusal = reason.value_or("the running window refused the options");
        return THandOver::Refused;
    // Includes 0, which is what default handling gives for a message the window did not take.
    default:
        return THandOver::NoAnswer;
    }
}

std::optional<TLaunchRequest> LaunchRequestOf(LPARAM copyData)
{
    const auto* sent = reinterpret_cast<const COPYDATASTRUCT*>(copyData);
    if (!sent || sent->dwData != RequestData)
        return std::nullopt;
    const char* at = static_cast<const char*>(sent->lpData);
    const char* end = at + sent->cbData;
    std::vector<std::string> parts;
    while (at < end) {
        const char* stop = at;
        while (stop < end && *stop != '\0')
            ++stop;
        // Two NULs in a row give an empty piece, so an empty option keeps its place; a last piece
        // without its NUL is taken too.
        parts.emplace_back(at, stop);
        at = stop + 1;
    }
    if (parts.empty())
        return std::nullopt;
    TLaunchRequest request;
    request.settingsFile = parts.front();
    request.arguments.assign(parts.begin() + 1, parts.end());
    return request;
}

void SendRefusal(HWND laterLaunch, const std::string& refusal)
{
    std::string text = refusal;
    COPYDATASTRUCT copy {RefusalData, static_cast<DWORD>(text.size()), text.data()};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(laterLaunch, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
}
