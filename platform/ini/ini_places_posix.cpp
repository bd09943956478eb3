/*
 * Answers where the settings file lives and whether it can be written, by asking the environment,
 * the password database and the file system. Nothing is cached, so each call sees the current
 * state.
 */
#include "platform/ini/ini_places.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // Holds the strings that entry points to, so the folder must be copied into the result before
    // it goes.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return ".";
}

} // namespace

// The freedesktop rule: $XDG_CONFIG_HOME when set to an absolute path,
// otherwise ~/.config.
std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder = config && config[0] == '/' ? std::string(config) : HomeFolder() + "/.config";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();  // so the file's path reads cleanly in messages
    return folder;
}

std::string EarlierPlaceOf(const std::string&) { return {}; }

std::string ResolveLink(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    // realpath allocates the result, hence the free; it fails for a dangling link, which is then
    // returned as named.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    return path;
}

bool MayWrite(const std::string& path)
{
    // Without O_CREAT or O_TRUNC a missing file stays missing and an existing one keeps its
    // contents.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IsBareName(const std::string& fileName) { return fileName.find('/') == std::string::npos; }

std::string InFolder(const std::string& folder, const std::string& name) { return folder + "/" + name; }
