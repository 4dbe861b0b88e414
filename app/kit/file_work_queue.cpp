#include "app/kit/file_work_queue.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtDebug>

#include <exception>
#include <utility>

namespace vexa::app {

namespace {

struct Job {
    std::function<void()> work;
    std::function<void()> done;
};

// Every file's waiting jobs; a file is a key while one of its jobs runs or waits.
struct Queues {
    QMutex mutex;
    QWaitCondition idle;
    QHash<QString, QList<Job>> waiting;
};

Queues& queues() {
    static Queues all;
    return all;
}

void runLogged(const std::function<void()>& work, const QString& file) {
    try {
        work();
    } catch (const std::exception& error) {
        qWarning().noquote() << "File work on" << file << "failed:" << error.what();
    } catch (...) {
        qWarning().noquote() << "File work on" << file << "failed";
    }
}

// Runs the file's jobs until none is left, then gives the file up.
void drain(const QString& file) {
    Queues& q = queues();
    for (;;) {
        Job job;
        {
            const QMutexLocker locker(&q.mutex);
            QList<Job>& jobs = q.waiting[file];
            if (jobs.isEmpty()) {
                q.waiting.remove(file);
                if (q.waiting.isEmpty())
                    q.idle.wakeAll();
                return;
            }
            job = jobs.takeFirst();
        }
        runLogged(job.work, file);
        if (job.done)
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job.done),
                                      Qt::QueuedConnection);
    }
}

}  // namespace

void queueFileWork(const QString& file, FileWork where, std::function<void()> work,
                   std::function<void()> done) {
    if (where == FileWork::OnCallerThread) {
        runLogged(work, file);
        if (done)
            done();
        return;
    }
    Queues& q = queues();
    bool start = false;
    {
        const QMutexLocker locker(&q.mutex);
        // A file already a key has a worker on it, which takes this job in its turn.
        start = !q.waiting.contains(file);
        q.waiting[file].append(Job{std::move(work), std::move(done)});
    }
    if (start)
        QThreadPool::globalInstance()->start([file] { drain(file); });
}

void waitForQueuedFileWork() {
    Queues& q = queues();
    const QMutexLocker locker(&q.mutex);
    while (!q.waiting.isEmpty())
        q.idle.wait(&q.mutex);
}

}  // namespace vexa::app
