#include "platform/lock_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using vexa::platform::removeAbandonedLockFile;
using vexa::platform::tryLockFile;

namespace {

class LockFileTest : public ::testing::Test {
protected:
    QString lockPath() const { return dir.filePath(QStringLiteral("Bridge.xlsx.lock")); }

    // A lock file with that content, last written `ageSeconds` ago.
    void plant(const QByteArray& content, int ageSeconds) {
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    }

    QTemporaryDir dir;
};

// What a process killed between creating its lock file and writing its owner leaves.
TEST_F(LockFileTest, EmptyLockFileOfADeadProcessIsTakenOverAtOnce) {
    plant({}, 5);
    QLockFile lock(lockPath());
    lock.setStaleLockTime(30000);
    ASSERT_TRUE(tryLockFile(lock, lockPath(), 0));
    EXPECT_GT(QFileInfo(lockPath()).size(), 0);  // now ours, with our owner data
}

// Killed while breaking a stale lock: QLockFile's removal lock is left beside it, empty when
// the kill came as it was created; QLockFile alone would then wait out its stale time.
TEST_F(LockFileTest, LeftoverRemovalLocksNeitherBlockNorStay) {
    const QByteArray deadOwner = "2147480000\nvexa\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    const QString removalLock = lockPath() + QStringLiteral(".rmlock");
    struct Case {
        const char* what;
        bool staleLock;
        QByteArray removalContent;
    } const cases[] = {
        {"a stale lock and an empty removal lock", true, {}},
        {"no lock and the removal lock of a dead process", false, deadOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.staleLock)
            plant(deadOwner, 5);
        QFile removal(removalLock);
        ASSERT_TRUE(removal.open(QIODevice::WriteOnly));
        removal.write(c.removalContent);
        ASSERT_TRUE(
            removal.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
        removal.close();

        QLockFile lock(lockPath());
        lock.setStaleLockTime(30000);
        ASSERT_TRUE(tryLockFile(lock, lockPath(), 0));
        EXPECT_FALSE(QFileInfo::exists(removalLock));
        lock.unlock();
    }
}

TEST_F(LockFileTest, OnlyAnAbandonedEmptyFileIsRemoved) {
    struct Case {
        const char* what;
        QByteArray content;
        int ageSeconds;
        bool held;
        bool removed;
    };
    const Case cases[] = {
        {"empty, old, held by nobody", {}, 5, false, true},
        {"empty but just created: its owner may be about to write it", {}, 0, false, false},
        {"empty and old but held: a live owner", {}, 5, true, false},
        {"with an owner: QLockFile's own stale check decides", "12345\nvexa\nhost\n", 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant(c.content, c.ageSeconds);
        const int holder = ::open(QFile::encodeName(lockPath()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        if (c.held) {
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        EXPECT_EQ(removeAbandonedLockFile(lockPath()), c.removed);
        EXPECT_EQ(QFileInfo::exists(lockPath()), !c.removed);
        ::close(holder);
        QFile::remove(lockPath());
    }
    EXPECT_FALSE(removeAbandonedLockFile(lockPath()));  // no file at all
}

TEST_F(LockFileTest, LockOfALiveOwnerIsNotTaken) {
    QLockFile owner(lockPath());
    ASSERT_TRUE(owner.tryLock(0));
    // Its file is not empty; even made to look abandoned, the owner's file lock protects it.
    ASSERT_TRUE(QFile(lockPath()).resize(0));
    QFile file(lockPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    QLockFile other(lockPath());
    EXPECT_FALSE(tryLockFile(other, lockPath(), 0));
    EXPECT_EQ(other.error(), QLockFile::LockFailedError);
}

}  // namespace
