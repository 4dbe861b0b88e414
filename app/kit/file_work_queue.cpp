#include "app/kit/file_work_queue.h"

#include "app/kit/service_error.h"
#include "platform/shared_file.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtDebug>

#include <atomic>
#include <exception>
#include <utility>

namespace vexa::app {

// The one place that runs file work on the calling thread as the queue's own job (tests ask for it):
// the guard lets it pass, as in the program it runs on a worker.
struct FileWorkQueueSeam {
    static std::optional<QString> runHere(const std::function<void()>& work, const QString& file);
};

namespace {

struct Job {
    std::function<void()> work;
    std::function<void()> done;
    std::function<void(const QString&)> failed;
};

// Every file's waiting jobs; a file is a key while one of its jobs runs or waits.
struct Queues {
    QMutex mutex;
    QWaitCondition jobEnded;  // after every job, and when the last file is given up
    QHash<QString, QList<Job>> waiting;
};

Queues& queues() {
    static Queues all;
    return all;
}

// A file's key is its canonical path, so two spellings of one file share one queue. A job queued
// without a file gets a key of its own, which no path can be (a path holds no NUL).
QString keyFor(const QString& file) {
    if (!file.isEmpty())
        return platform::canonicalSharedPath(file);
    static std::atomic<quint64> next{0};
    return QStringLiteral("%1no file %2").arg(QChar(0)).arg(++next);
}

QString shownName(const QString& key) { return key.startsWith(QChar(0)) ? QStringLiteral("(no file)") : key; }

// Runs the work; what it throws is logged, and its text answered (empty when it threw nothing).
std::optional<QString> runLogged(const std::function<void()>& work, const QString& key) {
    try {
        work();
        return std::nullopt;
    } catch (...) {
        const QString error = fileWorkFailureText(std::current_exception());
        qWarning().noquote() << "File work on" << shownName(key) << "failed:" << error;
        return error;
    }
}

// What is handed back on the main thread once the work ran.
std::function<void()> handBack(Job& job, const std::optional<QString>& failure) {
    if (failure && job.failed)
        return [failed = std::move(job.failed), error = *failure] { failed(error); };
    return std::move(job.done);
}

// Runs the file's jobs until none is left, then gives the file up.
void drain(const QString& key) {
    Queues& q = queues();
    for (;;) {
        Job job;
        {
            const QMutexLocker locker(&q.mutex);
            QList<Job>& jobs = q.waiting[key];
            if (jobs.isEmpty()) {
                q.waiting.remove(key);
                q.jobEnded.wakeAll();
                return;
            }
            job = jobs.takeFirst();
        }
        const std::optional<QString> failure = runLogged(job.work, key);
        if (std::function<void()> then = handBack(job, failure))
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(then), Qt::QueuedConnection);
        {
            const QMutexLocker locker(&q.mutex);
            q.jobEnded.wakeAll();
        }
    }
}

}  // namespace

namespace {
std::atomic<int> inlineExecutors{0};
}  // namespace

InlineFileWork::InlineFileWork() { ++inlineExecutors; }
InlineFileWork::~InlineFileWork() { --inlineExecutors; }
bool InlineFileWork::installed() { return inlineExecutors.load() > 0; }

std::optional<QString> FileWorkQueueSeam::runHere(const std::function<void()>& work, const QString& file) {
    const platform::QueuedFileWorkHere queued;
    return runLogged(work, file);
}

QThreadPool& fileWorkPool() {
    // A few workers of its own: file work mostly waits (for a disk, a lock another window holds),
    // and CPU work on Qt's pool never waits behind it, nor it behind CPU work.
    struct Workers : QThreadPool {
        Workers() { setMaxThreadCount(kFileWorkThreads); }
    };
    static Workers pool;
    // Work still queued when the application ends is finished before the program's statics go:
    // a write ending during exit would use what exit has already destroyed.
    static const bool drainedAtExit = [] {
        qAddPostRoutine([] { fileWorkPool().waitForDone(); });
        return true;
    }();
    Q_UNUSED(drainedAtExit);
    return pool;
}

QString fileWorkFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return serviceErrorText(error);
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

void queueFileWork(const QString& file, FileWork where, std::function<void()> work,
                   std::function<void()> done, std::function<void(const QString& error)> failed) {
    Job job{std::move(work), std::move(done), std::move(failed)};
    if (where == FileWork::OnCallerThread || InlineFileWork::installed()) {
        const std::optional<QString> failure = FileWorkQueueSeam::runHere(job.work, file);
        if (std::function<void()> then = handBack(job, failure))
            then();
        return;
    }
    const QString key = keyFor(file);
    Queues& q = queues();
    bool start = false;
    {
        const QMutexLocker locker(&q.mutex);
        // A file already a key has a worker on it, which takes this job in its turn.
        start = !q.waiting.contains(key);
        q.waiting[key].append(std::move(job));
    }
    if (start)
        fileWorkPool().start([key] { drain(key); });
}

bool waitForQueuedFileWork(QDeadlineTimer deadline) {
    Queues& q = queues();
    const QMutexLocker locker(&q.mutex);
    while (!q.waiting.isEmpty()) {
        if (!q.jobEnded.wait(&q.mutex, deadline))
            return q.waiting.isEmpty();
    }
    return true;
}

bool waitForFileWorkUntil(const std::function<bool()>& ended, QDeadlineTimer deadline) {
    Queues& q = queues();
    const QMutexLocker locker(&q.mutex);
    // A job's result is set before its worker takes the lock to say it ended: no end is missed.
    while (!ended()) {
        if (!q.jobEnded.wait(&q.mutex, deadline))
            return ended();
    }
    return true;
}

QStringList filesWithQueuedWork() {
    Queues& q = queues();
    const QMutexLocker locker(&q.mutex);
    QStringList files;
    for (auto it = q.waiting.cbegin(); it != q.waiting.cend(); ++it) {
        if (!it.key().startsWith(QChar(0)))
            files.append(it.key());
    }
    files.sort();
    return files;
}

bool finishFileWorkAtExit(QDeadlineTimer deadline) {
    if (waitForQueuedFileWork(deadline))
        return true;
    Queues& q = queues();
    const QMutexLocker locker(&q.mutex);
    QStringList left;
    for (auto it = q.waiting.cbegin(); it != q.waiting.cend(); ++it)
        left.append(shownName(it.key()));
    qWarning().noquote() << "File work still running as the program exits is left unfinished:"
                         << left.join(QStringLiteral(", "));
    return q.waiting.isEmpty();
}

}  // namespace vexa::app
