#pragma once
// The real program, launched as a user launches it: on a private session
// bus, offscreen, with SDL's silent audio and a configuration folder of its
// own, and driven from outside as a desktop drives it.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/private_bus.h"

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The environment a launch gets; tests may change it before launching.
    QProcessEnvironment environment;
    std::unique_ptr<TPrivateBus> bus;
    std::string configFolder;
    // The folder a launch starts in; the test's own when empty.
    std::string workingFolder;

    // Starts the program with `arguments`; the fixture keeps it, and kills
    // it at the end of the test if it still runs.
    QProcess* Launch(const std::vector<std::string>& arguments);
    // Runs it to its end (a launch that exits by itself) and gives its status.
    int RunToEnd(QProcess& program);
    // Waits until the window serves the media player on the bus.
    bool WaitForPlayer();
    // Ends the program as logout does (SIGTERM: the settings are saved);
    // gives its exit status.
    int Terminate(QProcess& program);

    // A media player property, read over the bus.
    QVariant PlayerProperty(const QString& name);
    // The settings file, whole; nothing when there is none.
    std::optional<std::string> SettingsText() const;
    // The settings file's key = value lines.
    std::map<std::string, std::string> Settings() const;

    QDBusConnection& Client() { return *client_; }

    // Sends the program's sound to a file (SDL's disk driver) and gives the
    // file's name.
    std::string HearThrough(QProcessEnvironment& env) const;
    // Whether anything but silence has been written to it: a tick.
    static bool HasSound(const std::string& file);

private:
    std::unique_ptr<QDBusConnection> client_;
    std::vector<std::unique_ptr<QProcess>> launched_;
};
