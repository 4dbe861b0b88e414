#include "app/shell/window_process_table.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vexa::app {

ProcessIdentity ProcessIdentity::current() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return {QCoreApplication::applicationPid(), resolved.isEmpty() ? path : resolved};
}

std::optional<qint64> findWindowProcess(const QList<platform::ProcessEntry>& processes,
                                        const ProcessIdentity& self, const QString& switchText) {
    if (self.executablePath.isEmpty())
        return std::nullopt;
    for (const platform::ProcessEntry& process : processes) {
        if (process.pid == self.pid || process.imagePath != self.executablePath ||
            process.arguments.isEmpty())
            continue;
        if (process.arguments.join(QLatin1Char(' ')).contains(switchText, Qt::CaseSensitive))
            return process.pid;
    }
    return std::nullopt;
}

}  // namespace vexa::app
