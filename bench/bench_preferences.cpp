// Several window processes writing one preference store at once, each with a real event loop: how
// long the GUI thread is held, as the longest turn of its event loop while the writes go on (a
// turn is the handling of one event the loop delivers), how long one write call takes there,
// and how many writes waited out the lock (kept and saved later, but late). Each window writes a
// new key every 10 ms, far more often than windows do, with its file work on the file-work queue
// as the program does, or on the GUI thread (--on-gui-thread) as it did before, and reads what the
// others changed every 600 ms, as a window's sync turn does.
// Then, for a store file of 1, 8 and 32 MB (a long draft kept there): opening it, one write of a
// small key as the window that last wrote it and right after another process replaced it (time on
// the GUI thread until the write lands), the reload a window's GUI thread asks for after another
// window changed the file (the call on the GUI thread only: the read runs on a worker, and the view
// follows once it has; on the GUI thread itself with --on-gui-thread), and an idle
// launcher saving its unchanged bounds every second for 5 s (CPU of the whole process meanwhile).
// Prints "name value" lines for bench/run.
//   bench_preferences [--writers 6] [--writes 100] [--sizes 1,8,32] [--on-gui-thread]
//   bench_preferences --writer <config folder> <key prefix> <writes> [--on-gui-thread]  (one window)

#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using vexa::app::AppPreferences;
using vexa::app::FileWork;
using vexa::platform::PreferenceStore;

constexpr double kTargetLongestTurnMs = 16;
constexpr double kTargetIdleCpuPercent = 1;

int intArg(const QStringList& args, const QString& name, int fallback) {
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The application, timing every event it delivers on its own thread from the event loop (not the
// events sent from inside another's handling): one turn each.
class TimedApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth > 0 || QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        m_turns.push_back(msSince(timer));
        --m_depth;
        return handled;
    }
    const std::vector<double>& turns() const { return m_turns; }

private:
    int m_depth = 0;
    std::vector<double> m_turns;
};

// Waits, with the event loop running, until `done` holds.
void runUntil(QCoreApplication& app, const std::function<bool()>& done) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            app.quit();
    });
    poll.start(5);
    app.exec();
}

// One window: prints "write_ms", "turn_ms" lines and "waited_out <n>".
int runWriter(TimedApplication& app, const QString& configHome, const QString& prefix, int writes,
              bool onGuiThread) {
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    AppPreferences::setFileWork(onGuiThread ? FileWork::OnCallerThread : FileWork::OnWorkerThread);
    PreferenceStore& store = AppPreferences::instance();
    int waitedOut = 0;
    int written = 0;
    QByteArray out;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        QElapsedTimer timer;
        timer.start();
        waitedOut += store.setInt(prefix + QString::number(written), written) ? 0 : 1;
        out += "write_ms " + QByteArray::number(msSince(timer), 'f', 3) + '\n';
        if (++written == writes)
            ticks.stop();
    });
    ticks.start(10);
    // As a window's sync turn reads what the other windows changed.
    QTimer sync;
    QObject::connect(&sync, &QTimer::timeout, [&] { store.refreshIfChanged(); });
    sync.start(600);
    runUntil(app, [&] { return written == writes && vexa::app::waitForQueuedFileWork(QDeadlineTimer(0)); });
    for (const double turn : app.turns())
        out += "turn_ms " + QByteArray::number(turn, 'f', 3) + '\n';
    while (!store.sync()) {
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::printf("waited_out %d\n", waitedOut);
    return 0;
}

double at(const std::vector<double>& sorted, double fraction) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
}

// Runs `write`, answering the time of the call on the GUI thread; then lets the write land (the event
// loop running), so that every write starts alike.
double timedWrite(QCoreApplication& app, PreferenceStore& store, const std::function<void()>& write) {
    QElapsedTimer timer;
    timer.start();
    write();
    const double callMs = msSince(timer);
    runUntil(app, [] { return vexa::app::waitForQueuedFileWork(QDeadlineTimer(0)); });
    store.sync();
    return callMs;
}

