#include <windows.h>

#include "platform/audio/sound_cue_files.h"

std::optional<TCueFileStamp> CueFileStampOf(const std::filesystem::path& path)
{
    // Opened for no access at all: a file another program writes is still
    // looked at, and nothing is held open.
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    const bool ok = ::GetFileInformationByHandle(file, &info) &&
                    ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times) &&
                    ::GetFileType(file) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(file);
    if (!ok)
        return std::nullopt;
    // FILETIME counts 100 ns steps; the file index stands for the inode.
    const auto ns = [](LARGE_INTEGER t) { return std::int64_t(t.QuadPart) * 100; };
    return TCueFileStamp{path, (std::uintmax_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                         ns(times.LastWriteTime), ns(times.ChangeTime),
                         (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
