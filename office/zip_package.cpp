#include "office/zip_package.h"

#include "office/regular_file.h"

#include <QScopeGuard>
#include <QtEndian>

#include <libdeflate.h>
#include <zip.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <limits>

namespace vexa::office {

struct ZipReader::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip)
            zip_discard(zip);
    }
};

void adviseHugePages(char* data, qsizetype size) {
#ifdef __linux__
    constexpr quintptr kHuge = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + kHuge - 1) & ~(kHuge - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), size_t(end - begin), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

namespace {

// Deflate cannot expand data more than about 1032 times.
constexpr qint64 kMaxDeflateRatio = 1040;
// Entries at least this large are inflated whole by libdeflate.
constexpr qint64 kInflateWholeFrom = qint64(1) << 20;

// Whether `compressed` bytes can inflate to `size`: a stated size is only a claim.
bool plausibleSize(qint64 size, qint64 compressed) {
    return size <= compressed * kMaxDeflateRatio + (qint64(1) << 20);
}

bool startsWithZipSignature(const QByteArray& bytes) {
    // Local file header, or the end record of an empty archive.
    return bytes.startsWith(QByteArrayLiteral("PK\x03\x04")) ||
           bytes.startsWith(QByteArrayLiteral("PK\x05\x06"));
}

// Office writes its entries with the DOS epoch; a fixed time keeps our output reproducible.
time_t packageEntryTime() {
    static const time_t value = [] {
        std::tm tm{};
        tm.tm_year = 80;
        tm.tm_mon = 0;
        tm.tm_mday = 1;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }();
    return value;
}

std::optional<QByteArray> readFileBytes(const QString& path) {
    FileContent file = readRegularFile(path);
    if (!file.ok())
        return std::nullopt;
    return std::move(file.bytes);
}

struct CompressedReading {
    const CompressedEntry* entry;
    qsizetype piece;  // -1: reading entry->data
    qsizetype at;     // within the piece

    void rewind() {
        piece = entry->pieces.isEmpty() ? -1 : 0;
        at = 0;
    }
    zip_int64_t read(char* out, zip_uint64_t length) {
        zip_uint64_t done = 0;
        while (done < length) {
            const QByteArray& bytes = piece < 0 ? entry->data : entry->pieces[piece];
            const qsizetype n =
                qsizetype(std::min<zip_uint64_t>(length - done, zip_uint64_t(bytes.size() - at)));
            std::memcpy(out + done, bytes.constData() + at, size_t(n));
            done += zip_uint64_t(n);
            at += n;
            if (at < bytes.size() || piece < 0 || piece + 1 >= entry->pieces.size())
                break;
            ++piece;
            at = 0;
        }
        return zip_int64_t(done);
    }
};

// Hands libzip an entry compressed by the caller: stating its method, CRC and sizes makes libzip
// write the bytes as they are instead of compressing them again.
zip_int64_t compressedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* reading = static_cast<CompressedReading*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        reading->rewind();
        return 0;
    case ZIP_SOURCE_READ:
        return reading->read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD;
        st->size = zip_uint64_t(reading->entry->size);
        st->comp_size = zip_uint64_t(reading->entry->compressedSize());
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = reading->entry->crc;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        delete reading;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

zip_source_t* sourceOf(zip_t* zip, const CompressedEntry& entry) {
    auto* reading = new CompressedReading{&entry, -1, 0};
    zip_source_t* source = zip_source_function(zip, compressedSource, reading);
    if (!source)
        delete reading;
    return source;
}

// The archive being written, held in one buffer that libzip writes into: reserved up front for
// what the parts can take, so a large archive is neither copied as it grows nor copied out after.
struct ArchiveTarget {
    QByteArray bytes;    // what was committed
    QByteArray writing;  // between begin and commit
    qsizetype writeAt = 0;
    qsizetype readAt = 0;
    qsizetype expected = 0;
    zip_error_t error{};

