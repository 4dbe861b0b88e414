#include "app/shell/window_process_launcher.h"

namespace vexa::app {

ShellProcessLauncher::ShellProcessLauncher(platform::Shell* shell, platform::WindowSystem* windows)
    : m_shell(shell), m_windows(windows) {}

ShellProcessLauncher::~ShellProcessLauncher() {
    // Their ends must not reach a launcher that is gone; the processes run on.
    for (const qint64 pid : m_started)
        m_shell->forgetProcess(pid);
}

QList<platform::ProcessEntry> ShellProcessLauncher::processes() const {
    return m_shell ? m_shell->processes() : QList<platform::ProcessEntry>();
}

QCoro::Task<LaunchResult> ShellProcessLauncher::start(QString program, QStringList arguments,
                                                      QString workingDirectory,
                                                      std::function<void(qint64 pid)> exited) {
    if (!m_shell)
        co_return LaunchResult{0, QStringLiteral("No desktop to start %1 on.").arg(program)};
    const LaunchResult result = m_shell->startProcess(program, arguments, workingDirectory,
                                                      [this, exited = std::move(exited)](qint64 pid) {
                                                          m_started.erase(pid);
                                                          if (exited)
                                                              exited(pid);
                                                      });
    if (result.started())
        m_started.insert(result.pid);
    co_return result;
}

void ShellProcessLauncher::terminate(qint64 pid) {
    if (m_started.count(pid))
        m_shell->endProcess(pid, kEndGrace);
}

void ShellProcessLauncher::askToClose(qint64 pid) {
    if (!m_windows || pid <= 0)
        return;
    for (const platform::WindowId window : m_windows->topLevelWindows()) {
        const std::optional<platform::WindowInfo> info = m_windows->windowInfo(window);
        if (info && info->processId == pid && info->visible)
            m_windows->close(window);
    }
}

}  // namespace vexa::app
