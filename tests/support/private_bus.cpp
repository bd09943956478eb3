/*
 * Runs a dbus-daemon in a temporary folder, with a configuration written there, and takes the bus
 * address from the line the daemon prints. A missing program, a failed start or an absent address
 * leaves a reason in unavailable_ instead of throwing. The destructor stops the daemon before
 * deleting the folder.
 */
#include "tests/support/private_bus.h"

#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

TPrivateBus::TPrivateBus()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        unavailable_ = "dbus-daemon is not installed (package dbus-daemon; scripts/deps.sh installs it)";
        return;
    }
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/tockwise-bus-XXXXXX";
    folder_ = mkdtemp(pattern);
    const std::string config = folder_ + "/bus.conf";
    // A session bus that lets everyone own and call anything, and starts nothing.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << folder_
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    // Without forking, the daemon stays the process that QProcess tracks, so signals and
    // terminate() reach it.
    daemon_->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + QString::fromStdString(config), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!daemon_->waitForStarted(10000)) {
        unavailable_ = "dbus-daemon did not start";
        return;
    }
    // A read may bring only part of a line, so this waits until a whole one is there. It also ends
    // when the daemon exits or is silent for 10 s.
    while (!daemon_->canReadLine() && daemon_->waitForReadyRead(10000)) {
    }
    address_ = daemon_->readLine().trimmed().toStdString();
    if (address_.empty())
        unavailable_ = "dbus-daemon gave no address: " + daemon_->readAllStandardError().toStdString();
}

void TPrivateBus::Pause()
{
    // processId() is 0 when nothing runs, and kill with 0 would stop the test's whole process
    // group.
    if (daemon_ && daemon_->processId() > 0)
        ::kill(pid_t(daemon_->processId()), SIGSTOP);
}

void TPrivateBus::Resume()
{
    if (daemon_ && daemon_->processId() > 0)
        ::kill(pid_t(daemon_->processId()), SIGCONT);
}

TPrivateBus::~TPrivateBus()
{
    // A stopped process does not act on SIGTERM until continued, so a paused daemon would use up
    // the 5 s wait.
    Resume();
    if (daemon_) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(5000))
            daemon_->kill();
        daemon_->waitForFinished(5000);
    }
    std::error_code ec;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ec);
}
