// What the draft editor's tables cost a page window: its memory (PSS) before the editor opens,
// with the editor open and no table, and once a table has started the web engine (with the
// engine's own processes beside it), and how long the table page takes to be ready.
// Prints "key value" lines for bench/run.
#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_hooks.h"
#include "app/draft/vdraft_table_editor.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

using namespace vexa::app;

namespace {

qint64 pssKb(const QString& pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pss:\\s+(\\d+) kB"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(rollup.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// The PSS of every process below this one (the engine's zygote, renderer and utility processes).
qint64 descendantsPssKb() {
    QHash<QString, QString> parentOf;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const QStringList fields = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1));
    }
    const QString self = QString::number(QCoreApplication::applicationPid());
    qint64 total = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        for (QString up = it.value(); !up.isEmpty() && up != QLatin1String("0"); up = parentOf.value(up)) {
            if (up == self) {
                total += pssKb(it.key());
                break;
            }
        }
    }
    return total;
}

qint64 ownPssKb() { return pssKb(QStringLiteral("self")); }

bool engineLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A page window with nothing of the draft editor yet.
    QWidget window;
    window.resize(1200, 800);
    window.show();
    settle();
    const qint64 before = ownPssKb();

    ReadingViewDialogEnvironment env = ReadingViewDialogEnvironment::standard();
    // The recovery writes to disk after its debounce; that is not what is measured here.
    env.hooks.restoreVDraftRecovery = {};
    env.hooks.saveVDraftRecovery = {};
    env.hooks.scheduleVDraftRecoverySave = {};
    auto* editor = new ReadingViewDialog({QStringLiteral("A draft of a few lines.\nNo table in it."),
                                          QStringLiteral("English"), false, std::nullopt},
                                         &window, env);
    editor->resize(window.size());
    editor->show();
    settle();
    const qint64 withEditor = ownPssKb();
    const bool loadedWithoutTable = engineLoaded();

    QElapsedTimer clock;
    clock.start();
    editor->state().setTableHtml(
        QStringLiteral("<table><tr><th>Name</th><th>Role</th></tr><tr><td>Alice</td><td>Engineer</td></tr></table>"),
        QStringLiteral("<p>A draft of a few lines.</p>"));
    const QDeadlineTimer deadline(60000);
    VDraftTableEditor* table = nullptr;
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        table = editor->findChild<VDraftTableEditor*>();
        if (table && (table->state().isReady() || table->state().errorText()))
            break;
    }
    if (!table || !table->state().isReady()) {
        std::fprintf(stderr, "bench_draft_tables: the table page did not become ready: %s\n",
                     table && table->state().errorText() ? qPrintable(*table->state().errorText()) : "time-out");
        return 1;
    }
    const double readyMs = double(clock.nsecsElapsed()) / 1e6;
    settle();
    const qint64 withTable = ownPssKb();
    const qint64 engineProcesses = descendantsPssKb();

    std::printf("pss_before_kb %lld\n", before);
    std::printf("pss_editor_kb %lld\n", withEditor);
    std::printf("pss_table_kb %lld\n", withTable);
    std::printf("engine_processes_pss_kb %lld\n", engineProcesses);
    std::printf("engine_loaded_without_table %d\n", loadedWithoutTable ? 1 : 0);
    std::printf("table_ready_ms %.1f\n", readyMs);
    delete editor;
    settle();
    return 0;
}
