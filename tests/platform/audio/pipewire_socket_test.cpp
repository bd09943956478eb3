// Where PipeWire's daemon would listen, looked at before the library is
// asked: no socket there, no PipeWire call (and none of its lines).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/audio/audio_pipewire_socket.h"
#include "tests/support/os_support.h"

namespace {

// The three middle strings stand in for environment settings: nullptr is a variable not set, ""
// one set but empty. An empty `path` means that no place to look can be worked out.
struct TSocketCase {
    const char* name;
    const char* remote;
    const char* pipeWireRuntimeDir;
    const char* xdgRuntimeDir;
    std::optional<std::string> path;
};

// A remote that is itself a path is taken whole and needs no folder; a bare name is joined to the
// first folder that is neither unset nor empty, so "" with "/run/user/1000" gives
// "/run/user/1000/pipewire-0".
const TSocketCase kSocketCases[] = {
    {"Default", nullptr, nullptr, "/run/user/1000", "/run/user/1000/pipewire-0"},
    {"PipeWiresOwnFolderFirst", nullptr, "/run/pw", "/run/user/1000", "/run/pw/pipewire-0"},
    {"EmptyFolderIsNone", nullptr, "", "/run/user/1000", "/run/user/1000/pipewire-0"},
    {"NamedRemote", "pipewire-1", nullptr, "/run/user/1000", "/run/user/1000/pipewire-1"},
    {"RemoteAsPath", "/srv/pw/socket", nullptr, nullptr, "/srv/pw/socket"},
    {"NoFolder", nullptr, nullptr, nullptr, std::nullopt},
    {"NamedRemoteNoFolder", "pipewire-1", nullptr, "", std::nullopt},
};

class PipeWireSocket : public ::testing::TestWithParam<TSocketCase> {};

} // namespace

TEST_P(PipeWireSocket, IsWhereTheLibraryLooks)
{
    const TSocketCase& c = GetParam();
    EXPECT_EQ(PipeWireSocketPath(c.remote, c.pipeWireRuntimeDir, c.xdgRuntimeDir), c.path);
}

INSTANTIATE_TEST_SUITE_P(Environments, PipeWireSocket, ::testing::ValuesIn(kSocketCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a socket counts: not an empty folder, not a plain file of its name.
TEST(PipeWireSocketThere, OnlyWhereASocketListens)
{
    const std::string folder = FreshFolder("pipewire-runtime");
    // Both are cleared so that the fresh folder alone decides; a value from the tester's own
    // session would lead the lookup elsewhere.
    TScopedEnv remote("PIPEWIRE_REMOTE", std::nullopt);
    TScopedEnv ownFolder("PIPEWIRE_RUNTIME_DIR", std::nullopt);
    TScopedEnv runtime("XDG_RUNTIME_DIR", folder);
    EXPECT_FALSE(PipeWireSocketThere()) << "an empty folder";

    // This file has to go again before the bind below, which fails on a name already taken.
    WriteFileBytes(folder + "/pipewire-0", "");
    EXPECT_FALSE(PipeWireSocketThere()) << "a plain file";
    ::unlink((folder + "/pipewire-0").c_str());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder + "/pipewire-0";
    // Strictly less, as the copy takes the closing null too.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Binding alone creates the socket's file; without a listen() call, a connection would be
    // refused, so the check must pass on the file's kind.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_TRUE(PipeWireSocketThere()) << "a socket";
    ::close(fd);
    ::unlink(path.c_str());
}
