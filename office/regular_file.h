#pragma once

#include <QByteArray>
#include <QString>

namespace vexa::office {

// Everything a package may unpack to, and so the most any reader takes from one user's file.
// Real workbooks and documents stay far below; a tiny file can claim far more.
inline constexpr qint64 kMaxPackageSize = qint64(512) << 20;

// A user's file read whole. Only a regular file (links followed) is opened, and never more
// than `maxSize` bytes are taken: a project unpacked from an archive can put a named pipe or a
// link to a device where a workbook belongs, and reading that would block or fill memory.
struct FileContent {
    enum class Status { Ok, Missing, NotRegular, TooLarge, Failed };
    Status status = Status::Failed;
    QByteArray bytes;  // empty unless Ok
    QString reason;    // why it was not read, to end a message ("Could not read <path>: <reason>")

    bool ok() const { return status == Status::Ok; }
};

FileContent readRegularFile(const QString& path, qint64 maxSize = kMaxPackageSize);

}  // namespace vexa::office
