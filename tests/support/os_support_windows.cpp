// The tests' files, folders and environment on Windows (os_support.h). A
// test that needs a child process of its own (RunInChildProcess) is one of
// the Linux-only ones.
#include "tests/support/os_support.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <iterator>
#include <random>
#include <sstream>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

std::optional<std::string> ReadFileBytes(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::u8path(path).parent_path());
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FreshFolder(const std::string& name)
{
    const std::string path = TestTempDir() + "\\" + name;
    std::error_code ec;
    fs::permissions(fs::u8path(path), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(fs::u8path(path), ec);
    fs::create_directories(fs::u8path(path));
    return path;
}

std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(path)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ConfigFolderPath() { return TestTempDir() + "\\config"; }
std::string SettingsPath() { return ConfigFolderPath() + "\\Tockwise.ini"; }

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

TScopedEnv::TScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
{
    if (const char* old = std::getenv(name))
        old_ = old;
    _putenv_s(name, value ? value->c_str() : "");
}

TScopedEnv::~TScopedEnv() { _putenv_s(name_.c_str(), old_ ? old_->c_str() : ""); }

int RunInChildProcess(const std::function<int()>&, bool) { return 200; }

TCapturedStderr::TCapturedStderr(const std::string& fileName) : path_(TestTempDir() + "\\" + fileName)
{
    std::fflush(stderr);
    saved_ = _dup(_fileno(stderr));
    FILE* file = std::fopen(path_.c_str(), "w");
    _dup2(_fileno(file), _fileno(stderr));
    std::fclose(file);
}

std::string TCapturedStderr::Restore()
{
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
