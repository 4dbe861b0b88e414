#include "platform/linux/procfs.h"

#include "tests/support/qt_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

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

    // The real user in "status" (effective and saved differ, as after a set-uid start) and,
    // when given, the environment.
    void setUser(const QString& pid, int realUser, const QByteArray& environment = {}) const {
        const QString folder = QDir(root()).filePath(pid);
        QDir().mkpath(folder);
        QFile status(QDir(folder).filePath(QStringLiteral("status")));
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        status.write("Name:\tvexa_ai\nUmask:\t0022\nUid:\t" + QByteArray::number(realUser) +
                     "\t4321\t4321\t4321\nGid:\t100\t100\t100\t100\n");
        if (environment.isNull())
            return;
        QFile environ(QDir(folder).filePath(QStringLiteral("environ")));
        ASSERT_TRUE(environ.open(QIODevice::WriteOnly));
        environ.write(environment);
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

TEST(ProcFs, SplitsChromiumsSpaceJoinedCommandLineBack) {
    const QString chromium = QStringLiteral("/usr/lib/chromium/chromium");
    const struct {
        const char* label;
        QByteArray raw;
        QStringList arguments;
    } cases[] = {
        {"nul-separated",
         cmdline({"/usr/lib/chromium/chromium", "--no-sandbox", "--user-data-dir=/tmp/p q"}),
         {"--no-sandbox", "--user-data-dir=/tmp/p q"}},
        // Its title written over its arguments, the rest of the old space cleared.
        {"space-joined",
         QByteArray("/usr/lib/chromium/chromium --no-sandbox --user-data-dir=/tmp/my profile/a "
                    "--window-size=1200,900 http://127.0.0.1:8080/claude") +
             QByteArray(12, '\0'),
         {"--no-sandbox", "--user-data-dir=/tmp/my profile/a", "--window-size=1200,900",
          "http://127.0.0.1:8080/claude"}},
        // Another program's single argument with spaces stays one argument.
        {"other program", cmdline({"/usr/bin/python3 -c pass"}), {}},
        {"empty", QByteArray(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitCommandLine(c.raw, chromium), c.arguments) << c.label;
}

TEST(ProcFs, ReadsTheSessionOfOurOwnUsersProcessesOnly) {
    FakeProcFs proc;
    const QString vexa = proc.program(QStringLiteral("vexa_ai"));
    constexpr int kUs = 1000;
    const QByteArray environment =
        cmdline({"PATH=/usr/bin", "DISPLAY=:5.0", "HOME=/home/ann/",
                 "EMPTY=", "XDG_CONFIG_HOME=/srv/ann-config", "XDG_DATA_HOME=relative/data"});
    for (const char* pid : {"10", "11", "12", "13", "14"})
        proc.add(QString::fromLatin1(pid), vexa, cmdline({"vexa_ai", "--vexa-content-page=2"}));
    proc.setUser(QStringLiteral("10"), kUs, environment);
    proc.setUser(QStringLiteral("11"), kUs + 1, environment);  // another user's: never read
    proc.setUser(QStringLiteral("12"), kUs);                   // environment unreadable
    proc.setUser(QStringLiteral("13"), kUs, QByteArray(""));   // a zombie's empty environment
    // 14: no status at all (ended between the listing and the read)

    const ProcessSession ann{kUs,
                             QStringLiteral(":5"),
                             {},
                             QStringLiteral("/home/ann"),
                             QStringLiteral("/srv/ann-config"),
                             QStringLiteral("/home/ann/.local/share")};
    EXPECT_EQ(processUserId(10, proc.root()), kUs);
    EXPECT_EQ(processUserId(14, proc.root()), -1);
    EXPECT_EQ(processSession(10, kUs, proc.root()), ann);
    for (const ProcessId pid : {11, 12, 13, 14})
        EXPECT_EQ(processSession(pid, kUs, proc.root()), std::nullopt) << pid;

    const QList<ProcessEntry> entries = processEntries(proc.root(), kUs);
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].session, ann);
    EXPECT_EQ(entries[1].session, std::nullopt);

    // This process, read from the real /proc, is its own user's.
    EXPECT_EQ(processSession(ProcessId(::getpid())).value_or(ProcessSession{}).userId, qint64(::getuid()));
}

}  // namespace
}  // namespace vexa::platform::linux_backend
