#include "platform/sim/sim_shell.h"

#include "platform/sim/sim_desktop.h"

#include <QMetaObject>

namespace vexa::platform::sim {

namespace {

const QString kNothingInstalled = QStringLiteral("No program is installed for this on the simulated desktop");

}  // namespace

Outcome SimShell::record(SimShellRequest request) {
    if (m_failing)
        return Outcome::failure(kNothingInstalled);
    m_requests.append(std::move(request));
    if (onRequest)
        onRequest(m_requests.last());
    return Outcome::success();
}

Outcome SimShell::openAddress(const QString& address) {
    const std::optional<QString> checked = openableAddress(address);
    if (!checked)
        return Outcome::failure(QStringLiteral("Only http, https and mailto addresses are opened"));
    return record({SimShellRequest::Kind::OpenAddress, *checked, {}, {}, {}});
}

Outcome SimShell::openPath(const QString& path) {
    return record({SimShellRequest::Kind::OpenPath, path, {}, {}, {}});
}

Outcome SimShell::showInFileManager(const QString& file) {
    return record({SimShellRequest::Kind::ShowInFileManager, file, {}, {}, {}});
}

Outcome SimShell::startProgram(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory) {
    return record({SimShellRequest::Kind::StartProgram, program, arguments, workingDirectory, {}});
}

Outcome SimShell::startCounterpart(Counterpart counterpart, const QString& file,
                                   const QString& workingDirectory) {
    if (m_failing)
        return Outcome::failure(counterpartMissingText(counterpart, {}));
    return record({SimShellRequest::Kind::StartCounterpart, file, {}, workingDirectory, counterpart});
}

QList<ProcessEntry> SimShell::processes() const { return m_desktop.processes().values(); }

StartedProcess SimShell::startProcess(const QString& program, const QStringList& arguments,
                                      const QString& workingDirectory, std::function<void(ProcessId)> ended) {
    if (m_failing)
        return {0, kNothingInstalled};
    m_requests.append({SimShellRequest::Kind::StartProcess, program, arguments, workingDirectory, {}});
    const ProcessId pid = m_desktop.addProcess(program, arguments);
    m_watches[pid] = {std::move(ended), false};
    return {pid, {}};
}

void SimShell::forgetProcess(ProcessId pid) { m_watches.erase(pid); }

bool SimShell::killProcess(ProcessId pid) {
    const auto it = m_watches.find(pid);
    if (it == m_watches.end() || it->second.over)
        return false;
    endProcess(pid);
    return true;
}

void SimShell::endProcess(ProcessId pid) {
    m_desktop.removeProcess(pid);
    const auto it = m_watches.find(pid);
    if (it == m_watches.end() || it->second.over)
        return;
    it->second.over = true;
    QMetaObject::invokeMethod(
        &m_context, [this, pid] { tell(pid); }, Qt::QueuedConnection);
}

void SimShell::tell(ProcessId pid) {
    // Forgotten since the end was posted: nobody is told.
    const auto it = m_watches.find(pid);
    if (it == m_watches.end() || !it->second.over)
        return;
    std::function<void(ProcessId)> ended = std::move(it->second.ended);
    m_watches.erase(it);
    if (ended)
        ended(pid);
}

}  // namespace vexa::platform::sim
