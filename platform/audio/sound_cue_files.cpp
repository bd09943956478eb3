#include "platform/audio/sound_cue_files.h"

#include <sys/stat.h>

#ifndef TOCKWISE_DATA_DIR
#define TOCKWISE_DATA_DIR "/usr/local/share/tockwise"
#endif

namespace fs = std::filesystem;

std::vector<fs::path> CueSearchFolders()
{
    std::vector<fs::path> folders;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec)
        folders.push_back(cwd);
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        folders.push_back(exe.parent_path());
        // The data folder beside an installed program's bin/, wherever the
        // prefix ended up (cmake --install --prefix, a moved tree).
        folders.push_back(exe.parent_path().parent_path() / "share" / "tockwise");
    }
    folders.emplace_back(TOCKWISE_DATA_DIR);
    return folders;
}

namespace {

std::optional<TCueFileStamp> StampOf(const fs::path& path)
{
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return TCueFileStamp{path, std::uintmax_t(status.st_size), ns(status.st_mtim), ns(status.st_ctim),
                         std::uint64_t(status.st_ino)};
}

} // namespace

std::optional<TCueFileStamp> LocateCueFile(const std::string& name, const std::vector<fs::path>& folders)
{
    if (name.empty())
        return std::nullopt;
    const fs::path given(name);
    if (given.has_parent_path())
        return StampOf(given);
    for (const fs::path& folder : folders)
        if (auto found = StampOf(folder / given))
            return found;
    return std::nullopt;
}

std::optional<fs::path> FindCueFile(const std::string& name, const std::vector<fs::path>& folders)
{
    if (auto found = LocateCueFile(name, folders))
        return found->path;
    return std::nullopt;
}
