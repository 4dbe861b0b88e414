// The search over kept answers at the size of a long-used install: 50,000 answers of 200 to 2,000
// words across 20 projects in English, accented Latin, Arabic and Chinese, written as Bridge
// workbooks. Measures the first build of the index, its size beside the kept text, the first and all
// hits of the dialog's path for every key of typical queries as typed (95th percentile), the same from
// a terminal with the program itself (`vexa_ai --find`, from its start), the update after one new
// turn and the longest GUI turn while typing; prints each figure beside its target.
//   bench_search [--answers N] [--projects P] [--dir FOLDER [--reuse]] [--vexa-ai PATH]

#include "app/chat/chat_search_dialog.h"
#include "app/chat/chat_search_state.h"
#include "app/workspace/answer_search_index.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/search_text.h"
#include "app/workspace/vexa_home_service.h"
#include "bench/bench_args.h"
#include "office/xlsx_workbook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace vexa::app;
using vexa::office::CellValue;
using vexa::office::Workbook;

namespace {

// The kept answers' scripts, as a long-used install mixes them: English, accented Latin (French,
// Spanish, German), Arabic written with and without its vowel marks, and Chinese without spaces. A
// Latin-only corpus would flatter the index: Chinese needs its trigrams, Arabic its marks folded.
enum class Script { English, Accented, Arabic, Chinese };

struct Vocabulary {
    QStringList english, accented, arabic, chinese;
    const QStringList& of(Script script) const {
        switch (script) {
        case Script::English:
            return english;
        case Script::Accented:
            return accented;
        case Script::Arabic:
            return arabic;
        case Script::Chinese:
            return chinese;
        }
        return english;
    }
};

// Words of each script built from its syllables (real words repeat letter patterns, and compress
// about as text does: random letters would not), each word once in its list, the list in rank order.
QStringList words(Lcg& random, const QStringList& syllables, int count, int longest) {
    QStringList list;
    QSet<QString> seen;
    while (list.size() < count) {
        // Short words rank first, as in real text.
        const int parts = 1 + random.below(std::min(longest, 2 + int(list.size()) / 1000));
        QString word;
        for (int n = 0; n < parts; ++n)
            word.append(syllables.at(random.below(int(syllables.size()))));
        if (!seen.contains(word)) {
            seen.insert(word);
            list.append(word);
        }
    }
    return list;
}

QStringList split(const char* spaced) { return QString::fromUtf8(spaced).split(u' ', Qt::SkipEmptyParts); }

Vocabulary vocabulary(Lcg& random) {
    Vocabulary v;
    v.english = words(random,
                      split("th e an in er on re at en ed ha or it is ou te es ar st nd to al ng se "
                            "le de ve co me ti ro ly ri li ne ra ce ma la si ch io pe ge un ca be di "
                            "pro con sh wh ba mo lo fo pa ta ho bu ex"),
                      20000, 4);
    v.accented = words(random,
                       split("le la de ré é è à ü ö ñ ç â ment tion ci ó ón ei ung sch en er un "
                             "qu es ar os ci pe mi ta tr ge be ver ho gü ña ço fé"),
                       20000, 4);
    // Arabic syllables, some with a vowel mark (an answer writes them, or not).
    v.arabic = words(random,
                     split("ال مَ كِ تُ بَ سْ لا م ن ي و ر ه ت ب ع د ق ف ك ح س ج إ أ آ ة ى "
                           "مُ نَ يَ رِ هِ عَ دَ قُ فِ حَ سُ جَ"),
                     20000, 4);
    // Chinese: the 3,500 characters of common text, words of one to three of them.
    QStringList characters;
    for (int i = 0; i < 3500; ++i)
        characters.append(QString(QChar(char16_t(0x4E00 + random.below(0x5000)))));
    v.chinese = words(random, characters, 6000, 3);
    return v;
}

// A word's rank drawn as in real text: the r-th word comes about 1/r as often as the first (Zipf).
int zipfRank(Lcg& random, int size) {
    const double u = double(random.below(1 << 20)) / double(1 << 20);
    return std::clamp(int(std::pow(double(size) + 1.0, u)) - 1, 0, size - 1);
}

QString text(Lcg& random, const Vocabulary& vocabulary, Script script, int count) {
    const QStringList& words = vocabulary.of(script);
    QString out;
    out.reserve(count * 7);
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        // One word in ten of another script's answer is English (names, code, terms).
        const bool english = script != Script::English && i % 10 == 9;
        const QStringList& from = english ? vocabulary.english : words;
        // Words keep company: one in two is the one that usually follows the word before it
        // (real text repeats its pairs and phrases, and compresses about threefold for it).
        int rank = zipfRank(random, int(from.size()));
        if (!english && previous >= 0 && random.below(2) == 0)
            rank = int((qint64(previous) * 7919 + 13) % std::min<qsizetype>(from.size(), 400));
        previous = english ? -1 : rank;
        out.append(from.at(rank));
        const bool sentenceEnd = i % 17 == 16;
        if (script == Script::Chinese)
            out.append(sentenceEnd ? QStringLiteral("。") : (i % 5 == 4 ? QStringLiteral("，") : QString()));
        else if (script == Script::Arabic)
            out.append(sentenceEnd ? QStringLiteral(". ")
                                   : (i % 7 == 6 ? QStringLiteral("، ") : QStringLiteral(" ")));
        else
            out.append(sentenceEnd ? QStringLiteral(". ") : QStringLiteral(" "));
    }
    return out;
}

