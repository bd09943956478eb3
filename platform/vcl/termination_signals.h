#pragma once
// Logout, shutdown and `kill` end a program with SIGTERM, SIGHUP or SIGINT
// (on Windows, Ctrl+C, Ctrl+Break or the console closed, for a program that
// has a console; its windows get Qt's own close). While a
// TTerminationSignals exists, these no longer end the process at once: each
// one becomes a call of `onSignal` on the GUI thread, from the message loop,
// where the window can close as its close box does. Each system's in its
// own file.

#include <functional>
#include <memory>

class TTerminationSignals {
public:
    // One at a time (the handlers are process-wide). A signal that the
    // process inherited as ignored (nohup's SIGHUP) stays ignored.
    explicit TTerminationSignals(std::function<void(int signal)> onSignal);
    // Puts the previous handlers back.
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // What each system keeps while the signals are watched.
    struct TWatch;

private:
    std::unique_ptr<TWatch> watch_;
};
