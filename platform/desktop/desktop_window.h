#pragma once
// What the desktop session asks of the window it serves. Whoever builds both
// gives the session its window; the session knows no window of its own.

#include <exception>

class TDesktopWindow {
public:
    // Brings the window to the front (the activation token, if any, is in
    // the environment already).
    virtual void BringToFront() = 0;
    // Whether the window has the keyboard focus now.
    virtual bool Focused() const = 0;
    // Reports a failure of a request from the desktop as the window reports
    // its own, from the message loop once the request has been answered.
    virtual void ReportLater(const std::exception& failure) = 0;

protected:
    ~TDesktopWindow() = default;
};
