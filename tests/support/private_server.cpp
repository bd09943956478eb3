/*
 * Finds the sound server a fixture left running and points this process's environment at it. The
 * lookup reports problems as text in the returned struct instead of throwing. Environment changes
 * go through an object that records each old value first and puts them all back on destruction, so
 * commands run meanwhile inherit the changed values.
 */
#include "tests/support/private_server.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// A missing or unreadable file gives an empty string, just as an empty first line does.
std::string FirstLine(const std::string& path)
{
    std::string line;
    std::ifstream file(path);
    std::getline(file, line);
    return line;
}

} // namespace

TPrivateServer PrivateServer(TServerKind kind)
{
    TPrivateServer server;
    const char* folder = std::getenv("TOCKWISE_TEST_SERVERS");
    if (!folder) {
        server.unavailable = "TOCKWISE_TEST_SERVERS is not set: run this test through ctest, whose fixture starts the servers";
        return server;
    }
    // Any kind but PulseAudio, None included, reads the PipeWire state file.
    const std::string state =
        std::string(folder) + (kind == TServerKind::PulseAudio ? "/pulse-server.state" : "/pipewire-server.state");
    server.folder = FirstLine(state);
    if (server.folder.empty())
        server.unavailable = "the fixture wrote no server folder to " + state;
    else if (std::ifstream(server.folder + "/unavailable"))
        server.unavailable = FirstLine(server.folder + "/unavailable");
    return server;
}

TScopedEnvironment::~TScopedEnvironment()
{
    // Newest first, because a name changed twice has two entries: with A=1, setting 2 and then 3
    // saves 1 and 2, and undoing restores 2, then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void TScopedEnvironment::Save(const char* name)
{
    const char* old = std::getenv(name);
    // Copied, since a later setenv may invalidate the pointer; nullopt keeps "was unset" distinct
    // from "was empty".
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void TScopedEnvironment::Set(const char* name, const std::string& value)
{
    Save(name);
    setenv(name, value.c_str(), 1);
}

void TScopedEnvironment::Unset(const char* name)
{
    Save(name);
    unsetenv(name);
}

void PointAtServer(TScopedEnvironment& env, TServerKind kind, const TPrivateServer& server,
                   const std::string& emptyDir)
{
    env.Unset("SDL_AUDIODRIVER");
    env.Unset("PIPEWIRE_REMOTE");
    env.Unset("PULSE_SINK");
    switch (kind) {
    case TServerKind::PulseAudio:
        env.Set("PULSE_SERVER", "unix:" + server.folder + "/native");
        // The socketless folder keeps libpipewire from finding another server.
        env.Set("PIPEWIRE_RUNTIME_DIR", emptyDir);
        break;
    case TServerKind::PipeWire:
        env.Set("PULSE_SERVER", "unix:" + server.folder + "/run/pulse/native");
        env.Set("PIPEWIRE_RUNTIME_DIR", server.folder + "/run");
        break;
    case TServerKind::None:
        env.Set("PULSE_SERVER", "unix:" + emptyDir + "/native");
        env.Set("PIPEWIRE_RUNTIME_DIR", emptyDir);
        break;
    }
}

std::string CommandOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}
