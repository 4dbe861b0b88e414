#pragma once

#include "app/kit/file_work_queue.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <chrono>

namespace vexa::test {

// Far beyond what a healthy run takes, even under a loaded machine and the sanitizers: a job
// that never ends fails the test instead of hanging it.
inline constexpr std::chrono::seconds kFileWorkTestBound{60};

inline QDeadlineTimer fileWorkBound() { return QDeadlineTimer(kFileWorkTestBound); }

// Waits for every queued file job, and those they queued, to run.
inline void settleFileWork() {
    ASSERT_TRUE(app::waitForQueuedFileWork(fileWorkBound())) << "queued file work did not end";
}

}  // namespace vexa::test
