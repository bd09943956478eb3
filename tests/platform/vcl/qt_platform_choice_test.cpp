// Which of Qt's platforms the program asks for in which environment.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/vcl/qt_platform_choice.h"

namespace {

struct ChoiceCase {
    const char* name;
    // A variable missing from the map is unset, which differs from one present with an empty
    // value.
    std::map<std::string, std::string> environment;
    std::optional<std::string> chosen;  // nothing: Qt's own choice
};

// GoogleTest prints a failing parameter through this, so the case shows up by name.
std::ostream& operator<<(std::ostream& os, const ChoiceCase& c) { return os << c.name; }

class QtPlatformChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(QtPlatformChoiceTest, PicksXcbWhenWaylandAndXAreBothThereAndNobodyChose)
{
    const auto& env = GetParam().environment;
    // Answers as getenv does: null for an unset variable, otherwise a C string, possibly empty.
    // The pointers stay valid because env refers to the parameter itself, not to a copy.
    const auto lookup = [&](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(PreferredQtPlatform(lookup), GetParam().chosen);
}

// XWayland first, native Wayland should the X display fail.
const std::optional<std::string> kXcb = "xcb;wayland";
const std::optional<std::string> kQtsOwn = std::nullopt;

// The X platform is expected when three things hold: QT_QPA_PLATFORM is unset or empty, DISPLAY is
// not empty, and either WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is wayland. Each kQtsOwn row
// breaks at least one of them: EmptyXDisplay has a Wayland display but an empty DISPLAY, and
// XSessionOnly has no sign of Wayland. The names become part of the test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Environments, QtPlatformChoiceTest,
    ::testing::Values(
        ChoiceCase{"GnomeWaylandWithXWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, kXcb},
        ChoiceCase{"WaylandDisplayAndXDisplay", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, kXcb},
        ChoiceCase{"WaylandSessionWithoutItsVariable", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, kXcb},
        ChoiceCase{"EmptyChoiceIsNoChoice", {{"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, kXcb},
        ChoiceCase{"UserChoseWayland", {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, kQtsOwn},
        ChoiceCase{"UserChoseOffscreen", {{"QT_QPA_PLATFORM", "offscreen"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, kQtsOwn},
        ChoiceCase{"WaylandWithoutXWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}, kQtsOwn},
        ChoiceCase{"EmptyXDisplay", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, kQtsOwn},
        ChoiceCase{"XSessionOnly", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, kQtsOwn},
        ChoiceCase{"TtySession", {{"XDG_SESSION_TYPE", "tty"}}, kQtsOwn},
        ChoiceCase{"NoDisplayAtAll", {}, kQtsOwn}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
