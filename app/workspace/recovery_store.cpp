#include "app/workspace/recovery_store.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/lock_file.h"
#include "platform/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtDebug>

namespace vexa::app {

namespace {

// A draft's lock is held for the time of two small writes; a lock of a process that died on
// this machine is taken over at once by QLockFile.
constexpr int kLockWaitMs = 5000;
constexpr int kStaleLockMs = 30000;

}  // namespace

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

QString RecoveryStore::stampFile(const QString& key) {
    const QString folder = directory();
    return folder.isEmpty() ? QString()
                            : VexaHomeService::join(folder, safeName(key) + QStringLiteral(".stamp.txt"));
}

QString RecoveryStore::writableFolder() {
    const QString folder = directory();
    if (folder.isEmpty())
        throw FileSystemError(QStringLiteral("Could not find a folder for recovery files."));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Could not create the folder %1.").arg(folder));
    return folder;
}

void RecoveryStore::writeText(const QString& key, const QString& text, std::optional<qint64> cursor) {
    writableFolder();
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

void removeEntry(const QString& path) {
    const QFileInfo info(path);
    if (!path.isEmpty() && (info.exists() || info.isSymLink()))
        QFile::remove(path);
}

// Decimal digits with an optional sign, blanks around allowed.
std::optional<qint64> readNumber(const QString& path) {
    const std::optional<QByteArray> read = readRecoveryFile(path);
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

std::optional<qint64> RecoveryStore::readCursor(const QString& key) { return readNumber(cursorFile(key)); }

std::optional<qint64> RecoveryStore::readStamp(const QString& key) { return readNumber(stampFile(key)); }

bool RecoveryStore::writeTextIfNewer(const QString& key, const QString& text, std::optional<qint64> caret,
                                     qint64 stamp, qint64 now) {
    writableFolder();
    // Held while the stored stamp is compared and the files replaced: another window's write
    // of the same key cannot land in between.
    const QString lockPath = textFile(key) + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockMs);
    if (const platform::LockAttempt locked = platform::tryLockFile(lock, lockPath, kLockWaitMs); !locked)
        throw FileSystemError(
            locked.refusal.isEmpty()
                ? QStringLiteral("Could not lock %1 for writing.").arg(QDir::toNativeSeparators(lockPath))
                : locked.refusal);
    const std::optional<qint64> stored = readStamp(key);
    if (stored && *stored > stamp && *stored <= now)
        return false;
    // The text first: a crash before the stamp is written leaves the new text with the old
    // stamp, never an old text that looks new.
    if (text.isEmpty()) {
        removeEntry(textFile(key));
        removeEntry(cursorFile(key));
    } else {
        writeFileAtomically(textFile(key), text.toUtf8());
        if (caret)
            writeFileAtomically(cursorFile(key), QByteArray::number(*caret));
        else
            removeEntry(cursorFile(key));
    }
    writeFileAtomically(stampFile(key), QByteArray::number(stamp));
    return true;
}

void RecoveryStore::clear(const QString& key) {
    for (const QString& path : {textFile(key), cursorFile(key), stampFile(key)})
        removeEntry(path);
}

}  // namespace vexa::app