    zip_int64_t write(const void* data, zip_uint64_t length) {
        if (length > zip_uint64_t(ZipReader::kMaxPartSize) * 2) {
            zip_error_set(&error, ZIP_ER_MEMORY, 0);
            return -1;
        }
        const qsizetype end = writeAt + qsizetype(length);
        if (end > writing.size()) {
            if (end > writing.capacity())
                writing.reserve(std::max(end, 2 * writing.capacity()));
            writing.resize(end);
        }
        std::memcpy(writing.data() + writeAt, data, size_t(length));
        writeAt = end;
        return zip_int64_t(length);
    }
    zip_int64_t read(void* data, zip_uint64_t length) {
        const qsizetype n = qsizetype(std::min<zip_uint64_t>(length, zip_uint64_t(bytes.size() - readAt)));
        std::memcpy(data, bytes.constData() + readAt, size_t(n));
        readAt += n;
        return n;
    }
    zip_int64_t seek(qsizetype& at, qsizetype size, void* data, zip_uint64_t length) {
        const zip_int64_t to =
            zip_source_seek_compute_offset(zip_uint64_t(at), zip_uint64_t(size), data, length, &error);
        if (to < 0)
            return -1;
        at = qsizetype(to);
        return 0;
    }
};

zip_int64_t archiveTarget(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* target = static_cast<ArchiveTarget*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        target->readAt = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return target->read(data, length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:  // owned by writeZipPackage
        return 0;
    case ZIP_SOURCE_SEEK:
        return target->seek(target->readAt, target->bytes.size(), data, length);
    case ZIP_SOURCE_TELL:
        return target->readAt;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = zip_uint64_t(target->bytes.size());
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_BEGIN_WRITE:
        target->writing = QByteArray();
        target->writing.reserve(target->expected);
        adviseHugePages(target->writing.data(), target->writing.capacity());
        target->writeAt = 0;
        return 0;
    case ZIP_SOURCE_WRITE:
        return target->write(data, length);
    case ZIP_SOURCE_SEEK_WRITE:
        return target->seek(target->writeAt, target->writing.size(), data, length);
    case ZIP_SOURCE_TELL_WRITE:
        return target->writeAt;
    case ZIP_SOURCE_COMMIT_WRITE:
        target->bytes = std::move(target->writing);
        target->writing = QByteArray();
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        target->writing = QByteArray();
        return 0;
    case ZIP_SOURCE_REMOVE:
        target->bytes = QByteArray();
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&target->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&target->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

qint64 CompressedEntry::compressedSize() const {
    if (pieces.isEmpty())
        return data.size();
    qint64 total = 0;
    for (const QByteArray& piece : pieces)
        total += piece.size();
    return total;
}

ZipReader::ZipReader(const QByteArray& bytes, bool checkConsistency) : m_bytes(bytes) {
    if (m_bytes.isEmpty()) {
        m_status = Status::Empty;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        m_status = Status::Damaged;
        return;
    }
    const int flags = ZIP_RDONLY | (checkConsistency ? ZIP_CHECKCONS : 0);
    zip_t* zip = zip_open_from_source(source, flags, &error);
    if (!zip) {
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        m_status =
            (code == ZIP_ER_NOZIP && !startsWithZipSignature(m_bytes)) ? Status::NotZip : Status::Damaged;
        return;
    }
    zip_error_fini(&error);
    m_archive = std::make_unique<Archive>();
    m_archive->zip = zip;
    m_status = Status::Ok;
}

ZipReader::~ZipReader() = default;

int ZipReader::entryCount() const {
    if (!m_archive)
        return 0;
    const zip_int64_t count = zip_get_num_entries(m_archive->zip, 0);
    if (count < 0)
        return 0;
    return count > zip_int64_t(INT_MAX) ? INT_MAX : int(count);
}

QString ZipReader::entryName(int index) const {
    if (!m_archive || index < 0 || index >= entryCount())
        return {};
    const char* name = zip_get_name(m_archive->zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

int ZipReader::indexOf(const QString& name) const {
    if (!m_archive || name.isEmpty())
        return -1;
    const QByteArray utf8 = name.toUtf8();
    zip_int64_t index = zip_name_locate(m_archive->zip, utf8.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(m_archive->zip, utf8.constData(), ZIP_FL_ENC_GUESS | ZIP_FL_NOCASE);
    return (index < 0 || index > zip_int64_t(INT_MAX)) ? -1 : int(index);
}

namespace {

// One size of the entry as the archive states it (`which`: ZIP_STAT_SIZE or ZIP_STAT_COMP_SIZE);
// -1 when unknown.
qint64 statedSize(zip_t* zip, int index, zip_uint64_t which) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & which))
        return -1;
    const zip_uint64_t size = which == ZIP_STAT_SIZE ? st.size : st.comp_size;
    return size > zip_uint64_t(std::numeric_limits<qint64>::max()) ? -1 : qint64(size);
}

}  // namespace

qint64 ZipReader::entrySize(int index) const {
    return m_archive && index >= 0 ? statedSize(m_archive->zip, index, ZIP_STAT_SIZE) : -1;
}

qint64 ZipReader::entryCompressedSize(int index) const {
    return m_archive && index >= 0 ? statedSize(m_archive->zip, index, ZIP_STAT_COMP_SIZE) : -1;
}

std::optional<QByteArray> ZipReader::read(int index, qint64 maxSize) const {
    const qint64 size = entrySize(index);
    if (size < 0 || size > maxSize || size > kMaxPartSize)
        return std::nullopt;
    if (std::optional<QByteArray> data = inflateWhole(index, size))
        return data;
    zip_file_t* file = zip_fopen_index(m_archive->zip, zip_uint64_t(index), 0);
    if (!file)
        return std::nullopt;
    // The stated size is only a claim (a few bytes may state hundreds of megabytes), so the
    // buffer grows with the bytes that really come, doubling up to the stated size; a size the
    // stored bytes can really inflate to is taken at once, sparing large parts the copies.
    zip_stat_t st;
    zip_stat_init(&st);
    const bool plausible = zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &st) == 0 &&
                           (st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size < zip_uint64_t(kMaxPartSize) &&
                           plausibleSize(size, qint64(st.comp_size));
    QByteArray data;
    qint64 done = 0;
    bool ok = true;
    while (done < size) {
        // Grown only once full: libzip hands out a few kilobytes a call, and growing on every
        // call copies the whole buffer each time.
        if (done == data.size()) {
            data.resize(
                qsizetype(plausible ? size : std::min(size, std::max<qint64>(2 * done, qint64(1) << 20))));
            adviseHugePages(data.data() + done, data.size() - done);
        }
        const zip_int64_t n = zip_fread(file, data.data() + done, zip_uint64_t(data.size() - done));
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    data.resize(qsizetype(done));
    if (ok) {
        // Reading on to the end makes libzip verify the CRC and that no bytes are left over.
        char extra = 0;
        ok = zip_fread(file, &extra, 1) == 0;
    }
    zip_fclose(file);
    if (!ok)
        return std::nullopt;
    return data;
}

std::optional<QByteArray> ZipReader::inflateWhole(int index, qint64 size) const {
    // libdeflate inflates a whole buffer more than twice as fast as zlib does through libzip, and
    // a large worksheet's inflating is most of a read. It needs the room at once, so only a size the
    // stored bytes can really inflate to is taken; an entry it cannot place or inflate to exactly its
    // stated size and CRC is left to libzip, which then tells what is wrong. Small entries gain
    // nothing, and finding an entry's bytes walks the directory: only large ones come this way.
    if (size < kInflateWholeFrom)
        return std::nullopt;
    const std::optional<QByteArrayView> stored = storedView(index);
    const std::optional<quint32> crc = entryCrc(index);
    if (!stored || !crc || !plausibleSize(size, qint64(stored->size())))
        return std::nullopt;
    libdeflate_decompressor* const inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        return std::nullopt;
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    adviseHugePages(data.data(), data.size());
    size_t inflated = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(
        inflater, stored->data(), size_t(stored->size()), data.data(), size_t(size), &inflated);
    libdeflate_free_decompressor(inflater);
    if (result != LIBDEFLATE_SUCCESS || qint64(inflated) != size ||
        libdeflate_crc32(0, data.constData(), size_t(size)) != *crc)
        return std::nullopt;
    return data;
}

bool ZipReader::isStoredDeflated(int index) const {
    if (!m_archive || index < 0 || index >= entryCount())
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    return zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &st) == 0 &&
           (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
           (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE);
}

std::optional<QByteArray> ZipReader::readStored(int index) const {
    if (!isStoredDeflated(index))
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_COMP_SIZE) ||
        st.comp_size > zip_uint64_t(std::min<qint64>(kMaxPartSize, m_bytes.size())))
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(m_archive->zip, zip_uint64_t(index), ZIP_FL_COMPRESSED);
    if (!file)
        return std::nullopt;
    QByteArray data(qsizetype(st.comp_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const zip_int64_t n = zip_fread(file, data.data() + done, zip_uint64_t(data.size() - done));
        if (n <= 0)
            break;
        done += qsizetype(n);
    }
    zip_fclose(file);
    if (done != data.size())
        return std::nullopt;
    return data;
}

namespace {

quint32 le32(const char* at) { return qFromLittleEndian<quint32>(at); }
quint16 le16(const char* at) { return qFromLittleEndian<quint16>(at); }

// Where the compressed bytes of the entry at central-directory position `index` lie in `zip`, and
// the entry's name as stored; nullopt for a ZIP64 archive or one whose records do not add up.
struct EntryPlace {
    qsizetype begin = 0;
    qsizetype size = 0;
    QByteArrayView name;
};
std::optional<EntryPlace> placeOfEntry(QByteArrayView zip, int index) {
    constexpr qsizetype kEndRecord = 22, kCentralRecord = 46, kLocalRecord = 30;
    const qsizetype n = zip.size();
    qsizetype end = -1;
    for (qsizetype at = n - kEndRecord; at >= 0 && at >= n - kEndRecord - 0xFFFF; --at) {
        if (zip.sliced(at, 4) == QByteArrayView("PK\x05\x06", 4) &&
            at + kEndRecord + le16(zip.data() + at + 20) == n) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;
    const char* record = zip.data() + end;
    const quint16 entries = le16(record + 10);
    const quint32 directorySize = le32(record + 12), directoryBegin = le32(record + 16);
    if (entries == 0xFFFF || directoryBegin == 0xFFFFFFFF || index < 0 || index >= entries ||
        qint64(directoryBegin) + directorySize != end)
        return std::nullopt;
    qsizetype at = directoryBegin;
    for (int i = 0;; ++i) {
        if (at + kCentralRecord > end || zip.sliced(at, 4) != QByteArrayView("PK\x01\x02", 4))
            return std::nullopt;
        const char* central = zip.data() + at;
        const qsizetype nameSize = le16(central + 28);
        const qsizetype next = at + kCentralRecord + nameSize + le16(central + 30) + le16(central + 32);
        if (next > end)
            return std::nullopt;
        if (i < index) {
            at = next;
            continue;
        }
        const quint32 size = le32(central + 20), local = le32(central + 42);
        if (size == 0xFFFFFFFF || qint64(local) + kLocalRecord > directoryBegin ||
            zip.sliced(local, 4) != QByteArrayView("PK\x03\x04", 4))
            return std::nullopt;
        const qint64 begin =
            qint64(local) + kLocalRecord + le16(zip.data() + local + 26) + le16(zip.data() + local + 28);
        if (begin + size > directoryBegin)
            return std::nullopt;
        return EntryPlace{qsizetype(begin), qsizetype(size), zip.sliced(at + kCentralRecord, nameSize)};
    }
}

}  // namespace

std::optional<QByteArrayView> ZipReader::storedView(int index) const {
    if (!isStoredDeflated(index))
        return std::nullopt;
    const std::optional<EntryPlace> place = placeOfEntry(m_bytes, index);
    zip_stat_t st;
    zip_stat_init(&st);
    // The directory read here must be the one libzip read: the same entry, the same size.
    const char* name = zip_get_name(m_archive->zip, zip_uint64_t(index), ZIP_FL_ENC_RAW);
    if (!place || !name || place->name != QByteArrayView(name) ||
        zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_COMP_SIZE) || st.comp_size != zip_uint64_t(place->size))
        return std::nullopt;
    return QByteArrayView(m_bytes).sliced(place->begin, place->size);
}

std::optional<quint32> ZipReader::entryCrc(int index) const {
    if (!m_archive || index < 0 || index >= entryCount())
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_CRC))
        return std::nullopt;
    return quint32(st.crc);
}

std::optional<QByteArray> ZipReader::extraField(int index, quint16 id) const {
    if (!m_archive || index < 0 || index >= entryCount())
        return std::nullopt;
    zip_uint16_t length = 0;
    const zip_uint8_t* data =
        zip_file_extra_field_get_by_id(m_archive->zip, zip_uint64_t(index), id, 0, &length, ZIP_FL_CENTRAL);
    if (!data)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(data), length);
}

