// Window placement and other instances on a real (virtual) X display with openbox:
// runner window processes driven through their window channel, the real program
// receiving another instance's message, and the previous window they remember.
#include "platform/linux/x11_window_system.h"
#include "runner/instances.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <functional>

using vexa::platform::InstanceMessage;
using vexa::platform::WindowId;
using vexa::platform::WindowInfo;
using vexa::platform::linux_backend::X11WindowSystem;
using vexa::test::XvfbSession;

namespace {

const QString kTitle = QStringLiteral("VexaAI: The AI-Powered Work Center");

using vexa::test::waitUntil;

void endProcess(QProcess& p) {
    p.closeWriteChannel();
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// One runner window process (tests/e2e/tools/window_channel_probe), driven line by line.
class Probe {
public:
    explicit Probe(const XvfbSession& x) {
        m_process.setProcessEnvironment(x.environment());
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(VEXA_TEST_TOOLS_DIR "/window_channel_probe"),
                        {QStringLiteral(VEXA_DATA_DIR)});
        m_process.waitForStarted(vexa::test::kDeadlineMs);
        const QMap<QString, QString> ready = fields(waitForLine(QStringLiteral("ready")));
        mainWindow = ready.value(QStringLiteral("main")).toLongLong();
        pid = ready.value(QStringLiteral("pid")).toLongLong();
    }
    ~Probe() { endProcess(m_process); }

    // The reply map of one window-channel call, e.g. call("setBounds x=1 width=300").
    QMap<QString, QString> call(const QString& methodAndArguments) {
        m_process.write(("call " + methodAndArguments + "\n").toUtf8());
        return fields(waitForLine(QStringLiteral("reply")));
    }
    WindowId previous() {
        m_process.write("previous\n");
        return waitForLine(QStringLiteral("previous")).section(QLatin1Char(' '), 1).toLongLong();
    }
    // Every line seen so far, the ones waited for included.
    bool saw(const QString& line) {
        m_process.waitForReadyRead(20);
        waitForLine(QStringLiteral("\x01"), 0);  // just collect what has arrived
        return m_lines.contains(line);
    }
    bool waitToSee(const QString& line) {
        return waitUntil([&] { return saw(line); });
    }

    WindowId mainWindow = 0;
    qint64 pid = 0;

private:
    QString waitForLine(const QString& prefix, int timeoutMs = vexa::test::kDeadlineMs) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines.append(line);
                if (line.startsWith(prefix) && m_taken < m_lines.size()) {
                    m_taken = m_lines.size();
                    return line;
                }
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(50);
        }
    }
    static QMap<QString, QString> fields(const QString& line) {
        QMap<QString, QString> map;
        for (const QString& word : line.split(QLatin1Char(' ')))
            if (word.contains(QLatin1Char('=')))
                map.insert(word.section(QLatin1Char('='), 0, 0), word.section(QLatin1Char('='), 1));
        return map;
    }

    QProcess m_process;
    QStringList m_lines;
    qsizetype m_taken = 0;
};

bool toolsPresent() {
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty();
}

// A window of another program, for the foreground to move to.
WindowId startForeignWindow(const XvfbSession& x, X11WindowSystem& windows, QProcess& program,
                            const QString& title) {
    program.setProcessEnvironment(x.environment());
    program.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, QStringLiteral("x")});
    WindowId found = 0;
    waitUntil([&] {
        for (const WindowId w : windows.topLevelWindows())
            if (const auto info = windows.windowInfo(w); info && info->title == title)
                found = w;
        return found != 0;
    });
    return found;
}

std::string describe(const std::optional<WindowInfo>& info) {
    if (!info)
        return "gone";
    const QRect& r = info->rect;
    const QMargins& f = info->frameExtents;
    return QStringLiteral("(%1, %2, %3 x %4) frame %5/%6/%7/%8 \"%9\"")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(f.left())
        .arg(f.top())
        .arg(f.right())
        .arg(f.bottom())
        .arg(info->title)
        .toStdString();
}

