#pragma once

#include "platform/shell.h"
#include "platform/window_system.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <set>

namespace vexa::app {

// What a start gives: a process id above 0, or the error's text.
using LaunchResult = platform::StartedProcess;

// What the window processes use of the desktop's processes: the running ones, and
// starting and ending the window processes of this program. Tests hand in one of their
// own, so they need no real processes.
class WindowProcessLauncher {
public:
    virtual ~WindowProcessLauncher() = default;
    // The running processes, ascending by id, with their executables and arguments.
    virtual QList<platform::ProcessEntry> processes() const = 0;
    // Starts `program` with `arguments` in `workingDirectory`. On success `exited` runs once
    // on the event loop when the process has ended, unless the launcher is destroyed first.
    // The arguments are copied before the first suspension.
    virtual QCoro::Task<LaunchResult> start(QString program, QStringList arguments, QString workingDirectory,
                                            std::function<void(qint64 pid)> exited) = 0;
    // Ends a process this launcher started, without asking its user: it is told to end, finishes
    // the file work it queued (a draft editor keeps its draft) and exits; one still running after
    // kEndGrace is killed. Nothing when it has ended.
    virtual void terminate(qint64 pid) = 0;

    // How long a process told to end has before it is killed: time for its queued saves, not for
    // a hung program.
    static constexpr std::chrono::milliseconds kEndGrace{5000};
    // Asks a window process of this program to close its windows as their close buttons do, so
    // that an editor holding unsaved work asks its user first; nothing when it has ended.
    virtual void askToClose(qint64 pid) = 0;
};

// The launcher over the desktop's shell. Processes are started detached from this one, so
// they outlive it (the launcher may close while its page windows stay open), and report
// where this one does. Without a shell nothing is listed and nothing starts; without a window
// system no window is asked to close.
class ShellProcessLauncher final : public WindowProcessLauncher {
public:
    explicit ShellProcessLauncher(platform::Shell* shell, platform::WindowSystem* windows = nullptr);
    ~ShellProcessLauncher() override;
    ShellProcessLauncher(const ShellProcessLauncher&) = delete;
    ShellProcessLauncher& operator=(const ShellProcessLauncher&) = delete;

    QList<platform::ProcessEntry> processes() const override;
    // Completes at once: a detached start does not wait for the program.
    QCoro::Task<LaunchResult> start(QString program, QStringList arguments, QString workingDirectory,
                                    std::function<void(qint64 pid)> exited) override;
    void terminate(qint64 pid) override;
    void askToClose(qint64 pid) override;

private:
    platform::Shell* m_shell;
    platform::WindowSystem* m_windows;
    // Started here and not yet seen to end.
    std::set<qint64> m_started;
};

}  // namespace vexa::app
