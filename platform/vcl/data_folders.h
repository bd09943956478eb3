#pragma once
// Where the program's shared files (its icon, its cue sounds) are kept.

#include <filesystem>
#include <vector>

// The share/ folders to search, in order: the one beside the program's own
// folder, which the build tree and an installed tree both have wherever
// their prefix ended up, then the configured install location.
std::vector<std::filesystem::path> ShareFolders();
