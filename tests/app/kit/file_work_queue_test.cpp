#include "app/kit/file_work_queue.h"

#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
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

// A job's result and what it threw come back to the coroutine that awaits it, after the file's
// earlier jobs.
QCoro::Task<> awaitJobs(QFuture<int> value, QFuture<void> failing, QStringList& seen) {
    seen << QString::number(co_await value);
    try {
        co_await failing;
        seen << QStringLiteral("no failure");
    } catch (const std::runtime_error& error) {
        seen << QString::fromUtf8(error.what());
    }
}

TEST(FileWorkQueue, AJobsResultAndFailureComeBackAfterTheFilesEarlierJobs) {
    QSemaphore gate;
    QStringList order;
    queueFileWork(QStringLiteral("/tmp/b.xlsx"), FileWork::OnWorkerThread, [&] {
        gate.acquire();
        order << QStringLiteral("earlier");
    });
    QFuture<int> value = queueFileJob(QStringLiteral("/tmp/b.xlsx"), FileWork::OnWorkerThread, [&] {
        order << QStringLiteral("value");
        return 42;
    });
    QFuture<void> failing = queueFileJob(QStringLiteral("/tmp/b.xlsx"), FileWork::OnWorkerThread,
                                         [] { throw std::runtime_error("disk full"); });
    QStringList seen;
    QCoro::Task<> awaiting = awaitJobs(value, failing, seen);
    vexa::test::spin();
    EXPECT_FALSE(value.isFinished()) << "waits for the job queued before it";
    gate.release();
    waitForQueuedFileWork();
    EXPECT_EQ(order, (QStringList{"earlier", "value"}));
    EXPECT_TRUE(seen.isEmpty()) << "handed over in a turn of the event loop";
    vexa::test::spin();
    EXPECT_EQ(seen, (QStringList{"42", "disk full"}));

    // On the caller's thread the result is there when the call returns.
    const QFuture<int> here =
        queueFileJob(QStringLiteral("/tmp/b.xlsx"), FileWork::OnCallerThread, [] { return 7; });
    ASSERT_TRUE(here.isFinished());
    EXPECT_EQ(here.result(), 7);
}

// Each queued save is settled once, in the order queued: by its own hand-over, or all at once
// when a window closes (the hand-overs then find nothing left).
TEST(FileWorkQueue, QueuedSavesSettleOnceInTheOrderQueued) {
    QSemaphore gate;
    queueFileWork(QStringLiteral("/tmp/c.xlsx"), FileWork::OnWorkerThread, [&] { gate.acquire(); });
    const auto owner = std::make_shared<int>(0);
    QueuedSaves<QString, QString> saves;
    QStringList settled;
    const auto save = [](const QString& file, const QString& uses) { return file + u':' + uses; };
    const auto done = [&settled](const auto& queued, const QString& result) {
        settled << QStringLiteral("%1 %2").arg(queued.id).arg(result);
    };
    for (const char* uses : {"a", "b", "c"})
        saves.queue(QStringLiteral("/tmp/c.xlsx"), QString::fromLatin1(uses), save, owner, done);
    ASSERT_EQ(saves.saves().size(), 3);
    EXPECT_EQ(saves.saves().at(1).uses, QStringLiteral("b")) << "what each adds stays readable";

    gate.release();
    saves.settleAll(done);
    EXPECT_TRUE(saves.isEmpty());
    vexa::test::spin();
    EXPECT_EQ(settled, (QStringList{"1 /tmp/c.xlsx:a", "2 /tmp/c.xlsx:b", "3 /tmp/c.xlsx:c"}));

    saves.queue(QStringLiteral("/tmp/c.xlsx"), QStringLiteral("d"), save, owner, done);
    waitForQueuedFileWork();
    vexa::test::spin();
    EXPECT_EQ(settled.last(), QStringLiteral("4 /tmp/c.xlsx:d")) << "or handed over on its own";
    EXPECT_TRUE(saves.isEmpty());
}

}  // namespace
