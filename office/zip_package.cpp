#include "office/zip_package.h"

#include "office/regular_file.h"

#include <zip.h>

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

namespace {

// Deflate cannot expand data more than about 1032 times.
constexpr qint64 kMaxDeflateRatio = 1040;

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
    qsizetype at;
};

// Hands libzip an entry compressed by the caller: stating its method, CRC and sizes makes libzip
// write the bytes as they are instead of compressing them again.
zip_int64_t compressedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* reading = static_cast<CompressedReading*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        reading->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qsizetype n = qsizetype(std::min<zip_uint64_t>(length, zip_uint64_t(reading->entry->data.size() - reading->at)));
        std::memcpy(data, reading->entry->data.constData() + reading->at, size_t(n));
        reading->at += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD;
        st->size = zip_uint64_t(reading->entry->size);
        st->comp_size = zip_uint64_t(reading->entry->data.size());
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
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

zip_source_t* sourceOf(zip_t* zip, const CompressedEntry& entry) {
    auto* reading = new CompressedReading{&entry, 0};
    zip_source_t* source = zip_source_function(zip, compressedSource, reading);
    if (!source)
        delete reading;
    return source;
}

}  // namespace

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

qint64 ZipReader::entrySize(int index) const {
    if (!m_archive || index < 0)
        return -1;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return -1;
    return st.size > zip_uint64_t(std::numeric_limits<qint64>::max()) ? -1 : qint64(st.size);
}

std::optional<QByteArray> ZipReader::read(int index, qint64 maxSize) const {
    const qint64 size = entrySize(index);
    if (size < 0 || size > maxSize || size > kMaxPartSize)
        return std::nullopt;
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
                           size <= qint64(st.comp_size) * kMaxDeflateRatio + (qint64(1) << 20);
    QByteArray data;
    qint64 done = 0;
    bool ok = true;
    while (done < size) {
        // Grown only once full: libzip hands out a few kilobytes a call, and growing on every
        // call copies the whole buffer each time.
        if (done == data.size())
            data.resize(
                qsizetype(plausible ? size : std::min(size, std::max<qint64>(2 * done, qint64(1) << 20))));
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
    if (zip_stat_index(m_archive->zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_SIZE) ||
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
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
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
    // The archive writes into `target`; keep it alive past zip_close to read the result.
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

    QByteArray result;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= zip_uint64_t(INT_MAX) &&
        zip_source_open(target) == 0) {
        result.resize(qsizetype(st.size));
        qsizetype done = 0;
        while (done < result.size()) {
            const zip_int64_t n =
                zip_source_read(target, result.data() + done, zip_uint64_t(result.size() - done));
            if (n <= 0)
                break;
            done += qsizetype(n);
        }
        zip_source_close(target);
        if (done != result.size())
            result.clear();
    }
    zip_source_free(target);
    return result;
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
