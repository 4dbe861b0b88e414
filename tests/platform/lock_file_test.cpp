#include "platform/lock_file.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using vexa::platform::LockAttempt;
using vexa::platform::removeAbandonedLockFile;
using vexa::platform::tryLockFile;
using vexa::test::SpecialFile;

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

// Each process killed while breaking a stale lock leaves one more "<lock>.rmlock..." level,
// until the names reach the longest the folder takes and QLockFile can never break the lock.
TEST_F(LockFileTest, StaleLockIsTakenOverWhateverChainOfRemovalLocksItLeft) {
    const QByteArray deadOwner = "2147480000\nvexa\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    QStringList chain;
    for (QString level = lockPath() + QStringLiteral(".rmlock"); QFileInfo(level).fileName().size() <= 255;
         level += QStringLiteral(".rmlock"))
        chain.append(level);
    ASSERT_GT(chain.size(), 30);
    struct Case {
        const char* what;
        QByteArray content;
        int heldLevel;  // held by a live process; -1: none
    } const cases[] = {
        {"every level of a dead process", deadOwner, -1},
        {"every level empty: killed as each was created", {}, -1},
        {"one level still held by a live process", deadOwner, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant(deadOwner, 5);
        for (const QString& level : chain) {
            QFile file(level);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
            file.write(c.content);
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-5),
                                         QFileDevice::FileModificationTime));
        }
        int holder = -1;
        if (c.heldLevel >= 0) {
            holder = ::open(QFile::encodeName(chain.at(c.heldLevel)).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }

        QLockFile lock(lockPath());
        lock.setStaleLockTime(30000);
        ASSERT_TRUE(tryLockFile(lock, lockPath(), 0));
        for (qsizetype i = 0; i < chain.size(); ++i)
            EXPECT_EQ(QFileInfo::exists(chain.at(i)), i == c.heldLevel) << "level " << i + 1;
        lock.unlock();
        if (holder >= 0) {
            ::close(holder);
            QFile::remove(chain.at(c.heldLevel));
        }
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

// A lock file made a moment ago, but on the other side of a whole second, is still its
// owner's: it may not have flocked it yet.
TEST_F(LockFileTest, AnEmptyFileLessThanASecondOldIsKeptAcrossASecondsTurn) {
    plant({}, 0);
    timespec now{};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
    // Within half a second of now, and one whole second away from it.
    const timespec changed =
        now.tv_nsec < 500'000'000 ? timespec{now.tv_sec - 1, 999'999'999} : timespec{now.tv_sec + 1, 0};
    const timespec times[2] = {changed, changed};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lockPath()).constData(), times, 0), 0);
    EXPECT_FALSE(removeAbandonedLockFile(lockPath()));
    EXPECT_TRUE(QFileInfo::exists(lockPath()));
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

// What is left in the folder under "<lock>.moved-aside-*", by type (lstat, not followed).
QList<mode_t> movedAsideTypes(const QString& lockPath) {
    const QFileInfo lock(lockPath);
    QList<mode_t> types;
    const QDir folder(lock.absolutePath());
    for (const QString& name : folder.entryList({lock.fileName() + QStringLiteral(".moved-aside-*")},
                                                QDir::AllEntries | QDir::System | QDir::Hidden)) {
        struct stat info {};
        if (::lstat(QFile::encodeName(folder.filePath(name)).constData(), &info) == 0)
            types.append(info.st_mode & S_IFMT);
    }
    return types;
}

