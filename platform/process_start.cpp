#include "platform/process_start.h"

#include <QFile>

namespace vexa::platform {

std::optional<qint64> processStartTicks(ProcessId pid, const QString& root) {
    if (pid <= 0)
        return std::nullopt;
    QFile file(root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The name in parentheses (field 2) may hold spaces and parentheses itself: the fields that
    // follow start after its last ')', with the state (field 3).
    const QByteArray stat = file.read(4096);
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
    constexpr int kStartTimeField = 22;
    constexpr int kFirstFieldAfterName = 3;
    bool ok = false;
    const qint64 ticks = fields.value(kStartTimeField - kFirstFieldAfterName).toLongLong(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
}

}  // namespace vexa::platform
