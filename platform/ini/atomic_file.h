#pragma once
// Whole-file reads and all-or-nothing replacement of small files.

#include <string>
#include <sys/stat.h>

enum class TFileRead { Read, Missing, Failed };

// Reads the whole of a regular file. Missing: no such file (or folder).
// Failed: anything else, including a path that is not a regular file (so a
// directory, a FIFO or a device never blocks or floods the caller). `info`
// receives the file's status when it was read.
TFileRead ReadWholeFile(const std::string& path, std::string& contents, struct stat* info = nullptr);

// Replaces `path` with `contents` so that the path always holds either the
// old file or the complete new one: a temporary file in the same folder is
// written, synced and renamed over it. The temporary file's name says which
// machine and process wrote it, so that one left behind by a writer that
// died can be told apart (RemoveStaleTemporaries). With `original`, the new file keeps
// that file's mode and (where allowed) owner; without, it gets the usual
// mode for a new file. False on any failure, leaving no temporary file.
bool ReplaceFileAtomically(const std::string& path, const std::string& contents, const struct stat* original);

// Removes the temporary files that replacing `path` left beside it when
// their writer died before the rename: ours by name and owner, written on
// this machine by a process that no longer runs. Anything else stays.
void RemoveStaleTemporaries(const std::string& path);

// Creates the folder and any missing parents (new ones private to the user).
// False when it cannot be made or a part of it is not a folder.
bool CreateFolders(const std::string& path);
