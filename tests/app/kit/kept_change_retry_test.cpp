// A change kept behind another window's lock is tried again on the file-work queue, after pauses
// that grow to a bound on the file's clock, and lands once the lock is free, with nobody writing.

#include "app/kit/kept_change_retry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vexa::app {
namespace {

using platform::SharedFile;
using platform::SharedFileResult;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

TEST(KeptChangeRetryTest, AKeptChangeLandsOnceTheLockIsFreeWithPausesThatGrowToABound) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.txt"));
    platform::ManualClock clock;
    SharedFile file(path, 4096, clock);
    const SharedFile::MergeChanges addLines = [](const platform::FileContent& current,
                                                 const QList<QByteArray>& changes) {
        QByteArray bytes = current.ok() ? current.bytes : QByteArray();
        for (const QByteArray& change : changes)
            bytes += change + '\n';
        return SharedFile::Change::replace(bytes);
    };
    platform::takeSharedFileNotices();
    auto holder = std::make_unique<platform::SharedFileLock>(file.lockPath());
    ASSERT_EQ(holder->tryOnce(), platform::SharedFileLock::Try::Locked);

    EXPECT_EQ(updateKeeping(file, QStringLiteral("rows"), "kept", addLines, FileWork::OnCallerThread).status,
              SharedFileResult::Status::Kept);
    EXPECT_EQ(platform::takeSharedFileNotices(), QStringList{SharedFile::keptMessage(path)});
    EXPECT_EQ(keptChangeRetriesWaiting(), 1);

    // Still held: each try finds it so, and the pause before the next doubles up to its bound.
    qint64 pause = kKeptRetryFirstPause.count();
    for (int tries = 0; tries < 8; ++tries) {
        clock.advance(std::chrono::milliseconds(pause - 1));
        EXPECT_FALSE(QFileInfo::exists(path)) << "tried before its pause ended";
        clock.advance(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
        EXPECT_EQ(keptChangeRetriesWaiting(), 1) << "the retry gave up while the lock was held";
        pause = std::min<qint64>(pause * 2, kKeptRetryLongestPause.count());
    }
    EXPECT_EQ(pause, kKeptRetryLongestPause.count());
    EXPECT_TRUE(platform::takeSharedFileNotices().isEmpty()) << "told again while it still waits";

    holder.reset();
    clock.advance(std::chrono::milliseconds(pause));
    QCoreApplication::processEvents();
    EXPECT_EQ(contentOf(path), "kept\n");
    EXPECT_EQ(keptChangeRetriesWaiting(), 0);
    EXPECT_EQ(platform::takeSharedFileNotices(), QStringList{SharedFile::keptSavedMessage(path)});
}

TEST(KeptChangeRetryTest, WorkbookRowsReadBackAsTheyWereKept) {
    using office::CellValue;
    const QList<QList<CellValue>> rows{
        {CellValue::text(QStringLiteral("ChatGPT")), CellValue::integer(42), CellValue::number(0.5)},
        {CellValue::empty(), CellValue::boolean(true), CellValue::text(QStringLiteral("\u00e9\u4e2d"))},
        {}};
    EXPECT_EQ(decodeKeptRows(encodeKeptRows(rows)), rows);
    // Bytes that are no kept rows, or are cut short, read as none.
    QByteArray cut = encodeKeptRows(rows);
    cut.chop(3);
    EXPECT_FALSE(decodeKeptRows(cut));
    EXPECT_FALSE(decodeKeptRows("VexaAI"));
}

}  // namespace
}  // namespace vexa::app
