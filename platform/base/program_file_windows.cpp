/*
 * Asks Windows for the executable's path, doubling the buffer until the whole path fits.
 */
#include "platform/base/program_file.h"

#include <windows.h>

#include <string>

std::optional<std::filesystem::path> ProgramFile()
{
    // Long paths (up to 32767 characters) included.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return std::nullopt;
        // A count equal to the buffer size means the path was cut off, so only a smaller one is
        // complete.
        if (n < path.size()) {
            path.resize(n);
            return std::filesystem::path(path);
        }
        if (path.size() >= 32768)
            return std::nullopt;
        path.resize(path.size() * 2);
    }
}
