#pragma once

#include "app/shell/window_process_table.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <set>

namespace vexa::test {

// A process table of the test's own making.
class FakeProcessTable final : public app::ProcessTable {
public:
    QList<qint64> processIds() const override { return QList<qint64>(ids.begin(), ids.end()); }
    QString executablePath(qint64 pid) const override { return exes.value(pid); }
    QByteArray commandLine(qint64 pid) const override { return lines.value(pid); }

    // `line` as /proc shows it: the arguments, each ended by a NUL.
    void add(qint64 pid, const QString& exe, const QByteArray& line) {
        ids.insert(pid);
        exes[pid] = exe;
        lines[pid] = line;
    }

    // A window process of the same program started with `switches`.
    void addWindow(qint64 pid, const QString& exe, const QStringList& switches) {
        QByteArray line = exe.toUtf8() + '\0';
        for (const QString& s : switches)
            line += s.toUtf8() + '\0';
        add(pid, exe, line);
    }

    std::set<qint64> ids;
    QHash<qint64, QString> exes;
    QHash<qint64, QByteArray> lines;
};

}  // namespace vexa::test
