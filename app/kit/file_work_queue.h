#pragma once

// The one way to run file work. Whatever reads or writes a user's file away from the GUI thread (a
// measurement, a remembered window, a save of learned words or of a draft, a read of a whole
// workbook) goes through this queue; nothing starts threads, QtConcurrent runs or pool tasks of its
// own for file work. (CPU work that touches no file, such as painting a picture in bands, may use
// Qt's pool directly.)
//
// Jobs run on a few workers of the queue's own (not Qt's global pool, which CPU work uses), one job
// at a time per file and in the order they were queued, so two writes of one file from this
// process never race for its lock, rows land in the order they were made and the save started last
// is the one a file keeps. A file is known by its canonical path (platform/shared_file.h): two
// spellings of one file are one queue. Other window processes are kept apart by the file's own
// lock. A job queued without a file waits for no other.
//
// A job hands its result, or what it threw, back to the main thread: through the future of
// queueFileJob (co_await it, or whenFileJobEnds), or to the `done` / `failed` of queueFileWork.
// A job must touch only files and the copies it was given.
//
// A closing window first waits for the browser calls in flight within kBrowserCallCloseWait
// (engine/calls_awaited.h), so the rows they answer are queued; then for the saves it queued within
// kFileWorkCloseWait, and the process waits for every queued job within kFileWorkExitWait before it exits
// (finishFileWorkAtExit); what is still running then is left: every save replaces its file in one rename, so
// a file keeps either its old or its new content.

#include "platform/shared_file.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace vexa::app {

// Where a screen's file work runs: on the queue's workers (the real program), or on the calling thread
// (tests that step a manual clock and want each step's file work done when it returns).
enum class FileWork { OnCallerThread, OnWorkerThread };

// How long a closing window waits for the saves it queued, and the process for all its file work
// before it exits. A save blocked longer (a lock another program holds, a hung network share) is
// left rather than keep an invisible process alive.
inline constexpr std::chrono::milliseconds kFileWorkCloseWait{5000};
inline constexpr std::chrono::milliseconds kFileWorkExitWait{10000};

// The queue's one seam for tests that step a manual clock and want each step's file work done when it
// returns: while one lives, every job runs at once on the thread that queues it, as the queue's own job
// (the guard lets it pass, as it would on a worker), and what it hands back runs before the queue
// returns. The program never makes one.
class InlineFileWork {
public:
    InlineFileWork();
    ~InlineFileWork();
    InlineFileWork(const InlineFileWork&) = delete;
    InlineFileWork& operator=(const InlineFileWork&) = delete;

    static bool installed();
};

// The workers file work runs on. Only the queue starts work there; tests hold or drain them.
inline constexpr int kFileWorkThreads = 4;
QThreadPool& fileWorkPool();

// Runs `work` after the jobs queued before it for `file`, then `done` (when given) in a later turn
// of the main thread's event loop. What `work` throws is logged; it goes to `failed` (as its text)
// instead of `done` when `failed` is given. With FileWork::OnCallerThread all of it runs at once,
// in order, on the calling thread; so does every job while an InlineFileWork lives.
void queueFileWork(const QString& file, FileWork where, std::function<void()> work,
                   std::function<void()> done = {}, std::function<void(const QString& error)> failed = {});

// The same on the queue's workers: what a window queues.
inline void queueFileWork(const QString& file, std::function<void()> work, std::function<void()> done = {},
                          std::function<void(const QString& error)> failed = {}) {
    queueFileWork(file, FileWork::OnWorkerThread, std::move(work), std::move(done), std::move(failed));
}

