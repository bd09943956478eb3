/*
 * Builds the ordered list of folders for cue files and resolves a name against it, the earlier
 * folder winning. FindCueFile is LocateCueFile with all but the path dropped, so both settle on
 * the same file.
 */
#include "platform/audio/sound_cue_files.h"

#include "platform/base/program_file.h"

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
    // A program at /opt/t/bin/tockwise adds /opt/t/bin, then /opt/t/share/tockwise; when its path
    // is not known, both are left out.
    if (const std::optional<fs::path> exe = ProgramFile()) {
        folders.push_back(exe->parent_path());
        // The data folder beside an installed program's bin/, wherever the
        // prefix ended up (cmake --install --prefix, a moved tree).
        folders.push_back(exe->parent_path().parent_path() / "share" / "tockwise");
    }
    folders.emplace_back(TOCKWISE_DATA_DIR);
    return folders;
}

std::optional<TCueFileStamp> LocateCueFile(const std::string& name, const std::vector<fs::path>& folders)
{
    if (name.empty())
        return std::nullopt;
    const fs::path given(name);
    // "./tick.wav" has a parent path, so it is tried once, against the process's working
    // directory, and `folders` is not searched.
    if (given.has_parent_path())
        return CueFileStampOf(given);
    for (const fs::path& folder : folders)
        if (auto found = CueFileStampOf(folder / given))
            return found;
    return std::nullopt;
}

std::optional<fs::path> FindCueFile(const std::string& name, const std::vector<fs::path>& folders)
{
    if (auto found = LocateCueFile(name, folders))
        return found->path;
    return std::nullopt;
}
