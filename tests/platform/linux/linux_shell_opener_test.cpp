#include "platform/linux/linux_shell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    } cases[] = {
        // Found no browser (xdg-open's "no method available").
        {"fails at once", "exit 3", false},
        {"handed the address over and ended", "printf '%s' \"$1\" > \"$(dirname \"$0\")/given\"; exit 0",
         true},
        // Runs the browser in the foreground, as it does without a desktop environment.
        {"stays with the browser", "exec sleep 3", true},
    };
    for (const auto& c : cases) {
        FakeOpener opener(c.body);
        LinuxShell shell;
        shell.setOpenerGrace(std::chrono::milliseconds(300));
        QElapsedTimer took;
        took.start();
        const Outcome outcome = shell.openAddress(QStringLiteral("https://chatgpt.com/?q=a b"));
        EXPECT_EQ(outcome.ok, c.opened) << c.name;
        EXPECT_LT(took.elapsed(), 2500) << c.name << ": never waits for the browser itself";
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
