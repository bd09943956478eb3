#pragma once
// Where a cue file is found, and what tells a changed one from the one read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The folders a bare name is looked up in, in order: the working directory,
// the program's own directory, the installed data directory.
std::vector<std::filesystem::path> CueSearchFolders();

// A cue file found: where, and what one look at the disk tells of it (a
// file rewritten changes its size or times, one put in its place its inode).
struct TCueFileStamp {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const TCueFileStamp&) const = default;
};

// One look at the regular file at `path`; nothing for anything else (each
// system's own call: sound_cue_stamp_posix.cpp, sound_cue_stamp_windows.cpp).
std::optional<TCueFileStamp> CueFileStampOf(const std::filesystem::path& path);

// A name with a directory part is used as given; a bare name is the first
// regular file of that name in `folders`.
std::optional<TCueFileStamp> LocateCueFile(const std::string& name, const std::vector<std::filesystem::path>& folders);
std::optional<std::filesystem::path> FindCueFile(const std::string& name,
                                                 const std::vector<std::filesystem::path>& folders);
