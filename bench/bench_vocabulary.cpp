// The writing assistance's word lists, as a window meets them. General vocabulary: the first
// load in a fresh process (each run a new copy of this program, the way a window process
// loads it once), the warm reloads beside it, and two-letter prefixes answered on every
// keystroke. Personal vocabulary: the first completions call of a fresh process, and completions of
// a crowded prefix in a large vocabulary. Prints
// one line per measurement, "name value", for bench/run.

#include "app/kit/app_preferences.h"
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
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <ctime>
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

// The first completions call of this process, as a window's first keystroke makes it, in ms.
double timeFirstPersonalCall(const QString& homePath, CustomWordService::FileWork fileWork) {
    useBenchHome(homePath);
    const QString project = QDir(homePath).filePath(QStringLiteral("Projects/Bench"));
    CustomWordService service(vexa::platform::SystemClock::instance(), vexa::app::VexaHomeService(), fileWork);
    QElapsedTimer timer;
    timer.start();
    service.personalPrefixCompletions(project, QStringLiteral("co"));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The worker's read ends before the process does.
    QThreadPool::globalInstance()->waitForDone();
    return ms;
}

// Median microseconds of personalPrefixCompletions("co") over the vocabulary of `project`, once the
// window's read of its workbook is done.
double timePersonalCompletions(const QString& project, int rounds, int* offered) {
    CustomWordService service(vexa::platform::SystemClock::instance(), vexa::app::VexaHomeService(),
                              CustomWordService::FileWork::OnWorkerThread);
    service.preload(project);
    while (service.isBusy()) {
        QThreadPool::globalInstance()->waitForDone();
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
        std::printf("%.3f\n", timeFirstPersonalCall(option(QStringLiteral("--one-personal-call"), QString()),
                                                     fileWorkNamed(option(QStringLiteral("--file-work"), {}))));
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
        // beside it the call that reads the workbook on the caller's thread.
        const auto firstCalls = [&](const QString& fileWork) {
            std::vector<double> times;
            for (int r = 0; r < repeat; ++r) {
                QProcess child;
                child.start(app.applicationFilePath(), {QStringLiteral("--asset"), asset,
                                                        QStringLiteral("--one-personal-call"), personalHome.path(),
                                                        QStringLiteral("--file-work"), fileWork});
                if (!child.waitForFinished(60000) || child.exitCode() != 0)
                    return -1.0;
                times.push_back(child.readAllStandardOutput().trimmed().toDouble());
            }
            return median(times);
        };
        const double firstCall = firstCalls(QStringLiteral("worker"));
        const double firstCallReading = firstCalls(QStringLiteral("caller"));
        if (firstCall < 0 || firstCallReading < 0) {
            std::fprintf(stderr, "bench_vocabulary: a first personal call failed\n");
            return 1;
        }
        const double us = timePersonalCompletions(project, 50, &offered);
        std::printf("personal_words %d\n", personal);
        std::printf("personal_co_candidates %d\n", candidates);
        std::printf("personal_first_call_ms %.2f\n", firstCall);
        std::printf("personal_first_call_reading_ms %.2f\n", firstCallReading);
        std::printf("personal_co_us %.1f\n", us);
        std::printf("personal_offered %d\n", offered);
    }
    return 0;
}
