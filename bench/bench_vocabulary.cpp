// The writing assistance's word lists, as a window meets them. General vocabulary: the first
// load in a fresh process (each run a new copy of this program, the way a window process
// loads it once), the warm reloads beside it, and two-letter prefixes answered on every
// keystroke. Personal vocabulary: the first completions call of a fresh process, how soon an
// answer holds words, and completions of a crowded prefix in a large vocabulary. Prints one line
// per measurement, "name value", for bench/run.

#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/custom_word_service.h"
#include "app/writing/general_vocabulary_service.h"
#include "bench/bench_home.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

using vexa::app::CustomWordService;
using vexa::app::GeneralVocabularyService;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct LoadTime {
    double wallMs = 0;
    double cpuMs = 0;  // this thread's, which a busy machine does not inflate
};

// One load of the asset, timed, in this process: run as a child, it is a fresh process's first.
LoadTime timeOneLoad(const QString& asset, int* words = nullptr) {
    GeneralVocabularyService vocabulary(asset);
    const double cpu = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    vocabulary.load();
    const LoadTime time{double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
    if (words)
        *words = vocabulary.size();
    return time;
}

// `count` words spread evenly over the general vocabulary, so they share beginnings as English
// words do; every seventh capitalised, as names and terms are.
QStringList personalWords(const QString& asset, int count) {
    QFile file(asset);
    QStringList all;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const qsizetype tab = line.indexOf('\t'); tab > 0)
                all.append(QString::fromUtf8(line.left(tab)));
    QStringList words;
    for (int i = 0; i < count && !all.isEmpty(); ++i) {
        QString word = all[qsizetype(qint64(i) * all.size() / count)];
        if (i % 7 == 0)
            word[0] = word[0].toUpper();
        words.append(word);
    }
    return words;
}

// A project in `homePath` whose vocabulary holds `count` personal words; answers the project.
QString writePersonalVocabulary(const QString& asset, int count, const QString& homePath, int* candidates) {
    useBenchHome(homePath);
    vexa::app::AppPreferences::resetForTesting();
    const QString project = QDir(homePath).filePath(QStringLiteral("Projects/Bench"));
    vexa::app::VexaHomeService().setHomePath(project, QStringLiteral("Bench"));

    using vexa::office::CellValue;
    vexa::office::Workbook book = vexa::office::Workbook::create();
    const QString first = book.sheetAt(0)->name();
    auto& sheet = book.createSheet(CustomWordService::kSheetName);
    book.deleteSheet(first);
    QList<CellValue> heading;
    for (const QString& text : CustomWordService::kHeadings)
        heading.append(CellValue::text(text));
    sheet.appendRow(heading);
    int i = 0;
    const QStringList words = personalWords(asset, count);
    *candidates = int(std::count_if(words.begin(), words.end(), [](const QString& w) {
        return w.startsWith(QLatin1String("co"), Qt::CaseInsensitive);
    }));
    for (const QString& word : words)
        sheet.appendRow({CellValue::text(word), CellValue::text(QStringLiteral("Personal")),
                         CellValue::text(QString::number(++i % 17)), CellValue::text(QStringLiteral("0"))});
    const QString file = QDir(project).filePath(QStringLiteral("VexaAI/") + CustomWordService::kFileName);
    QDir().mkpath(QFileInfo(file).absolutePath());
    book.saveFile(file);
    return project;
}

CustomWordService::FileWork fileWorkNamed(const QString& name) {
    return name == QLatin1String("caller") ? CustomWordService::FileWork::OnCallerThread
                                           : CustomWordService::FileWork::OnWorkerThread;
}

// The first completions of this process, as a window asks for them: it starts reading the
// vocabulary when it opens, and its first key (right then, at worst) asks at once. Times that first
// call, the first answer that holds words (the key's completions asked again on every turn of the
// event loop until one does) and the longest turn of the event loop until the whole vocabulary is
// loaded, in ms, and the words.
struct FirstAnswer {
    double callMs = 0;
    double wordsMs = -1;
    int words = 0;
    double longestTurnMs = 0;
};

