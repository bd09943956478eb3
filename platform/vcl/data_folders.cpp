/*
 * Builds the search list for shared files; with the program's own path unknown, it holds only the
 * configured folder.
 */
#include "platform/vcl/data_folders.h"

#include "platform/base/program_file.h"

namespace fs = std::filesystem;

std::vector<fs::path> ShareFolders()
{
    std::vector<fs::path> folders;
    if (const std::optional<fs::path> exe = ProgramFile())
        folders.push_back(exe->parent_path().parent_path() / "share");
    folders.push_back(fs::path(TOCKWISE_DATA_DIR).parent_path());
    return folders;
}
