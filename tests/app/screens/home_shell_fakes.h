#pragma once

#include "app/screens/home_page_state.h"
#include "app/services/dos_batch_service.h"
#include "app/shell/window_cascade.h"
#include "app/shell/window_process_launcher.h"
#include "app/shell/window_process_table.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace vexa::test {

// Starts nothing: records each start and answers with a made-up process id, or fails.
class FakeWindowLauncher final : public app::WindowProcessLauncher {
public:
    struct Start {
        QStringList arguments;
        qint64 pid = 0;
    };

    QCoro::Task<app::LaunchResult> start(QString program, QStringList arguments, QString workingDirectory,
                                         std::function<void(qint64)> exited) override {
        Q_UNUSED(program);
        Q_UNUSED(workingDirectory);
        if (!failWith.isEmpty())
            co_return app::LaunchResult{0, failWith};
        const qint64 pid = nextPid++;
        starts.push_back({arguments, pid});
        running[pid] = std::move(exited);
        co_return app::LaunchResult{pid, {}};
    }
    void terminate(qint64 pid) override { terminated.push_back(pid); }

    // The switches of every start, in order.
    QStringList startedSwitches() const {
        QStringList all;
        for (const Start& s : starts)
            all << s.arguments.join(QLatin1Char(' '));
        return all;
    }

    // Empty: starts succeed.
    QString failWith = QStringLiteral("no window processes in tests");
    qint64 nextPid = 5001;
    std::vector<Start> starts;
    std::map<qint64, std::function<void(qint64)>> running;
    std::vector<qint64> terminated;
};

// A process table of the test's own making.
class FakeProcessTable final : public app::ProcessTable {
public:
    QList<qint64> processIds() const override { return QList<qint64>(ids.begin(), ids.end()); }
    QString executablePath(qint64 pid) const override { return exes.value(pid); }
    QByteArray commandLine(qint64 pid) const override { return lines.value(pid); }

    // A window process of the same program started with `switches`.
    void addWindow(qint64 pid, const QString& exe, const QStringList& switches) {
        QByteArray line = exe.toUtf8() + '\0';
        for (const QString& s : switches)
            line += s.toUtf8() + '\0';
        ids.insert(pid);
        exes[pid] = exe;
        lines[pid] = line;
    }

    std::set<qint64> ids;
    QHash<qint64, QString> exes;
    QHash<qint64, QByteArray> lines;
};

// The slots read on the calling thread, so a test needs no worker.
inline QCoro::Task<QList<app::DosBatchEntry>> loadDosEntriesNow(QString projectFolder) {
    co_return app::DosBatchService::loadEntries(projectFolder);
}

// The shell's environment over the fakes; this process is pid 4242 of kSelfExe.
struct FakeShellDesktop {
    static inline const QString kSelfExe = QStringLiteral("/opt/vexa/bin/vexa_ai");
    static constexpr qint64 kSelfPid = 4242;

    FakeWindowLauncher launcher;
    FakeProcessTable processes;

    app::HomeShellEnvironment environment() {
        app::HomeShellEnvironment env;
        env.launcher = &launcher;
        env.processes = &processes;
        env.self = app::ProcessIdentity{kSelfPid, kSelfExe};
        env.loadDosEntries = loadDosEntriesNow;
        return env;
    }
};

}  // namespace vexa::test
