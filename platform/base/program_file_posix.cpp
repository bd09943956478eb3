/*
 * Reads the /proc/self/exe link; a failed read gives nullopt instead of an exception.
 */
#include "platform/base/program_file.h"

#include <system_error>

std::optional<std::filesystem::path> ProgramFile()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return exe;
}
