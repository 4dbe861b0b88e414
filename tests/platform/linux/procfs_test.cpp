#include "platform/linux/procfs.h"

#include "tests/support/qt_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexa::platform::linux_backend {
namespace {

// A /proc of the test's own making: per process an "exe" link and a "cmdline" file.
class FakeProcFs {
public:
    FakeProcFs() { QDir(dir.path()).mkpath(QStringLiteral("proc")); }

    QString root() const { return QDir(dir.path()).filePath(QStringLiteral("proc")); }
    // A path under the test's folder (the link target need not exist, let alone run).
    QString program(const QString& name) const {
        return QDir(dir.path()).filePath(QStringLiteral("bin/") + name);
    }

    void add(const QString& pid, const QString& exe, const QByteArray& commandLine) const {
        const QString folder = QDir(root()).filePath(pid);
        QDir().mkpath(folder);
        QFile::link(exe, QDir(folder).filePath(QStringLiteral("exe")));
        QFile file(QDir(folder).filePath(QStringLiteral("cmdline")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(commandLine);
    }

    QTemporaryDir dir;
};

QByteArray cmdline(std::initializer_list<const char*> arguments) {
    QByteArray raw;
    for (const char* argument : arguments)
        raw += QByteArray(argument) + '\0';
    return raw;
}

TEST(ProcFs, ReadsEveryProcessAscendingWithItsExecutableAndArguments) {
    FakeProcFs proc;
    const QString vexa = proc.program(QStringLiteral("vexa_ai"));
    const QString quoted = proc.program(QStringLiteral("vexa 'ai\""));
    proc.add(QStringLiteral("10000"), vexa, cmdline({"vexa_ai", "--vexa-content-page=3"}));
    proc.add(QStringLiteral("999"), quoted, cmdline({"vexa 'ai\"", "", "--vexa-open-toolbox", ""}));
    // Updated on disk while running: the link reads "<path> (deleted)".
    proc.add(QStringLiteral("42"), vexa + QStringLiteral(" (deleted)"),
             cmdline({"vexa_ai", "--vexa-content-page=1"}));
    proc.add(QStringLiteral("7"), vexa, QByteArray());  // a kernel thread or a zombie
    proc.add(QStringLiteral("8"), vexa, cmdline({"vexa_ai"}));
    QDir(proc.root()).mkpath(QStringLiteral("self"));  // not a process id

    const QList<ProcessEntry> entries = processEntries(proc.root());
    const struct {
        ProcessId pid;
        QString imagePath;
        QStringList arguments;
    } expected[] = {
        {7, vexa, {}},
        {8, vexa, {}},
        {42, vexa, {"--vexa-content-page=1"}},
        {999, quoted, {"", "--vexa-open-toolbox", ""}},
        {10000, vexa, {"--vexa-content-page=3"}},
    };
    ASSERT_EQ(entries.size(), int(std::size(expected)));
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].pid, expected[i].pid) << i;
        EXPECT_EQ(entries[i].imagePath, expected[i].imagePath) << expected[i].pid;
        EXPECT_EQ(entries[i].arguments, expected[i].arguments) << expected[i].pid;
    }

    // Gone, or never there: nothing to read.
    EXPECT_EQ(processImagePath(9, proc.root()), QString());
    EXPECT_EQ(processArguments(9, proc.root()), QStringList());
}

}  // namespace
}  // namespace vexa::platform::linux_backend
