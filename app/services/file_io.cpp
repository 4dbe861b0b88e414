#include "app/services/file_io.h"

#include "app/services/service_error.h"

#include <QFile>
#include <QSaveFile>

#include <unistd.h>

namespace vexa::app {

namespace {
[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason) {
    throw FileSystemError(QStringLiteral("%1 %2: %3").arg(what, path, reason));
}
}  // namespace

void writeFileFlushed(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Could not write"), path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("Could not write"), path, file.errorString());
    // Durable before the caller reports success.
    if (::fsync(file.handle()) != 0)
        fail(QStringLiteral("Could not write"), path, QStringLiteral("the data could not be flushed to disk"));
    file.close();
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Could not write"), path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("Could not write"), path, file.errorString());
}

QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Could not read"), path, file.errorString());
    return file.readAll();
}

}  // namespace vexa::app
