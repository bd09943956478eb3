#include "platform/vcl/termination_signals.h"

#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

#include <atomic>
#include <csignal>

// A console's Ctrl+C, Ctrl+Break, its window closed, a logoff or a shutdown
// come on a thread of the system's, which hands each to the message loop.
struct TTerminationSignals::TWatch {
    std::function<void(int)> onSignal;
    QPointer<QObject> receiver;  // lives on the GUI thread
};

namespace {

// A console handler can reach nothing but static storage.
std::atomic<TTerminationSignals::TWatch*> g_watch{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    TTerminationSignals::TWatch* watch = g_watch.load();
    if (!watch || !watch->receiver)
        return FALSE;  // the usual effect: the process ends
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    QMetaObject::invokeMethod(
        watch->receiver.data(),
        [signal] {
            if (TTerminationSignals::TWatch* w = g_watch.load(); w && w->onSignal)
                w->onSignal(signal);
        },
        Qt::QueuedConnection);
    return TRUE;
}

} // namespace

TTerminationSignals::TTerminationSignals(std::function<void(int signal)> onSignal)
    : watch_(std::make_unique<TWatch>())
{
    watch_->onSignal = std::move(onSignal);
    watch_->receiver = QCoreApplication::instance();
    g_watch.store(watch_.get());
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

TTerminationSignals::~TTerminationSignals()
{
    ::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    g_watch.store(nullptr);
}
