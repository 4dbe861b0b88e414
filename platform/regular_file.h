#pragma once

#include <QByteArray>
#include <QString>

namespace vexa::platform {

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

FileContent readRegularFile(const QString& path, qint64 maxSize);

}  // namespace vexa::platform