TEST(WindowPlacementOnX11, SetBoundsAndEmergencyRestoreMoveTheRealWindow) {
    if (!toolsPresent())
        GTEST_SKIP() << "Xvfb, openbox and xmessage are needed for real windows";
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        XvfbSession x;
        ASSERT_TRUE(x.start()) << x.error().toStdString();
        if (dpi != 96)
            x.runClient(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("RESOURCE_MANAGER"),
                         QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                         QStringLiteral("Xft.dpi: %1").arg(dpi)});
        const double s = dpi / 96.0;
        const auto px = [s](double logical) { return int(logical * s); };
        Probe probe(x);
        ASSERT_NE(probe.mainWindow, 0);
        X11WindowSystem windows(x.display());
        const auto info = [&] { return windows.windowInfo(probe.mainWindow); };
        const auto placedAt = [&](const QRect& rect) {
            return waitUntil([&] { return info()->rect == rect; });
        };

        QMap<QString, QString> reply = probe.call(QStringLiteral("getWorkArea"));
        EXPECT_EQ(reply.value("success"), "1");
        EXPECT_DOUBLE_EQ(reply.value("width").toDouble(), 1600 / s);
        EXPECT_DOUBLE_EQ(reply.value("height").toDouble(), 1000 / s);

        reply = probe.call(QStringLiteral("setBounds x=100 y=80 width=640 height=400"));
        EXPECT_EQ(reply.value("success"), "1");
        EXPECT_TRUE(placedAt(QRect(px(100), px(80), px(640), px(400)))) << describe(info());
        EXPECT_TRUE(waitUntil([&] { return info()->title == kTitle; })) << describe(info());
        const QMargins fullFrame = info()->frameExtents;
        EXPECT_GT(fullFrame.top(), fullFrame.bottom()) << "a title bar";
        reply = probe.call(QStringLiteral("getBounds"));
        EXPECT_DOUBLE_EQ(reply.value("x").toDouble(), px(100) / s);
        EXPECT_DOUBLE_EQ(reply.value("width").toDouble(), px(640) / s);
        EXPECT_EQ(windows.foregroundWindow(), probe.mainWindow);

        // Narrow: compact, without a title bar; the client height gets the frame the
        // window had before the call.
        reply = probe.call(QStringLiteral("setBounds x=50 y=60 width=250 height=300 clientHeight=300"));
        EXPECT_EQ(reply.value("success"), "1");
        EXPECT_TRUE(placedAt(QRect(px(50), px(60), px(250), px(300) + fullFrame.top() + fullFrame.bottom())))
            << describe(info());
        EXPECT_EQ(info()->frameExtents.top(), info()->frameExtents.bottom()) << describe(info());
        EXPECT_TRUE(waitUntil([&] { return info()->title == QLatin1String("VexaAI"); })) << describe(info());

        // An emergency restore gives the title bar back and centres the window.
        reply = probe.call(QStringLiteral("emergencyRestore"));
        EXPECT_EQ(reply.value("success"), "1");
        const int w = std::min(1600, px(1100));
        const int h = std::min(1000, px(720));
        EXPECT_TRUE(placedAt(QRect((1600 - w) / 2, (1000 - h) / 2, w, h))) << describe(info());
        EXPECT_EQ(info()->frameExtents, fullFrame);
        EXPECT_TRUE(waitUntil([&] { return info()->title == kTitle; })) << describe(info());
    }
}

TEST(InstancesOnX11, AnotherInstanceShowsItsMenuAndTheForegroundIsTracked) {
    if (!toolsPresent())
        GTEST_SKIP() << "Xvfb, openbox and xmessage are needed for real windows";
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    Probe a(x);
    Probe b(x);
    ASSERT_NE(a.mainWindow, 0);
    ASSERT_NE(b.mainWindow, 0);
    X11WindowSystem windows(x.display());
    QProcess editor;
    const WindowId notes = startForeignWindow(x, windows, editor, QStringLiteral("notes - editor"));
    ASSERT_NE(notes, 0);
    const auto bringForward = [&](WindowId window) {
        windows.activate(window);
        return waitUntil([&] { return windows.foregroundWindow() == window; });
    };

    // Another program's window came forward.
    ASSERT_TRUE(bringForward(notes));
    EXPECT_TRUE(waitUntil([&] { return b.previous() == notes; }));
    // Another instance's window does not count on its own...
    ASSERT_TRUE(bringForward(a.mainWindow));
    // (B reads the active window when it hears of a change; two round trips through
    // its event loop let it hear of this one before the next.)
    b.previous();
    EXPECT_EQ(b.previous(), notes);
    // ...but the window the main window takes over from does, whatever its program.
    ASSERT_TRUE(bringForward(b.mainWindow));
    EXPECT_TRUE(waitUntil([&] { return b.previous() == a.mainWindow; }));

    // A asks B for its ToolBox menu and brings B's window forward.
    ASSERT_TRUE(bringForward(a.mainWindow));
    QMap<QString, QString> reply =
        a.call(QStringLiteral("activateContentProcess processId=%1 showToolBoxMenu=1").arg(b.pid));
    EXPECT_EQ(reply.value("success"), "1");
    EXPECT_TRUE(b.waitToSee(QStringLiteral("menu")));
    EXPECT_EQ(windows.foregroundWindow(), b.mainWindow);
    EXPECT_FALSE(a.saw(QStringLiteral("menu")));

    // A process that is not an instance of the program is refused, and nothing is sent.
    reply = a.call(
        QStringLiteral("activateContentProcess processId=%1 showToolBoxMenu=1").arg(editor.processId()));
    EXPECT_EQ(reply.value("success"), "0");
    endProcess(editor);
}

TEST(InstancesOnX11, TheProgramShowsItsMenuWhenAnotherInstanceAsks) {
    if (!toolsPresent())
        GTEST_SKIP() << "Xvfb, openbox and xmessage are needed for real windows";
    XvfbSession x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    QProcess program;
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vexa.runner.instances.info=true"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VEXA_AI_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(vexa::test::kDeadlineMs));

    X11WindowSystem windows(x.display());
    WindowId main = 0;
    ASSERT_TRUE(waitUntil(
        [&] { return (main = vexa::runner::FindInstanceWindow(windows, program.processId())) != 0; },
        vexa::test::kDeadlineMs));
    EXPECT_EQ(windows.windowInfo(main)->title, kTitle);
    ASSERT_TRUE(windows.postInstanceMessage(main, InstanceMessage::ShowToolBoxMenu));
    QByteArray output;
    EXPECT_TRUE(waitUntil([&] {
        program.waitForReadyRead(50);
        output += program.readAll();
        return output.contains("another instance asked for the ToolBox menu");
    })) << output.toStdString();
    endProcess(program);
}

}  // namespace
