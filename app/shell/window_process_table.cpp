#include "app/shell/window_process_table.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vexa::app {

ProcessIdentity ProcessIdentity::current() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return {QCoreApplication::applicationPid(), resolved.isEmpty() ? path : resolved,
            platform::ProcessSession::current()};
}

bool isOwnWindowProcess(const platform::ProcessEntry& process, const ProcessIdentity& self) {
    return process.pid != self.pid && !self.executablePath.isEmpty() &&
           process.imagePath == self.executablePath && platform::sameSession(self.session, process.session);
}

QList<qint64> findWindowProcesses(const QList<platform::ProcessEntry>& processes, const ProcessIdentity& self,
                                  const QString& switchText) {
    QList<qint64> found;
    for (const platform::ProcessEntry& process : processes) {
        if (process.arguments.isEmpty() || !isOwnWindowProcess(process, self))
            continue;
        if (process.arguments.join(QLatin1Char(' ')).contains(switchText, Qt::CaseSensitive))
            found.append(process.pid);
    }
    return found;
}

std::optional<qint64> findWindowProcess(const QList<platform::ProcessEntry>& processes,
                                        const ProcessIdentity& self, const QString& switchText) {
    const QList<qint64> found = findWindowProcesses(processes, self, switchText);
    return found.isEmpty() ? std::nullopt : std::optional<qint64>(found.constFirst());
}

}  // namespace vexa::app
