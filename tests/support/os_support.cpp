/*
 * Gives tests empty folders, plus changes to the environment and standard error that are undone
 * when the guarding object goes. It can also run code in a forked child, where giving up
 * capabilities leaves the test process untouched, and reports the outcome as a number.
 */
#include "tests/support/os_support.h"

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

std::string FreshFolder(const std::string& name)
{
    const std::string path = TestTempDir() + "/" + name;
    std::error_code ec;
    // Restores the owner's access first, or a folder left read-only could not be emptied. Errors
    // here are ignored since the folder may not exist yet; create_directories still throws.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
    fs::create_directories(path);
    return path;
}

std::string ConfigFolderPath() { return TestTempDir() + "/config"; }
std::string SettingsPath() { return ConfigFolderPath() + "/Tockwise.ini"; }

TScopedEnv::TScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
{
    // Copied now, because the pointer from getenv may not survive the setenv below.
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

TScopedEnv::~TScopedEnv()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

namespace {

// Drops, from every set, the capabilities that override file permissions.
bool DropFileOverrides()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // All three capability numbers are below 32, so they sit in data[0]; data[1] goes back as it
    // was read.
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective &= ~mask;
    data[0].permitted &= ~mask;
    data[0].inheritable &= ~mask;
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

int RunInChildProcess(const std::function<int()>& body, bool asPlainUser)
{
    const pid_t pid = fork();
    if (pid < 0)
        return 200;
    if (pid == 0) {
        // 101 stays when the capabilities could not be dropped and the body never ran; 102 means
        // it threw.
        int result = 101;
        if (!asPlainUser || DropFileOverrides()) {
            try {
                result = body();
            } catch (...) {
                result = 102;
            }
        }
        // Leaves without running exit handlers or flushing stdio buffers copied from the parent,
        // and never returns into the test runner.
        _exit(result);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return 201;
    // A child killed by signal 9 gives 159.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 150 + WTERMSIG(status);
}

TCapturedStderr::TCapturedStderr(const std::string& fileName) : path_(TestTempDir() + "/" + fileName)
{
    // Text still buffered must reach the old target before the descriptor changes.
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    FILE* file = std::fopen(path_.c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    std::fclose(file);
}

std::string TCapturedStderr::Restore()
{
    // After the first call saved_ is -1, so a repeat, such as the destructor's, only reads the
    // file again.
    if (saved_ >= 0) {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::stringstream text;
    text << std::ifstream(path_).rdbuf();
    return text.str();
}
