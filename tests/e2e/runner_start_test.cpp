// vexa_ai as a user starts it: a real process on a real (virtual) X display.
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

using vexa::test::XvfbSession;

namespace {

const QString kTitle = QStringLiteral("VexaAI: The AI-Powered Work Center");

// Waits (bounded) until a client window with the title is mapped; returns its xwininfo line.
QString waitForWindow(const XvfbSession& x, const QString& title, int timeoutMs = vexa::test::kDeadlineMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QString tree =
            x.runClient(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        for (const QString& line : tree.split(QLatin1Char('\n')))
            if (line.contains(QLatin1Char('"') + title + QLatin1Char('"')))
                return line.trimmed();
        QThread::msleep(50);
    }
    return {};
}

void endProcess(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

}  // namespace

TEST(RunnerStart, OpensTheTitledWindowOnAnXDisplay) {
    XvfbSession x;
    if (!x.start())
        GTEST_SKIP() << x.error().toStdString();
    QProcess runner;
    runner.setProcessEnvironment(x.environment());
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QStringLiteral(VEXA_AI_BINARY), {});
    ASSERT_TRUE(runner.waitForStarted(vexa::test::kDeadlineMs));
    const QString line = waitForWindow(x, kTitle);
    EXPECT_FALSE(line.isEmpty()) << runner.readAll().toStdString();
    EXPECT_TRUE(line.contains(QLatin1String("1280x720"))) << line.toStdString();
    EXPECT_EQ(runner.state(), QProcess::Running);
    endProcess(runner);
    EXPECT_TRUE(x.running()) << "the display survived the program";
}

TEST(RunnerStart, PageWindowShowsWhereItsStarterAskedOrElseOffScreen) {
    XvfbSession x;
    if (!x.start(false))
        GTEST_SKIP() << x.error().toStdString();
    struct Case {
        QStringList arguments;
        const char* firstMapped;
    };
    const Case cases[] = {
        // Told its place by the window that started it: mapped there, never off the screen.
        {{QStringLiteral("--vexa-content-page=2"), QStringLiteral("--vexa-window-geometry=38,104,1200,600")},
         "1200x600+38+104"},
        // Started by anything else: off the screen until something places it.
        {{QStringLiteral("--vexa-content-page=2")}, "+-32000+-32000"},
    };
    for (const Case& c : cases) {
        QProcess runner;
        runner.setProcessEnvironment(x.environment());
        runner.setProcessChannelMode(QProcess::MergedChannels);
        runner.start(QStringLiteral(VEXA_AI_BINARY), c.arguments);
        ASSERT_TRUE(runner.waitForStarted(vexa::test::kDeadlineMs));
        // Without a window manager nothing moves it: it sits where the runner first put it.
        const QString line = waitForWindow(x, kTitle);
        EXPECT_TRUE(line.contains(QLatin1String(c.firstMapped)))
            << line.toStdString() << runner.readAll().toStdString();
        endProcess(runner);
    }
}

TEST(RunnerStart, WithoutADisplayItSaysSoAndFails) {
    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    runner.setProcessEnvironment(env);
    runner.start(QStringLiteral(VEXA_AI_BINARY), {});
    ASSERT_TRUE(runner.waitForFinished(vexa::test::kDeadlineMs));
    EXPECT_NE(runner.exitCode(), 0);
    EXPECT_TRUE(runner.readAllStandardError().contains("needs an X11 display"));
}