// Which script answer `n` is in: most English, then accented Latin, Arabic and Chinese.
Script scriptOf(int n) {
    const int slot = n % 20;
    return slot < 10   ? Script::English
           : slot < 14 ? Script::Accented
           : slot < 17 ? Script::Arabic
                       : Script::Chinese;
}

// Writes the projects' workbooks; returns the kept text's size in UTF-8 bytes.
qint64 writeProjects(const QString& root, int projects, int answers) {
    Lcg random(4242);
    const Vocabulary words = vocabulary(random);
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
            const QString prompt = text(random, words, scriptOf(t), 12 + random.below(30));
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
            const QString answer = text(random, words, scriptOf(t), 200 + random.below(1801));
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
        if (m_depth++ == 0) {
            m_started = nowNs();
            m_startedCpu = threadCpuNs();
        }
        // Taken before: the receiver may be gone after.
        const char* receiverClass = receiver->metaObject()->className();
        const int type = int(event->type());
        const bool handled = QApplication::notify(receiver, event);
        if (--m_depth == 0 && measuring) {
            const qint64 took = nowNs() - m_started;
            if (took > longestNs) {
                longestNs = took;
                longestCpuNs = threadCpuNs() - m_startedCpu;
                longestWhat =
                    QStringLiteral("%1, event %2").arg(QString::fromLatin1(receiverClass)).arg(type);
            }
            if (took > 8'000'000)
                slowTurns.append(QStringLiteral("%1 ms %2, event %3")
                                     .arg(double(took) / 1e6, 0, 'f', 1)
                                     .arg(QString::fromLatin1(receiverClass))
                                     .arg(type));
        }
        return handled;
    }
    bool measuring = false;
    qint64 longestNs = 0;
    // The GUI thread's own work in that turn; the rest of it the thread waited for a core.
    qint64 longestCpuNs = 0;
    QString longestWhat;
    // Every turn over half a frame, in order: what a user waits through while typing.
    QStringList slowTurns;

private:
    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    int m_depth = 0;
    qint64 m_started = 0;
    qint64 m_startedCpu = 0;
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

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(double(values.size()) * share)));
}

struct FindTimes {
    double firstLineMs = 0;
    double endMs = 0;
    int lines = 0;
};

// `vexa_ai --find QUERY` as a terminal runs it, without a display.
FindTimes timeFind(const QString& program, const QString& query) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    FindTimes times;
    const qint64 started = nowNs();
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        if (times.firstLineMs == 0)
            times.firstLineMs = double(nowNs() - started) / 1e6;
    });
    process.start(program, {QStringLiteral("--find"), query});
    process.waitForStarted();
    while (process.state() != QProcess::NotRunning)
        process.waitForReadyRead(5);
    process.waitForFinished();
    times.endMs = double(nowNs() - started) / 1e6;
    times.lines = int(process.readAllStandardOutput().count('\n'));
    return times;
}

