#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>

namespace vexa::app {

// What a start gives: a process id above 0, or the error's text.
struct LaunchResult {
    qint64 pid = 0;
    QString error;

    bool started() const { return pid > 0; }
};

// Starts the window processes of this program and watches them end. Tests hand in a
// launcher of their own, so they need no real processes.
class WindowProcessLauncher {
public:
    virtual ~WindowProcessLauncher() = default;
    // Starts `program` with `arguments` in `workingDirectory`. Its output goes nowhere. On
    // success `exited` runs once on the event loop when the process has ended, unless the
    // launcher is destroyed first. The arguments are copied before the first suspension.
    virtual QCoro::Task<LaunchResult> start(QString program, QStringList arguments, QString workingDirectory,
                                            std::function<void(qint64 pid)> exited) = 0;
    // Ends a process this launcher started, without asking it; nothing when it has ended.
    virtual void terminate(qint64 pid) = 0;
};

// The real launcher. Processes are started detached from this one, so they outlive it
// (the launcher may close while its page windows stay open), with standard input, output
// and error on the null device: a window that writes to a pipe whose reader has gone
// would be killed by SIGPIPE. The end of a process is seen through a pidfd on the event
// loop; where the kernel has none, /proc is looked at once a second.
class DetachedProcessLauncher final : public WindowProcessLauncher {
public:
    DetachedProcessLauncher();
    ~DetachedProcessLauncher() override;
    DetachedProcessLauncher(const DetachedProcessLauncher&) = delete;
    DetachedProcessLauncher& operator=(const DetachedProcessLauncher&) = delete;

    // Completes at once: a detached start does not wait for the program.
    QCoro::Task<LaunchResult> start(QString program, QStringList arguments, QString workingDirectory,
                                    std::function<void(qint64 pid)> exited) override;
    void terminate(qint64 pid) override;

private:
    struct Watch;
    LaunchResult startNow(const QString& program, const QStringList& arguments,
                          const QString& workingDirectory, std::function<void(qint64 pid)> exited);
    void finish(qint64 pid);
    std::map<qint64, std::unique_ptr<Watch>> m_watches;
};

}  // namespace vexa::app
