#pragma once
// Logout, shutdown and `kill` end a program with SIGTERM, SIGHUP or SIGINT.
// While a TTerminationSignals exists, these no longer end the process at
// once: each one becomes a call of `onSignal` on the GUI thread, from the
// message loop, where the window can close as its close box does.

#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

class TTerminationSignals {
public:
    // One at a time (the handlers are process-wide). A signal that the
    // process inherited as ignored (nohup's SIGHUP) stays ignored.
    explicit TTerminationSignals(std::function<void(int signal)> onSignal);
    // Puts the previous handlers back.
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
    void Drain();

    std::function<void(int)> onSignal_;
    int readFd_ = -1;
    int writeFd_ = -1;
    std::array<struct sigaction, 3> previous_ {};  // SIGTERM, SIGHUP, SIGINT
    std::unique_ptr<QSocketNotifier> notifier_;
};
