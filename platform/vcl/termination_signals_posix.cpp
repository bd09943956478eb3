#include "platform/vcl/termination_signals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler can reach nothing but static storage: the write end of
// the pipe that carries the signal into the message loop.
std::atomic<int> g_signalPipe{-1};

void OnTerminationSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    const int fd = g_signalPipe.load(std::memory_order_relaxed);
    // A full pipe already holds a signal the loop has yet to see.
    if (fd >= 0)
        (void)::write(fd, &byte, 1);
    errno = saved;
}

} // namespace

// The signals come into the message loop through a pipe.
struct TTerminationSignals::TWatch {
    void Drain();

    std::function<void(int)> onSignal_;
    int readFd_ = -1;
    int writeFd_ = -1;
    std::array<struct sigaction, 3> previous_ {};  // SIGTERM, SIGHUP, SIGINT
    std::unique_ptr<QSocketNotifier> notifier_;
};

TTerminationSignals::TTerminationSignals(std::function<void(int signal)> onSignal)
    : watch_(std::make_unique<TWatch>())
{
    auto& [onSignal_, readFd_, writeFd_, previous_, notifier_] = *watch_;
    onSignal_ = std::move(onSignal);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // the signals keep their usual effect
    readFd_ = fds[0];
    writeFd_ = fds[1];
    g_signalPipe.store(writeFd_);

    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [watch = watch_.get()] { watch->Drain(); });

    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN)
            ::sigaction(kSignals[i], &action, nullptr);
    }
}

TTerminationSignals::~TTerminationSignals()
{
    auto& [onSignal_, readFd_, writeFd_, previous_, notifier_] = *watch_;
    if (readFd_ < 0)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    g_signalPipe.store(-1);
    notifier_.reset();
    ::close(readFd_);
    ::close(writeFd_);
}

void TTerminationSignals::TWatch::Drain()
{
    // Several signals before the loop came round end the program once.
    unsigned char bytes[16];
    int last = 0;
    ssize_t n;
    while ((n = ::read(readFd_, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            last = bytes[n - 1];
    if (last != 0 && onSignal_)
        onSignal_(last);
}
