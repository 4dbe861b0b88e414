#include "app/kit/app_preferences.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <optional>

using namespace vexa::app;

namespace {

// One page-window process and the lines it has printed.
class PageWindowProcess {
public:
    PageWindowProcess(const QString& mode, const QString& scale, const QString& language) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ui_sync_window"),
                        {mode, scale, language});
    }
    ~PageWindowProcess() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Waits for a line that starts with `word`; the number after it, or none.
    std::optional<qint64> waitFor(const QByteArray& word, int timeoutMs) {
        std::optional<qint64> value;
        vexa::test::waitUntil(
            [&] {
                m_process.waitForReadyRead(10);
                m_output += m_process.readAllStandardOutput();
                for (const QByteArray& line : m_output.split('\n'))
                    if (line == word || line.startsWith(word + ' ')) {
                        value = line.mid(word.size()).trimmed().toLongLong();
                        return true;
                    }
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return value;
    }
    void say(const QByteArray& line) { m_process.write(line + '\n'); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

}  // namespace

// Two page windows started as separate processes keep font scale and language in step: a
// choice made on one window's Settings page shows in the other within a second. The time is
// measured between the two processes' own stamps, so a slow start under the sanitizers does
// not count.
TEST(PageWindowSync, FontScaleAndLanguageReachTheOtherWindowWithinASecond) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    QDir().mkpath(project);
    VexaHomeService().setHomePath(project, QStringLiteral("Alpha"), false);

    const QString scale = QStringLiteral("1.1");
    const QString language = QStringLiteral("Español");
    // One after the other, so the two do not prepare the project's files at the same time.
    PageWindowProcess watcher(QStringLiteral("watch"), scale, language);
    ASSERT_TRUE(watcher.waitFor("ready", 60000)) << "the watching window did not start";
    PageWindowProcess changer(QStringLiteral("change"), scale, language);
    ASSERT_TRUE(changer.waitFor("ready", 60000)) << "the changing window did not start";

    changer.say("go");
    const std::optional<qint64> changed = changer.waitFor("changed", 10000);
    ASSERT_TRUE(changed);
    const std::optional<qint64> seen = watcher.waitFor("seen", 10000);
    ASSERT_TRUE(seen) << "the other window never showed the new values";
    RecordProperty("delay_ms", static_cast<int>(*seen - *changed));
    EXPECT_GE(*seen - *changed, 0);
    EXPECT_LT(*seen - *changed, 1000);
    AppPreferences::resetForTesting();
}
