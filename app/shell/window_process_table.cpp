#include "app/shell/window_process_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vexa::app {

namespace {

// An executable replaced on disk while it runs reads "<path> (deleted)"; it is still the
// program that was started.
QString withoutDeletedMark(QString path) {
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

}  // namespace

ProcFsProcessTable::ProcFsProcessTable(QString root) : m_root(std::move(root)) {}

QList<qint64> ProcFsProcessTable::processIds() const {
    QList<qint64> ids;
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            ids.append(pid);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString ProcFsProcessTable::executablePath(qint64 pid) const {
    if (pid <= 0)
        return {};
    const QString link = QDir(m_root).filePath(QString::number(pid) + QStringLiteral("/exe"));
    return withoutDeletedMark(QFileInfo(link).symLinkTarget());
}

QByteArray ProcFsProcessTable::commandLine(qint64 pid) const {
    if (pid <= 0)
        return {};
    QFile file(QDir(m_root).filePath(QString::number(pid) + QStringLiteral("/cmdline")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

ProcessIdentity ProcessIdentity::current() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return {QCoreApplication::applicationPid(), resolved.isEmpty() ? path : resolved};
}

QStringList splitCommandLine(const QByteArray& raw) {
    QByteArray data = raw;
    if (data.endsWith('\0'))
        data.chop(1);
    if (data.isEmpty())
        return {};
    QStringList arguments;
    for (const QByteArray& part : data.split('\0'))
        arguments.append(QString::fromLocal8Bit(part));
    return arguments;
}

std::optional<qint64> findWindowProcess(const ProcessTable& table, const ProcessIdentity& self,
                                        const QString& switchText) {
    if (self.executablePath.isEmpty())
        return std::nullopt;
    for (const qint64 pid : table.processIds()) {
        if (pid == self.pid || table.executablePath(pid) != self.executablePath)
            continue;
        const QStringList arguments = splitCommandLine(table.commandLine(pid));
        if (arguments.isEmpty())
            continue;
        if (arguments.join(QLatin1Char(' ')).contains(switchText, Qt::CaseSensitive))
            return pid;
    }
    return std::nullopt;
}

}  // namespace vexa::app
