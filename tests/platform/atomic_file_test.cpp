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

TEST(ReplaceFileAtomically, ReplacesTheContentKeepingModeAndLinks) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    writePlain(file, "old content");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const QString link = dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(file, link));

    EXPECT_EQ(replaceFileAtomically(file, "new"), QString());
    EXPECT_EQ(readAll(file), QByteArray("new"));
    EXPECT_EQ(modeOf(file), mode_t(0640));

    EXPECT_EQ(replaceFileAtomically(link, "through the link"), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(file), QByteArray("through the link"));

    const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));
    EXPECT_EQ(replaceFileAtomically(fresh, QByteArray()), QString());
    EXPECT_TRUE(QFileInfo(fresh).isFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("fresh.bin"), QStringLiteral("link.json"), QStringLiteral("settings.json")}));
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
