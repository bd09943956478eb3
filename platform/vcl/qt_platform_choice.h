#pragma once
// Which of Qt's window-system platforms the program asks for.
//
// As a native Wayland client a window can neither place itself (centred on
// the screen) nor stay on top of others. So when both a Wayland and an X
// display are there (a Wayland session with XWayland, as GNOME's), the
// program runs through XWayland, Qt's "xcb" platform, unless the user has
// chosen a platform (QT_QPA_PLATFORM). Wayland stays the fallback, for an X
// display that cannot be reached.

#include <functional>
#include <optional>
#include <string>

// `environment` gives a variable's value, or nullptr when it is not set.
// The platform to ask for, or nothing to leave Qt's own choice.
std::optional<std::string> PreferredQtPlatform(const std::function<const char*(const char*)>& environment);
