// The desktop session's pieces that need no bus: where a bus address points,
// a daemon that takes a connection and never answers, and what a window puts
// into its environment before it asks for the focus.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/desktop/bus_probe.h"
#include "platform/desktop/desktop_session.h"
#include "tests/support/os_support.h"

namespace {

TEST(BusAddress, TheFirstUnixSocketItNames)
{
    EXPECT_EQ(UnixSocketOf("unix:path=/run/user/1000/bus"), "/run/user/1000/bus");
    EXPECT_EQ(UnixSocketOf("unix:path=/tmp/a%20b,guid=0123"), "/tmp/a b");
    EXPECT_EQ(UnixSocketOf("unix:guid=0123,abstract=/tmp/dbus-x"), std::string(1, '\0') + "/tmp/dbus-x");
    EXPECT_EQ(UnixSocketOf("tcp:host=localhost,port=1;unix:path=/b"), "/b");
    EXPECT_EQ(UnixSocketOf("tcp:host=localhost,port=1"), "");
    EXPECT_EQ(UnixSocketOf(""), "");
}

TEST(BusProbe, ASilentDaemonIsHungAndNoneIsAbsent)
{
    const std::string folder = FreshFolder("bus-probe");
    const std::string path = folder + "/bus";
    EXPECT_EQ(ProbeBus("unix:path=" + path, 100), TBusProbe::Absent);

    // A socket that takes connections (the kernel's backlog) and never reads.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where {};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path.c_str(), sizeof where.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    EXPECT_EQ(ProbeBus("unix:path=" + path + ",guid=01", 100), TBusProbe::Hung);
    ::close(listening);

    // Addresses it cannot ask are QtDBus's to try.
    EXPECT_EQ(ProbeBus("tcp:host=localhost,port=1", 100), TBusProbe::Answers);
}

TEST(Activation, AWaylandWindowTakesTheLaunchsToken)
{
    using Env = TActivationEnvironment;
    EXPECT_EQ(ActivationEnvironment("wayland", "tok"), (Env {{"XDG_ACTIVATION_TOKEN", "tok"}}));
    EXPECT_EQ(ActivationEnvironment("wayland-egl", "tok"), (Env {{"XDG_ACTIVATION_TOKEN", "tok"}}));
    EXPECT_EQ(ActivationEnvironment("wayland", ""), Env {});
    EXPECT_EQ(ActivationEnvironment("xcb", "tok"), Env {});
    EXPECT_EQ(ActivationEnvironment("offscreen", "tok"), Env {});
}

} // namespace
