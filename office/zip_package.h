#pragma once

// ZIP containers of DOCX and XLSX packages, built on libzip and kept in memory.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vexa::office {

// Deflate level used when nothing else is asked for; workbooks ask for a faster one.
inline constexpr int kDefaultDeflateLevel = 6;

// A ZIP archive holding the named parts in the given order, deflated. Returns an empty array
// when the archive cannot be built (an empty or repeated part name, or out of memory).
QByteArray writeZipPackage(const QList<QPair<QString, QByteArray>>& parts,
                           int deflateLevel = kDefaultDeflateLevel);

// A part for the archive below: its bytes, or, with `sourceEntry` set, the entry of that index
// of the source archive, copied as stored (still deflated) instead of being deflated again. The
// bytes must still be given: they are used when the entry cannot be copied as it is.
// With `compressed` set, the part's raw deflate data, compressed by the caller: written as it is,
// `data` unused. With `extraFieldId` set, `extraField` goes into the entry's extra field under it.
struct CompressedEntry {
    QByteArray data;  // raw deflate
    quint32 crc = 0;  // of the inflated bytes
    qint64 size = 0;  // inflated
    // Or, in place of `data`, the raw deflate in pieces, written one after the other: a piece may
    // be made with QByteArray::fromRawData over `keep`, so that the stored bytes a large entry is
    // joined from are written as they lie, never copied into a buffer of their own.
    QList<QByteArray> pieces{};
    QByteArray keep{};

    qint64 compressedSize() const;
};
struct ZipPartOut {
    QString name;
    QByteArray data;
    int sourceEntry = -1;
    std::shared_ptr<const CompressedEntry> compressed{};
    quint16 extraFieldId = 0;
    QByteArray extraField{};
};
// As above, copying unchanged deflated entries of `source` (the archive the parts were read from).
QByteArray writeZipPackage(const QList<ZipPartOut>& parts, int deflateLevel, const QByteArray& source);

// A large buffer about to be filled: the whole 2 MiB pages within it are backed by huge pages
// where the system gives them on request, since each fresh page of a first pass costs a fault,
// and a fault is dear on a virtual machine.
void adviseHugePages(char* data, qsizetype size);

// One part of a ZIP package, decompressed and checked against its CRC; nullopt when the
// package cannot be opened or the part is absent or damaged. Part names match exactly, or
// else without regard to ASCII case (package part names are case-insensitive).
std::optional<QByteArray> readZipPart(const QByteArray& bytes, const QString& partName);
std::optional<QByteArray> readZipPart(const QString& path, const QString& partName);

// True for a ZIP whose central directory agrees with its entries and whose required parts
// (for example "word/document.xml") exist and decompress; false for a broken, truncated or
// non-ZIP file.
bool isReadablePackage(const QByteArray& bytes, const QStringList& requiredParts = {});
bool isReadablePackage(const QString& path, const QStringList& requiredParts = {});

// Read access to a ZIP archive in memory, shared by the helpers above and the workbook reader.
class ZipReader {
public:
    enum class Status { Ok, Empty, NotZip, Damaged };

    // checkConsistency also compares every local header with the central directory.
    explicit ZipReader(const QByteArray& bytes, bool checkConsistency = false);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Ok; }

    int entryCount() const;
    QString entryName(int index) const;
    // Index of the entry named exactly so, else one whose name differs only in ASCII case; -1 when none.
    int indexOf(const QString& name) const;
    // Uncompressed size as the archive states it; -1 when unknown.
    qint64 entrySize(int index) const;
    // Compressed size as the archive states it; -1 when unknown.
    qint64 entryCompressedSize(int index) const;
    // The entry's bytes, decompressed and CRC-checked; nullopt when damaged or larger than maxSize.
    std::optional<QByteArray> read(int index, qint64 maxSize = kMaxPartSize) const;
    // Hands the entry's bytes, decompressed, to `consume` a piece at a time (at most `pieceSize`
    // bytes each) until it returns false or the entry ends, keeping none of them: a size can be
    // judged without holding the whole entry. False when the entry cannot be read. The CRC is
    // only checked when the entry is read to its end.
    bool scan(int index, const std::function<bool(QByteArrayView)>& consume,
              qint64 pieceSize = qint64(1) << 20) const;

    // True for an entry stored deflated and unencrypted: one writeZipPackage can copy as it is.
    bool isStoredDeflated(int index) const;
    // The entry's bytes as stored (still deflated), its CRC as the archive states it, and the data of
    // its central extra field `id`; nullopt when absent or unreadable.
    std::optional<QByteArray> readStored(int index) const;
    // The same bytes where they lie in the archive given to the constructor, without a copy;
    // nullopt when they cannot be placed (a ZIP64 entry, an archive whose directory does not add up).
    std::optional<QByteArrayView> storedView(int index) const;
    std::optional<quint32> entryCrc(int index) const;
    std::optional<QByteArray> extraField(int index, quint16 id) const;

    // Parts larger than this are refused: QByteArray cannot hold much more, and a tiny archive
    // may claim a huge size.
    static constexpr qint64 kMaxPartSize = qint64(1) << 30;

private:
    friend QByteArray writeZipPackage(const QList<ZipPartOut>&, int, const QByteArray&);
    struct Archive;
    QByteArray m_bytes;  // libzip reads straight from this buffer
    std::unique_ptr<Archive> m_archive;
    Status m_status = Status::NotZip;

    // read() of a large entry stored deflated, at once into a buffer of its stated size; nullopt
    // when that cannot be done, and read() then goes the long way.
    std::optional<QByteArray> inflateWhole(int index, qint64 size) const;
};

}  // namespace vexa::office
