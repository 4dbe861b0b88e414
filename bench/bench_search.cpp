// The search over kept answers at the size of a long-used install: 50,000 answers of 300 to 3,000
// words across 20 projects, written as Bridge workbooks. Measures the first build of the index, its
// size beside the kept text, the time to the first hits and to all hits of typical queries, and the
// update after one new turn; prints each figure beside its target.
//   bench_search [--answers N] [--projects P] [--dir FOLDER [--reuse]]

#include "app/chat/chat_search_dialog.h"
#include "app/chat/chat_search_state.h"
#include "app/workspace/answer_search_index.h"
#include "app/workspace/excel_repository.h"
#include "bench/bench_args.h"
#include "office/xlsx_workbook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace vexa::app;
using vexa::office::CellValue;
using vexa::office::Workbook;

namespace {

// A vocabulary with a long tail (a word's rank decides how often it comes), a few words in other
// scripts among them.
QStringList vocabulary(Lcg& random) {
    QStringList words{"résumé", "café", "مكتبة", "كتاب", "中文", "搜索引擎", "हिन्दी", "std::vector", "naïve"};
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    while (words.size() < 20000) {
        QString word;
        for (int n = 3 + random.below(7); n > 0; --n)
            word.append(letters.at(random.below(letters.size())));
        words.append(word);
    }
    return words;
}

QString text(Lcg& random, const QStringList& words, int count) {
    QString out;
    out.reserve(count * 7);
    for (int i = 0; i < count; ++i) {
        // Rank ~ r^3: common words often, the tail rarely.
        const double r = double(random.below(1 << 20)) / double(1 << 20);
        out.append(words.at(int(r * r * r * (words.size() - 1))));
        out.append(i % 17 == 16 ? QStringLiteral(". ") : QStringLiteral(" "));
    }
    return out;
}

// Writes the projects' workbooks; returns the kept text's size in UTF-8 bytes.
qint64 writeProjects(const QString& root, int projects, int answers) {
    Lcg random(4242);
    const QStringList words = vocabulary(random);
    const QStringList ais{"ChatGPT", "Claude", "Gemini", "Perplexity"};
    qint64 kept = 0;
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    for (int p = 0; p < projects; ++p) {
        const QString folder = QStringLiteral("%1/Project %2/VexaAI").arg(root).arg(p + 1);
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Bridge.xlsx");
        const int count = answers / projects;
        QList<ConversationTurn> turns;
        for (int t = 0; t < count; ++t) {
            const QString prompt = text(random, words, 12 + random.below(30));
            kept += prompt.toUtf8().size();
            turns.append(
                ConversationTurn(prompt, ais.at(t % ais.size()), QString(), {.threadNumber = t + 1}));
        }
        ExcelRepository::saveSessionTo({path, QStringLiteral("Project %1").arg(p + 1), start}, {},
                                       QStringLiteral("bench"), QString(), turns);
        Workbook workbook = Workbook::openFile(path);
        vexa::office::Sheet& sheet = workbook.createSheet(ExcelRepository::kAnswersSheetName);
        QList<CellValue> headings;
        for (const QString& heading : ExcelRepository::answerHeadings())
            headings.append(CellValue::text(heading));
        sheet.appendRow(headings);
        for (int t = 0; t < count; ++t) {
            const QString answer = text(random, words, 300 + random.below(2701));
            kept += answer.toUtf8().size();
            const QString at = ExcelRepository::formatDateTime(start.addSecs(qint64(t) * 3600 + p));
            sheet.appendRow({CellValue::integer(t + 1), CellValue::text(at), CellValue::text(QString()),
                             CellValue::text(ais.at(t % ais.size())), CellValue::text(answer),
                             CellValue::text(at), CellValue::text(at), CellValue::text(at)});
        }
        workbook.saveFile(path);
        std::fprintf(stderr, "wrote %s\n", qPrintable(path));
    }
    return kept;
}

// The longest a single event took on the GUI thread while it is measuring: the longest turn of the
// event loop a user waits through.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ == 0)
            m_started = nowNs();
        // Taken before: the receiver may be gone after.
        const char* receiverClass = receiver->metaObject()->className();
        const int type = int(event->type());
        const bool handled = QApplication::notify(receiver, event);
        if (--m_depth == 0 && measuring && nowNs() - m_started > longestNs) {
            longestNs = nowNs() - m_started;
            longestWhat = QStringLiteral("%1, event %2").arg(QString::fromLatin1(receiverClass)).arg(type);
        }
        return handled;
    }
    bool measuring = false;
    qint64 longestNs = 0;
    QString longestWhat;

