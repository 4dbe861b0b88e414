#include "platform/atomic_file.h"

#include "tests/support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace vexa::platform {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePlain(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ReplaceFileAtomically, ReplacesTheContentKeepingTheMode) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    writePlain(file, "old content");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);

    EXPECT_EQ(replaceFileAtomically(file, "new"), QString());
    EXPECT_EQ(readAll(file), QByteArray("new"));
    EXPECT_EQ(modeOf(file), mode_t(0640));

    const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));
    EXPECT_EQ(replaceFileAtomically(fresh, QByteArray()), QString());
    EXPECT_TRUE(QFileInfo(fresh).isFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("fresh.bin"), QStringLiteral("settings.json")}));
}

// A write never reaches through a link, and nothing but a regular file is replaced: each is left
// as it was, with a sentence that names it, and no temporary file stays beside it. So is an append.
TEST(ReplaceFileAtomically, WhatIsNoFileAtTheTargetIsRefusedAndLeftAsItIs) {
    const struct {
        const char* what;
        std::function<bool(const QString& target, const QString& own)> plant;
    } cases[] = {
        {"a link", [](const QString& target, const QString& own) { return QFile::link(own, target); }},
        {"a link", [](const QString& target,
                      const QString& own) { return QFile::link(own + QStringLiteral(".nowhere"), target); }},
        {"a folder", [](const QString& target, const QString&) { return QDir().mkdir(target); }},
        {"a named pipe",
         [](const QString& target, const QString&) {
             return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0;
         }},
    };
    const std::function<QString(const QString&, bool*)> writers[] = {
        [](const QString& target, bool* refused) {
            return replaceFileAtomically(target, "index bytes", refused);
        },
        [](const QString& target, bool* refused) {
            return appendToFile(
                target, [](qint64, char) { return QByteArray("a line\n"); }, refused);
        },
    };
    for (const auto& c : cases) {
        for (const auto& write : writers) {
            SCOPED_TRACE(c.what);
            QTemporaryDir dir;
            const QString own = dir.filePath(QStringLiteral("notes.txt"));
            writePlain(own, "the user's notes");
            const QString target = dir.filePath(QStringLiteral("words.index"));
            ASSERT_TRUE(c.plant(target, own));
            struct stat before {};
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &before), 0);

            bool refused = false;
            EXPECT_EQ(
                write(target, &refused),
                QStringLiteral("%1 is %2 where VexaAI keeps a file of its own. Move it away and try again.")
                    .arg(target, QString::fromLatin1(c.what)));
            EXPECT_TRUE(refused);
            EXPECT_EQ(readAll(own), QByteArray("the user's notes"));
            struct stat after {};
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(QDir(dir.path())
                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                     QDir::Name),
                      (QStringList{QStringLiteral("notes.txt"), QStringLiteral("words.index")}));
        }
    }
}

// A link put at the target while the new content is being written is replaced by the rename, as
// the entry it is: what it points to is never written.
TEST(ReplaceFileAtomically, ALinkPutThereMidWriteIsReplacedNotFollowed) {
    static QString target;
    static QString own;
    QTemporaryDir dir;
    own = dir.filePath(QStringLiteral("notes.txt"));
    target = dir.filePath(QStringLiteral("words.index"));
    writePlain(own, "the user's notes");
    writePlain(target, "old index");
    setReplaceStepObserver([](ReplaceStep step, const QByteArray&) {
        if (step == ReplaceStep::TemporarySynced && QFile::remove(target))
            QFile::link(own, target);
    });
    EXPECT_EQ(replaceFileAtomically(target, "new index"), QString());
    setReplaceStepObserver(nullptr);
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readAll(target), QByteArray("new index"));
    EXPECT_EQ(readAll(own), QByteArray("the user's notes"));
}

// Each way a write can fail leaves the old file as it was and no temporary file beside it.
TEST(ReplaceFileAtomically, FailureKeepsTheOldFileAndLeavesNothingBehind) {
    const QByteArray old = "{\"version\": 1, \"values\": {}}\n";
    const QByteArray large = test::incompressibleText(8 * 1024).toLatin1();
    struct Case {
        const char* name;
        // Writes `large` over `file` under the failing condition; returns the reason, or
        // nothing when the condition cannot be made here.
        std::function<std::optional<QString>(const QString& file)> write;
    };
    const Case cases[] = {
        {"file size limit (stands in for a full disk)",
         [&](const QString& file) -> std::optional<QString> {
             const test::FileSizeLimit limit(4096);
             return replaceFileAtomically(file, large);
         }},
        {"target is a folder",
         [&](const QString& file) -> std::optional<QString> {
             QFile::remove(file);
             QDir().mkdir(file);
             const QString reason = replaceFileAtomically(file, large);
             QDir().rmdir(file);
             writePlain(file, old);
             return reason;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.json"));
        writePlain(file, old);
        const std::optional<QString> reason = c.write(file);
        ASSERT_TRUE(reason);
        EXPECT_FALSE(reason->isEmpty());
        EXPECT_EQ(readAll(file), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("preferences.json")});
    }

    QTemporaryDir dir;
    EXPECT_FALSE(replaceFileAtomically(dir.filePath(QStringLiteral("missing/file")), old).isEmpty());
}

TEST(ReplaceFileAtomically, FullDiskKeepsTheOldFile) {
    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString file = disk.filePath(QStringLiteral("Bridge.xlsx"));
    const QByteArray old(1000, 'o');
    writePlain(file, old);
    ASSERT_GT(disk.fillLeaving(4096), 0);

    const QString reason = replaceFileAtomically(file, QByteArray(8 * 1024, 'n'));
    EXPECT_EQ(reason, qt_error_string(ENOSPC));
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("Bridge.xlsx")});
    // What still fits is written.
    EXPECT_EQ(replaceFileAtomically(file, "small"), QString());
    EXPECT_EQ(readAll(file), QByteArray("small"));
}

}  // namespace
}  // namespace vexa::platform
