#include "platform/linux/procfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#include <unistd.h>

namespace vexa::platform::linux_backend {

namespace {

QString procPath(const QString& root, ProcessId pid, const QString& entry) {
    return QDir(root).filePath(QString::number(pid) + QLatin1Char('/') + entry);
}

qint64 ownUser(qint64 given) { return given >= 0 ? given : qint64(::getuid()); }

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

QStringList splitCommandLine(const QByteArray& raw, const QString& imagePath) {
    // Each argument ends with a NUL; an empty piece between two is an empty argument.
    QByteArray data = raw;
    if (data.endsWith('\0'))
        data.chop(1);
    if (data.isEmpty())
        return {};  // a kernel thread or a zombie
    QStringList arguments;
    for (const QByteArray& part : data.split('\0'))
        arguments.append(QString::fromLocal8Bit(part));
    const QString program = arguments.takeFirst();
    // Chromium writes its title over its arguments: one piece, the program and its arguments
    // joined by spaces. A space inside an argument cannot be told from one between two, so a
    // piece that starts no option ("-") continues a path-valued option before it; an address
    // (with its scheme) stays an argument of its own. The rest of the old space may be NULs.
    const bool rewritten = std::all_of(arguments.cbegin(), arguments.cend(),
                                       [](const QString& argument) { return argument.isEmpty(); });
    if (!rewritten || imagePath.isEmpty() || !program.startsWith(imagePath + u' '))
        return arguments;
    arguments.clear();
    const QStringList pieces = program.mid(imagePath.size() + 1).split(u' ', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const bool continues = !arguments.isEmpty() && !piece.startsWith(u'-') && !piece.contains(u':') &&
                               arguments.last().startsWith(u'-') && arguments.last().contains(u"=/");
        if (continues)
            arguments.last() += u' ' + piece;
        else
            arguments.append(piece);
    }
    return arguments;
}

QStringList processArguments(ProcessId pid, const QString& root) {
    if (pid <= 0)
        return {};
    QFile file(procPath(root, pid, QStringLiteral("cmdline")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return splitCommandLine(file.readAll(), processImagePath(pid, root));
}

qint64 processUserId(ProcessId pid, const QString& root) {
    if (pid <= 0)
        return -1;
    QFile file(procPath(root, pid, QStringLiteral("status")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "Uid:\t<real>\t<effective>\t<saved>\t<filesystem>"
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qint64 uid = ids.value(0).toLongLong(&ok);
        return ok && uid >= 0 ? uid : -1;
    }
    return -1;
}

std::optional<ProcessSession> processSession(ProcessId pid, qint64 ownUserId, const QString& root) {
    const qint64 user = processUserId(pid, root);
    if (user < 0 || user != ownUser(ownUserId))
        return std::nullopt;
    QFile file(procPath(root, pid, QStringLiteral("environ")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // NAME=value, each ending with a NUL. The user may have changed between the two reads
    // (the id reused by another user's process): then there is nothing to read any more.
    const QByteArray data = file.readAll();
    if (data.isEmpty() || processUserId(pid, root) != user)
        return std::nullopt;
    QHash<QByteArray, QString> values;
    for (const QByteArray& entry : data.split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            values.insert(entry.left(equals), QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return ProcessSession::fromEnvironment(user, [&values](const char* name) { return values.value(name); });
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

QList<ProcessEntry> processEntries(const QString& root, qint64 ownUserId) {
    QList<ProcessEntry> entries;
    for (ProcessId pid : processIds(root)) {
        ProcessEntry entry{pid, processImagePath(pid, root), processArguments(pid, root), std::nullopt};
        // Only a process whose executable we may read can be one of our windows.
        if (!entry.imagePath.isEmpty())
            entry.session = processSession(pid, ownUserId, root);
        entries.append(std::move(entry));
    }
    return entries;
}

}  // namespace vexa::platform::linux_backend
