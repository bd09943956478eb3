#pragma once
// Where a PipeWire daemon would be listening, looked at before any PipeWire
// call: where no daemon runs (a PulseAudio-only system, no sound server at
// all) the library is never asked, so it neither loads its configuration
// nor says on standard error that it could not.

#include <optional>
#include <string>

// The daemon's socket as the library finds it: PIPEWIRE_REMOTE (a name, or
// a path when it begins with "/"; "pipewire-0" when not set) in
// PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR. Nothing when no folder is set
// for a name. The arguments are those variables' values, null when not set.
std::optional<std::string> PipeWireSocketPath(const char* remote, const char* pipeWireRuntimeDir,
                                              const char* xdgRuntimeDir);

// Whether a socket is there for this process's environment (a daemon, or
// the session's socket activation for one).
bool PipeWireSocketThere();
