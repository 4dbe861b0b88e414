#include "app/chat/chat_timer.h"
#include "tests/app/chat/fake_chat_center_context.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vexa::app;
using namespace std::chrono_literals;

namespace {

class ChatTimerTest : public ::testing::Test {
protected:
    vexa::test::FakeChatCenterContext screen;
    ChatTimer timer{screen};
};

TEST_F(ChatTimerTest, OneShotRunsOnceAndARestartReplacesThePendingRun) {
    EXPECT_TRUE(screen.timers.made.empty()) << "made at its first start only";
    QStringList runs;
    timer.startOnce(180ms, [&] { runs << QStringLiteral("first"); });
    timer.startOnce(300ms, [&] { runs << QStringLiteral("second"); });
    ASSERT_EQ(screen.timers.made.size(), 1u) << "a restart reuses the timer";
    EXPECT_EQ(screen.timers.last().interval, 300ms);
    EXPECT_TRUE(timer.active());

    screen.timers.elapse();
    screen.timers.elapse();
    EXPECT_EQ(runs, QStringList{QStringLiteral("second")});
    EXPECT_FALSE(timer.active());
}

TEST_F(ChatTimerTest, RunsNothingOnceTheScreenIsGone) {
    const struct {
        const char* name;
        bool repeating;
        bool unmountBeforeStart;  // disposed before the start, else unmounted before the tick
        bool started;
    } cases[] = {
        {"one-shot, unmounted", false, false, true},
        {"repeating, unmounted", true, false, true},
        {"one-shot, disposed", false, true, false},
        {"repeating, disposed", true, true, false},
    };
    for (const auto& c : cases) {
        vexa::test::FakeChatCenterContext gone;
        ChatTimer t(gone);
        int runs = 0;
        if (c.unmountBeforeStart) {
            gone.isMounted = false;
            gone.isDisposed = true;
        }
        if (c.repeating)
            t.startRepeating(20s, [&] { ++runs; });
        else
            t.startOnce(1s, [&] { ++runs; });
        EXPECT_EQ(t.active(), c.started) << c.name;
        gone.isMounted = false;
        gone.timers.elapse();
        EXPECT_EQ(runs, 0) << c.name;
    }
}

TEST_F(ChatTimerTest, RepeatingTicksUntilCancelled) {
    int ticks = 0;
    timer.startRepeating(20s, [&] { ++ticks; });
    screen.timers.elapse();
    screen.timers.elapse();
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(timer.active());
    timer.cancel();
    screen.timers.elapse();
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(timer.active());
}

}  // namespace
