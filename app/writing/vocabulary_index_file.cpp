#include "app/writing/vocabulary_index_file.h"

#include "platform/shared_file_write.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>

namespace vexa::app {

namespace {

constexpr quint32 kMagic = 0x56584958;  // "VXIX"
constexpr quint32 kFormat = 1;
// More words than any vocabulary holds: a larger count is a damaged file, not a reason to allocate.
constexpr quint32 kMaxWords = 5'000'000;
// Two empty texts (a length each) and two doubles.
constexpr qsizetype kMinWordBytes = 4 + 4 + 8 + 8;
// Far above the index of any vocabulary a person keeps (20,000 words take about 1.5 MB): a larger
// file is not ours, and is never read.
constexpr qint64 kMaxIndexBytes = qint64(64) << 20;

QString absoluteWorkbook(const QString& workbook) { return QFileInfo(workbook).absoluteFilePath(); }

// The heading: what the copy was made from. Answers whether it is the workbook as `stamp` has it.
bool readHeading(QDataStream& in, const QString& workbook, const FileStamp& stamp) {
    quint32 magic = 0;
    quint32 format = 0;
    QString path;
    qint64 size = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    in >> magic >> format >> path >> size >> inode >> modifiedNs;
    return in.status() == QDataStream::Ok && magic == kMagic && format == kFormat &&
           path == absoluteWorkbook(workbook) && stamp.size == size && stamp.inode == inode &&
           stamp.modifiedNs == modifiedNs;
}

}  // namespace

QString VocabularyIndexFile::pathFor(const QString& workbook) {
    const QByteArray key =
        QCryptographicHash::hash(absoluteWorkbook(workbook).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("VexaAI/vocabulary/") + QString::fromLatin1(key) + QStringLiteral(".index"));
}

QByteArray VocabularyIndexFile::encode(const QString& workbook, const FileStamp& stamp,
                                       const QList<IndexedWord>& index) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kFormat << absoluteWorkbook(workbook) << qint64(stamp.size) << quint64(stamp.inode)
        << qint64(stamp.modifiedNs) << quint32(index.size());
    for (const IndexedWord& word : index)
        out << word.key << word.word << word.completionScore << word.personalScore;
    return bytes;
}

void VocabularyIndexFile::write(const QString& workbook, const FileStamp& stamp,
                                const QList<IndexedWord>& index) {
    // Under the index's lock and in one rename: a reader sees the old copy or the new one, and two
    // workers or two windows writing it at once take turns.
    platform::SharedFile file(pathFor(workbook), kMaxIndexBytes);
    const platform::SharedFileResult result =
        platform::writeWholeSharedFile(file, encode(workbook, stamp, index));
    if (!result.ok())
        qWarning().noquote() << "Personal vocabulary: could not keep its index -" << result.message;
}

std::optional<QList<IndexedWord>> VocabularyIndexFile::read(const QString& workbook) {
    // Only a regular file of a bounded size: a pipe put at the path would hold the read (and the
    // exit behind it) forever, and a link to a device would be read without end. Either is
    // simply not used, and the index is made anew from the workbook.
    const platform::FileContent content = platform::SharedFile(pathFor(workbook), kMaxIndexBytes).read();
    const std::optional<FileStamp> now = FileStamp::of(workbook);
    if (!content.ok() || !now)
        return std::nullopt;
    return decode(content.bytes, workbook, *now);
}

std::optional<QList<IndexedWord>>
VocabularyIndexFile::decode(const QByteArray& bytes, const QString& workbook, const FileStamp& stamp) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 count = 0;
    if (!readHeading(in, workbook, stamp))
        return std::nullopt;
    in >> count;
    if (in.status() != QDataStream::Ok || count > kMaxWords)
        return std::nullopt;
    // Each word takes at least kMinWordBytes: a damaged count never reserves more than the file holds.
    QList<IndexedWord> index;
    index.reserve(std::min<qsizetype>(count, bytes.size() / kMinWordBytes));
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        IndexedWord word;
        in >> word.key >> word.word >> word.completionScore >> word.personalScore;
        index.append(std::move(word));
    }
    // Completions search it by halves: it must be whole and in key order.
    const bool sorted =
        std::is_sorted(index.cbegin(), index.cend(),
                       [](const IndexedWord& a, const IndexedWord& b) { return a.key < b.key; });
    if (in.status() != QDataStream::Ok || !in.atEnd() || !sorted)
        return std::nullopt;
    return index;
}
}  // namespace vexa::app
