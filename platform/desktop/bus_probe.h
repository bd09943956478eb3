#pragma once
// Whether a session bus answers at all, asked without Qt: a bus daemon that
// hangs (stopped, swapped out, deadlocked) would hold up QtDBus's connect
// for good, and with it the window. Plain POSIX: it greets the daemon as
// every client does and waits a bounded time for its answer.

#include <string>

enum class TBusProbe {
    Answers,  // the daemon answered (or the address is not one we can ask)
    Hung,     // it took the connection but did not answer in time
    Absent,   // nothing listens there (Qt then finds no bus, quietly)
};

// `address` is a D-Bus address ("unix:path=...;..."); the first Unix socket
// in it is asked, for at most `timeoutMs`.
TBusProbe ProbeBus(const std::string& address, int timeoutMs);

// The socket a D-Bus address names first: its path, with '\0' in front for
// an abstract one; empty when it names none (tcp, launchd, a listening dir).
std::string UnixSocketOf(const std::string& address);
