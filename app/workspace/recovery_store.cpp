#include "app/workspace/recovery_store.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/kit/utf8_text.h"
#include "app/kit/whole_number.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/atomic_file.h"
#include "platform/shared_file.h"
#include "platform/standard_folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QtDebug>
#include <functional>

#include <sys/stat.h>

namespace vexa::app {

namespace {

// The most of a text the store reads; a stamp file is a few lines, and anything larger at its
// path is no record of ours (it is never read whole).
constexpr qint64 kMaxTextSize = office::kMaxPackageSize;
constexpr qint64 kMaxStampFileSize = 4096;

// The three files of a key; empty paths when there is no recovery folder at all.
struct EntryFiles {
    QString text;
    QString caret;
    QString stamp;
};

EntryFiles filesOf(const QString& key) {
    const QString base = platform::StandardFolders::localAppDataOrTempFallback(QStringLiteral("VexaAI"));
    if (base.isEmpty())
        return {};
    QString name = key;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'_' || u == u'.' || u == u'-';
        if (!kept)
            c = u'_';
    }
    const QString folder = VexaHomeService::join(base, QStringLiteral("Recovery"));
    const auto file = [&](const QString& suffix) { return VexaHomeService::join(folder, name + suffix); };
    return {file(QStringLiteral(".txt")), file(QStringLiteral(".cursor.txt")),
            file(QStringLiteral(".stamp.txt"))};
}

// One file of a key's record replaced whole, with the key's lock held (the text's, which guards the
// caret and the stamp beside it too).
void writeHeld(const QString& path, const QByteArray& bytes) {
    throwUnlessOk(platform::SharedFile(path, kMaxTextSize).replaceHeld(bytes));
}

// Runs `work` with the key's lock (the lock of its text file) held; throws the refusal. With
// `whenBusy`, the lock is tried once first, and `whenBusy` runs before the wait when it is taken.
void underLock(const EntryFiles& files, const std::function<void()>& work,
               const std::function<void()>& whenBusy = {}) {
    if (files.text.isEmpty())
        throw FileSystemError(QStringLiteral("Could not find a folder for recovery files."));
    // A missing folder is made by the shared file as it takes the lock.
    platform::SharedFile file(files.text, kMaxTextSize);
    platform::SharedFileResult locked = file.withLock(work, whenBusy ? 0 : platform::kSharedFileLockWaitMs);
    if (whenBusy && locked.status == platform::SharedFileResult::Status::Busy) {
        whenBusy();
        locked = file.withLock(work);
    }
    throwUnlessOk(locked);
}

}  // namespace

QString RecoveryStore::textFile(const QString& key) { return filesOf(key).text; }

void RecoveryStore::writeText(const QString& key, const QString& text, std::optional<qint64> cursor) {
    const EntryFiles files = filesOf(key);
    underLock(files, [&] {
        if (text.isEmpty()) {
            clear(key);
            return;
        }
        // Temporary file beside the target, renamed over it: the previous draft stays readable
        // until the new one is complete, and two windows writing one key never mix their bytes.
        writeHeld(files.text, text.toUtf8());
        if (cursor)
            writeHeld(files.caret, QByteArray::number(*cursor));
    });
}

namespace {

// A missing file is no draft; anything but a regular file is not read (a pipe would block).
std::optional<QByteArray> readRecoveryFile(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // Through the shared file, so a read of a whole record is seen where it runs.
    const office::FileContent file = platform::SharedFile(path, office::kMaxPackageSize).read();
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
        platform::SharedFile(path, kMaxTextSize).remove();
}

// Keeps a leading byte-order mark, so the text reads back exactly as it was written; a sequence cut
// off at the end (a torn write) counts as an error.
std::optional<QString> decodeText(const QByteArray& bytes) {
    return decodeUtf8(bytes, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
}

// What names a text in a stamp file: "none" for no text, else the SHA-1 of its bytes.
const QByteArray kNoText = QByteArrayLiteral("none");
QByteArray textHash(const std::optional<QByteArray>& bytes) {
    return bytes ? QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1).toHex() : kNoText;
}

// The text file as it is on disk, for its hash: none when there is no text; a file that cannot
// be read (too large, not a regular file) gets a name no record carries.
QByteArray diskTextHash(const QString& path) {
    const office::FileContent file = platform::SharedFile(path, kMaxTextSize).read();
    if (file.status == office::FileContent::Status::Missing)
        return kNoText;
    return file.ok() ? textHash(file.bytes) : QByteArrayLiteral("unreadable");
}

// A stamp file: the record that names the stamp of the text it was written with, and that of
// the text it replaced. A stamp file of the older kind holds the bare stamp of whatever text
// lies beside it.
const QByteArray kRecordHeader = QByteArrayLiteral("VexaAI draft record 1");
struct StampRecord {
    bool bare = false;
    std::optional<qint64> stamp;
    QByteArray text;
    std::optional<qint64> caret;
    std::optional<qint64> previousStamp;
    QByteArray previousText;

    QByteArray encode() const {
        const auto number = [](const std::optional<qint64>& value) {
            return value ? QByteArray::number(*value) : kNoText;
        };
        return kRecordHeader + "\nstamp " + number(stamp) + "\ntext " + text + "\ncaret " + number(caret) +
               "\nprevious-stamp " + number(previousStamp) + "\nprevious-text " + previousText + '\n';
    }

