#pragma once
// What the desktop shows of the window's run: whether one goes (the media
// player's status; the session kept from going idle meanwhile) and the
// player's title (the tempo and time).

#include <string>

struct TRunShown {
    bool running = false;
    std::string title;  // empty: the program's name
    // Why the session is kept awake while the run goes, as the desktop may
    // show it.
    std::string awakeReason;

    friend bool operator==(const TRunShown&, const TRunShown&) = default;
};
