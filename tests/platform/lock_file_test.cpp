#include "platform/lock_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using vexa::platform::removeAbandonedLockFile;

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

}  // namespace
