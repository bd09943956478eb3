/*
 * Stamps a cue file from one stat call, without opening it; failure or anything but a regular file
 * gives none.
 */
#include <sys/stat.h>

#include "platform/audio/sound_cue_files.h"

std::optional<TCueFileStamp> CueFileStampOf(const std::filesystem::path& path)
{
    struct stat status{};
    // stat follows symbolic links, so a link is stamped as its target.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return TCueFileStamp{path, std::uintmax_t(status.st_size), ns(status.st_mtim), ns(status.st_ctim),
                         std::uint64_t(status.st_ino)};
}
