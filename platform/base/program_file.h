#pragma once
// The program's own file, wherever it was installed or moved: where its
// shared files and cue sounds are looked for beside it.

#include <filesystem>
#include <optional>

// The running program's path, or nothing where the system does not say.
std::optional<std::filesystem::path> ProgramFile();
