// Changes kept while another window holds a shared file's lock past the bound: the record beside
// the file carries them over a window that closed ("a restart": another process), every window's
// lands, a record that is damaged or no file at all is set aside with a word, losing nothing, and a
// change taken by a write that died before its rename is written later all the same.

#include "platform/shared_file.h"

#include "platform/atomic_file.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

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
    void changeInAnotherWindow(const QByteArray& change, const QString& kind = kKind) {
        const pid_t child = ::fork();
        if (child == 0) {
            ManualClock clock;
            SharedFile file(m_path, 4096, clock);
            const SharedFileResult result = file.updateKeeping(kind, change, addLines);
            ::_exit(result.status == SharedFileResult::Status::Kept ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the change was not kept";
    }
    // The same behind a holder of the lock, who lets go once that window closed.
    void keptByAClosedWindow(const QByteArray& change, const QString& kind = kKind) {
        SharedFileLock holder(SharedFile(m_path, 4096).lockPath());
        ASSERT_EQ(holder.tryOnce(), SharedFileLock::Try::Locked);
        changeInAnotherWindow(change, kind);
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

// What may sit where the record belongs is set aside whole under a free name, never followed or
// read, with a word: a change that another window then keeps behind a holder is on disk, and lands
// after that window closed.
TEST_F(SharedFilePendingTest, ADamagedOrOddRecordIsSetAsideAndAChangeKeptBehindAHolderStillLands) {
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
        const QString aside = record + QStringLiteral(".aside1");
        c.plant(record);
        const QFileInfo planted(record);
        const struct {
            bool link, folder;
            qint64 size;
            QString linkedTo;
        } before{planted.isSymLink(), planted.isDir(), planted.size(), planted.symLinkTarget()};
        const QByteArray ownBefore = contentOf(own);
        ASSERT_TRUE(planted.exists() || before.link);

        const SharedFileResult written = file.updateKeeping(kKind, "free", addLines);
        EXPECT_EQ(written.status, SharedFileResult::Status::Written) << written.message.toStdString();
        keptByAClosedWindow("held");
        EXPECT_TRUE(file.applyKept(kKind,
                                   [&](const QList<QByteArray>& changes) {
                                       ASSERT_TRUE(file.updateHeld([&](const FileContent& current) {
                                                           return addLines(current, changes);
                                                       })
                                                       .ok());
                                   })
                        .ok());
        EXPECT_EQ(contentOf(m_path), "free\nheld\n") << "a change said to be kept was lost with its window";
        const QStringList notices = takeSharedFileNotices();
        EXPECT_TRUE(notices.filter(QDir::toNativeSeparators(record)).size() >= 1)
            << "the record was not named: " << notices.join(u'|').toStdString();
        const QFileInfo after(aside);
        EXPECT_TRUE(after.exists() || after.isSymLink()) << "not kept aside";
        EXPECT_EQ(after.isSymLink(), before.link);
        EXPECT_EQ(after.symLinkTarget(), before.linkedTo);
        EXPECT_EQ(after.isDir(), before.folder);
        EXPECT_EQ(after.size(), before.size) << "what was set aside was changed";
        EXPECT_EQ(contentOf(own), ownBefore) << "written through the link";
        for (const QString& path : {record, aside}) {
            QFile::remove(path);
            QDir(path).removeRecursively();
        }
    }
}

// A change the record cannot take (its own lock is in the way) waits in this window alone, and the
// user is told exactly that, never that it is kept.
TEST_F(SharedFilePendingTest, AChangeTheRecordCannotTakeIsSaidToWaitInThisWindowAlone) {
    SharedFile file(m_path, 4096, m_clock);
    ASSERT_TRUE(test::plantSpecialFile(file.pendingPath() + QStringLiteral(".lock"),
                                       test::SpecialFile::FolderWithContent));
    {
        SharedFileLock holder(file.lockPath());
        ASSERT_EQ(holder.tryOnce(), SharedFileLock::Try::Locked);
        const SharedFileResult kept = file.updateKeeping(kKind, "held", addLines);
        EXPECT_EQ(kept.status, SharedFileResult::Status::Kept);
        EXPECT_TRUE(kept.message.contains(QStringLiteral("only if this window stays open")))
            << kept.message.toStdString();
    }
    const QStringList notices = takeSharedFileNotices();
    EXPECT_TRUE(notices.filter(QStringLiteral("your change is kept")).isEmpty())
        << notices.join(u'|').toStdString();
    EXPECT_EQ(notices.filter(QStringLiteral("only if this window stays open")).size(), 1)
        << notices.join(u'|').toStdString();
    // While the window is open, it still lands.
    ASSERT_TRUE(file.updateKeeping(kKind, "next", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "held\nnext\n");
}

namespace {
QByteArray killAtSyncOf;
void killBeforeRename(ReplaceStep step, const QByteArray& target) {
    if (step == ReplaceStep::TemporarySynced && target == killAtSyncOf)
        std::raise(SIGKILL);
}
}  // namespace

// A window killed after its new file was synced but before the rename took the kept changes with a
// mark; a write of another kind moves the file on without them. They were never written, so the next
// write of their kind writes them, once.
TEST_F(SharedFilePendingTest, ChangesTakenByAWriteKilledBeforeItsRenameLandAfterAnotherKindsWrite) {
    SharedFile file(m_path, 4096, m_clock);
    ASSERT_TRUE(file.updateKeeping(kKind, "first", addLines).ok());
    keptByAClosedWindow("kept");
    const pid_t child = ::fork();
    if (child == 0) {
        killAtSyncOf = QFile::encodeName(file.path());
        setReplaceStepObserver(killBeforeRename);
        ManualClock clock;
        SharedFile(m_path, 4096, clock).updateKeeping(kKind, "killed", addLines);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not killed before its rename";
    ASSERT_EQ(contentOf(m_path), "first\n");

    // The Bridge's answer, tag or note write: the file's own change, under its lock.
    ASSERT_TRUE(file.update([](const FileContent& current) { return addLines(current, {"other"}); }).ok());
    ASSERT_TRUE(file.updateKeeping(kKind, "last", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "first\nother\nkept\nlast\n") << "a kept change was taken as written";
    ASSERT_TRUE(file.updateKeeping(kKind, "again", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "first\nother\nkept\nlast\nagain\n") << "written twice";
}

// A change kept behind a hung holder by a window that closed first lands once the lock is free, with
// the next read of the file in any window: no window reads the file without it meanwhile, and the
// window's own retry later finds nothing more to write.
TEST_F(SharedFilePendingTest, AChangeKeptByAClosedWindowLandsWithTheNextReadOnceTheLockIsFree) {
    const QString kind = QStringLiteral("landed lines");
    registerKeptChangesWriter(kind, 4096, [](const QString& path, const QList<QByteArray>& changes) {
        ASSERT_TRUE(SharedFile(path, 4096)
                        .updateHeld([&](const FileContent& current) { return addLines(current, changes); })
                        .ok());
    });
    SharedFile file(m_path, 4096, m_clock);
    ASSERT_TRUE(file.updateKeeping(kind, "first", addLines).ok());
    {
        SharedFileLock holder(file.lockPath());
        ASSERT_EQ(holder.tryOnce(), SharedFileLock::Try::Locked);
        changeInAnotherWindow("kept", kind);
        EXPECT_EQ(file.read().bytes, "first\n") << "written while another window held the lock";
    }
    EXPECT_EQ(file.read().bytes, "first\nkept\n") << "the kept change waits for the next write of its kind";
    EXPECT_FALSE(QFileInfo::exists(file.pendingPath()));
    EXPECT_EQ(takeSharedFileNotices(), QStringList{SharedFile::keptSavedMessage(m_path)});
    ASSERT_TRUE(file.updateKeeping(kind, "next", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "first\nkept\nnext\n") << "written twice";

    // This window keeps one and stays open; another window's read lands it, and this window's own
    // next write does not write it again.
    {
        SharedFileLock holder(file.lockPath());
        ASSERT_EQ(holder.tryOnce(), SharedFileLock::Try::Locked);
        ASSERT_EQ(file.updateKeeping(kind, "mine", addLines).status, SharedFileResult::Status::Kept);
    }
    const pid_t reader = ::fork();
    if (reader == 0)
        ::_exit(SharedFile(m_path, 4096).read().bytes.endsWith("mine\n") ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another window's read did not land it";
    ASSERT_TRUE(file.updateKeeping(kind, "after", addLines).ok());
    EXPECT_EQ(contentOf(m_path), "first\nkept\nnext\nmine\nafter\n");
    EXPECT_FALSE(file.keepsChanges(kind));
}

}  // namespace
}  // namespace vexa::platform
