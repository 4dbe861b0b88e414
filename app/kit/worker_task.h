#pragma once

// File work that would hold the GUI thread too long (whole workbooks read or written) runs on
// Qt's global thread pool and is awaited by the coroutine that needs its result, so the event
// loop goes on meanwhile. What the work throws is caught on the worker and thrown again to the
// awaiting coroutine, never across the event loop.
//
// The work must not touch objects the GUI thread uses: give it copies (paths, rows, times).

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vexa::app {

// Where a screen's file work runs: on Qt's workers (the real program), or on the calling thread
// (tests that step a manual clock and want each step's file work done when it returns).
enum class FileWork { OnCallerThread, OnWorkerThread };

template <typename Work, typename Result = std::invoke_result_t<Work>>
QCoro::Task<Result> onWorkerThread(Work work) {
    struct Outcome {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr failure;
    };
    QFuture<Outcome> running = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                outcome.value = true;
            } else {
                outcome.value = work();
            }
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await running;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome.value);
}

// Hands a worker's result to `done` on this thread, unless `owner` is gone by then. Started and
// left to run: nothing awaits it.
template <typename T>
QCoro::Task<> whenDone(QFuture<T> future, std::weak_ptr<void> owner, std::function<void(const T&)> done) {
    const T result = co_await future;
    if (const std::shared_ptr<void> alive = owner.lock())
        done(result);
}

// The work run where `where` says, awaited either way.
template <typename Work, typename Result = std::invoke_result_t<Work>>
QCoro::Task<Result> runFileWork(FileWork where, Work work) {
    if (where == FileWork::OnWorkerThread)
        co_return co_await onWorkerThread(std::move(work));
    if constexpr (std::is_void_v<Result>)
        work();
    else
        co_return work();
}

}  // namespace vexa::app
