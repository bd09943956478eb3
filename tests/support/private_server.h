#pragma once
// The private sound servers that the CTest fixtures start (pulse-server.sh,
// pipewire-server.sh), and an environment that points a client at one of
// them and at nothing else.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

enum class TServerKind { PulseAudio, PipeWire, None };

struct TPrivateServer {
    std::string folder;       // empty when the fixture did not run
    std::string unavailable;  // why the server could not be started, if it could not
};

// From the state file the fixture wrote into the folder that the environment
// variable TOCKWISE_TEST_SERVERS names.
TPrivateServer PrivateServer(TServerKind kind);

// Sets and unsets environment variables for the life of the object.
class TScopedEnvironment {
public:
    TScopedEnvironment() = default;
    ~TScopedEnvironment();
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;
    void Set(const char* name, const std::string& value);
    void Unset(const char* name);

private:
    void Save(const char* name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Points libpulse and libpipewire at `kind`'s private server (None: at
// nothing at all) and leaves SDL_AUDIODRIVER unset, so the choice is made by
// which server answers. `emptyDir` is a folder without sockets.
void PointAtServer(TScopedEnvironment& env, TServerKind kind, const TPrivateServer& server,
                   const std::string& emptyDir);

// Runs a shell command in the current environment and returns what it printed.
std::string CommandOutput(const std::string& command);
