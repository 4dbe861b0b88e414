#include "app/workspace/recovery_store.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtDebug>

namespace vexa::app {

QString RecoveryStore::directory() {
    const QString base = platform::StandardFolders::localAppDataOrTempFallback(QStringLiteral("VexaAI"));
    if (base.isEmpty())
        return {};
    return VexaHomeService::join(base, QStringLiteral("Recovery"));
}

QString RecoveryStore::safeName(const QString& key) {
    QString name = key;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'_' || u == u'.' || u == u'-';
        if (!kept)
            c = u'_';
    }
    return name;
}

// Empty when there is no recovery folder at all.
QString RecoveryStore::textFile(const QString& key) {
    const QString folder = directory();
    return folder.isEmpty() ? QString()
                            : VexaHomeService::join(folder, safeName(key) + QStringLiteral(".txt"));
}

QString RecoveryStore::cursorFile(const QString& key) {
    const QString folder = directory();
    return folder.isEmpty() ? QString()
                            : VexaHomeService::join(folder, safeName(key) + QStringLiteral(".cursor.txt"));
}

void RecoveryStore::writeText(const QString& key, const QString& text, std::optional<qint64> cursor) {
    const QString folder = directory();
    if (folder.isEmpty())
        throw FileSystemError(QStringLiteral("Could not find a folder for recovery files."));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Could not create the folder %1.").arg(folder));
    if (text.isEmpty()) {
        clear(key);
        return;
    }
    // Temporary file beside the target, renamed over it: the previous draft stays readable
    // until the new one is complete, and two windows writing one key never mix their bytes.
    writeFileAtomically(textFile(key), text.toUtf8());
    if (cursor)
        writeFileAtomically(cursorFile(key), QByteArray::number(*cursor));
}

namespace {

// A missing file is no draft; anything but a regular file is not read (a pipe would block).
std::optional<QByteArray> readRecoveryFile(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const office::FileContent file = office::readRegularFile(path);
    if (file.status == office::FileContent::Status::Missing)
        return std::nullopt;
    if (!file.ok()) {
        qWarning().noquote() << "Recovery: could not read" << QDir::toNativeSeparators(path) << "-"
                             << file.reason;
        return std::nullopt;
    }
    return file.bytes;
}

}  // namespace

std::optional<QString> RecoveryStore::readText(const QString& key) {
    const std::optional<QByteArray> read = readRecoveryFile(textFile(key));
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
    // Keeps a leading byte-order mark, so the text reads back exactly as it was written;
    // stateless, so a sequence cut off at the end (a torn write) counts as an error.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<qint64> RecoveryStore::readCursor(const QString& key) {
    const std::optional<QByteArray> read = readRecoveryFile(cursorFile(key));
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString digits = QString::fromUtf8(bytes).trimmed();
    if (!integer.match(digits).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void RecoveryStore::clear(const QString& key) {
    for (const QString& path : {textFile(key), cursorFile(key)}) {
        const QFileInfo info(path);
        if (!path.isEmpty() && (info.exists() || info.isSymLink()))
            QFile::remove(path);
    }
}

}  // namespace vexa::app
