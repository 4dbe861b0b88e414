#pragma once

#include "app/kit/file_work_queue.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>

namespace vexa::app {

// The tests' hold on a window's queued saves.
template <typename Uses, typename Result> struct QueuedSavesSeam {
    using Saves = QueuedSaves<Uses, Result>;
    // Waits for every save still queued or running, until `deadline`, and hands each that ended to
    // `done` in the order queued. False when saves were still running at the deadline: they stay
    // queued and run to their end.
    static bool settleAll(Saves& saves, const typename Saves::Done& done, QDeadlineTimer deadline) {
        while (!saves.m_saves.isEmpty()) {
            QFuture<Result> result = saves.m_saves.first().result;
            if (deadline.isForever())
                result.waitForFinished();
            else if (!waitForFileJob(result, deadline))
                return false;
            const typename Saves::Save save = saves.m_saves.takeFirst();
            done(save, result.result());
        }
        return true;
    }
};

}  // namespace vexa::app

namespace vexa::test {

template <typename Uses, typename Result>
bool settleAll(app::QueuedSaves<Uses, Result>& saves,
               const typename app::QueuedSaves<Uses, Result>::Done& done, QDeadlineTimer deadline) {
    return app::QueuedSavesSeam<Uses, Result>::settleAll(saves, done, deadline);
}

// Far beyond what a healthy run takes, even under a loaded machine and the sanitizers: a job
// that never ends fails the test instead of hanging it.
inline constexpr std::chrono::seconds kFileWorkTestBound{60};

inline QDeadlineTimer fileWorkBound() { return QDeadlineTimer(kFileWorkTestBound); }

// Waits for every queued file job, and those they queued, to run.
inline void settleFileWork() {
    ASSERT_TRUE(app::waitForQueuedFileWork(fileWorkBound())) << "queued file work did not end";
}

// Lets queued file work run and the event loop hand its results on, round after round, until
// `done` holds; false when it still does not within the bound. For what a screen does in several
// steps at its start (each a file job whose result the event loop hands to the next): a test
// acts once the user would see the screen ready, however late a loaded machine lets it get there.
inline bool settleUntil(const std::function<bool()>& done, QDeadlineTimer bound = fileWorkBound()) {
    for (;;) {
        spin();
        if (done())
            return true;
        if (bound.hasExpired())
            return false;
        if (app::waitForQueuedFileWork(QDeadlineTimer(std::min<qint64>(bound.remainingTime(), 20))))
            QThread::yieldCurrentThread();
    }
}

}  // namespace vexa::test
