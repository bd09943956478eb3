#include "platform/vcl/qt_platform_choice.h"

#include <cstring>

std::optional<std::string> PreferredQtPlatform(const std::function<const char*(const char*)>& environment)
{
    auto isSet = [&](const char* name) {
        const char* value = environment(name);
        return value && *value;
    };
    // Qt, too, takes an empty variable for an unset one.
    if (isSet("QT_QPA_PLATFORM"))
        return std::nullopt;
    const char* session = environment("XDG_SESSION_TYPE");
    const bool wayland = isSet("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
    // Should the X display refuse the connection, Qt goes on to Wayland.
    if (wayland && isSet("DISPLAY"))
        return "xcb;wayland";
    return std::nullopt;
}
