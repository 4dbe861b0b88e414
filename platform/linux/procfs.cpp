#include "platform/linux/procfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vexa::platform::linux_backend {

namespace {

QString procPath(const QString& root, ProcessId pid, const QString& entry) {
    return QDir(root).filePath(QString::number(pid) + QLatin1Char('/') + entry);
}

}  // namespace

QString processImagePath(ProcessId pid, const QString& root) {
    if (pid <= 0)
        return {};
    // An executable replaced on disk while running reads "<path> (deleted)"; it is
    // still the same executable for our comparisons.
    QString target = QFileInfo(procPath(root, pid, QStringLiteral("exe"))).symLinkTarget();
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QStringList processArguments(ProcessId pid, const QString& root) {
    if (pid <= 0)
        return {};
    QFile file(procPath(root, pid, QStringLiteral("cmdline")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each argument ends with a NUL; an empty piece between two is an empty argument.
    QByteArray data = file.readAll();
    if (data.endsWith('\0'))
        data.chop(1);
    if (data.isEmpty())
        return {};  // a kernel thread or a zombie
    QStringList arguments;
    for (const QByteArray& part : data.split('\0'))
        arguments.append(QString::fromLocal8Bit(part));
    arguments.removeFirst();  // the program itself
    return arguments;
}

QList<ProcessId> processIds(const QString& root) {
    QList<ProcessId> ids;
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const ProcessId pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            ids.append(pid);
    }
    // The folder lists names, not numbers: "10000" comes before "999".
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<ProcessEntry> processEntries(const QString& root) {
    QList<ProcessEntry> entries;
    for (ProcessId pid : processIds(root))
        entries.append({pid, processImagePath(pid, root), processArguments(pid, root)});
    return entries;
}

}  // namespace vexa::platform::linux_backend
