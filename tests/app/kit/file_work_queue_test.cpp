#include "app/kit/file_work_queue.h"

#include "tests/support/file_work.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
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
    vexa::test::settleFileWork();
    EXPECT_EQ(ran, (QStringList{"a1", "a3", "a4", "a5", "a6"}));
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_TRUE(reported.isEmpty()) << "reports wait for the event loop";
    vexa::test::spin();
    EXPECT_EQ(reported, (QStringList{"a1", "a2", "a3", "a4", "a5", "a6"}));
    EXPECT_TRUE(reportedOnMain);

    // On the caller's thread both run before the call returns.
    QStringList here;
    queueFileWork(
        QStringLiteral("/tmp/a.xlsx"), FileWork::OnCallerThread, [&] { here << "work"; },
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
    vexa::test::settleFileWork();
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

// A file is one queue however its path is spelled: "./", "sub/.." and a linked folder reach one
// file, and its jobs run one at a time in the order queued.
// The tests' inline executor: while it lives, what a screen queues for the workers runs on the caller,
// its outcome handed back before the call returns, an awaited job's task is ready at once, and what
// it threw comes back; once it goes, jobs go to the workers again.
TEST(FileWorkQueue, TheInlineExecutorRunsEveryJobOnTheCallerWhileItLives) {
    const QString file = QStringLiteral("/tmp/inline.xlsx");
    std::optional<InlineFileWork> inlineWork(std::in_place);
    Qt::HANDLE ranOn = nullptr;
    QStringList told;
    queueFileWork(
        file, FileWork::OnWorkerThread, [&] { ranOn = QThread::currentThreadId(); }, [&] { told << "done"; });
    queueFileWork(
        file, FileWork::OnWorkerThread, [] { throw std::runtime_error("disk full"); }, {},
        [&](const QString& error) { told << error; });
    EXPECT_EQ(ranOn, QThread::currentThreadId());
    EXPECT_EQ(told, (QStringList{"done", "disk full"}));
    QCoro::Task<int> awaited = runFileWork(file, [] { return 7; });
    ASSERT_TRUE(awaited.isReady());
    EXPECT_EQ(QCoro::waitFor(std::move(awaited)), 7);

    inlineWork.reset();
    std::atomic<Qt::HANDLE> later{nullptr};
    queueFileWork(file, FileWork::OnWorkerThread, [&] { later = QThread::currentThreadId(); });
    vexa::test::settleFileWork();
    EXPECT_NE(later.load(), QThread::currentThreadId());
}

TEST(FileWorkQueue, TwoSpellingsOfOneFileAreOneQueue) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("linked"))));
    const QString canonical = QDir(dir.path()).canonicalPath() + QStringLiteral("/book.xlsx");
    const QStringList spellings{
        dir.filePath(QStringLiteral("book.xlsx")), dir.path() + QStringLiteral("/./book.xlsx"),
        dir.path() + QStringLiteral("/sub/../book.xlsx"), dir.path() + QStringLiteral("/linked/book.xlsx")};

    QMutex mutex;
    QStringList ran;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    QSemaphore started;
    QSemaphore gate;
    for (int i = 0; i < spellings.size(); ++i) {
        queueFileWork(spellings[i], FileWork::OnWorkerThread, [&, i] {
            mostAtOnce = std::max(mostAtOnce.load(), ++running);
            if (i == 0) {
                started.release();
                gate.acquire();
            }
            {
                const QMutexLocker locker(&mutex);
                ran << QString::number(i);
            }
            --running;
        });
    }
    started.acquire();
    // The first job is held: every other spelling waits behind it in the one queue.
    EXPECT_EQ(filesWithQueuedWork(), QStringList{canonical});
    {
        const QMutexLocker locker(&mutex);
        EXPECT_TRUE(ran.isEmpty()) << "ran beside the held job: " << ran.join(u' ').toStdString();
    }
    gate.release();
    vexa::test::settleFileWork();
    EXPECT_EQ(ran, (QStringList{"0", "1", "2", "3"}));
    EXPECT_EQ(mostAtOnce.load(), 1);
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
    EXPECT_TRUE(vexa::test::settleAll(saves, done, vexa::test::fileWorkBound()));
    EXPECT_TRUE(saves.isEmpty());
    vexa::test::spin();
    EXPECT_EQ(settled, (QStringList{"1 /tmp/c.xlsx:a", "2 /tmp/c.xlsx:b", "3 /tmp/c.xlsx:c"}));

    saves.queue(QStringLiteral("/tmp/c.xlsx"), QStringLiteral("d"), save, owner, done);
    vexa::test::settleFileWork();
    vexa::test::spin();
    EXPECT_EQ(settled.last(), QStringLiteral("4 /tmp/c.xlsx:d")) << "or handed over on its own";
    EXPECT_TRUE(saves.isEmpty());
}

}  // namespace

