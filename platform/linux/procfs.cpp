#include "platform/linux/procfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vexa::platform::linux_backend {

namespace {

QString procPath(ProcessId pid, const QString& entry) {
    return QDir(QStringLiteral("/proc")).filePath(QString::number(pid) + QLatin1Char('/') + entry);
}

}  // namespace

QString processImagePath(ProcessId pid) {
    if (pid <= 0)
        return {};
    // An executable replaced on disk while running reads "<path> (deleted)"; it is
    // still the same executable for our comparisons.
    QString target = QFileInfo(procPath(pid, QStringLiteral("exe"))).symLinkTarget();
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QStringList processArguments(ProcessId pid) {
    if (pid <= 0)
        return {};
    QFile file(procPath(pid, QStringLiteral("cmdline")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    if (data.endsWith('\0'))
        data.chop(1);
    if (data.isEmpty())
        return {};
    QStringList arguments;
    for (const QByteArray& part : data.split('\0'))
        arguments.append(QString::fromLocal8Bit(part));
    arguments.removeFirst();  // the program itself
    return arguments;
}

QList<ProcessId> processIds() {
    QList<ProcessId> ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const ProcessId pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            ids.append(pid);
    }
    return ids;
}

}  // namespace vexa::platform::linux_backend