    // The stamp of the text whose hash is `onDisk`; none when the record names neither.
    std::optional<qint64> stampOf(const QByteArray& onDisk) const {
        if (bare || onDisk == text)
            return stamp;
        if (onDisk == previousText)
            return previousStamp;
        return std::nullopt;
    }
};

std::optional<StampRecord> parseRecord(const QByteArray& bytes) {
    if (!bytes.startsWith(kRecordHeader)) {
        const std::optional<qint64> bare = parseWholeNumber(bytes);
        return bare ? std::optional(StampRecord{true, bare, {}, {}, {}, {}}) : std::nullopt;
    }
    StampRecord record;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray name = line.left(space);
        const QByteArray value = line.mid(space + 1).trimmed();
        if (name == "stamp")
            record.stamp = parseWholeNumber(value);
        else if (name == "text")
            record.text = value;
        else if (name == "caret")
            record.caret = parseWholeNumber(value);
        else if (name == "previous-stamp")
            record.previousStamp = parseWholeNumber(value);
        else if (name == "previous-text")
            record.previousText = value;
    }
    if (record.text.isEmpty())
        return std::nullopt;
    return record;
}

// Never more than a record's size is read: whatever is larger at the path is no record.
std::optional<StampRecord> readStampRecord(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    const office::FileContent file = platform::SharedFile(path, kMaxStampFileSize).read();
    return file.ok() ? parseRecord(file.bytes) : std::nullopt;
}

// Writing follows no link and replaces nothing but a regular file of a draft's size: whatever else
// lies at one of a draft's paths is refused, in the shared files' words, before anything is written.
void refuseWhatIsInTheWay(const QStringList& paths) {
    for (const QString& path : paths) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        if (!S_ISREG(info.st_mode))
            throw FileSystemError(platform::inTheWayRefusal(path, platform::entryKind(info.st_mode),
                                                            QStringLiteral("a draft")));
        if (info.st_size > kMaxTextSize)
            throw FileSystemError(platform::inTheWayRefusal(
                path, QStringLiteral("a file far larger than a draft"), QStringLiteral("a draft")));
    }
}

}  // namespace

std::optional<QString> RecoveryStore::readText(const QString& key) {
    const std::optional<QByteArray> read = readRecoveryFile(textFile(key));
    return read ? decodeText(*read) : std::nullopt;
}

std::optional<qint64> RecoveryStore::readCursor(const QString& key) {
    const std::optional<QByteArray> read = readRecoveryFile(filesOf(key).caret);
    return read ? parseWholeNumber(*read) : std::nullopt;
}

std::optional<qint64> RecoveryStore::readStamp(const QString& key) {
    const EntryFiles files = filesOf(key);
    const std::optional<StampRecord> record = readStampRecord(files.stamp);
    if (!record)
        return std::nullopt;
    return record->bare ? record->stamp : record->stampOf(diskTextHash(files.text));
}

std::optional<RecoveryStore::Record> RecoveryStore::readRecord(const QString& key) {
    const EntryFiles files = filesOf(key);
    const std::optional<QByteArray> read = readRecoveryFile(files.text);
    const std::optional<QString> text = read ? decodeText(*read) : std::nullopt;
    if (!text)
        return std::nullopt;
    const std::optional<StampRecord> record = readStampRecord(files.stamp);
    // The caret the record was written with belongs to its text; a crash may have cut the
    // caret file's write short.
    const QByteArray onDisk = textHash(read);
    if (record && !record->bare && record->text == onDisk)
        return Record{*text, record->caret, record->stamp};
    return Record{*text, readCursor(key), record ? record->stampOf(onDisk) : std::nullopt};
}

bool RecoveryStore::writeTextIfNewer(const QString& key, const QString& text, std::optional<qint64> caret,
                                     qint64 stamp, platform::Clock& clock,
                                     const std::function<void()>& whenBusy) {
    const EntryFiles files = filesOf(key);
    bool written = false;
    // Held while the stored stamp is compared and the files replaced: another window's write
    // of the same key cannot land in between.
    const auto write = [&] {
        refuseWhatIsInTheWay({files.stamp, files.text, files.caret});
        const std::optional<StampRecord> stored = readStampRecord(files.stamp);
        const QByteArray onDisk = diskTextHash(files.text);
        const std::optional<qint64> storedStamp = stored ? stored->stampOf(onDisk) : std::nullopt;
        // The time of this write, not of its queueing: a save that waited behind another window's
        // newer one must not take that one's stamp for a clock set back.
        const qint64 now = clock.now().toMSecsSinceEpoch();
        if (storedStamp && *storedStamp > stamp && *storedStamp <= now)
            return;
        const QByteArray bytes = text.toUtf8();
        // The record first: until the text is replaced, the text on disk still matches its
        // previous stamp; after, its new one.
        StampRecord record;
        record.stamp = stamp;
        record.text = textHash(text.isEmpty() ? std::nullopt : std::optional(bytes));
        record.caret = text.isEmpty() ? std::nullopt : caret;
        record.previousStamp = storedStamp;
        record.previousText = onDisk;
        writeHeld(files.stamp, record.encode());
        if (text.isEmpty()) {
            removeEntry(files.text);
            removeEntry(files.caret);
        } else {
            writeHeld(files.text, bytes);
            if (caret)
                writeHeld(files.caret, QByteArray::number(*caret));
            else
                removeEntry(files.caret);
        }
        written = true;
    };
    underLock(files, write, whenBusy);
    return written;
}

void RecoveryStore::clear(const QString& key) {
    const EntryFiles files = filesOf(key);
    for (const QString& path : {files.text, files.caret, files.stamp})
        removeEntry(path);
}

}  // namespace vexa::app
