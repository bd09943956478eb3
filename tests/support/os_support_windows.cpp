// The tests' folders, environment and standard error on Windows
// (os_support.h; the files themselves: os_support_files.cpp). A test that
// needs a child process of its own (RunInChildProcess) is one of the
// Linux-only ones.
#include "tests/support/os_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <sstream>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

std::string FreshFolder(const std::string& name)
{
    const std::string path = TestTempDir() + "\\" + name;
    std::error_code ec;
    // Write access comes back before the removal, which a read-only folder would otherwise refuse.
    // The path is UTF-8, so u8path does the conversion instead of the narrow code page.
    fs::permissions(fs::u8path(path), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(fs::u8path(path), ec);
    fs::create_directories(fs::u8path(path));
    return path;
}

std::string ConfigFolderPath() { return TestTempDir() + "\\config"; }
std::string SettingsPath() { return ConfigFolderPath() + "\\Tockwise.ini"; }

TScopedEnv::TScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
{
    if (const char* old = std::getenv(name))
        old_ = old;
    // _putenv_s removes a variable whose new value is empty, so asking for a set but empty
    // variable unsets it here.
    _putenv_s(name, value ? value->c_str() : "");
}

TScopedEnv::~TScopedEnv() { _putenv_s(name_.c_str(), old_ ? old_->c_str() : ""); }

// The body is not called. 200 lies outside the 0 to 99 a body may return, and is also what a
// failed fork gives on Linux.
int RunInChildProcess(const std::function<int()>&, bool) { return 200; }

TCapturedStderr::TCapturedStderr(const std::string& fileName) : path_(TestTempDir() + "\\" + fileName)
{
    std::fflush(stderr);
    saved_ = _dup(_fileno(stderr));
    FILE* file = std::fopen(path_.c_str(), "w");
    // Standard error now has its own duplicate of the file's descriptor, so closing `file` does
    // not end the capture.
    _dup2(_fileno(file), _fileno(stderr));
    std::fclose(file);
}

std::string TCapturedStderr::Restore()
{
    // Puts the descriptor back once only; later calls skip this and just read the file.
    if (saved_ >= 0) {
        std::fflush(stderr);
        _dup2(saved_, _fileno(stderr));
        _close(saved_);
        saved_ = -1;
    }
    std::stringstream text;
    text << std::ifstream(path_).rdbuf();
    return text.str();
}
