#pragma once
// Files, folders, the environment, child processes and test data.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The whole file as bytes; nothing when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);
// Writes the bytes, creating missing folders.
void WriteFileBytes(const std::string& path, const std::string& bytes);

// An empty folder of this name in the test's temporary folder.
std::string FreshFolder(const std::string& name);
// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& path);

// Where the program keeps its settings in tests ($XDG_CONFIG_HOME is set
// by the test main).
std::string ConfigFolderPath();
std::string SettingsPath();

// `size` bytes drawn from `seed`: the same garbage on every run.
std::string RandomBytes(std::size_t size, unsigned seed);

// Sets an environment variable (or unsets it for nothing) and puts the old
// value back when it goes.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::optional<std::string>& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Sends standard error to `fileName` in the test's temporary folder for the
// life of the object; Restore() puts it back and gives what was written.
// The saved descriptor is not inherited by child processes (a server a test
// starts would otherwise keep ctest's pipe open after the test has ended).
class TCapturedStderr {
public:
    explicit TCapturedStderr(const std::string& fileName);
    ~TCapturedStderr() { Restore(); }
    TCapturedStderr(const TCapturedStderr&) = delete;
    TCapturedStderr& operator=(const TCapturedStderr&) = delete;
    std::string Restore();

private:
    std::string path_;
    int saved_ = -1;
};

// Runs `body` in a child process and gives its result (0 to 99), or 100 and
// more when it died or threw. With `asPlainUser`, the child first gives up
// the powers that let root write past permission bits, so read-only files
// and folders stop it as they stop everybody else (tests run as root in CI).
int RunInChildProcess(const std::function<int()>& body, bool asPlainUser);
