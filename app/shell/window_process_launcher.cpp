#include "app/shell/window_process_launcher.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace vexa::app {

struct DetachedProcessLauncher::Watch {
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;
    std::function<void(qint64)> exited;

    ~Watch() {
        // Neither may be deleted from inside its own signal; the event loop does it.
        if (notifier) {
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        if (poll) {
            poll->stop();
            poll.release()->deleteLater();
        }
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

namespace {

bool processAlive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// Through syscall(): the C library's own wrappers are not declared for C++ in every version.
int openPidFd(qint64 pid) { return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u)); }

void signalPidFd(int pidfd, int signal) { ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u); }

}  // namespace

DetachedProcessLauncher::DetachedProcessLauncher() = default;

DetachedProcessLauncher::~DetachedProcessLauncher() = default;

QCoro::Task<LaunchResult> DetachedProcessLauncher::start(QString program, QStringList arguments,
                                                         QString workingDirectory,
                                                         std::function<void(qint64 pid)> exited) {
    co_return startNow(program, arguments, workingDirectory, std::move(exited));
}

LaunchResult DetachedProcessLauncher::startNow(const QString& program, const QStringList& arguments,
                                               const QString& workingDirectory,
                                               std::function<void(qint64 pid)> exited) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0) {
        QString error = process.errorString();
        if (error.isEmpty() || error == QLatin1String("Unknown error"))
            error = QStringLiteral("%1 could not be started.").arg(program);
        return {0, error};
    }

    auto watch = std::make_unique<Watch>();
    watch->exited = std::move(exited);
    watch->pidfd = openPidFd(pid);
    if (watch->pidfd >= 0) {
        watch->notifier = std::make_unique<QSocketNotifier>(watch->pidfd, QSocketNotifier::Read);
        QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, watch->notifier.get(),
                         [this, pid] { finish(pid); });
    } else if (errno == ESRCH) {
        // Already gone: told on the event loop, as for any other end.
        watch->poll = std::make_unique<QTimer>();
        watch->poll->setSingleShot(true);
        QObject::connect(watch->poll.get(), &QTimer::timeout, watch->poll.get(),
                         [this, pid] { finish(pid); });
        watch->poll->start(0);
    } else {
        watch->poll = std::make_unique<QTimer>();
        QObject::connect(watch->poll.get(), &QTimer::timeout, watch->poll.get(), [this, pid] {
            if (!processAlive(pid))
                finish(pid);
        });
        watch->poll->start(1000);
    }
    m_watches[pid] = std::move(watch);
    return {pid, {}};
}

void DetachedProcessLauncher::terminate(qint64 pid) {
    const auto it = m_watches.find(pid);
    if (it == m_watches.end())
        return;  // not ours, or already ended: the id may belong to another process by now
    if (it->second->pidfd >= 0)
        signalPidFd(it->second->pidfd, SIGKILL);
    else
        ::kill(pid_t(pid), SIGKILL);
}

void DetachedProcessLauncher::finish(qint64 pid) {
    const auto it = m_watches.find(pid);
    if (it == m_watches.end())
        return;
    std::function<void(qint64)> exited = std::move(it->second->exited);
    m_watches.erase(it);
    if (exited)
        exited(pid);
}

}  // namespace vexa::app