private:
    int m_depth = 0;
    qint64 m_started = 0;
};

// Waits in the event loop until `signal` of `sender` or `ms`.
template <typename Sender, typename Signal> void waitFor(Sender* sender, Signal signal, int ms) {
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Typing {
    double longestTurnMs = 0;
    double firstHitsMs = 0;
    double allHitsMs = 0;
};

// The Chat Center's search dialog on the built index: a query typed a key every 120 ms, as a quick
// typist does. The hits of the last key are timed from the key to the first and to the ranked list.
Typing typeInDialog(TimedApplication& app, const QString& indexPath, const QString& root,
                    const QString& query) {
    ChatSearchState state(FileWork::OnWorkerThread, indexPath);
    ChatSearchDialog dialog(state, QStringLiteral("English"));
    dialog.resize(720, 560);
    dialog.show();
    state.refresh({std::nullopt, QString(), root});
    waitFor(&state, &ChatSearchState::footerChanged, 60000);
    Typing typing;
    qint64 lastKey = 0;
    int hitsAfterLastKey = 0;
    QObject::connect(&state, &ChatSearchState::hitsChanged, [&] {
        if (!lastKey)
            return;
        const double ms = double(nowNs() - lastKey) / 1e6;
        if (hitsAfterLastKey++ == 0)
            typing.firstHitsMs = ms;
        typing.allHitsMs = ms;
    });
    // Once before, unmeasured: the first rich text of a process loads its fonts (the fallbacks for
    // Arabic, Devanagari and Chinese among them), which a Chat Center that has shown answers did.
    dialog.field()->setText(query);
    waitFor(&state, &ChatSearchState::hitsChanged, 3000);
    waitFor(&state, &ChatSearchState::hitsChanged, 3000);
    waitFor(&dialog, &QObject::destroyed, 300);
    dialog.field()->clear();
    waitFor(&dialog, &QObject::destroyed, 100);
    app.measuring = true;
    for (qsizetype i = 0; i < query.size(); ++i) {
        QTimer::singleShot(120, &dialog, [&, i] {
            if (i + 1 == query.size())
                lastKey = nowNs();
            dialog.field()->insert(query.mid(i, 1));
        });
        waitFor(&dialog, &QObject::destroyed, 120 + 5);
    }
    waitFor(&state, &ChatSearchState::hitsChanged, 3000);
    waitFor(&state, &ChatSearchState::hitsChanged, 3000);
    waitFor(&dialog, &QObject::destroyed, 300);
    app.measuring = false;
    typing.longestTurnMs = double(app.longestNs) / 1e6;
    waitForQueuedFileWork(QDeadlineTimer(60000));
    return typing;
}

void line(const char* name, double value, const char* unit, const char* target, bool met) {
    std::printf("%-42s %10.1f %-3s  target %-10s %s\n", name, value, unit, target, met ? "met" : "NOT MET");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int answers = argValue(args, "--answers", "50000").toInt();
    const int projectCount = argValue(args, "--projects", "20").toInt();
    QTemporaryDir temporary;
    const QString root = argValue(args, "--dir", temporary.path());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));

    // --reuse: the workbooks a previous run wrote into --dir are searched again (their kept size
    // noted beside them); the index is built afresh.
    const QString keptNote = root + QStringLiteral("/kept-text-bytes");
    qint64 kept = 0;
    if (QFile note(keptNote); args.contains(QStringLiteral("--reuse")) && note.open(QIODevice::ReadOnly)) {
        kept = note.readAll().trimmed().toLongLong();
    } else {
        kept = writeProjects(root, projectCount, answers);
        if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
            note.write(QByteArray::number(kept));
    }
    // --keep-index: the index of the previous run is brought up to date instead (to look at the searches).
    if (!args.contains(QStringLiteral("--keep-index")))
        QDir(root + QStringLiteral("/cache")).removeRecursively();
    QList<SearchProject> projects = answer_search_sources::listProjects(std::nullopt, QString(), root);
    std::printf("%d answers in %d projects, %.1f MB of kept text, %d cores\n", answers, int(projects.size()),
                double(kept) / 1e6, QThread::idealThreadCount());

    AnswerSearchIndex index;
    QElapsedTimer timer;
    timer.start();
    index.update(projects, [](int done, int total) { std::fprintf(stderr, "build %d/%d\n", done, total); });
    const double buildS = double(timer.elapsed()) / 1000.0;
    line("first build", buildS, "s", "< 60 s", buildS < 60);
    qint64 size = 0;
    for (const char* suffix : {"", "-wal"})
        size += QFileInfo(index.path() + suffix).size();
    const double ratio = double(size) / double(kept);
    line("index size / kept text", ratio, "x", "<= 1.5", ratio <= 1.5);

    const char* const queries[] = {
        "résumé", "cafe naive", "\"std::vector\"", "مكتبة", "中文", "搜索引擎", "हिन्दी", "ab*", "qzx"};
    double worstFirst = 0, worstAll = 0;
    for (const char* query : queries) {
        // The dialog's first page: the matches last indexed, unranked; then the ranked list.
        SearchFilters first;
        first.limit = ChatSearchState::kFirstPage;
        first.ranked = false;
        timer.restart();
        const qsizetype shown = index.search(QString::fromUtf8(query), first).size();
        const double firstMs = double(timer.nsecsElapsed()) / 1e6;
        // The ranked list of up to 1,000 hits, with the snippets of the first screen (the rest are
        // made as the list is scrolled to them).
        SearchFilters all;
        all.limit = 1000;
        all.snippets = 50;
        timer.restart();
        const qsizetype hits = index.search(QString::fromUtf8(query), all).size();
        const double allMs = double(timer.nsecsElapsed()) / 1e6;
        std::printf("  query %-16s first %3lld in %7.1f ms, all %4lld in %7.1f ms\n", query, qint64(shown),
                    firstMs, qint64(hits), allMs);
        worstFirst = std::max(worstFirst, firstMs);
        worstAll = std::max(worstAll, allMs);
    }
    line("first hits (worst query)", worstFirst, "ms", "< 100 ms", worstFirst < 100);
    line("all hits (worst query)", worstAll, "ms", "< 300 ms", worstAll < 300);

    TurnAnswer answer;
    answer.threadNumber = 1;
    answer.provider = QStringLiteral("Claude");
    answer.text = QStringLiteral("a freshly kept answer about zebras");
    const QString first = projects.first().folder + QStringLiteral("/VexaAI/Bridge.xlsx");
    ExcelRepository::saveAnswerTo({first, projects.first().name, QDateTime::currentDateTime()}, answer);
    timer.restart();
    index.update(projects);
    const double updateMs = double(timer.nsecsElapsed()) / 1e6;
    line("update after one new turn", updateMs, "ms", "< 50 ms", updateMs < 50);
    std::printf("  (found after it: %lld)\n", qint64(index.search(QStringLiteral("zebras")).size()));

    const Typing typing = typeInDialog(app, index.path(), root, QStringLiteral("résumé cafe"));
    line("dialog: first hits after the last key", typing.firstHitsMs, "ms", "< 100 ms",
         typing.firstHitsMs < 100);
    line("dialog: all hits after the last key", typing.allHitsMs, "ms", "< 300 ms", typing.allHitsMs < 300);
    std::printf("  (longest: %s)\n", qPrintable(app.longestWhat));
    line("dialog: longest GUI turn while typing", typing.longestTurnMs, "ms", "<= 16 ms",
         typing.longestTurnMs <= 16);
    return 0;
}