// Runs `work` like queueFileWork and hands its result back through the future, or what it threw:
// `co_await` it on the main thread (which throws that again), pass it to whenFileJobEnds, or wait
// for it when a window closes (waitForFinished, then result()). Waiting for the job queued last for
// a file waits for all that file's jobs queued before it. With FileWork::OnCallerThread the future
// is finished when this returns.
template <typename Work, typename Result = std::invoke_result_t<Work>>
QFuture<Result> queueFileJob(const QString& file, FileWork where, Work work) {
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    queueFileWork(file, where, [promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Runs `work` at once on the calling thread as one of the queue's jobs for `file` (FileWork::OnCallerThread:
// a test that wants each step's file work done when it returns); answers its result, or throws what it
// threw.
template <typename Work, typename Result = std::invoke_result_t<Work>>
Result runFileJobHere(const QString& file, Work work) {
    QFuture<Result> done = queueFileJob(file, FileWork::OnCallerThread, std::move(work));
    done.waitForFinished();  // throws what the work threw
    if constexpr (!std::is_void_v<Result>)
        return done.takeResult();
}

// The text of what a job threw, as a user may read it.
QString fileWorkFailureText(const std::exception_ptr& failure);

// Hands a queued job's outcome to this thread once it is there: its result to `done`, or what it
// threw to `failed` (nothing when `failed` is empty); neither when `owner` is gone by then.
template <typename T>
QCoro::Task<> whenFileJobEnds(QFuture<T> future, std::weak_ptr<void> owner, std::function<void(T)> done,
                              std::function<void(const QString& error)> failed = {}) {
    std::optional<QString> error;
    try {
        co_await qCoro(future).waitForFinished();  // throws what the job threw
        future.waitForFinished();
    } catch (...) {
        error = fileWorkFailureText(std::current_exception());
    }
    const std::shared_ptr<void> alive = owner.lock();
    if (!alive)
        co_return;
    if (error) {
        if (failed)
            failed(*error);
    } else if (done) {
        done(future.takeResult());
    }
}

// Hands a worker's result to `done` on this thread, unless `owner` is gone by then. Started and
// left to run: nothing awaits it.
template <typename T>
QCoro::Task<> whenDone(QFuture<T> future, std::weak_ptr<void> owner, std::function<void(const T&)> done) {
    const T result = co_await future;
    if (const std::shared_ptr<void> alive = owner.lock())
        done(result);
}

// The work run where `where` says, awaited either way; with a file, after that file's queued jobs.
template <typename Work, typename Result = std::invoke_result_t<Work>>
QCoro::Task<Result> runFileWork(QString file, FileWork where, Work work) {
    if (where == FileWork::OnCallerThread) {
        if constexpr (std::is_void_v<Result>)
            runFileJobHere(file, std::move(work));
        else
            co_return runFileJobHere(file, std::move(work));
    } else {
        QFuture<Result> running = queueFileJob(file, where, std::move(work));
        co_await qCoro(running).waitForFinished();
        running.waitForFinished();  // throws what the work threw
        if constexpr (!std::is_void_v<Result>)
            co_return running.takeResult();
    }
}

// The work in `file`'s queue, after its queued jobs, awaited: the event loop goes on meanwhile.
template <typename Work, typename Result = std::invoke_result_t<Work>>
QCoro::Task<Result> runFileWork(QString file, Work work) {
    // Made before the await: g++ 12 may destroy the temporaries of an awaited expression twice.
    QFuture<Result> running = queueFileJob(file, FileWork::OnWorkerThread, std::move(work));
    co_await qCoro(running).waitForFinished();
    running.waitForFinished();  // throws what the work threw
    if constexpr (!std::is_void_v<Result>)
        co_return running.takeResult();
}

template <typename Work, typename Result = std::invoke_result_t<Work>>
QCoro::Task<Result> runFileWork(FileWork where, Work work) {
    return runFileWork(QString(), where, std::move(work));
}

// File work the caller awaits: queued without a file (it waits for no other job), its result or
// what it threw handed to the awaiting coroutine, so the event loop goes on meanwhile.
template <typename Work, typename Result = std::invoke_result_t<Work>>
QCoro::Task<Result> onWorkerThread(Work work) {
    // The task is made before the await: g++ 12 may destroy the temporaries of an awaited
    // expression twice, and a lambda's captured strings with them.
    QCoro::Task<Result> running = runFileWork(QString(), FileWork::OnWorkerThread, std::move(work));
    co_return co_await std::move(running);
}

// Waits until every job queued so far, and those they queued, has run, or until `deadline`;
// false when jobs were still queued or running then. Their `done` calls still wait for the
// event loop.
bool waitForQueuedFileWork(QDeadlineTimer deadline);

// Waits until `ended` holds, checked whenever a queued job ends, or until `deadline`; answers
// whether it holds. Runs no event loop.
bool waitForFileWorkUntil(const std::function<bool()>& ended, QDeadlineTimer deadline);

// Whether the job behind `future` ended before `deadline`.
template <typename T> bool waitForFileJob(const QFuture<T>& future, QDeadlineTimer deadline) {
    return waitForFileWorkUntil([future] { return future.isFinished(); }, deadline);
}

// The files whose jobs are queued or running now, as the queue knows them (canonical paths);
// jobs without a file are left out.
QStringList filesWithQueuedWork();

// Called once as the process exits, after its windows are gone: waits for the queued file work
// until `deadline`. False when jobs were left running (their files are named in the log).
bool finishFileWorkAtExit(QDeadlineTimer deadline = QDeadlineTimer(kFileWorkExitWait));

// The saves a window has queued on its files' queues and not yet taken back, in the order queued,
// each with what it adds to its file (counts as increments), so that reads meanwhile can add them
// and a failed save can hand them on to the next. A save never waits for the one before it on the
// main thread: it waits in its file's queue.
template <typename Uses, typename Result> class QueuedSaves {
public:
    struct Save {
        quint64 id = 0;
        QString file;
        Uses uses;
        QFuture<Result> result;
    };
    using Done = std::function<void(const Save&, Result)>;

    // Queues work(file, uses) where `where` says, after the file's earlier jobs; `done` gets the save
    // and its result on this thread, unless `owner` is gone by then or a test settled the save first
    // (on the calling thread: before this returns). The work must touch nothing but the file and must
    // not throw: it tells a failure in Result.
    template <typename Work>
    void queue(const QString& file, Uses uses, Work work, std::weak_ptr<void> owner, Done done,
               FileWork where = FileWork::OnWorkerThread) {
        const quint64 id = ++m_lastId;
        QFuture<Result> result = queueFileJob(file, where, [file, uses, work] { return work(file, uses); });
        m_saves.append(Save{id, file, std::move(uses), result});
        whenSettled(result, std::move(owner), [this, id, done = std::move(done)](Result ended) {
            if (const std::optional<Save> save = take(id))
                done(*save, std::move(ended));
        });
    }

    const QList<Save>& saves() const { return m_saves; }
    bool isEmpty() const { return m_saves.isEmpty(); }

private:
    // The result is taken out of the future, not copied: what `done` gets is then the only copy, and
    // a save's whole file read back (thousands of words) can be changed without copying it again.
    static QCoro::Task<> whenSettled(QFuture<Result> future, std::weak_ptr<void> owner,
                                     std::function<void(Result)> then) {
        co_await qCoro(future).waitForFinished();
        if (const std::shared_ptr<void> alive = owner.lock())
            then(future.takeResult());
    }

    std::optional<Save> take(quint64 id) {
        for (qsizetype i = 0; i < m_saves.size(); ++i)
            if (m_saves.at(i).id == id)
                return m_saves.takeAt(i);
        return std::nullopt;
    }

    // Tests settle the saves still queued (tests/support/file_work.h).
    template <typename, typename> friend struct QueuedSavesSeam;

    QList<Save> m_saves;
    quint64 m_lastId = 0;
};

}  // namespace vexa::app
