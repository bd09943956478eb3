#include "platform/vcl/data_folders.h"

#include <system_error>

namespace fs = std::filesystem;

std::vector<fs::path> ShareFolders()
{
    std::vector<fs::path> folders;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        folders.push_back(exe.parent_path().parent_path() / "share");
    folders.push_back(fs::path(TOCKWISE_DATA_DIR).parent_path());
    return folders;
}
