#include "platform/shared_file.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexa::platform {
namespace {

// Everything below `root` with its inode, so a test sees whether anything was moved or made.
QStringList listing(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        entries << path + QLatin1Char(' ') + QString::number(info.st_ino);
    }
    entries.sort();
    return entries;
}

// Runs `child` in a forked process and gives its pid; the child ends with the code it returns.
pid_t forkRunning(const std::function<int()>& child) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(child());
    return pid;
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Takes the lock by trying without pause (yielding), as a writer racing others does; no clock.
bool lockSpinning(SharedFileLock& lock) {
    for (long tries = 0; tries < 100000000; ++tries) {
        switch (lock.tryOnce()) {
        case SharedFileLock::Try::Locked:
            return true;
        case SharedFileLock::Try::Refused:
            return false;
        case SharedFileLock::Try::Busy:
            ::sched_yield();
        }
    }
    return false;
}

class SharedFileTest : public testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    const QString m_lockPath = path("preferences.json.lock");
};

TEST_F(SharedFileTest, ALiveHolderKeepsTheLockAndAWaitEndsAtItsBound) {
    {
        // Another process holding it: a child that locks and waits until told to go.
        int go[2];
        int ready[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = forkRunning([&] {
            SharedFileLock held(m_lockPath);
            const char locked = held.tryOnce() == SharedFileLock::Try::Locked ? 'y' : 'n';
            if (::write(ready[1], &locked, 1) != 1)
                return 2;
            char byte = 0;
            return ::read(go[0], &byte, 1) == 1 ? 0 : 3;
        });
        char locked = 0;
        ASSERT_EQ(::read(ready[0], &locked, 1), 1);
        ASSERT_EQ(locked, 'y');
        SharedFileLock mine(m_lockPath);
        EXPECT_EQ(mine.tryOnce(), SharedFileLock::Try::Busy);
        ManualClock clock;
        EXPECT_EQ(mine.lock(kSharedFileLockWaitMs, clock), SharedFileLock::Try::Busy);
        EXPECT_GE(clock.elapsedMs(), kSharedFileLockWaitMs);
        EXPECT_LT(clock.elapsedMs(), kSharedFileLockWaitMs + 100);
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        EXPECT_EQ(exitCodeOf(child), 0);
        EXPECT_EQ(mine.tryOnce(), SharedFileLock::Try::Locked) << "free once the holder let go";
        for (const int fd : {go[0], go[1], ready[0], ready[1]})
            ::close(fd);
    }
    {
        // The same kernel lock as QLockFile's, both ways: the tests and older builds use it.
        QLockFile qtLock(m_lockPath);
        ASSERT_TRUE(qtLock.tryLock(0));
        SharedFileLock mine(m_lockPath);
        EXPECT_EQ(mine.tryOnce(), SharedFileLock::Try::Busy);
        qtLock.unlock();
        ASSERT_EQ(mine.tryOnce(), SharedFileLock::Try::Locked);
        QLockFile other(m_lockPath);
        EXPECT_FALSE(other.tryLock(0));
        EXPECT_EQ(other.error(), QLockFile::LockFailedError);
    }
}

TEST_F(SharedFileTest, ADeadHoldersLockIsTakenAtOnce) {
    // The child dies holding the lock, its owner text still in the file.
    const pid_t child = forkRunning([&] {
        SharedFileLock held(m_lockPath);
        if (held.tryOnce() != SharedFileLock::Try::Locked)
            return 2;
        ::_exit(0);
    });
    ASSERT_EQ(exitCodeOf(child), 0);
    ASSERT_TRUE(QFileInfo::exists(m_lockPath)) << "left behind as a killed holder leaves it";
    ManualClock clock;
    SharedFileLock mine(m_lockPath);
    EXPECT_EQ(mine.lock(kSharedFileLockWaitMs, clock), SharedFileLock::Try::Locked);
    EXPECT_EQ(clock.elapsedMs(), 0);
    mine.release();
    EXPECT_FALSE(QFileInfo::exists(m_lockPath));
}

// What an archive may carry where the lock belongs is refused with a sentence naming it, at once,
// and nothing is moved, followed, read or made anywhere.
TEST_F(SharedFileTest, WhatIsNoLockFileAtTheLockPathIsRefusedAndLeftAsItIs) {
    const QString kinds[] = {
        QStringLiteral("a named pipe"), QStringLiteral("a link"),
        QStringLiteral("a link"),       QStringLiteral("a folder"),
        QStringLiteral("a folder"),     QStringLiteral("a file far larger than a lock file")};
    int row = 0;
    for (const auto& c : test::kLockPathIntruders) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::plantSpecialFile(m_lockPath, c.kind));
        const QStringList before = listing(m_dir.path());
        SharedFileLock lock(m_lockPath);
        ManualClock clock;
        EXPECT_EQ(test::returnsPromptly([&] { return lock.lock(kSharedFileLockWaitMs, clock); }),
                  SharedFileLock::Try::Refused);
        EXPECT_EQ(clock.elapsedMs(), 0) << "refused, not waited for";
        EXPECT_TRUE(lock.refusal().contains(QDir::toNativeSeparators(m_lockPath)))
            << qPrintable(lock.refusal());
        EXPECT_TRUE(lock.refusal().contains(kinds[row])) << qPrintable(lock.refusal());
        EXPECT_EQ(listing(m_dir.path()), before);
        // A write through the file is refused the same way, the file never made.
        SharedFile file(path("preferences.json"), 1 << 20, clock);
        const SharedFileResult result = test::returnsPromptly(
            [&] { return file.update([](const FileContent&) { return SharedFile::Change::replace("x"); }); });
        EXPECT_EQ(result.status, SharedFileResult::Status::Refused);
        EXPECT_EQ(result.message, lock.refusal());
        EXPECT_EQ(listing(m_dir.path()), before);
        QFile::remove(m_lockPath);
        QDir(m_lockPath).removeRecursively();
        ++row;
    }
}