bool ZipReader::scan(int index, const std::function<bool(QByteArrayView)>& consume, qint64 pieceSize) const {
    if (!m_archive || index < 0 || pieceSize <= 0)
        return false;
    zip_file_t* file = zip_fopen_index(m_archive->zip, zip_uint64_t(index), 0);
    if (!file)
        return false;
    QByteArray piece(qsizetype(std::min<qint64>(pieceSize, kMaxPartSize)), Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, piece.data(), zip_uint64_t(piece.size()));
        if (n < 0)
            ok = false;
        if (n <= 0 || !consume(QByteArrayView(piece.constData(), qsizetype(n))))
            break;
    }
    zip_fclose(file);
    return ok;
}

QByteArray writeZipPackage(const QList<QPair<QString, QByteArray>>& parts, int deflateLevel) {
    QList<ZipPartOut> out;
    out.reserve(parts.size());
    for (const auto& [name, data] : parts)
        out.append({name, data, -1});
    return writeZipPackage(out, deflateLevel, QByteArray());
}

QByteArray writeZipPackage(const QList<ZipPartOut>& parts, int deflateLevel, const QByteArray& sourceBytes) {
    if (parts.isEmpty()) {
        // libzip writes nothing at all for an archive without entries; an empty ZIP is its end record.
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    }
    // Deflating is most of the cost of writing a large package; an entry that did not change
    // is copied as it is stored. Open before the target, so it outlives the target's zip_close.
    std::optional<ZipReader> source;
    if (!sourceBytes.isEmpty())
        source.emplace(sourceBytes);
    // Room for every part as it is given (deflating only shrinks a part that is worth it) and its
    // headers: pages never written to are never touched.
    ArchiveTarget archive;
    zip_error_init(&archive.error);
    const auto release = qScopeGuard([&archive] { zip_error_fini(&archive.error); });
    archive.expected = 1024;
    for (const ZipPartOut& part : parts) {
        qint64 stored = part.data.size();
        zip_stat_t st;
        zip_stat_init(&st);
        if (part.compressed)
            stored = part.compressed->compressedSize();
        else if (source && source->isStoredDeflated(part.sourceEntry) &&
                 zip_stat_index(source->m_archive->zip, zip_uint64_t(part.sourceEntry), 0, &st) == 0 &&
                 (st.valid & ZIP_STAT_COMP_SIZE))
            stored = qint64(std::min<zip_uint64_t>(st.comp_size, zip_uint64_t(ZipReader::kMaxPartSize)));
        archive.expected += qsizetype(std::min<qint64>(stored, ZipReader::kMaxPartSize)) +
                            2 * part.name.size() + part.extraField.size() + 128;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_function_create(archiveTarget, &archive, &error);
    zip_error_fini(&error);
    if (!target)
        return {};
    zip_error_init(&error);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(target);
        return {};
    }
    // The archive writes into `target`; keep it alive past zip_close.
    zip_source_keep(target);

    const zip_uint32_t level = zip_uint32_t(std::clamp(deflateLevel, 1, 9));
    bool ok = true;
    for (const ZipPartOut& part : parts) {
        if (part.name.isEmpty()) {
            ok = false;
            break;
        }
        zip_source_t* data = nullptr;
        const bool copied = part.compressed || (source && source->isStoredDeflated(part.sourceEntry));
        if (part.compressed)
            data = sourceOf(zip, *part.compressed);
        else if (copied)
            // Start 0 and length -1: the whole entry, taken without inflating it.
            data = zip_source_zip(zip, source->m_archive->zip, zip_uint64_t(part.sourceEntry), 0, 0, -1);
        else
            // The part data outlives zip_close (it is owned by `parts`), so no copy is needed.
            data = zip_source_buffer(zip, part.data.constData(), zip_uint64_t(part.data.size()), 0);
        if (!data) {
            ok = false;
            break;
        }
        const zip_int64_t index = zip_file_add(zip, part.name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            ok = false;
            break;
        }
        if ((!copied && zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, level) != 0) ||
            zip_file_set_mtime(zip, zip_uint64_t(index), packageEntryTime(), 0) != 0 ||
            (part.extraFieldId != 0 &&
             zip_file_extra_field_set(zip, zip_uint64_t(index), part.extraFieldId, ZIP_EXTRA_FIELD_NEW,
                                      reinterpret_cast<const zip_uint8_t*>(part.extraField.constData()),
                                      zip_uint16_t(part.extraField.size()), ZIP_FL_CENTRAL) != 0)) {
            ok = false;
            break;
        }
    }
    if (!ok || zip_close(zip) != 0) {
        zip_discard(zip);
        zip_source_free(target);
        return {};
    }

    zip_source_free(target);
    return std::move(archive.bytes);
}

std::optional<QByteArray> readZipPart(const QByteArray& bytes, const QString& partName) {
    const ZipReader reader(bytes);
    if (!reader.isOpen())
        return std::nullopt;
    const int index = reader.indexOf(partName);
    if (index < 0)
        return std::nullopt;
    return reader.read(index);
}

std::optional<QByteArray> readZipPart(const QString& path, const QString& partName) {
    const std::optional<QByteArray> bytes = readFileBytes(path);
    if (!bytes)
        return std::nullopt;
    return readZipPart(*bytes, partName);
}

bool isReadablePackage(const QByteArray& bytes, const QStringList& requiredParts) {
    const ZipReader reader(bytes, true);
    if (!reader.isOpen())
        return false;
    for (const QString& part : requiredParts) {
        const int index = reader.indexOf(part);
        if (index < 0 || !reader.read(index))
            return false;
    }
    return true;
}

bool isReadablePackage(const QString& path, const QStringList& requiredParts) {
    const std::optional<QByteArray> bytes = readFileBytes(path);
    return bytes && isReadablePackage(*bytes, requiredParts);
}

}  // namespace vexa::office
