// How soon a font scale and language chosen in one page window show in another window process
// (the shared settings files and the windows' sync timer). Starts two bench_ui_sync_window
// processes per round, offscreen, and takes the delay between their own stamps, so start-up
// does not count. Prints "name value" lines for bench/run.
//   bench_ui_sync [--rounds 5]

#include "app/workspace/vexa_home_service.h"
#include "bench/bench_home.h"
#include "tests/app/tools/page_window_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace vexa::app;

using vexa::test::PageWindowProcess;

namespace {

// Only a window that never gets there runs into it.
constexpr int kNeverMs = 120000;

PageWindowProcess window(const QString& mode, const char* scale, const char* language) {
    return PageWindowProcess(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_ui_sync_window"),
                             {mode, QString::fromLatin1(scale), QString::fromUtf8(language)});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--rounds"));
    const int rounds = at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : 5;

    // A home of its own, as the tests have: the windows read and write its settings.
    QTemporaryDir home;
    useBenchHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    QDir().mkpath(project);
    VexaHomeService().setHomePath(project, QStringLiteral("Alpha"), false);

    // Each round changes both values from what the last one left.
    const std::pair<const char*, const char*> choices[] = {{"1.1", "Español"}, {"1.2", "English"}};
    std::vector<qint64> delays;
    for (int round = 0; round < rounds; ++round) {
        const auto [scale, language] = choices[round % 2];
        PageWindowProcess watcher = window(QStringLiteral("watch"), scale, language);
        PageWindowProcess changer = window(QStringLiteral("change"), scale, language);
        if (!watcher.waitFor("ready", kNeverMs) || !changer.waitFor("ready", kNeverMs)) {
            std::fprintf(stderr, "bench_ui_sync: a window did not start\n");
            return 1;
        }
        changer.say("go");
        const std::optional<qint64> changed = changer.waitFor("changed", kNeverMs);
        const std::optional<qint64> seen = watcher.waitFor("seen", kNeverMs);
        if (!changed || !seen) {
            std::fprintf(stderr, "bench_ui_sync: the other window never showed the new values\n");
            return 1;
        }
        delays.push_back(*seen - *changed);
    }
    std::sort(delays.begin(), delays.end());
    std::printf("rounds %d\ndelay_median_ms %lld\ndelay_max_ms %lld\n", rounds,
                static_cast<long long>(delays[delays.size() / 2]), static_cast<long long>(delays.back()));
    return 0;
}