// A pipe put at the lock's path between the look and the open: the open never waits on it, and
// what was opened is refused.
TEST_F(SharedFileTest, APipeSwappedInBeforeTheOpenNeverBlocks) {
    setBeforeLockOpenHookForTesting([this] {
        QFile::remove(m_lockPath);
        ::mkfifo(QFile::encodeName(m_lockPath).constData(), 0600);
    });
    SharedFileLock lock(m_lockPath);
    const SharedFileLock::Try got = test::returnsPromptly([&] { return lock.tryOnce(); });
    setBeforeLockOpenHookForTesting({});
    EXPECT_EQ(got, SharedFileLock::Try::Refused);
    EXPECT_TRUE(lock.refusal().contains(QStringLiteral("a named pipe"))) << qPrintable(lock.refusal());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(m_lockPath).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left where it was";
}

// Processes that take and let go of the lock as fast as they can never hold it at once: each
// makes a marker that only one may have while inside.
TEST_F(SharedFileTest, ProcessesHammeringTheLockNeverHoldItAtOnce) {
    constexpr int kProcesses = 4;
    constexpr int kRounds = 150;
    const QByteArray marker = QFile::encodeName(path("inside"));
    const QByteArray log = QFile::encodeName(path("log"));
    std::vector<pid_t> children;
    for (int n = 0; n < kProcesses; ++n) {
        children.push_back(forkRunning([&, n] {
            for (int round = 0; round < kRounds; ++round) {
                SharedFileLock lock(m_lockPath);
                if (!lockSpinning(lock))
                    return 2;
                const int inside = ::open(marker.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
                if (inside < 0)
                    return 3;  // another process is inside too
                ::close(inside);
                const int out = ::open(log.constData(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
                const QByteArray line = QByteArray::number(n) + '\n';
                const bool written =
                    out >= 0 && ::write(out, line.constData(), size_t(line.size())) == line.size();
                if (out >= 0)
                    ::close(out);
                if (!written || ::unlink(marker.constData()) != 0)
                    return 4;
            }
            return 0;
        }));
    }
    for (const pid_t child : children)
        EXPECT_EQ(exitCodeOf(child), 0);
    QFile written(QFile::decodeName(log));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().count('\n'), kProcesses * kRounds);
    EXPECT_FALSE(QFileInfo::exists(m_lockPath));
}

// Two processes each adding their own lines through update: every line of both is kept.
TEST_F(SharedFileTest, UpdatesFromTwoProcessesKeepBothChanges) {
    constexpr int kLines = 100;
    const QString target = path("phrases.txt");
    std::vector<pid_t> children;
    for (const char name : {'a', 'b'}) {
        children.push_back(forkRunning([&, name] {
            ManualClock clock;
            SharedFile file(target, 1 << 20, clock);
            for (int i = 0; i < kLines; ++i) {
                const QByteArray line = QByteArray(1, name) + QByteArray::number(i) + '\n';
                SharedFileResult result;
                // A wait the other process outlasts in virtual time is tried again.
                do {
                    result = file.update([&](const FileContent& current) {
                        return SharedFile::Change::replace(current.bytes + line);
                    });
                } while (result.status == SharedFileResult::Status::Busy);
                if (!result.ok())
                    return 2;
            }
            return 0;
        }));
    }
    for (const pid_t child : children)
        EXPECT_EQ(exitCodeOf(child), 0);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.size(), 2 * kLines + 1);
    for (const char name : {'a', 'b'})
        for (int i = 0; i < kLines; ++i)
            EXPECT_TRUE(lines.contains(QByteArray(1, name) + QByteArray::number(i))) << name << i;
}

TEST_F(SharedFileTest, ALinkAtTheFileIsRefusedAndItsTargetLeftAlone) {
    const QString outside = path("outside.txt");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("theirs");
    }
    const QString target = path("preferences.json");
    ASSERT_TRUE(QFile::link(outside, target));
    ManualClock clock;
    SharedFile file(target, 1 << 20, clock);
    bool merged = false;
    const SharedFileResult result = file.update([&](const FileContent&) {
        merged = true;
        return SharedFile::Change::replace("ours");
    });
    EXPECT_EQ(result.status, SharedFileResult::Status::Refused);
    EXPECT_TRUE(result.message.contains(QStringLiteral("is a link"))) << qPrintable(result.message);
    EXPECT_FALSE(merged);
    QFile check(outside);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("theirs"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".lock")));
}

