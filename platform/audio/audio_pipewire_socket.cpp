/*
 * Path building works from its arguments alone; only the presence check reads the environment and
 * the filesystem.
 */
#include "platform/audio/audio_pipewire_socket.h"

#include <sys/stat.h>

#include <cstdlib>

std::optional<std::string> PipeWireSocketPath(const char* remote, const char* pipeWireRuntimeDir,
                                              const char* xdgRuntimeDir)
{
    // An empty name also takes the default, so front() below has a character to read.
    const std::string name = remote && *remote ? remote : "pipewire-0";
    if (name.front() == '/')
        return name;
    const char* dir = pipeWireRuntimeDir && *pipeWireRuntimeDir ? pipeWireRuntimeDir : xdgRuntimeDir;
    if (!dir || !*dir)
        return std::nullopt;
    return std::string(dir) + "/" + name;
}

bool PipeWireSocketThere()
{
    const std::optional<std::string> path =
        PipeWireSocketPath(std::getenv("PIPEWIRE_REMOTE"), std::getenv("PIPEWIRE_RUNTIME_DIR"),
                           std::getenv("XDG_RUNTIME_DIR"));
    struct stat st{};
    // stat follows links, and a socket file nobody listens on passes too; only connecting tells.
    return path && stat(path->c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}
