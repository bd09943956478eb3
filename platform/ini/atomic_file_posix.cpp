#include "platform/ini/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Closes the descriptor on every way out.
class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    // Closes now and says whether the close went well (it can report a
    // delayed write error).
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder shared between machines (a network home) holds temporary files
// whose process numbers mean nothing here; the machine's name tells them apart.
std::string MachineName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

// Temporary names: ".<file>.<machine>.<pid>-<random>.tmp".
std::string TemporaryPrefix(const std::string& base) { return "." + base + "."; }
constexpr std::string_view kTemporarySuffix = ".tmp";

// Opens a new file with a name nobody else uses, beside `path`.
int CreateTemporaryBeside(const std::string& path, mode_t mode, std::string& tempPath)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = folder + "/" + TemporaryPrefix(BaseOf(path)) + MachineName() + "." +
                               std::to_string(::getpid()) + "-";
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint64_t tag = (std::uint64_t(entropy()) << 32) ^ entropy();
        tempPath = prefix + std::to_string(tag) + std::string(kTemporarySuffix);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process number when `name` is a temporary file of ours for
// `base` written on this machine; earlier versions named no machine.
std::optional<pid_t> WriterOf(std::string_view name, const std::string& base, const std::string& machine)
{
    const std::string prefix = TemporaryPrefix(base);
    if (name.size() <= prefix.size() + kTemporarySuffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
        return std::nullopt;
    std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
    if (const std::size_t dot = middle.rfind('.'); dot != std::string_view::npos) {
        if (middle.substr(0, dot) != machine)
            return std::nullopt;
        middle.remove_prefix(dot + 1);
    }
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || !AllDigits(middle.substr(0, dash)) || !AllDigits(middle.substr(dash + 1)) ||
        dash > 9)
        return std::nullopt;
    const long pid = std::stol(std::string(middle.substr(0, dash)));
    if (pid <= 0)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

void RemoveStaleTemporaries(const std::string& path)
{
    const std::string base = BaseOf(path);
    const std::string machine = MachineName();
    TFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return;
    DIR* listing = ::fdopendir(::dup(folder.Get()));
    if (!listing)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::optional<pid_t> writer = WriterOf(entry->d_name, base, machine);
        if (!writer || !ProcessGone(*writer))
            continue;
        struct stat st {};
        if (::fstatat(folder.Get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            stale.push_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : stale)
        (void)::unlinkat(folder.Get(), name.c_str(), 0);
}

TFileRead ReadWholeFile(const std::string& path, std::string& contents, struct stat* info)
{
    contents.clear();
    // Non-blocking, so that a FIFO in the file's place cannot hang the open.
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0)
        return errno == ENOENT ? TFileRead::Missing : TFileRead::Failed;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return TFileRead::Failed;

    // One allocation for the size known now, with a byte to spare so that
    // the end is seen without growing; a file that grows meanwhile is still
    // read to its end.
    contents.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == contents.size())
            contents.resize(contents.size() + 4096);
        const ssize_t n = ::read(fd.Get(), contents.data() + used, contents.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            contents.clear();
            return TFileRead::Failed;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    contents.resize(used);
    if (info)
        *info = st;
    return TFileRead::Read;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& contents, const struct stat* original)
{
    std::string tempPath;
    TFd fd(CreateTemporaryBeside(path, original ? (original->st_mode & 07777) : 0666, tempPath));
    if (fd.Get() < 0)
        return false;

    bool ok = true;
    if (original) {
        // Owner first: changing it may clear set-id bits that the mode restores.
        if (original->st_uid != ::geteuid() || original->st_gid != ::getegid())
            if (::fchown(fd.Get(), original->st_uid, original->st_gid) != 0) {
                // Not allowed: the file becomes ours, with the same mode.
            }
        ok = ::fchmod(fd.Get(), original->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd.Get(), contents.data(), contents.size());
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }

    // Make the rename itself durable; the file is complete either way.
    TFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        (void)::fsync(folder.Get());
    return true;
}

bool CreateFolders(const std::string& path)
{
    auto isFolder = [](const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    std::filesystem::path prefix;
    for (const auto& part : std::filesystem::path(path)) {
        prefix /= part;
        if (isFolder(prefix))
            continue;
        // Someone else may have made it meanwhile.
        if (::mkdir(prefix.c_str(), 0700) != 0 && !(errno == EEXIST && isFolder(prefix)))
            return false;
    }
    return true;
}