// A folder's link is resolved before a ".." after it applies, as the kernel opens the path: both
// spellings are one file, with one lock and one queue, and what one writes the other reads.
TEST_F(SharedFileTest, TwoSpellingsOfOneFileAreOneFile) {
    ASSERT_TRUE(QDir().mkpath(path("a/b")));
    ASSERT_TRUE(QFile::link(path("a/b"), path("linked")));
    const QString real = QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/a/values.json");
    const QString throughLink = path("linked/../values.json");
    const struct {
        const char* spelling;
        QString canonical;
    } cases[] = {
        {"linked/../values.json", real},
        {"a/values.json", real},
        {"linked/./../b/../values.json", real},
        // What does not exist yet folds by the letters.
        {"linked/new/../values.json", QFileInfo(real).path() + QStringLiteral("/b/values.json")},
        // The file itself stays as written, even a link.
        {"linked", QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/linked")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalSharedPath(path(c.spelling)), c.canonical) << c.spelling;
    const QString relative =
        QDir::current().relativeFilePath(path("linked")) + QStringLiteral("/../values.json");
    EXPECT_EQ(canonicalSharedPath(relative), real) << qPrintable(relative);

    ManualClock clock;
    SharedFile one(throughLink, 1 << 20, clock);
    SharedFile other(path("a/values.json"), 1 << 20, clock);
    EXPECT_EQ(one.lockPath(), other.lockPath());
    EXPECT_EQ(one.update([](const FileContent&) { return SharedFile::Change::replace("{\"a\":1}"); }).status,
              SharedFileResult::Status::Written);
    EXPECT_EQ(other.read().bytes, QByteArray("{\"a\":1}"));
    QFile kernel(throughLink);
    ASSERT_TRUE(kernel.open(QIODevice::ReadOnly));
    EXPECT_EQ(kernel.readAll(), QByteArray("{\"a\":1}"));
}

// A copy kept or a file moved aside never takes the place of what is at its new name (a backup name
// taken meanwhile by another window, a link planted there), and leaves nothing of its own behind.
TEST_F(SharedFileTest, ACopyKeptOrAFileMovedAsideNeverReplacesWhatIsThere) {
    const QString kept = path("Bridge_Backup1.xlsx");
    const auto plainFile = [](const QString& at, const QByteArray& bytes) {
        QFile file(at);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const auto bytesOf = [](const QString& at) {
        QFile file(at);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    const struct {
        const char* what;
        std::function<bool(const QString&)> plant;  // at the new name; none: it is free
    } cases[] = {
        {"a free name", {}},
        {"another window's backup", [&](const QString& at) { return plainFile(at, "their backup"); }},
        {"a dangling link",
         [](const QString& at) { return test::plantSpecialFile(at, test::SpecialFile::DanglingLink); }},
        {"a folder",
         [](const QString& at) { return test::plantSpecialFile(at, test::SpecialFile::EmptyFolder); }},
    };
    for (const bool move : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(move ? "moved aside onto " : "copied onto ") + c.what);
            QDir(m_dir.path()).removeRecursively();
            QDir().mkpath(m_dir.path());
            SharedFile bridge(path("Bridge.xlsx"), 1 << 20);
            ASSERT_TRUE(plainFile(bridge.path(), "the user's turns"));
            ASSERT_TRUE(!c.plant || c.plant(kept));
            const QStringList before = listing(m_dir.path());

            const QString reason = move ? bridge.moveAside(kept) : bridge.keepCopyAs(kept);
            if (c.plant) {
                EXPECT_FALSE(reason.isEmpty());
                EXPECT_EQ(listing(m_dir.path()), before);
                EXPECT_EQ(bytesOf(bridge.path()), QByteArray("the user's turns"));
                continue;
            }
            EXPECT_EQ(reason, QString());
            EXPECT_EQ(bytesOf(kept), QByteArray("the user's turns"));
            EXPECT_EQ(QFileInfo::exists(bridge.path()), !move);
            EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                      move ? 1 : 2);
        }
    }
}

// A copy reads as every read does: a pipe where the file belongs is refused at once, not waited on.
TEST_F(SharedFileTest, ACopyOfAPipeIsRefusedWithoutWaiting) {
    for (const auto& c : test::kSpecialFiles) {
        SCOPED_TRACE(c.name);
        SharedFile bridge(path("Bridge.xlsx"), 1 << 20);
        ASSERT_TRUE(test::plantSpecialFile(bridge.path(), c.kind));
        const QString reason = test::returnsPromptly([&] { return bridge.keepCopyAs(path("copy.xlsx")); });
        EXPECT_EQ(reason, QStringLiteral("it is not a regular file"));
        EXPECT_FALSE(QFileInfo::exists(path("copy.xlsx")));
    }
}

}  // namespace
}  // namespace vexa::platform
