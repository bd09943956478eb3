#include "platform/ini/atomic_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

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

// Opens a new file with a name nobody else uses, beside `path`.
int CreateTemporaryBeside(const std::string& path, mode_t mode, std::string& tempPath)
{
    const std::string folder = FolderOf(path);
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint64_t tag = (std::uint64_t(entropy()) << 32) ^ entropy();
        tempPath = folder + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(tag) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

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
