/*
 * Sorts command-line arguments into Qt's and the program's own in one pass, keeping the order
 * within each group.
 */
#include "platform/vcl/qt_options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// QGuiApplication's and QApplication's options (Qt 6), with a value...
constexpr std::array<std::string_view, 15> WithValue {
    "session", "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "display", "geometry", "name", "title", "style", "stylesheet", "qmljsdebugger",
};
// ...and without one.
constexpr std::array<std::string_view, 6> WithoutValue {"reverse", "nograb", "dograb", "sync", "widgetcount",
                                                         "testability"};

template <std::size_t N>
bool Among(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TQtOptions SplitQtOptions(const std::vector<std::string>& arguments)
{
    TQtOptions split;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        // A lone "-" and plain words are no options and stay with the program.
        if (name.size() < 2 || name[0] != '-') {
            split.own.push_back(arguments[i]);
            continue;
        }
        name.remove_prefix(name.substr(0, 2) == "--" ? 2 : 1);
        const std::size_t eq = name.find('=');
        // The name is looked up without its "=value" part here, but whole among the valueless
        // options, so "-sync=1" stays with the program.
        const bool valued = Among(WithValue, name.substr(0, eq));
        // The next argument is taken as the value whatever it looks like: "-style fusion -x" puts
        // "-style" and "fusion" in qt and "-x" in own. A valued option that comes last without "="
        // goes to own.
        if (valued && eq == std::string_view::npos && i + 1 < arguments.size()) {
            split.qt.push_back(arguments[i]);
            split.qt.push_back(arguments[++i]);
        } else if ((valued && eq != std::string_view::npos) || Among(WithoutValue, name)) {
            split.qt.push_back(arguments[i]);
        } else {
            split.own.push_back(arguments[i]);
        }
    }
    return split;
}
