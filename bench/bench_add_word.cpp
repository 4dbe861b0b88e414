// "Add to dictionary" from the chat input in a 20,000-word personal vocabulary while another
// window holds the vocabulary's lock for two seconds: the time of the add itself, the longest turn
// of the GUI thread until the save has landed (each turn of the event loop timed), and when the
// save landed. Beside it the same add made on the caller's thread, as the menu once did. Prints one
// line per measurement, "name value", for bench/run.

#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/custom_word_service.h"
#include "bench/bench_home.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/shared_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

using vexa::app::CustomWordService;
using vexa::app::FileWork;

namespace {

constexpr int kWords = 20000;
constexpr int kHeldMs = 2000;

void writeVocabulary(const QString& path) {
    vexa::office::Workbook book = vexa::office::Workbook::create();
    const QString first = book.sheetAt(0)->name();
    auto& sheet = book.createSheet(CustomWordService::kSheetName);
    book.deleteSheet(first);
    QList<vexa::office::CellValue> heading;
    for (const QString& text : CustomWordService::kHeadings)
        heading.append(vexa::office::CellValue::text(text));
    sheet.appendRow(heading);
    for (int i = 0; i < kWords; ++i)
        sheet.appendRow(
            {vexa::office::CellValue::text(QStringLiteral("word%1").arg(i, 6, 10, QLatin1Char('0'))),
             vexa::office::CellValue::text(i % 5 ? QStringLiteral("Personal") : QStringLiteral("Special")),
             vexa::office::CellValue::text(QString::number(i % 17)),
             vexa::office::CellValue::text(QStringLiteral("0"))});
    QDir().mkpath(QFileInfo(path).absolutePath());
    book.saveFile(path);
}

// Another window: holds the workbook's lock for kHeldMs from when it is started.
std::thread holdLock(const QString& lockPath) {
    auto ready = std::make_shared<std::atomic<bool>>(false);
    std::thread holder([lockPath, ready] {
        vexa::platform::SharedFileLock lock(lockPath);
        if (lock.tryOnce() != vexa::platform::SharedFileLock::Try::Locked)
            std::fprintf(stderr, "could not take the lock\n");
        ready->store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(kHeldMs));
    });
    while (!ready->load())
        std::this_thread::yield();
    return holder;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    useBenchHome(home.path());
    vexa::app::AppPreferences::resetForTesting();
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Bench"));
    vexa::app::VexaHomeService().setHomePath(project, QStringLiteral("Bench"));
    const QString workbook = QDir(project).filePath(QStringLiteral("VexaAI/") + CustomWordService::kFileName);
    writeVocabulary(workbook);
    const QString lockPath = vexa::platform::SharedFile(workbook, 1).lockPath();

    // The screen's service, its words loaded as a window has them.
    CustomWordService words(vexa::platform::SystemClock::instance(), vexa::app::VexaHomeService(),
                            FileWork::OnWorkerThread);
    words.preload(project);
    while (words.isBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    std::thread holder = holdLock(lockPath);
    QElapsedTimer since;
    since.start();
    QElapsedTimer turn;
    turn.start();
    const bool added = words.add(project, QStringLiteral("Kubernetes"));
    double longest = double(turn.nsecsElapsed()) / 1e6;
    const double addMs = longest;
    const bool shown = words.containsCached(QStringLiteral("kubernetes"));
    while (words.isBusy()) {
        turn.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        QThread::msleep(1);
    }
    const double landedMs = double(since.nsecsElapsed()) / 1e6;
    holder.join();

    // The same add on the caller's thread, as the menu made it before.
    CustomWordService onCaller(vexa::platform::SystemClock::instance(), vexa::app::VexaHomeService(),
                               FileWork::OnCallerThread);
    (void)onCaller.contains(project, QStringLiteral("x"));
    std::thread second = holdLock(lockPath);
    turn.restart();
    (void)onCaller.add(project, QStringLiteral("Grafana"));
    const double callerMs = double(turn.nsecsElapsed()) / 1e6;
    second.join();
    (void)vexa::app::waitForQueuedFileWork(QDeadlineTimer(60000));

    std::printf("add_word_words %d\n", kWords);
    std::printf("add_word_lock_held_ms %d\n", kHeldMs);
    std::printf("add_word_added %d\n", added && shown ? 1 : 0);
    std::printf("add_word_call_ms %.2f\n", addMs);
    std::printf("add_word_longest_gui_turn_ms %.2f\n", longest);
    std::printf("add_word_saved_after_ms %.1f\n", landedMs);
    std::printf("add_word_on_caller_thread_ms %.1f\n", callerMs);
    return added && shown ? 0 : 1;
}
