#include "platform/sim/sim_shell.h"

#include "platform/sim/sim_desktop.h"

namespace vexa::platform::sim {

Outcome SimShell::record(SimShellRequest request) {
    if (m_failing)
        return Outcome::failure(QStringLiteral("No program is installed for this on the simulated desktop"));
    m_requests.append(std::move(request));
    return Outcome::success();
}

Outcome SimShell::openAddress(const QString& address) {
    if (!isOpenableAddress(address))
        return Outcome::failure(QStringLiteral("Only http, https and mailto addresses are opened"));
    return record({SimShellRequest::Kind::OpenAddress, address, {}, {}, {}});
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
    return record({SimShellRequest::Kind::StartCounterpart, file, {}, workingDirectory, counterpart});
}

QList<ProcessEntry> SimShell::processes() const { return m_desktop.processes().values(); }

}  // namespace vexa::platform::sim
