#include "platform/ini/ini_places.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The folder's own spelling for the program's messages (UTF-8).
std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    fs::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

bool IsFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

std::string ConfigFolder()
{
    // Set by the tests, so they never touch the user's own settings; a
    // Windows user does not set it.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && fs::path(config).is_absolute())
        return Utf8(fs::path(config).make_preferred());
    return Utf8(KnownFolder(FOLDERID_RoamingAppData) / L"Tockwise");
}

std::string EarlierPlaceOf(const std::string& bareName)
{
    const fs::path name = fs::u8path(bareName);
    wchar_t windows[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    // Where Windows redirected a write to its own directory (a program
    // without a manifest, run by a user who may not write there), then that
    // directory itself.
    const fs::path local = KnownFolder(FOLDERID_LocalAppData);
    const fs::path windowsFolder(windows);
    if (!local.empty()) {
        const fs::path virtualStore = local / L"VirtualStore" / windowsFolder.relative_path() / name;
        if (IsFile(virtualStore))
            return Utf8(virtualStore);
    }
    if (IsFile(windowsFolder / name))
        return Utf8(windowsFolder / name);
    return {};
}

// Windows' links are rare in a settings folder; the file is replaced as named.
std::string ResolveLink(const std::string& path) { return path; }

bool MayWrite(const std::string& path)
{
    const HANDLE file = ::CreateFileW(fs::u8path(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

bool IsBareName(const std::string& fileName) { return fileName.find_first_of("/\\:") == std::string::npos; }

std::string InFolder(const std::string& folder, const std::string& name) { return folder + "\\" + name; }
