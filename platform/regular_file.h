#pragma once

#include <QByteArray>
#include <QString>

namespace vexa::platform {

// A user's file read whole (readRegularFile in platform/shared_file.h, which reads every one).
struct FileContent {
    enum class Status { Ok, Missing, NotRegular, TooLarge, Failed };
    Status status = Status::Failed;
    QByteArray bytes;  // empty unless Ok
    QString reason;    // why it was not read, to end a message ("Could not read <path>: <reason>")

    bool ok() const { return status == Status::Ok; }
};

}  // namespace vexa::platform
