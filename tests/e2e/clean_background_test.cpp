// The Clean Background window on a real X display with a real window manager: it stays
// directly below the program's lowest window, across instances, and another instance
// can ask for it back after the user minimised it.
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <functional>

using vexa::test::XvfbSession;

namespace {

// Deadlines only catch what never happens: a loaded machine (the sanitizers, a parallel
// build, other tests' displays) may take many seconds for a window manager's round trip.
constexpr int kNeverMs = 120000;

bool waitUntil(const std::function<bool()>& condition) { return vexa::test::waitUntil(condition, kNeverMs); }

// One window process of the runner, driven over its stdin (see tools/clean_background_probe.cpp).
class Probe {
public:
    bool start(const XvfbSession& x) {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(env);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QStringLiteral(VEXA_TEST_TOOLS_DIR "/clean_background_probe"),
                        {QStringLiteral(VEXA_DATA_DIR)});
        if (!m_process.waitForStarted(kNeverMs))
            return false;
        const QString ready = line();
        m_main = field(ready, QStringLiteral("main"));
        return ready.startsWith(QLatin1String("ready")) && m_main != 0;
    }
    ~Probe() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QString send(const QString& command) {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(kNeverMs);
        return line();
    }

    static qint64 field(const QString& line, const QString& name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\b%1=(-?[0-9.]+)").arg(name)).match(line);
        return m.hasMatch() ? m.captured(1).toLongLong() : 0;
    }

    qint64 mainWindow() const { return m_main; }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QString line() {
        QDeadlineTimer deadline(kNeverMs);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    qint64 m_main = 0;
};

// The managed windows, bottom first, as the window manager stacks them.
QList<qint64> stacking(const XvfbSession& x) {
    const QString out = x.runClient(QStringLiteral("xprop"),
                                    {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<qint64> ids;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(out))
        ids.append(m.captured().toLongLong(nullptr, 16));
    return ids;
}

// True when `lower` lies directly below `upper` in the stacking order.
bool directlyBelow(const XvfbSession& x, qint64 lower, qint64 upper) {
    const QList<qint64> ids = stacking(x);
    const qsizetype at = ids.indexOf(lower);
    return at >= 0 && at + 1 < ids.size() && ids.at(at + 1) == upper;
}

QString property(const XvfbSession& x, qint64 window, const QString& name) {
    return x.runClient(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name})
        .trimmed();
}

QString describe(const XvfbSession& x) {
    QStringList ids;
    for (qint64 id : stacking(x))
        ids.append(QStringLiteral("0x%1").arg(id, 0, 16));
    return QStringLiteral("stacking, bottom first: ") + ids.join(QLatin1Char(' '));
}

}  // namespace

TEST(CleanBackgroundOnX11, StaysJustBelowTheProgramsLowestWindowAndComesBackWhenAsked) {
    XvfbSession x;
    if (!x.start())
        GTEST_SKIP() << x.error().toStdString();

    // Another program's window, older and so lower than ours.
    QProcess foreign;
    foreign.setProcessEnvironment(x.environment());
    foreign.start(QStringLiteral("xmessage"),
                  {QStringLiteral("-title"), QStringLiteral("Another program"), QStringLiteral("-geometry"),
                   QStringLiteral("+300+600"), QStringLiteral("another program")});
    ASSERT_TRUE(foreign.waitForStarted(kNeverMs));
    qint64 other = 0;
    ASSERT_TRUE(waitUntil([&] {
        const QString info = x.runClient(QStringLiteral("xwininfo"),
                                         {QStringLiteral("-name"), QStringLiteral("Another program")});
        other = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)"))
                    .match(info)
                    .captured(1)
                    .toLongLong(nullptr, 16);
        return other != 0 && stacking(x).contains(other);
    }));

    Probe a;
    ASSERT_TRUE(a.start(x)) << a.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return stacking(x).contains(a.mainWindow()); }));

    // First sync: the window appears directly below the main window, above the other program.
    const QString first = a.send(QStringLiteral("sync 1 0 0 0"));
    EXPECT_EQ(Probe::field(first, QStringLiteral("success")), 1) << first.toStdString();
    EXPECT_EQ(Probe::field(first, QStringLiteral("visible")), 1) << first.toStdString();
    const qint64 cb = Probe::field(first, QStringLiteral("cb"));
    ASSERT_NE(cb, 0) << first.toStdString();
    EXPECT_TRUE(waitUntil([&] { return directlyBelow(x, cb, a.mainWindow()); })) << describe(x).toStdString();
    EXPECT_LT(stacking(x).indexOf(other), stacking(x).indexOf(cb)) << describe(x).toStdString();
    EXPECT_TRUE(property(x, cb, QStringLiteral("VexaAI.CleanBackground")).endsWith(QLatin1String("= 1")));
    EXPECT_TRUE(property(x, cb, QStringLiteral("_NET_WM_NAME"))
                    .contains(QLatin1String("\"VexaAI - Clean Background\"")));

    // A second window of the program, and the main window minimised: a forced placement
    // puts it directly below the second window, now the program's lowest.
    const qint64 second = Probe::field(a.send(QStringLiteral("second")), QStringLiteral("second"));
    ASSERT_TRUE(waitUntil([&] { return stacking(x).contains(second); }));
    EXPECT_EQ(a.send(QStringLiteral("minimize-main")), QStringLiteral("ok"));
    ASSERT_TRUE(waitUntil([&] {
        return property(x, a.mainWindow(), QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("HIDDEN"));
    }));
    const QString reopened = a.send(QStringLiteral("sync 1 1 0 0"));
    EXPECT_EQ(Probe::field(reopened, QStringLiteral("success")), 1) << reopened.toStdString();
    EXPECT_TRUE(waitUntil([&] { return directlyBelow(x, cb, second); })) << describe(x).toStdString();

    // The user closes it: it stays hidden through syncs until one reopens it.
    EXPECT_EQ(a.send(QStringLiteral("close-cb")), QStringLiteral("ok"));
    EXPECT_TRUE(a.send(QStringLiteral("sync 1 0 0 0")).contains(QLatin1String("visible=0")));
    EXPECT_TRUE(a.send(QStringLiteral("sync 1 1 0 0")).contains(QLatin1String("visible=1")));
    EXPECT_TRUE(waitUntil([&] { return directlyBelow(x, cb, second); })) << describe(x).toStdString();

    // The user minimises it; another instance asks for it back, and it returns below the
    // lowest window of the whole program (the other instance's main window is above).
    EXPECT_EQ(a.send(QStringLiteral("minimize-cb")), QStringLiteral("ok"));
    ASSERT_TRUE(waitUntil(
        [&] { return property(x, cb, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("HIDDEN")); }));
    Probe b;
    ASSERT_TRUE(b.start(x)) << b.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return stacking(x).contains(b.mainWindow()); }));
    const QString restored = b.send(QStringLiteral("restore"));
    EXPECT_EQ(Probe::field(restored, QStringLiteral("success")), 1) << restored.toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return a.send(QStringLiteral("state")).contains(QLatin1String("minimized=0")); }));
    EXPECT_TRUE(waitUntil([&] { return directlyBelow(x, cb, second); })) << describe(x).toStdString();

    foreign.kill();
    foreign.waitForFinished(2000);
    EXPECT_TRUE(x.running()) << "the display survived";
}
