#pragma once
// Qt's own command-line options: those QApplication takes for itself (the
// session manager's -session when it restores a session, and the GUI
// options: -platform, -style, -display, ...). The program leaves them to Qt
// and reads only the rest, so the restart command the session manager
// stores (`tockwise -session ID`) is accepted when the session comes back.

#include <string>
#include <vector>

struct TQtOptions {
    std::vector<std::string> qt;   // for Qt, in their order, values included
    std::vector<std::string> own;  // the program's, in their order
};

// Qt takes "-name value" and "--name value" alike; a few also "-name=value".
TQtOptions SplitQtOptions(const std::vector<std::string>& arguments);