FirstAnswer timeFirstPersonalAnswer(const QString& homePath, CustomWordService::FileWork fileWork) {
    useBenchHome(homePath);
    const QString project = QDir(homePath).filePath(QStringLiteral("Projects/Bench"));
    CustomWordService service(vexa::platform::SystemClock::instance(), vexa::app::VexaHomeService(),
                              fileWork);
    FirstAnswer answer;
    QElapsedTimer timer;
    timer.start();
    service.preload(project);
    QStringList found = service.personalPrefixCompletions(project, QStringLiteral("co"));
    answer.callMs = double(timer.nsecsElapsed()) / 1e6;
    while (found.isEmpty() && timer.elapsed() < 30000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        found = service.personalPrefixCompletions(project, QStringLiteral("co"));
        answer.longestTurnMs = std::max(answer.longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
        if (found.isEmpty())
            QThread::usleep(200);
    }
    if (!found.isEmpty())
        answer.wordsMs = double(timer.nsecsElapsed()) / 1e6;
    answer.words = int(found.size());
    // The rest of the read lands on this thread too: its turns count as well.
    while (service.isBusy() && timer.elapsed() < 30000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        service.personalPrefixCompletions(project, QStringLiteral("co"));
        answer.longestTurnMs = std::max(answer.longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
        QThread::usleep(200);
    }
    // The worker's read ends before the process does.
    vexa::app::fileWorkPool().waitForDone();
    return answer;
}

// Median microseconds of personalPrefixCompletions("co") over the vocabulary of `project`, once the
// window's read of its workbook is done.
double timePersonalCompletions(const QString& project, int rounds, int* offered) {
    CustomWordService service(vexa::platform::SystemClock::instance(), vexa::app::VexaHomeService(),
                              CustomWordService::FileWork::OnWorkerThread);
    service.preload(project);
    while (service.isBusy()) {
        vexa::app::fileWorkPool().waitForDone();
        QCoreApplication::processEvents();
    }
    *offered = int(service.personalPrefixCompletions(project, QStringLiteral("co")).size());
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QStringList found = service.personalPrefixCompletions(project, QStringLiteral("co"));
        times.push_back(double(timer.nsecsElapsed()) / 1e3);
        *offered = std::min<int>(*offered, int(found.size()));
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const QString asset = option(QStringLiteral("--asset"), QString());
    const int repeat = std::max(1, option(QStringLiteral("--repeat"), QStringLiteral("7")).toInt());
    const int personal = option(QStringLiteral("--personal-words"), QStringLiteral("20000")).toInt();
    if (asset.isEmpty()) {
        std::fprintf(stderr, "usage: bench_vocabulary --asset FILE [--repeat N] [--personal-words N]\n");
        return 2;
    }
    if (args.contains(QStringLiteral("--one-personal-call"))) {
        const FirstAnswer answer =
            timeFirstPersonalAnswer(option(QStringLiteral("--one-personal-call"), QString()),
                                    fileWorkNamed(option(QStringLiteral("--file-work"), {})));
        std::printf("%.3f %.3f %d %.3f\n", answer.callMs, answer.wordsMs, answer.words, answer.longestTurnMs);
        return 0;
    }
    if (args.contains(QStringLiteral("--one-load"))) {
        const LoadTime time = timeOneLoad(asset);
        std::printf("%.3f %.3f\n", time.wallMs, time.cpuMs);
        return 0;
    }

    std::vector<double> firstLoads, firstLoadsCpu;
    for (int r = 0; r < repeat; ++r) {
        QProcess child;
        child.start(app.applicationFilePath(),
                    {QStringLiteral("--asset"), asset, QStringLiteral("--one-load")});
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_vocabulary: a fresh load failed\n");
            return 1;
        }
        const QList<QByteArray> times = child.readAllStandardOutput().simplified().split(' ');
        firstLoads.push_back(times.value(0).toDouble());
        firstLoadsCpu.push_back(times.value(1).toDouble());
    }

    std::vector<double> loads;
    int words = 0;
    for (int r = 0; r < repeat; ++r)
        loads.push_back(timeOneLoad(asset, &words).wallMs);

    GeneralVocabularyService vocabulary(asset);
    vocabulary.load();
    // Common and crowded two-letter beginnings; "co", "re" and "in" have the most words.
    const QStringList prefixes = {"th", "co", "re", "in", "pr", "st", "de", "ma", "wh", "qu"};
    std::vector<double> all;
    double worst = 0;
    QString worstPrefix;
    int answers = 0;
    constexpr int kRounds = 200;
    for (const QString& prefix : prefixes) {
        std::vector<double> times;
        for (int r = 0; r < kRounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const QStringList found = vocabulary.suggest(prefix, 5);
            times.push_back(double(timer.nsecsElapsed()) / 1e3);
            answers += int(found.size());
        }
        const double m = median(times);
        all.insert(all.end(), times.begin(), times.end());
        if (m > worst) {
            worst = m;
            worstPrefix = prefix;
        }
    }

    std::printf("words %d\n", words);
    std::printf("first_load_ms %.2f\n", median(firstLoads));
    std::printf("first_load_max_ms %.2f\n", *std::max_element(firstLoads.begin(), firstLoads.end()));
    std::printf("first_load_cpu_ms %.2f\n", median(firstLoadsCpu));
    std::printf("load_ms %.2f\n", median(loads));
    std::printf("prefix_us %.2f\n", median(all));
    std::printf("prefix_worst_us %.2f\n", worst);
    std::printf("prefix_worst %s\n", qPrintable(worstPrefix));
    std::printf("answers %d\n", answers);
    std::printf("runs %d\n", repeat);
    if (personal > 0) {
        QTemporaryDir personalHome;
        int offered = 0;
        int candidates = 0;
        const QString project = writePersonalVocabulary(asset, personal, personalHome.path(), &candidates);
        // The first call of a fresh process, as a screen makes it (its file work on a worker), and
        // beside it the call that reads the workbook on the caller's thread; medians of `runs`
        // fresh processes, the first answer's words and longest turn from the slowest of them.
        const auto firstAnswers = [&](const QString& fileWork, int runs) -> std::optional<FirstAnswer> {
            std::vector<double> calls, words;
            FirstAnswer slowest;
            for (int r = 0; r < runs; ++r) {
                QProcess child;
                child.start(app.applicationFilePath(),
                            {QStringLiteral("--asset"), asset, QStringLiteral("--one-personal-call"),
                             personalHome.path(), QStringLiteral("--file-work"), fileWork});
                if (!child.waitForFinished(60000) || child.exitCode() != 0)
                    return std::nullopt;
                const QList<QByteArray> values = child.readAllStandardOutput().simplified().split(' ');
                FirstAnswer answer{values.value(0).toDouble(), values.value(1).toDouble(),
                                   values.value(2).toInt(), values.value(3).toDouble()};
                if (answer.wordsMs < 0)
                    return std::nullopt;
                calls.push_back(answer.callMs);
                words.push_back(answer.wordsMs);
                if (answer.wordsMs >= slowest.wordsMs)
                    slowest = answer;
            }
            return FirstAnswer{median(calls), median(words), slowest.words, slowest.longestTurnMs};
        };
        // The very first window of this vocabulary finds no index of it kept from an earlier one.
        const std::optional<FirstAnswer> unindexed = firstAnswers(QStringLiteral("worker"), 1);
        const std::optional<FirstAnswer> first = firstAnswers(QStringLiteral("worker"), repeat);
        const std::optional<FirstAnswer> firstReading = firstAnswers(QStringLiteral("caller"), repeat);
        if (!unindexed || !first || !firstReading) {
            std::fprintf(stderr, "bench_vocabulary: a first personal call failed\n");
            return 1;
        }
        const double us = timePersonalCompletions(project, 50, &offered);
        std::printf("personal_words %d\n", personal);
        std::printf("personal_co_candidates %d\n", candidates);
        std::printf("personal_first_call_ms %.2f\n", first->callMs);
        std::printf("personal_first_call_reading_ms %.2f\n", firstReading->callMs);
        std::printf("personal_first_words_ms %.2f\n", first->wordsMs);
        std::printf("personal_first_words %d\n", first->words);
        std::printf("personal_first_longest_turn_ms %.2f\n", first->longestTurnMs);
        std::printf("personal_first_words_unindexed_ms %.2f\n", unindexed->wordsMs);
        std::printf("personal_first_longest_turn_unindexed_ms %.2f\n", unindexed->longestTurnMs);
        std::printf("personal_co_us %.1f\n", us);
        std::printf("personal_offered %d\n", offered);
    }
    return 0;
}
