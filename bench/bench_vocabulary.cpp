// Loads the general vocabulary asset and answers two-letter prefixes, the work the writing
// assistance does when a window first predicts and then on every keystroke. Prints one line
// per measurement, "name value", for bench/run.

#include "app/writing/general_vocabulary_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using vexa::app::GeneralVocabularyService;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    const int repeat = option(QStringLiteral("--repeat"), QStringLiteral("7")).toInt();
    if (asset.isEmpty()) {
        std::fprintf(stderr, "usage: bench_vocabulary --asset FILE [--repeat N]\n");
        return 2;
    }

    std::vector<double> loads;
    int words = 0;
    for (int r = 0; r < repeat; ++r) {
        GeneralVocabularyService vocabulary(asset);
        QElapsedTimer timer;
        timer.start();
        vocabulary.load();
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
        words = vocabulary.size();
    }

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
    std::printf("load_ms %.2f\n", median(loads));
    std::printf("prefix_us %.2f\n", median(all));
    std::printf("prefix_worst_us %.2f\n", worst);
    std::printf("prefix_worst %s\n", qPrintable(worstPrefix));
    std::printf("answers %d\n", answers);
    return 0;
}
