// Whole-file reads and all-or-nothing replacement with the Windows API: the
// new file is written beside the old one, flushed to the disk, and moved
// over it with write-through, so the path holds the old file or the new one.
#include "platform/ini/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Paths arrive as UTF-8 and are widened here, because the narrow Windows calls would read the
// bytes in the active code page.
fs::path Path(const std::string& utf8) { return fs::u8path(utf8); }

// Closes the handle on every way out.
class THandle {
public:
    explicit THandle(HANDLE h) : h_(h) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    // Clears the member before closing, so the destructor after an explicit Close finds
    // INVALID_HANDLE_VALUE and does nothing; a handle that was never valid counts as closed well.
    bool Close()
    {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || ::CloseHandle(h);
    }

private:
    HANDLE h_;
};

std::string MachineName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    // On success size holds the length without the terminator; on failure the name is empty, and
    // the temporary names then have two dots in a row.
    return ::GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

// Temporary names: ".<file>.<machine>.<pid>-<random>.tmp", as on Linux.
std::string TemporaryPrefix(const std::string& base) { return "." + base + "."; }
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string BaseOf(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process number, taken from the text between prefix and suffix: for base a.ini and
// machine PC, .a.ini.PC.1234-99.tmp leaves 1234-99 and gives 1234. A name for another file,
// another machine or of another shape gives nothing, so the caller leaves it in place.
std::optional<DWORD> WriterOf(std::string_view name, const std::string& base, const std::string& machine)
{
    const std::string prefix = TemporaryPrefix(base) + machine + ".";
    // The strict length test leaves at least one character in the middle and keeps prefix and
    // suffix from overlapping in a short name.
    if (name.size() <= prefix.size() + kTemporarySuffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
        return std::nullopt;
    const std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
    const std::size_t dash = middle.find('-');
    // At most nine digits before the dash, so the number stays below 1,000,000,000 and fits a
    // DWORD.
    if (dash == std::string_view::npos || dash > 9 || !AllDigits(middle.substr(0, dash)) ||
        !AllDigits(middle.substr(dash + 1)))
        return std::nullopt;
    return DWORD(std::stoul(std::string(middle.substr(0, dash))));
}

// Only a definite answer counts as gone: when the open is refused for another reason, such as
// missing rights, the process is taken to be running.
bool ProcessGone(DWORD pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    // A process object outlives its process while someone holds a handle to it; it is signalled
    // once the process ends, and the zero timeout polls that without waiting.
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

bool WriteAll(HANDLE file, const std::string& contents)
{
    std::size_t done = 0;
    while (done < contents.size()) {
        // WriteFile takes a 32-bit count, so 3 GiB goes out as three calls of 1 GiB.
        const DWORD chunk = DWORD(std::min<std::size_t>(contents.size() - done, 1u << 30));
        DWORD written = 0;
        // Zero bytes written counts as failure, otherwise the loop might never advance.
        if (!::WriteFile(file, contents.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

void RemoveStaleTemporaries(const std::string& path)
{
    const fs::path file = Path(path);
    const std::string base = BaseOf(file);
    const std::string machine = MachineName();
    std::error_code ec;
    // Names are gathered first and removed after the walk, so these removals do not change the
    // folder under the iterator.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::optional<DWORD> writer = WriterOf(BaseOf(it->path()), base, machine);
        std::error_code typeError;
        if (writer && ProcessGone(*writer) && it->is_regular_file(typeError))
            stale.push_back(it->path());
    }
    for (const fs::path& p : stale)
        fs::remove(p, ec);
}

TFileRead ReadWholeFile(const std::string& path, std::string& contents, struct stat* info)
{
    contents.clear();
    // All three share modes are granted, so reading here does not by itself bar others from
    // opening the file to write, rename or delete it.
    THandle file(::CreateFileW(Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TFileRead::Missing : TFileRead::Failed;
    }
    LARGE_INTEGER size{};
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.Get(), &size))
        return TFileRead::Failed;
    // The spare byte lets the end show without growing: a 10-byte file gets 11 bytes, the first
    // read fills 10, and the next asks for 1 and gets 0.
    contents.resize(std::size_t(size.QuadPart) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == contents.size())
            contents.resize(contents.size() + 4096);
        DWORD n = 0;
        if (!::ReadFile(file.Get(), contents.data() + used, DWORD(contents.size() - used), &n, nullptr)) {
            contents.clear();
            return TFileRead::Failed;
        }
        if (n == 0)
            break;
        used += n;
    }
    contents.resize(used);
    // Only type, permissions and size are filled in; the other fields stay zero.
    if (info) {
        *info = {};
        info->st_mode = S_IFREG | S_IREAD | S_IWRITE;
        info->st_size = decltype(info->st_size)(used);
    }
    return TFileRead::Read;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& contents, const struct stat*)
{
    const fs::path target = Path(path);
    const std::string prefix = TemporaryPrefix(BaseOf(target)) + MachineName() + "." +
                               std::to_string(::GetCurrentProcessId()) + "-";
    std::random_device entropy;
    fs::path temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    // Only a name clash leads to another try; after 100 of them the handle is still invalid and
    // the check below gives up.
    for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        const std::uint64_t tag = (std::uint64_t(entropy()) << 32) ^ entropy();
        // The same folder as the target, because MoveFileExW is not told it may copy and so cannot
        // move a file to another volume.
        temp = target.parent_path() / fs::u8path(prefix + std::to_string(tag) + std::string(kTemporarySuffix));
        created = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    THandle file(created);
    if (!file.Valid())
        return false;
    bool ok = WriteAll(file.Get(), contents);
    ok = ok && ::FlushFileBuffers(file.Get());
    // Closed even when a write failed, and before the move: the file was opened without sharing,
    // so an open handle would block both the move and the delete.
    ok = file.Close() && ok;
    // Write-through: the move is on the disk when it returns.
    ok = ok && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool CreateFolders(const std::string& path)
{
    std::error_code ec;
    const fs::path folder = Path(path);
    // The error is not looked at; what counts is whether a folder stands there afterwards, so one
    // that already existed is a success.
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}
