#include "app/kit/file_work_queue.h"

#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QThread>

#include <atomic>
#include <stdexcept>

using namespace vexa::app;

namespace {

TEST(FileWorkQueue, OneFilesJobsRunOneAtATimeInOrderAndReportOnTheMainThread) {
    QMutex mutex;
    QStringList ran;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    QStringList reported;
    bool reportedOnMain = true;
    const auto job = [&](const QString& name) {
        return [&, name] {
            mostAtOnce = std::max(mostAtOnce.load(), ++running);
            const bool fails = name == QLatin1String("a2");
            if (!fails) {
                const QMutexLocker locker(&mutex);
                ran << name;
            }
            --running;
            // A failing job is logged; the jobs after it still run.
            if (fails)
                throw std::runtime_error("disk full");
        };
    };
    for (int n = 1; n <= 6; ++n) {
        const QString name = QStringLiteral("a%1").arg(n);
        queueFileWork(QStringLiteral("/tmp/a.xlsx"), FileWork::OnWorkerThread, job(name), [&, name] {
            reportedOnMain = reportedOnMain && QThread::currentThread() == qApp->thread();
            reported << name;
        });
    }
    waitForQueuedFileWork();
    EXPECT_EQ(ran, (QStringList{"a1", "a3", "a4", "a5", "a6"}));
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_TRUE(reported.isEmpty()) << "reports wait for the event loop";
    vexa::test::spin();
    EXPECT_EQ(reported, (QStringList{"a1", "a2", "a3", "a4", "a5", "a6"}));
    EXPECT_TRUE(reportedOnMain);

    // On the caller's thread both run before the call returns.
    QStringList here;
    queueFileWork(QStringLiteral("/tmp/a.xlsx"), FileWork::OnCallerThread, [&] { here << "work"; },
                  [&] { here << "done"; });
    EXPECT_EQ(here, (QStringList{"work", "done"}));
}

}  // namespace
