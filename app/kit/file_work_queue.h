#pragma once

// File work that the GUI thread must not wait for (a measurement, a remembered window, a save of
// learned words or of a draft) runs on Qt's workers, one job at a time per file and in the order it
// was queued, so two writes of one file from this process never race for its lock, rows land in
// the order they were made and the save started last is the one a file keeps. Other window
// processes are kept apart by the file's own lock, as before.
//
// A job must touch only files and the copies it was given. What it throws is logged, never
// carried across the event loop. Jobs still queued when a window closes run to their end: the
// program waits for Qt's workers before it exits.

#include "app/kit/worker_task.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vexa::app {

// Runs `work` after the jobs queued before it for `file`, then `done` (when given) in a later turn
// of the main thread's event loop. With FileWork::OnCallerThread both run at once, in order, on the
// calling thread.
void queueFileWork(const QString& file, FileWork where, std::function<void()> work,
                   std::function<void()> done = {});

// Runs `work` like queueFileWork and hands its result back through the future, or what it threw:
// `co_await` it on the main thread (which throws that again), pass it to whenDone, or wait for it
// when a window closes (waitForFinished, then result()). Waiting for the job queued last for a
// file waits for all that file's jobs queued before it. With FileWork::OnCallerThread the future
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

    // Queues work(file, uses) on a worker after the file's earlier jobs; `done` gets the save and
    // its result on this thread, unless `owner` is gone by then or settleAll took the save first.
    // The work must touch nothing but the file and must not throw: it tells a failure in Result.
    template <typename Work>
    void queue(const QString& file, Uses uses, Work work, std::weak_ptr<void> owner, Done done) {
        const quint64 id = ++m_lastId;
        QFuture<Result> result =
            queueFileJob(file, FileWork::OnWorkerThread, [file, uses, work] { return work(file, uses); });
        m_saves.append(Save{id, file, std::move(uses), result});
        whenSettled(result, std::move(owner), [this, id, done = std::move(done)](Result ended) {
            if (const std::optional<Save> save = take(id))
                done(*save, std::move(ended));
        });
    }

    // Waits for every save still queued or running, and hands each to `done` in the order queued:
    // a window that closes, or a write that must start from the saved file, settles them here.
    void settleAll(const Done& done) {
        while (!m_saves.isEmpty()) {
            const Save save = m_saves.takeFirst();
            QFuture<Result> result = save.result;
            result.waitForFinished();
            done(save, result.result());
        }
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

    QList<Save> m_saves;
    quint64 m_lastId = 0;
};

// Waits until every job queued so far, and those they queued, has run. Their `done` calls still
// wait for the event loop.
void waitForQueuedFileWork();

}  // namespace vexa::app