// A pipe, a link, a folder or a file of gigabytes is never a lock any window made: QLockFile
// would block opening the pipe, read /dev/zero or the huge file whole, or wait forever on a lock
// nobody releases. Each is moved aside, whole and unread, or, a folder holding something,
// refused at once. Also where QLockFile looks when it breaks a stale lock: its removal lock.
TEST_F(LockFileTest, WhatIsNoLockFileAtTheLockPathIsMovedAsideOrRefusedAtOnce) {
    const QByteArray deadOwner = "2147480000\nvexa\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    for (const bool atRemovalLock : {false, true}) {
        for (const auto& c : vexa::test::kLockPathIntruders) {
            SCOPED_TRACE(std::string(c.name) + (atRemovalLock ? " at the removal lock" : " at the lock"));
            QTemporaryDir folder;
            const QString lockPath = folder.filePath(QStringLiteral("Bridge.xlsx.lock"));
            const QString intruder = atRemovalLock ? lockPath + QStringLiteral(".rmlock") : lockPath;
            if (atRemovalLock) {
                QFile stale(lockPath);
                ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
                stale.write(deadOwner);
            }
            ASSERT_TRUE(vexa::test::plantSpecialFile(intruder, c.kind));
            struct stat planted {};
            ASSERT_EQ(::lstat(QFile::encodeName(intruder).constData(), &planted), 0);

            QLockFile lock(lockPath);
            lock.setStaleLockTime(30000);
            const LockAttempt attempt =
                vexa::test::returnsPromptly([&] { return tryLockFile(lock, lockPath, 15000); });
            if (c.kind == SpecialFile::FolderWithContent) {
                EXPECT_FALSE(attempt.locked);
                EXPECT_EQ(attempt.refusal,
                          QStringLiteral(
                              "%1 is a folder where VexaAI keeps a lock file. Move it away and try again.")
                              .arg(QDir::toNativeSeparators(intruder)));
                EXPECT_TRUE(QFileInfo::exists(intruder + QStringLiteral("/notes.txt")));
                EXPECT_TRUE(movedAsideTypes(lockPath).isEmpty());
                continue;
            }
            EXPECT_TRUE(attempt.locked);
            EXPECT_TRUE(attempt.refusal.isEmpty());
            EXPECT_TRUE(QFileInfo(lockPath).isFile()) << "a lock file of ours now";
            EXPECT_EQ(movedAsideTypes(lockPath), QList<mode_t>{planted.st_mode & S_IFMT})
                << "kept, not followed";
            lock.unlock();
        }
    }
}

// Two windows find the same pipe at the lock path; one moves it aside and a third takes the lock
// there before the other gets to its rename. That live lock file must stay where it is: moved
// away, a fourth window would take the free path and it could not come back, leaving two
// windows that each hold the lock.
TEST_F(LockFileTest, ALockTakenWhileAnIntruderIsBeingMovedAsideStaysInPlace) {
    ASSERT_TRUE(vexa::test::plantSpecialFile(lockPath(), SpecialFile::NamedPipe));
    const QByteArray path = QFile::encodeName(lockPath());
    QLockFile third(lockPath());
    QLockFile fourth(lockPath());
    struct stat live {};
    int turns = 0;
    vexa::platform::setBeforeMoveAsideHookForTesting([&] {
        if (++turns == 1) {
            ASSERT_EQ(::rename(path.constData(), (path + ".moved-aside-by-another").constData()), 0);
            ASSERT_TRUE(third.tryLock(0));
            ASSERT_EQ(::lstat(path.constData(), &live), 0);
        } else {
            fourth.tryLock(0);  // the path is free again only when the live lock was moved
        }
    });
    QLockFile lock(lockPath());
    lock.setStaleLockTime(30000);
    const LockAttempt attempt = vexa::test::returnsPromptly([&] { return tryLockFile(lock, lockPath(), 0); });
    vexa::platform::setBeforeMoveAsideHookForTesting({});

    EXPECT_FALSE(attempt.locked) << "the third window holds it";
    EXPECT_TRUE(attempt.refusal.isEmpty());
    struct stat now {};
    ASSERT_EQ(::lstat(path.constData(), &now), 0);
    EXPECT_TRUE(now.st_dev == live.st_dev && now.st_ino == live.st_ino)
        << "the live lock file stays at its path";
    EXPECT_FALSE(fourth.isLocked());
}

}  // namespace
