#include "engine/method_channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <stdexcept>

using namespace vexa::engine;

namespace {

// Both ends of one channel over one messenger, as the runner and the module see them.
struct ChannelPair {
    BinaryMessenger messenger;
    MethodChannel runner{messenger, QStringLiteral("vexa_ai/test"), Side::Runner};
    MethodChannel app{messenger, QStringLiteral("vexa_ai/test"), Side::App};
};

MethodReply call(MethodChannel& channel, const QString& method, EncodableValue args = {}) {
    return QCoro::waitFor(channel.invokeMethod(method, std::move(args)));
}

}  // namespace

TEST(MethodChannel, DispatchesAndAnswersEveryKindOfReply) {
    ChannelPair pair;
    pair.runner.setMethodCallHandler([](const MethodCall& c, std::unique_ptr<MethodResult> result) {
        if (c.method == QLatin1String("echo"))
            result->success(c.arguments);
        else if (c.method == QLatin1String("fail"))
            result->error(QStringLiteral("oops"), QStringLiteral("It failed."), EncodableValue(3));
        else if (c.method == QLatin1String("throw"))
            throw std::runtime_error("boom");
        else if (c.method == QLatin1String("silent"))
            return;  // result dropped without an answer
        else
            result->notImplemented();
    });

    const EncodableValue args = EncodableMap{{QStringLiteral("x"), std::int64_t{1} << 40}};
    MethodReply echo = call(pair.app, QStringLiteral("echo"), args);
    ASSERT_TRUE(echo.isSuccess());
    EXPECT_EQ(echo.value(), args);

    MethodReply fail = call(pair.app, QStringLiteral("fail"));
    ASSERT_TRUE(fail.isError());
    EXPECT_EQ(fail.error().code, QStringLiteral("oops"));
    EXPECT_EQ(fail.error().message, QStringLiteral("It failed."));

    MethodReply thrown = call(pair.app, QStringLiteral("throw"));
    ASSERT_TRUE(thrown.isError());
    EXPECT_EQ(thrown.error().code, QStringLiteral("exception"));
    EXPECT_EQ(thrown.error().message, QStringLiteral("boom"));

    MethodReply silent = call(pair.app, QStringLiteral("silent"));
    ASSERT_TRUE(silent.isError());
    EXPECT_EQ(silent.error().code, QStringLiteral("no_reply"));

    EXPECT_TRUE(call(pair.app, QStringLiteral("unknown")).isNotImplemented());
}

TEST(MethodChannel, NoHandlerMeansNotImplementedInBothDirections) {
    ChannelPair pair;
    EXPECT_TRUE(call(pair.app, QStringLiteral("anything")).isNotImplemented());
    EXPECT_TRUE(call(pair.runner, QStringLiteral("showToolBoxMenu")).isNotImplemented());

    bool shown = false;
    pair.app.setMethodCallHandler([&shown](const MethodCall& c, std::unique_ptr<MethodResult> result) {
        shown = c.method == QLatin1String("showToolBoxMenu");
        result->success();
    });
    pair.runner.invokeMethodNoReply(QStringLiteral("showToolBoxMenu"));
    EXPECT_FALSE(shown) << "delivery is asynchronous, never inside the caller";
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown);
}

TEST(MethodChannel, WorkerServesOneCallAtATimeInArrivalOrderAndRepliesOnCallerThread) {
    ChannelPair pair;
    QThread* gui = QThread::currentThread();
    std::vector<int> served;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> offGui{true};
    pair.runner.setMethodCallHandler(
        [&](const MethodCall& c, std::unique_ptr<MethodResult> result) {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            if (QThread::currentThread() == gui)
                offGui = false;
            served.push_back(*c.arguments.getIf<std::int32_t>());
            running.fetch_sub(1);
            result->success(c.arguments);
        },
        [](const QString&) { return ServeOn::Worker; });

    constexpr int kCalls = 50;
    std::vector<int> replies;
    std::vector<QThread*> replyThreads;
    for (int i = 0; i < kCalls; ++i) {
        pair.app.invokeMethod(QStringLiteral("step"), EncodableValue(std::int32_t{i}),
                              [&](const MethodReply& r) {
                                  replies.push_back(*r.value().getIf<std::int32_t>());
                                  replyThreads.push_back(QThread::currentThread());
                              });
    }
    for (int spins = 0; replies.size() < kCalls && spins < 100000; ++spins)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    ASSERT_EQ(replies.size(), size_t(kCalls));
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(served[i], i);
        EXPECT_EQ(replies[i], i);
        EXPECT_EQ(replyThreads[i], gui);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(offGui);
}

TEST(MethodChannel, MalformedCallBytesAreAnsweredNotCrashed) {
    BinaryMessenger messenger;
    MethodChannel runner(messenger, QStringLiteral("c"), Side::Runner);
    runner.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(); });
    QByteArray reply;
    bool done = false;
    messenger.send(Side::Runner, QStringLiteral("c"), QByteArray("\x07\x50", 2),
                   [&](const QByteArray& bytes) {
                       reply = bytes;
                       done = true;
                   });
    for (int i = 0; i < 1000 && !done; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(done);
    auto decoded = codec::decodeReply(reply);
    ASSERT_TRUE(decoded && decoded->isError());
    EXPECT_EQ(decoded->error().code, QStringLiteral("bad_message"));
}

TEST(MethodChannel, DestroyingTheMessengerWhileAWorkerStepWaitsOnTheGuiThreadDoesNotDeadlock) {
    QObject guiContext;
    std::atomic<bool> blocked{false};
    std::atomic<bool> ranOnGui{false};
    bool delivered = false;
    auto messenger = std::make_unique<BinaryMessenger>();
    MethodChannel runner(*messenger, QStringLiteral("c"), Side::Runner);
    MethodChannel app(*messenger, QStringLiteral("c"), Side::App);
    runner.setMethodCallHandler(
        [&](const MethodCall&, std::unique_ptr<MethodResult> result) {
            blocked = true;
            // A step that needs a widget touched on the GUI thread.
            QMetaObject::invokeMethod(
                &guiContext, [&] { ranOnGui = true; }, Qt::BlockingQueuedConnection);
            result->success();
        },
        [&](const QString&) {
            delivered = true;
            return ServeOn::Worker;
        });
    app.invokeMethodNoReply(QStringLiteral("step"));
    // Deliver the call, then stop processing events: the step's queued call must stay
    // pending on this thread when the messenger goes away.
    for (int i = 0; i < 100000 && !delivered; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ASSERT_TRUE(delivered);
    while (!blocked)
        QThread::yieldCurrentThread();
    runner.setMethodCallHandler({});
    app.setMethodCallHandler({});
    messenger.reset();  // must return although the worker waits on this thread
    EXPECT_TRUE(ranOnGui);
}
