#include "app/termination_signals.h"

#include <QSocketNotifier>

#include <chrono>
#include <cstdlib>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvalis {

namespace {

#ifdef Q_OS_UNIX
constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the handler, read by the event loop.
int g_pair[2] = {-1, -1};

extern "C" void on_termination_signal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pair means one is already on its way: the save runs once either way.
    (void)!::write(g_pair[0], &byte, 1);
    errno = saved;
}
#endif

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (g_pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0)
        return;
    ::fcntl(g_pair[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_pair[1], F_SETFL, O_NONBLOCK);
    _notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::_read);
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : SIGNALS)
        ::sigaction(number, &action, nullptr);
#endif
}

TerminationSignals::~TerminationSignals() {
#ifdef Q_OS_UNIX
    if (_notifier == nullptr)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : SIGNALS)
        ::sigaction(number, &action, nullptr);
    delete _notifier;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
#endif
}

void TerminationSignals::_read() {
#ifdef Q_OS_UNIX
    unsigned char bytes[16];
    const ssize_t got = ::read(g_pair[1], bytes, sizeof bytes);
    // The first is enough: the program ends on it.
    if (got > 0)
        emit received(bytes[0]);
#endif
}

void TerminationSignals::end_after(int ms, int code) {
    std::thread([ms, code] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // Without the exit handlers, which would save again or wait on what holds the save.
        std::quick_exit(code);
    }).detach();
}

} // namespace orvalis
