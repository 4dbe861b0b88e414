#include "platform/linux/termination_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexa::platform::linux_backend {

namespace {

// The signal handler may only write to a descriptor; the event loop reads the other end.
int g_signalled[2] = {-1, -1};

void noteTermination(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalled[0], &byte, 1);
}

}  // namespace

void onTerminationSignal(std::function<void()> handler) {
    if (g_signalled[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalled) != 0)
        return;
    ::fcntl(g_signalled[0], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_signalled[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, handler = std::move(handler)] {
                         char byte = 0;
                         [[maybe_unused]] const ssize_t read = ::read(g_signalled[1], &byte, 1);
                         notifier->setEnabled(false);
                         handler();
                     });
    struct sigaction action {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    // The first signal is ours; the next one ends the process as it would have.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace vexa::platform::linux_backend
