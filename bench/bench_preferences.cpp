// Several processes writing one preference store at once, as window processes do every
// second: how long one write takes (lock, re-read, merge, atomic replace) and how many writes
// waited out the lock (kept and saved later, but late). Then one write of a small key into a
// store file of 1 MB and of 50 MB (far larger than VexaAI writes; an older version kept drafts
// there): as a window writes its own file, and right after another process replaced it.
// Prints "name value" lines for bench/run.
//   bench_preferences [--writers 6] [--writes 100] [--sizes 1,50]
//   bench_preferences --writer <file> <key prefix> <writes>    (one of the writing processes)

#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

int intArg(const QStringList& args, const QString& name, int fallback) {
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

// Prints "waited_out <n>" and one "write_ms <ms>" line per write.
int runWriter(const QString& file, const QString& prefix, int writes) {
    vexa::platform::PreferenceStore store(file);
    int waitedOut = 0;
    QByteArray out;
    for (int i = 0; i < writes; ++i) {
        QElapsedTimer timer;
        timer.start();
        waitedOut += store.setInt(prefix + QString::number(i), i) ? 0 : 1;
        out += "write_ms " + QByteArray::number(double(timer.nsecsElapsed()) / 1e6, 'f', 3) + '\n';
    }
    while (!store.sync()) {
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::printf("waited_out %d\n", waitedOut);
    return 0;
}

double at(const std::vector<double>& sorted, double fraction) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// One store file of `megabytes` (one long text among a few ordinary keys), opened by one window.
void benchLargeFile(const QString& folder, int megabytes) {
    const QString file = folder + QStringLiteral("/large_%1.json").arg(megabytes);
    {
        vexa::platform::PreferenceStore seed(file);
        seed.setString(QStringLiteral("appearance"), QStringLiteral("Black"));
        seed.setString(QStringLiteral("draft"), QString(qsizetype(megabytes) << 20, u'x'));
    }
    const QByteArray name = QByteArray::number(megabytes) + "mb";
    QElapsedTimer timer;
    timer.start();
    vexa::platform::PreferenceStore store(file);
    std::printf("open_%s_ms %.2f\n", name.constData(), msSince(timer));
    constexpr int kWrites = 5;
    std::vector<double> own;
    std::vector<double> afterOther;
    for (int i = 0; i < kWrites; ++i) {
        timer.restart();
        store.setInt(QStringLiteral("windowX"), i);
        own.push_back(msSince(timer));
        vexa::platform::PreferenceStore(file).setInt(QStringLiteral("other"), i);  // another window
        timer.restart();
        store.setInt(QStringLiteral("windowY"), i);
        afterOther.push_back(msSince(timer));
    }
    std::sort(own.begin(), own.end());
    std::sort(afterOther.begin(), afterOther.end());
    std::printf("write_%s_ms %.2f\n", name.constData(), at(own, 0.5));
    std::printf("write_after_other_%s_ms %.2f\n", name.constData(), at(afterOther, 0.5));
    QFile::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--writer") && args.size() == 5)
        return runWriter(args[2], args[3], args[4].toInt());

    const int writers = intArg(args, QStringLiteral("--writers"), 6);
    const int writes = intArg(args, QStringLiteral("--writes"), 100);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.json"));

    QElapsedTimer total;
    total.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int n = 0; n < writers; ++n) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--writer"), file, QStringLiteral("w%1.").arg(n), QString::number(writes)});
        processes.push_back(std::move(process));
    }
    std::vector<double> times;
    int waitedOut = 0;
    for (auto& process : processes) {
        process->waitForFinished(-1);
        for (const QByteArray& line : process->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            if (parts[0] == "write_ms")
                times.push_back(parts[1].toDouble());
            else if (parts[0] == "waited_out")
                waitedOut += parts[1].toInt();
        }
    }
    const qint64 totalMs = total.elapsed();
    std::sort(times.begin(), times.end());
    std::printf("writers %d\nwrites %d\n", writers, writes);
    std::printf("write_median_ms %.2f\nwrite_p99_ms %.2f\nwrite_max_ms %.2f\n", at(times, 0.5),
                at(times, 0.99), times.empty() ? 0.0 : times.back());
    std::printf("waited_out %d\ntotal_ms %lld\n", waitedOut, static_cast<long long>(totalMs));

    const qsizetype sizesAt = args.indexOf(QStringLiteral("--sizes"));
    const QString sizes = sizesAt >= 0 ? args.value(sizesAt + 1) : QStringLiteral("1,50");
    for (const QString& size : sizes.split(u',', Qt::SkipEmptyParts))
        benchLargeFile(dir.path(), size.toInt());
    return 0;
}
