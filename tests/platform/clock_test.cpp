#include "platform/clock.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vexa::platform {
namespace {

using namespace std::chrono_literals;

struct Resumed {
    int id;
    qint64 atMs;
    bool operator==(const Resumed&) const = default;
};

void PrintTo(const Resumed& r, std::ostream* os) {
    *os << "{" << r.id << " @" << r.atMs << "}";
}

QCoro::Task<> waitThenRecord(ManualClock* clock, std::chrono::milliseconds duration, int id,
                             std::vector<Resumed>* log) {
    co_await clock->delay(duration);
    log->push_back({id, clock->elapsedMs()});
}

// Waits `step` three times, recording after each wait.
QCoro::Task<> waitThreeTimes(ManualClock* clock, std::chrono::milliseconds step, int id,
                             std::vector<Resumed>* log) {
    for (int i = 0; i < 3; ++i) {
        co_await clock->delay(step);
        log->push_back({id + i, clock->elapsedMs()});
    }
}

TEST(ManualClockTest, DelaysResumeInDeadlineOrderAtTheirOwnDeadline) {
    ManualClock clock;
    const QDateTime start = clock.now();
    std::vector<Resumed> log;
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(waitThenRecord(&clock, 30ms, 1, &log));
    tasks.push_back(waitThenRecord(&clock, 10ms, 2, &log));
    tasks.push_back(waitThenRecord(&clock, 20ms, 3, &log));
    tasks.push_back(waitThenRecord(&clock, 20ms, 4, &log)); // same deadline: started later, resumes later
    EXPECT_EQ(clock.pendingDelays(), 4);

    clock.advance(25ms);
    EXPECT_EQ(log, (std::vector<Resumed>{{2, 10}, {3, 20}, {4, 20}}));
    EXPECT_EQ(clock.elapsedMs(), 25);
    EXPECT_EQ(clock.now(), start.addMSecs(25));
    EXPECT_EQ(clock.pendingDelays(), 1);
    EXPECT_FALSE(tasks[0].isReady());

    clock.advance(5ms); // exactly reaching a deadline resumes it
    EXPECT_EQ(log.back(), (Resumed{1, 30}));
    EXPECT_TRUE(tasks[0].isReady());
    EXPECT_EQ(clock.pendingDelays(), 0);
}

TEST(ManualClockTest, DelaysStartedByResumedCoroutinesRunWithinTheSameAdvance) {
    ManualClock clock;
    std::vector<Resumed> log;
    auto chained = waitThreeTimes(&clock, 10ms, 10, &log);
    auto other = waitThenRecord(&clock, 15ms, 1, &log);

    clock.advance(25ms);
    // The third step is due at 30 and stays pending.
    EXPECT_EQ(log, (std::vector<Resumed>{{10, 10}, {1, 15}, {11, 20}}));
    EXPECT_EQ(clock.pendingDelays(), 1);
    EXPECT_EQ(clock.elapsedMs(), 25);

    clock.advance(5ms);
    EXPECT_EQ(log.back(), (Resumed{12, 30}));
    EXPECT_TRUE(chained.isReady());
}

TEST(ManualClockTest, ZeroOrNegativeDelayDoesNotSuspend) {
    ManualClock clock;
    std::vector<Resumed> log;
    auto zero = waitThenRecord(&clock, 0ms, 1, &log);
    auto negative = waitThenRecord(&clock, -5ms, 2, &log);
    EXPECT_TRUE(zero.isReady());
    EXPECT_TRUE(negative.isReady());
    EXPECT_EQ(log, (std::vector<Resumed>{{1, 0}, {2, 0}}));
    EXPECT_EQ(clock.pendingDelays(), 0);
}

TEST(ManualClockTest, AdvanceToNextDeadlineStepsThroughPendingDelays) {
    ManualClock clock;
    std::vector<Resumed> log;
    auto late = waitThenRecord(&clock, 70ms, 1, &log);
    auto early = waitThenRecord(&clock, 50ms, 2, &log);

    EXPECT_TRUE(clock.advanceToNextDeadline());
    EXPECT_EQ(clock.elapsedMs(), 50);
    EXPECT_EQ(log, (std::vector<Resumed>{{2, 50}}));
    EXPECT_TRUE(clock.advanceToNextDeadline());
    EXPECT_EQ(clock.elapsedMs(), 70);
    EXPECT_FALSE(clock.advanceToNextDeadline());
    EXPECT_EQ(clock.elapsedMs(), 70);
}

TEST(ManualClockTest, NowFollowsSleepAdvanceAndSetNow) {
    const QDateTime start(QDate(2026, 3, 1), QTime(23, 59, 59));
    ManualClock clock(start);
    EXPECT_EQ(clock.now(), start);

    clock.sleep(1500ms);
    EXPECT_EQ(clock.now(), start.addMSecs(1500));
    EXPECT_EQ(clock.elapsedMs(), 1500);

    // setNow moves the wall clock only; pending delays keep their monotonic deadlines.
    std::vector<Resumed> log;
    auto task = waitThenRecord(&clock, 100ms, 1, &log);
    const QDateTime jumped(QDate(2026, 6, 1), QTime(8, 0));
    clock.setNow(jumped);
    EXPECT_EQ(clock.now(), jumped);
    EXPECT_EQ(clock.elapsedMs(), 1500);
    clock.advance(100ms);
    EXPECT_EQ(log, (std::vector<Resumed>{{1, 1600}}));
    EXPECT_EQ(clock.now(), jumped.addMSecs(100));
}

TEST(ManualClockTest, ScheduledCallsRunAtTheirDeadlineUnlessCalledOff) {
    ManualClock clock;
    std::vector<Resumed> log;
    auto delayed = waitThenRecord(&clock, 20ms, 1, &log);
    const auto record = [&](int id) { return [&log, &clock, id] { log.push_back({id, clock.elapsedMs()}); }; };
    std::unique_ptr<ScheduledCall> early = clock.callAfter(10ms, record(2));
    std::unique_ptr<ScheduledCall> late = clock.callAfter(30ms, record(3));
    std::unique_ptr<ScheduledCall> calledOff = clock.callAfter(15ms, record(4));
    EXPECT_EQ(clock.pendingDelays(), 4);

    calledOff.reset();
    EXPECT_EQ(clock.pendingDelays(), 3) << "a call called off leaves nothing waiting";
    clock.advance(40ms);
    EXPECT_EQ(log, (std::vector<Resumed>{{2, 10}, {1, 20}, {3, 30}}));
    EXPECT_EQ(clock.pendingDelays(), 0);
    early.reset();  // already made: nothing left to call off

    // Called off by its own call, and outliving its clock.
    std::unique_ptr<ScheduledCall> self;
    self = clock.callAfter(5ms, [&self] { self.reset(); });
    clock.advance(5ms);
    EXPECT_EQ(self, nullptr);
    auto orphan = std::make_unique<ManualClock>();
    std::unique_ptr<ScheduledCall> outlives = orphan->callAfter(5ms, [] {});
    orphan.reset();
    outlives.reset();
}

TEST(SystemClockTest, AScheduledCallMayBeCalledOffBeforeOrWhileItRuns) {
    SystemClock& clock = SystemClock::instance();
    int ran = 0;
    std::unique_ptr<ScheduledCall> calledOff = clock.callAfter(0ms, [&ran] { ran += 10; });
    std::unique_ptr<ScheduledCall> self;
    self = clock.callAfter(0ms, [&] {
        ++ran;
        self.reset();
    });
    calledOff.reset();
    for (int i = 0; i < 20 && self; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the timer let go inside its own call
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace vexa::platform