namespace {

// What a job throws comes back to the main thread as its text, to `failed`; a job that ends well
// gives `done` its result. Neither comes once the owner is gone.
TEST(FileWorkQueue, ResultsAndFailuresAreHandedBackOnTheMainThread) {
    const QString file = QStringLiteral("/tmp/d.xlsx");
    QSemaphore gate;  // every hand-back is set up before any job ends
    queueFileWork(file, FileWork::OnWorkerThread, [&gate] { gate.acquire(); });
    QStringList seen;
    queueFileWork(
        file, FileWork::OnWorkerThread, [] { throw std::runtime_error("disk full"); },
        [&seen] { seen << QStringLiteral("done despite the failure"); },
        [&seen](const QString& error) { seen << QStringLiteral("failed: ") + error; });
    queueFileWork(
        file, FileWork::OnWorkerThread, [] {}, [&seen] { seen << QStringLiteral("done"); },
        [&seen](const QString& error) { seen << QStringLiteral("failed: ") + error; });

    auto owner = std::make_shared<int>(0);
    QCoro::Task<> value = whenFileJobEnds<int>(
        queueFileJob(file, FileWork::OnWorkerThread, [] { return 42; }), owner,
        [&seen](int result) { seen << QString::number(result); }, [&seen](const QString&) { seen << "?"; });
    QCoro::Task<> failure = whenFileJobEnds<int>(
        queueFileJob(file, FileWork::OnWorkerThread, []() -> int { throw std::runtime_error("locked"); }),
        owner, [&seen](int) { seen << "?"; },
        [&seen](const QString& error) { seen << QStringLiteral("failed: ") + error; });
    auto gone = std::make_shared<int>(0);
    QCoro::Task<> forgotten =
        whenFileJobEnds<int>(queueFileJob(file, FileWork::OnWorkerThread, [] { return 7; }), gone,
                             [&seen](int) { seen << QStringLiteral("handed to an owner that is gone"); });
    gone.reset();

    gate.release();
    vexa::test::settleFileWork();
    vexa::test::spin();
    EXPECT_EQ(seen, (QStringList{"failed: disk full", "done", "42", "failed: locked"}));
}

// A closing window and the exiting process wait for queued work only until their deadline: a job
// held up (by another program's lock, a hung share) is left running, and said to be.
TEST(FileWorkQueue, ClosingAndExitingWaitForQueuedWorkWithinABound) {
    QSemaphore gate;
    std::atomic<bool> unheld{false};
    const QString file = QStringLiteral("/tmp/e.xlsx");
    queueFileWork(file, FileWork::OnWorkerThread, [&gate] { gate.acquire(); });
    // A job without a file waits for no other: it is not held up behind the file's job.
    QFuture<void> alone = queueFileJob(QString(), FileWork::OnWorkerThread, [&unheld] { unheld = true; });
    EXPECT_TRUE(waitForFileJob(alone, vexa::test::fileWorkBound()));
    EXPECT_TRUE(unheld);

    const auto owner = std::make_shared<int>(0);
    QueuedSaves<QString, QString> saves;
    QStringList settled;
    const auto done = [&settled](const auto&, const QString& result) { settled << result; };
    saves.queue(
        file, QStringLiteral("a"), [](const QString&, const QString& uses) { return uses; }, owner, done);

    EXPECT_FALSE(vexa::test::settleAll(saves, done, QDeadlineTimer(0))) << "the window closes without it";
    EXPECT_EQ(saves.saves().size(), 1) << "still queued";
    EXPECT_FALSE(waitForQueuedFileWork(QDeadlineTimer(0)));
    EXPECT_FALSE(finishFileWorkAtExit(QDeadlineTimer(0))) << "the process exits without it";

    gate.release();
    EXPECT_TRUE(vexa::test::settleAll(saves, done, vexa::test::fileWorkBound()));
    EXPECT_EQ(settled, QStringList{"a"});
    EXPECT_TRUE(finishFileWorkAtExit());
    vexa::test::spin();
    EXPECT_EQ(settled, QStringList{"a"}) << "settled once";
}

}  // namespace
