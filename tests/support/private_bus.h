#pragma once
// A private session bus for a test: its own dbus-daemon, with no services to
// start on demand, so nothing of the machine's desktop answers on it.

#include <QProcess>

#include <memory>
#include <string>

class TPrivateBus {
public:
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    // Empty when the daemon could not be started; Unavailable() says why.
    const std::string& Address() const { return address_; }
    const std::string& Unavailable() const { return unavailable_; }

    // Stops the daemon where it is (SIGSTOP): it still takes connections,
    // and answers nothing, as a hung one; Resume lets it go on.
    void Pause();
    void Resume();

private:
    std::string folder_;
    std::string address_;
    std::string unavailable_;
    std::unique_ptr<QProcess> daemon_;
};