void line(const char* name, double value, const char* unit, const char* target, bool met) {
    std::printf("%-42s %10.1f %-3s  target %-10s %s\n", name, value, unit, target, met ? "met" : "NOT MET");
    std::fflush(stdout);
}

// A hit opened, timed on what the Chat Center does from the click to the painted column: the
// project's workbook read for the turn (as its conversation shows it), the turn's kept answers read,
// the AI's answer put in a column as the Answers view does, its word found, marked, scrolled to and
// painted. Returns the milliseconds; what the window's own layout adds is not in it.
double timeOpenHit(const SearchHit& hit) {
    QElapsedTimer clock;
    clock.start();
    const auto view = ExcelRepository::viewAt({hit.sourcePath, hit.project, QDateTime::currentDateTime()});
    const QList<TurnAnswer> kept = ExcelRepository::readAnswersFrom(hit.sourcePath, {hit.turn});
    QString answer;
    for (const TurnAnswer& one : kept) {
        if (one.provider == hit.ai)
            answer = one.text;
    }
    QPlainTextEdit column;
    column.resize(420, 600);
    column.show();
    column.setPlainText(answer);
    const QTextCursor found = column.document()->find(hit.firstMark);
    QTextEdit::ExtraSelection mark;
    mark.cursor = found;
    mark.format.setBackground(Qt::yellow);
    column.setExtraSelections({mark});
    column.setTextCursor(found);
    column.centerCursor();
    column.repaint();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (found.isNull() || !view)
        std::printf("  (the hit's word was not found in its column: \"%s\", turn %lld of %s, %lld answers "
                    "read, %lld characters)\n",
                    qPrintable(hit.firstMark), hit.turn, qPrintable(hit.ai), qint64(kept.size()),
                    qint64(answer.size()));
    return ms;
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
    // The per-user folders in a hidden folder, which is no project: the program timed from a terminal
    // reads its projects' folder from them.
    const QString cache = root + QStringLiteral("/.user/cache");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/.user/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/.user/data"));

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
        QDir(cache).removeRecursively();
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
    line("index size / kept text", ratio, "x", "<= 1.2", ratio <= 1.2);

    // Queries of every script: common, middling and rare words, accented and Arabic words with and
    // without their marks, Chinese runs, a phrase and a prefix.
    Lcg again(4242);
    const Vocabulary v = vocabulary(again);
    // A common Arabic word written with a mark, found also without it.
    const QString arabicMarked =
        *std::find_if(v.arabic.cbegin() + 100, v.arabic.cend(), [](const QString& word) {
            return std::any_of(word.cbegin(), word.cend(),
                               [](QChar c) { return c.unicode() >= 0x064B && c.unicode() <= 0x0652; });
        });
    QString arabicBare = arabicMarked;
    arabicBare.removeIf([](QChar c) { return c.unicode() >= 0x064B && c.unicode() <= 0x0652; });
    const auto longChinese = [&](int from) {
        for (int i = from;; ++i) {
            if (v.chinese.at(i).size() >= 2)
                return v.chinese.at(i);
        }
    };
    const QStringList queries{v.english.at(3),
                              v.english.at(800),
                              v.english.at(15000),
                              v.accented.at(5),
                              search_text::fold(v.accented.at(2000)),
                              arabicMarked,
                              arabicBare,
                              v.arabic.at(3000),
                              longChinese(2),
                              longChinese(300),
                              longChinese(2) + longChinese(40),
                              u'"' + v.english.at(0) + u' ' + v.english.at(1) + u'"',
                              v.english.at(10).left(3) + u'*'};
    // The dialog's path, for each key of each query as typed: the first page (the matches last
    // indexed, unranked), then the ranked page with its snippets.
    std::vector<double> firsts, alls;
    for (const QString& query : queries) {
        double worstFirst = 0, worstAll = 0;
        qsizetype shown = 0, hits = 0;
        for (qsizetype typed = std::min<qsizetype>(2, query.size()); typed <= query.size(); ++typed) {
            const QString keys = query.left(typed);
            SearchFilters first;
            first.limit = ChatSearchState::kFirstPage;
            first.ranked = false;
            first.mode = search_text::QueryMode::AsTyped;
            timer.restart();
            shown = index.search(keys, first).size();
            firsts.push_back(double(timer.nsecsElapsed()) / 1e6);
            SearchFilters all;
            all.mode = search_text::QueryMode::AsTyped;
            timer.restart();
            hits = index.search(keys, all).size();
            alls.push_back(double(timer.nsecsElapsed()) / 1e6);
            worstFirst = std::max(worstFirst, firsts.back());
            worstAll = std::max(worstAll, alls.back());
        }
        std::printf("  typed %-24s first %3lld, worst %7.1f ms; all %4lld, worst %7.1f ms\n",
                    qPrintable(query), qint64(shown), worstFirst, qint64(hits), worstAll);
    }
    const double firstP95 = percentile(firsts, 0.95), allP95 = percentile(alls, 0.95);
    std::printf("  (%zu searches as typed)\n", firsts.size());
    line("dialog path: first hits p95", firstP95, "ms", "< 50 ms", firstP95 < 50);
    line("dialog path: all hits p95", allP95, "ms", "< 150 ms", allP95 < 150);

    // From a terminal: the program itself, timed from its start to its first line and to its end.
    const QString program =
        argValue(args, "--vexa-ai", QCoreApplication::applicationDirPath() + QStringLiteral("/vexa_ai"));
    if (QFileInfo(program).isExecutable()) {
        VexaHomeService().saveProjectRootPath(root);
        std::vector<double> firstLines, ends;
        for (const QString& query : queries) {
            const auto [firstMs, endMs, lines] = timeFind(program, query);
            std::printf("  --find %-24s first line %7.1f ms, %3d lines in %7.1f ms\n", qPrintable(query),
                        firstMs, lines, endMs);
            firstLines.push_back(firstMs);
            ends.push_back(endMs);
        }
        const double firstLine = percentile(firstLines, 0.95), end = percentile(ends, 0.95);
        line("--find: first line p95", firstLine, "ms", "< 150 ms", firstLine < 150);
        line("--find: all hits of the page p95", end, "ms", "< 400 ms", end < 400);
    } else {
        std::printf("  (--find not timed: no program at %s; give --vexa-ai PATH)\n", qPrintable(program));
    }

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

    // A rare word's hit, opened: its workbook is one of a project's 2,500 turns.
    for (const QString& query : {v.english.at(15000), arabicBare, longChinese(300)}) {
        const QList<SearchHit> hits = index.search(query, {.limit = 500});
        const auto answer = std::find_if(hits.cbegin(), hits.cend(), [](const SearchHit& hit) {
            return hit.kind == SearchDocument::Kind::Answer;
        });
        if (answer == hits.cend())
            continue;
        const double ms = timeOpenHit(*answer);
        line("hit opened: click to painted column", ms, "ms", "< 200 ms", ms < 200);
        std::printf("  (a hit of %s)\n", qPrintable(query));
    }

    // Two words of the corpus, the second left part typed: a common one and a middling one.
    const Typing typing =
        typeInDialog(app, index.path(), root, v.english.at(800) + u' ' + v.english.at(3).left(4));
    line("dialog: first hits after the last key", typing.firstHitsMs, "ms", "< 50 ms",
         typing.firstHitsMs < 50);
    line("dialog: all hits after the last key", typing.allHitsMs, "ms", "< 150 ms", typing.allHitsMs < 150);
    std::printf("  (longest: %s, %.1f ms of it the GUI thread's own work; turns over 8 ms: %s)\n",
                qPrintable(app.longestWhat), double(app.longestCpuNs) / 1e6,
                qPrintable(app.slowTurns.join(QStringLiteral("; "))));
    line("dialog: longest GUI turn while typing", typing.longestTurnMs, "ms", "<= 16 ms",
         typing.longestTurnMs <= 16);
    return 0;
}
