#pragma once
// Where a settings file lives, and what the system says of it: each
// system's own (ini_places_posix.cpp, ini_places_windows.cpp).

#include <string>

// The folder a bare file name is placed in: the user's configuration folder
// ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config; on Windows
// %APPDATA%\Tockwise, or $XDG_CONFIG_HOME where that is set, as the tests
// do), without a trailing separator.
std::string ConfigFolder();

// Where an older copy of the program kept the file of that bare name, read
// while the configuration folder holds none: on Windows the Windows
// directory, or its per-user copy (%LOCALAPPDATA%\VirtualStore\Windows) that
// Windows redirected such writes to. Empty where there is no such place or
// no file there.
std::string EarlierPlaceOf(const std::string& bareName);

// A link named as the settings file is followed, so the write replaces the
// file it points to rather than the link.
std::string ResolveLink(const std::string& path);

// Whether the file may be written: the system asked itself (an open for
// writing that changes nothing), so that every reason counts.
bool MayWrite(const std::string& path);

// Whether a name is a bare file name (no folder part).
bool IsBareName(const std::string& fileName);
// The file `name` in `folder`, with the system's separator.
std::string InFolder(const std::string& folder, const std::string& name);
