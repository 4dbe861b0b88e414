// Changes kept while another window holds a shared file's lock past the bound: the record beside
// the file carries them over a window that closed ("a restart": another process), every window's
// lands, and a record that is damaged or no file at all is refused with a word, losing nothing else.

#include "platform/shared_file.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace vexa::platform {
namespace {

const QString kKind = QStringLiteral("lines");

// The store of these tests: a file of lines, each change one line added.
SharedFile::Change addLines(const FileContent& current, const QList<QByteArray>& changes) {
    QByteArray bytes = current.ok() ? current.bytes : QByteArray();
    for (const QByteArray& change : changes)
        bytes += change + '\n';
    return SharedFile::Change::replace(bytes);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

class SharedFilePendingTest : public testing::Test {
protected:
    SharedFilePendingTest() { takeSharedFileNotices(); }
    ~SharedFilePendingTest() override { takeSharedFileNotices(); }

    // Another window, a process of its own that ends once it made its change behind the holder.
    void changeInAnotherWindow(const QByteArray& change) {
        const pid_t child = ::fork();
        if (child == 0) {
            ManualClock clock;
            SharedFile file(m_path, 4096, clock);
            const SharedFileResult result = file.updateKeeping(kKind, change, addLines);
            ::_exit(result.status == SharedFileResult::Status::Kept ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the change was not kept";
    }

    QTemporaryDir m_dir;
    const QString m_path = m_dir.filePath(QStringLiteral("words.txt"));
    ManualClock m_clock;
};

TEST_F(SharedFilePendingTest, ChangesKeptBehindAHolderLandInOrderWithTheNextWriteAfterARestart) {
    SharedFile file(m_path, 4096, m_clock);
    ASSERT_TRUE(file.updateKeeping(kKind, "first", addLines).ok());
    {
        SharedFileLock holder(file.lockPath());
        ASSERT_EQ(holder.tryOnce(), SharedFileLock::Try::Locked);
        changeInAnotherWindow("second");
        changeInAnotherWindow("third");
        EXPECT_EQ(contentOf(m_path), "first\n") << "written while another window held the lock";
        EXPECT_TRUE(QFileInfo::exists(file.pendingPath()));
    }
    // A window of its own, opened later: what the closed windows kept lands before its change.
    SharedFile later(m_path, 4096, m_clock);
    const SharedFileResult written = later.updateKeeping(kKind, "fourth", addLines);
    EXPECT_EQ(written.status, SharedFileResult::Status::Written) << written.message.toStdString();
    EXPECT_EQ(contentOf(m_path), "first\nsecond\nthird\nfourth\n");
    EXPECT_FALSE(QFileInfo::exists(file.pendingPath())) << "the record stays once it was written";
    EXPECT_EQ(takeSharedFileNotices(), QStringList{SharedFile::keptSavedMessage(m_path)});
    // Written once: the next write adds only its own.
    ASSERT_TRUE(later.updateKeeping(kKind, "fifth", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "first\nsecond\nthird\nfourth\nfifth\n");
}

TEST_F(SharedFilePendingTest, AChangeKeptInThisWindowIsToldOnceAndLandsWhenTheLockIsFree) {
    SharedFile file(m_path, 4096, m_clock);
    {
        SharedFileLock holder(file.lockPath());
        ASSERT_EQ(holder.tryOnce(), SharedFileLock::Try::Locked);
        const qint64 before = m_clock.elapsedMs();
        EXPECT_EQ(file.updateKeeping(kKind, "one", addLines).status, SharedFileResult::Status::Kept);
        EXPECT_LE(m_clock.elapsedMs() - before, kSharedFileLockBoundMs) << "the wait is bounded";
        // Behind a change of its kind already kept, the next one waits no more.
        const qint64 second = m_clock.elapsedMs();
        EXPECT_EQ(file.updateKeeping(kKind, "two", addLines).status, SharedFileResult::Status::Kept);
        EXPECT_LT(m_clock.elapsedMs() - second, 100);
        EXPECT_EQ(takeSharedFileNotices(), QStringList{SharedFile::keptMessage(m_path)});
        EXPECT_EQ(
            file.applyKept(kKind, [](const QList<QByteArray>&) { FAIL() << "written behind the holder"; })
                .status,
            SharedFileResult::Status::Kept);
    }
    QList<QByteArray> applied;
    EXPECT_TRUE(file.applyKept(kKind, [&](const QList<QByteArray>& changes) { applied = changes; }).ok());
    EXPECT_EQ(applied, (QList<QByteArray>{"one", "two"}));
    EXPECT_EQ(takeSharedFileNotices(), QStringList{SharedFile::keptSavedMessage(m_path)});
    EXPECT_FALSE(file.keepsChanges(kKind));
    EXPECT_EQ(file.applyKept(kKind, [](const QList<QByteArray>&) { FAIL() << "written twice"; }).status,
              SharedFileResult::Status::Unchanged);
}

TEST_F(SharedFilePendingTest, ARecordOfAnotherKindOrAWriteThatFailedKeepsItsChanges) {
    SharedFile file(m_path, 4096, m_clock);
    {
        SharedFileLock holder(file.lockPath());
        ASSERT_EQ(holder.tryOnce(), SharedFileLock::Try::Locked);
        changeInAnotherWindow("kept");
    }
    // Another store of the same file leaves them for their own.
    ASSERT_TRUE(file.updateKeeping(QStringLiteral("other"), "other", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "other\n");
    // A write that throws writes nothing and forgets nothing.
    EXPECT_THROW(file.withLockKeeping(
                     kKind, "lost?", [](const QList<QByteArray>&) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    ASSERT_TRUE(file.updateKeeping(kKind, "last", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "other\nkept\nlast\n");
}

// A change kept after a failure that was no held lock (told as that failure): the next write lands
// it first and says nothing of a lock being free.
TEST_F(SharedFilePendingTest, AChangeKeptAfterAnotherFailureLandsFirstWithoutSayingALockIsFree) {
    SharedFile file(m_path, 4096, m_clock);
    keepSharedFileChange(file, kKind, "kept");
    EXPECT_EQ(sharedFileChangesKept(file, kKind), QList<QByteArray>{"kept"});
    ASSERT_TRUE(file.updateKeeping(kKind, "next", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "kept\nnext\n");
    EXPECT_TRUE(sharedFileChangesKept(file, kKind).isEmpty());
    EXPECT_EQ(takeSharedFileNotices(), QStringList{});
}

// What may sit where the record belongs: each is refused with a word and left as it is, and the
// change written meanwhile, or kept in memory behind a holder, still lands.
TEST_F(SharedFilePendingTest, ADamagedOrOddRecordIsRefusedWithAWordAndLosesNothingElse) {
    struct Case {
        const char* name;
        std::function<void(const QString& at)> plant;
    };
    const QString own = m_dir.filePath(QStringLiteral("mine.txt"));
    const Case cases[] = {
        {"damaged record", [](const QString& at) { writeBytes(at, "VexaAI kept changes 1\n[{"); }},
        {"another program's file", [](const QString& at) { writeBytes(at, "hello"); }},
        {"link to a file of the test's own",
         [&own](const QString& at) {
             writeBytes(own, "VexaAI kept changes 1\n[]");
             QFile::link(own, at);
         }},
        {"dangling link",
         [](const QString& at) { test::plantSpecialFile(at, test::SpecialFile::DanglingLink); }},
        {"named pipe", [](const QString& at) { test::plantSpecialFile(at, test::SpecialFile::NamedPipe); }},
        {"folder",
         [](const QString& at) { test::plantSpecialFile(at, test::SpecialFile::FolderWithContent); }},
        {"huge sparse file",
         [](const QString& at) { test::plantSpecialFile(at, test::SpecialFile::HugeSparseFile); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_path);
        SharedFile file(m_path, 4096, m_clock);
        const QString record = file.pendingPath();
        c.plant(record);
        const QFileInfo before(record);
        const QByteArray ownBefore = contentOf(own);
        ASSERT_TRUE(before.exists() || before.isSymLink());

        const SharedFileResult written = file.updateKeeping(kKind, "free", addLines);
        EXPECT_EQ(written.status, SharedFileResult::Status::Written) << written.message.toStdString();
        {
            SharedFileLock holder(file.lockPath());
            ASSERT_EQ(holder.tryOnce(), SharedFileLock::Try::Locked);
            EXPECT_EQ(file.updateKeeping(kKind, "held", addLines).status, SharedFileResult::Status::Kept);
        }
        EXPECT_TRUE(file.applyKept(kKind,
                                   [&](const QList<QByteArray>& changes) {
                                       ASSERT_TRUE(file.updateHeld([&](const FileContent& current) {
                                                           return addLines(current, changes);
                                                       })
                                                       .ok());
                                   })
                        .ok());
        EXPECT_EQ(contentOf(m_path), "free\nheld\n") << "a change was lost";
        const QStringList notices = takeSharedFileNotices();
        EXPECT_TRUE(notices.filter(QDir::toNativeSeparators(record)).size() >= 1)
            << "the record was not named: " << notices.join(u'|').toStdString();
        const QFileInfo after(record);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size()) << "the record was changed";
        EXPECT_EQ(contentOf(own), ownBefore) << "written through the link";
        QFile::remove(record);
        QDir(record).removeRecursively();
    }
}

}  // namespace
}  // namespace vexa::platform