// One store file of `megabytes` (one long text among a few ordinary keys), opened by one window.
void benchLargeFile(QCoreApplication& app, const QString& folder, int megabytes, bool onGuiThread) {
    const QString file = folder + QStringLiteral("/large_%1.json").arg(megabytes);
    {
        PreferenceStore seed(file);
        seed.setString(QStringLiteral("appearance"), QStringLiteral("Black"));
        seed.setString(QStringLiteral("draft"), QString(qsizetype(megabytes) << 20, u'x'));
    }
    const QByteArray name = QByteArray::number(megabytes) + "mb";
    QElapsedTimer timer;
    timer.start();
    PreferenceStore store(file);
    std::printf("open_%s_ms %.2f\n", name.constData(), msSince(timer));
    if (!onGuiThread)
        store.setWriteScheduler([file](std::function<void()> flush) {
            vexa::app::queueFileWork(file, FileWork::OnWorkerThread, std::move(flush));
        });
    constexpr int kWrites = 5;
    std::vector<double> own;
    std::vector<double> afterOther;
    for (int i = 0; i < kWrites; ++i) {
        own.push_back(timedWrite(app, store, [&] { store.setInt(QStringLiteral("windowX"), i); }));
        PreferenceStore(file).setInt(QStringLiteral("other"), i);  // another window
        afterOther.push_back(timedWrite(app, store, [&] { store.setInt(QStringLiteral("windowY"), i); }));
    }
    std::sort(own.begin(), own.end());
    std::sort(afterOther.begin(), afterOther.end());
    std::printf("write_%s_ms %.2f\n", name.constData(), at(own, 0.5));
    std::printf("write_after_other_%s_ms %.2f\n", name.constData(), at(afterOther, 0.5));

    // Another window changed the file; this window's GUI thread asks to see it, as every sync
    // turn, send and dialog does. Timed is that call alone; the view then follows.
    std::vector<double> reloads;
    for (int i = 0; i < kWrites; ++i) {
        PreferenceStore(file).setInt(QStringLiteral("otherReload"), i);
        QElapsedTimer call;
        call.start();
        if (onGuiThread)
            store.reload();
        else
            store.refreshIfChanged();
        reloads.push_back(msSince(call));
        runUntil(app, [&] { return store.getInt(QStringLiteral("otherReload")) == i; });
    }
    std::sort(reloads.begin(), reloads.end());
    std::printf("gui_reload_%s_ms %.2f\ngui_reload_%s_max_ms %.2f\n", name.constData(), at(reloads, 0.5),
                name.constData(), reloads.back());

    // An idle launcher: its bounds saved every second, unchanged.
    const auto saveBounds = [&] {
        store.setDouble(QStringLiteral("launcherX"), 200);
        store.setDouble(QStringLiteral("launcherY"), 10);
        store.setDouble(QStringLiteral("launcherWidth"), 1400);
        store.setDouble(QStringLiteral("launcherHeight"), 82);
    };
    saveBounds();  // the first save, which does change the file
    runUntil(app, [] { return vexa::app::waitForQueuedFileWork(QDeadlineTimer(0)); });
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, saveBounds);
    ticks.start(1000);
    const double cpuBefore = processCpuMs();
    QElapsedTimer idle;
    idle.start();
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("idle_cpu_%s_percent %.2f\n", name.constData(),
                100 * (processCpuMs() - cpuBefore) / msSince(idle));
    QFile::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool onGuiThread = args.contains(QStringLiteral("--on-gui-thread"));
    if (args.value(1) == QLatin1String("--writer") && args.size() >= 5)
        return runWriter(app, args[2], args[3], args[4].toInt(), onGuiThread);

    const int writers = intArg(args, QStringLiteral("--writers"), 6);
    const int writes = intArg(args, QStringLiteral("--writes"), 100);
    QTemporaryDir dir;

    QElapsedTimer total;
    total.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int n = 0; n < writers; ++n) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList writerArgs{QStringLiteral("--writer"), dir.path(), QStringLiteral("w%1.").arg(n),
                               QString::number(writes)};
        if (onGuiThread)
            writerArgs << QStringLiteral("--on-gui-thread");
        process->start(QCoreApplication::applicationFilePath(), writerArgs);
        processes.push_back(std::move(process));
    }
    std::vector<double> times;
    std::vector<double> turns;
    int waitedOut = 0;
    for (auto& process : processes) {
        process->waitForFinished(-1);
        for (const QByteArray& line : process->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            if (parts[0] == "write_ms")
                times.push_back(parts[1].toDouble());
            else if (parts[0] == "turn_ms")
                turns.push_back(parts[1].toDouble());
            else if (parts[0] == "waited_out")
                waitedOut += parts[1].toInt();
        }
    }
    const qint64 totalMs = total.elapsed();
    std::sort(times.begin(), times.end());
    std::sort(turns.begin(), turns.end());
    std::printf("file_work %s\n", onGuiThread ? "gui_thread" : "worker");
    std::printf("writers %d\nwrites %d\n", writers, writes);
    std::printf("write_median_ms %.2f\nwrite_p99_ms %.2f\nwrite_max_ms %.2f\n", at(times, 0.5),
                at(times, 0.99), times.empty() ? 0.0 : times.back());
    std::printf("turns %zu\nturn_p99_ms %.2f\nlongest_turn_ms %.2f\ntarget_longest_turn_ms %.0f\n",
                turns.size(), at(turns, 0.99), turns.empty() ? 0.0 : turns.back(), kTargetLongestTurnMs);
    std::printf("waited_out %d\ntotal_ms %lld\n", waitedOut, static_cast<long long>(totalMs));

    const qsizetype sizesAt = args.indexOf(QStringLiteral("--sizes"));
    const QString sizes = sizesAt >= 0 ? args.value(sizesAt + 1) : QStringLiteral("1,8,32");
    for (const QString& size : sizes.split(u',', Qt::SkipEmptyParts))
        benchLargeFile(app, dir.path(), size.toInt(), onGuiThread);
    std::printf("target_idle_cpu_percent %.0f\n", kTargetIdleCpuPercent);
    return 0;
}
