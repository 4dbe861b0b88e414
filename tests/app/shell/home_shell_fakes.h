#pragma once

#include "app/shell/dos_batch_service.h"
#include "app/shell/home_page.h"
#include "app/shell/home_page_state.h"
#include "app/shell/window_cascade.h"
#include "app/shell/window_process_launcher.h"
#include "platform/clock.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vexa::test {

// Starts nothing: records each start and answers with a made-up process id, or fails.
// Lists the processes the test puts in `listed`.
class FakeWindowLauncher final : public app::WindowProcessLauncher {
public:
    struct Start {
        QStringList arguments;
        qint64 pid = 0;
    };

    QList<platform::ProcessEntry> processes() const override { return listed; }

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
    void askToClose(qint64 pid) override { askedToClose.push_back(pid); }

    // The switches of every start, in order.
    QStringList startedSwitches() const {
        QStringList all;
        for (const Start& s : starts)
            all << s.arguments.join(QLatin1Char(' '));
        return all;
    }

    QList<platform::ProcessEntry> listed;
    // Empty: starts succeed.
    QString failWith = QStringLiteral("no window processes in tests");
    qint64 nextPid = 5001;
    std::vector<Start> starts;
    std::map<qint64, std::function<void(qint64)>> running;
    std::vector<qint64> terminated;
    std::vector<qint64> askedToClose;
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

    app::HomeShellEnvironment environment() {
        app::HomeShellEnvironment env;
        env.launcher = &launcher;
        env.self = app::ProcessIdentity{kSelfPid, kSelfExe, platform::sim::SimDesktop::kSession};
        env.loadDosEntries = loadDosEntriesNow;
        return env;
    }
};

// A home shell of the project Projects/Alpha over the fakes, on the injected clock and timers.
class HomeShellTest : public ::testing::Test {
protected:
    app::HomePageArgs args(int contentPage, bool child, bool toolbox = false,
                           std::optional<QString> toolboxApp = std::nullopt) const {
        app::HomePageArgs a;
        a.appearance = QStringLiteral("Black");
        a.assistantName = QStringLiteral("Vexa");
        a.language = QStringLiteral("English");
        a.homePath = home.path() + QStringLiteral("/Projects/Alpha");
        a.contentPage = contentPage;
        a.isChildWindow = child;
        a.openToolbox = toolbox;
        a.toolboxChild = std::move(toolboxApp);
        return a;
    }
    // The page, once its first posted work has run.
    std::unique_ptr<app::HomePage> make(app::HomePageArgs a) {
        auto page = std::make_unique<app::HomePage>(std::move(a), clock, timers.factory(), nullptr,
                                                    desktop.environment());
        spin();
        return page;
    }

    TestHome home;
    platform::ManualClock clock;
    ManualTimers timers;
    // Window starts fail unless a test lets them succeed: destinations then navigate in place.
    FakeShellDesktop desktop;
};

}  // namespace vexa::test
