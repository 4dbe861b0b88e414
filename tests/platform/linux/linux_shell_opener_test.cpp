#include "platform/linux/linux_shell.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace vexa::platform::linux_backend {
namespace {

// A stand-in xdg-open first on PATH, for as long as the test runs.
class FakeOpener {
public:
    explicit FakeOpener(const QByteArray& body) : m_path(qgetenv("PATH")) {
        QFile script(QDir(m_folder.path()).filePath(QStringLiteral("xdg-open")));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_path);
    }
    ~FakeOpener() { qputenv("PATH", m_path); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
};

TEST(LinuxShellOpener, AnAddressCountsAsOpenedOnlyWhenTheOpenerDidNotFail) {
    const struct {
        const char* name;
        QByteArray body;
        bool opened;
        bool staysRunning;
    } cases[] = {
        // Found no browser (xdg-open's "no method available").
        {"fails at once", "exit 3", false, false},
        {"handed the address over and ended", "printf '%s' \"$1\" > \"$(dirname \"$0\")/given\"; exit 0",
         true, false},
        // Runs the browser in the foreground, as it does without a desktop environment: far longer
        // than the grace, so the call coming back while it still runs shows that nothing waits for it.
        {"stays with the browser", "echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 120", true, true},
    };
    for (const auto& c : cases) {
        FakeOpener opener(c.body);
        LinuxShell shell;
        // Long enough for an opener that fails at once to be seen failing on a loaded machine.
        shell.setOpenerGrace(std::chrono::milliseconds(5000));
        const Outcome outcome = shell.openAddress(QStringLiteral("https://chatgpt.com/?q=a b"));
        EXPECT_EQ(outcome.ok, c.opened) << c.name;
        if (c.staysRunning) {
            QFile pidFile(QDir(opener.folder()).filePath(QStringLiteral("pid")));
            ASSERT_TRUE(vexa::test::waitUntil([&] { return pidFile.size() > 0; }, vexa::test::kDeadlineMs))
                << c.name << ": the opener never ran";
            ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
            const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
            ASSERT_GT(pid, 0);
            EXPECT_EQ(::kill(pid, 0), 0) << c.name << ": the call waited for the browser itself";
            ::kill(pid, SIGTERM);
        }
        if (!c.opened) {
            EXPECT_EQ(outcome.error,
                      QStringLiteral(
                          "Nothing on this desktop could open https://chatgpt.com/?q=a b (xdg-open failed)"))
                << c.name;
        }
        QFile given(QDir(opener.folder()).filePath(QStringLiteral("given")));
        if (given.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(given.readAll(), QByteArray("https://chatgpt.com/?q=a b")) << "one whole argument";
        }
    }
}

}  // namespace
}  // namespace vexa::platform::linux_backend
