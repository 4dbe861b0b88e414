#include "office/deflate_segments.h"

#include <QtEndian>

#include <zlib.h>

#include <limits>

namespace vexa::office::detail {

namespace {

constexpr quint8 kFieldVersion = 1;
constexpr quint32 kMaxSegmentBytes = std::numeric_limits<quint32>::max();

quint32 crcOf(QByteArrayView bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: large parts go in pieces.
    constexpr qsizetype kPiece = qsizetype(1) << 30;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        const qsizetype n = std::min(kPiece, bytes.size() - at);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), uInt(n));
    }
    return quint32(crc);
}

quint32 combine(quint32 first, quint32 second, quint32 secondSize) {
    return quint32(crc32_combine(first, second, z_off_t(secondSize)));
}

// One segment deflated alone onto the end of `out`: ended by a full flush, or, for the last, by the
// end of the stream. The segments of a part go straight into one buffer: a large part's compressed
// bytes are not copied again, nor a second buffer's pages touched.
bool deflateSegmentOnto(QByteArray& out, QByteArrayView bytes, bool last, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const qsizetype at = out.size();
    out.resize(at + qsizetype(deflateBound(&z, uLong(bytes.size()))) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    z.avail_out = uInt(out.size() - at);
    const int status = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    out.resize(at + qsizetype(z.total_out));
    deflateEnd(&z);
    return ok;
}

std::optional<QByteArray> deflateSegment(QByteArrayView bytes, bool last, int level) {
    QByteArray out;
    if (!deflateSegmentOnto(out, bytes, last, level))
        return std::nullopt;
    return out;
}

std::optional<DeflateSegment> segmentOf(QByteArrayView bytes, QByteArrayView compressed) {
    if (bytes.size() > qsizetype(kMaxSegmentBytes) || compressed.size() > qsizetype(kMaxSegmentBytes))
        return std::nullopt;
    return DeflateSegment{quint32(compressed.size()), quint32(bytes.size()), crcOf(bytes), crcOf(compressed)};
}

void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

}  // namespace

QByteArray SegmentedWorksheet::toField() const {
    QByteArray out;
    out.append(char(kFieldVersion));
    out.append(char(prefix.size()));
    out.append(prefix);
    for (const DeflateSegment& s : segments) {
        put32(out, s.compressedSize);
        put32(out, s.size);
        put32(out, s.crc);
        put32(out, s.compressedCrc);
    }
    for (qint32 value : {rowCount, rowsWritten, firstRow, lastRow, firstColumn, lastColumn})
        put32(out, quint32(value));
    return out;
}

std::optional<SegmentedWorksheet> SegmentedWorksheet::fromField(QByteArrayView field) {
    if (field.size() < 2 || quint8(field[0]) != kFieldVersion)
        return std::nullopt;
    const qsizetype prefixSize = quint8(field[1]);
    if (field.size() != 2 + prefixSize + SegmentCount * 16 + 6 * 4)
        return std::nullopt;
    SegmentedWorksheet layout;
    layout.prefix = field.sliced(2, prefixSize).toByteArray();
    qsizetype at = 2 + prefixSize;
    const auto next = [&field, &at] {
        const quint32 value = qFromLittleEndian<quint32>(field.data() + at);
        at += 4;
        return value;
    };
    for (DeflateSegment& s : layout.segments) {
        s.compressedSize = next();
        s.size = next();
        s.crc = next();
        s.compressedCrc = next();
    }
    for (qint32* value : {&layout.rowCount, &layout.rowsWritten, &layout.firstRow, &layout.lastRow,
                          &layout.firstColumn, &layout.lastColumn})
        *value = qint32(next());
    if (layout.rowCount < 0 || layout.rowsWritten < 0)
        return std::nullopt;
    return layout;
}

struct SegmentedDeflater::Stream {
    z_stream z{};
    int level = 1;
    bool open = false;
};

SegmentedDeflater::SegmentedDeflater(int level, qint64 sizeHint) : m_z(std::make_unique<Stream>()) {
    // Opened when first fed: a writer that never starts deflating pays nothing for its tables.
    m_z->level = level;
    // Room for the worst case of a small part; a large one goes on in further pieces. Only the
    // pages written to are ever touched.
    constexpr qint64 kPiece = qint64(1) << 20;
    m_piece = QByteArray(qsizetype(std::min<qint64>(kPiece, qint64(compressBound(uLong(std::min<qint64>(sizeHint, kPiece)))) +
                                                                 SegmentedWorksheet::SegmentCount * 128)),
                         Qt::Uninitialized);
    m_entry.crc = quint32(crc32(0L, Z_NULL, 0));
    for (DeflateSegment& s : m_segments)
        s.crc = s.compressedCrc = m_entry.crc;
}

SegmentedDeflater::~SegmentedDeflater() {
    if (m_z->open)
        deflateEnd(&m_z->z);
}

bool SegmentedDeflater::run(QByteArrayView in, int flush) {
    z_stream& z = m_z->z;
    if (!m_z->open) {
        if (deflateInit2(&z, m_z->level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        m_z->open = true;
    }
    DeflateSegment& segment = m_segments[size_t(m_segment)];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    for (;;) {
        if (m_used == m_piece.size()) {
            m_entry.pieces.append(m_piece);
            m_piece = QByteArray(qsizetype(1) << 20, Qt::Uninitialized);
            m_used = 0;
        }
        z.next_out = reinterpret_cast<Bytef*>(m_piece.data() + m_used);
        z.avail_out = uInt(m_piece.size() - m_used);
        const uInt room = z.avail_out;
        const int status = deflate(&z, flush);
        const qsizetype produced = qsizetype(room - z.avail_out);
        segment.compressedCrc = quint32(crc32(segment.compressedCrc, reinterpret_cast<const Bytef*>(m_piece.constData() + m_used), uInt(produced)));
        m_used += produced;
        m_segmentCompressed += produced;
        if (status == Z_STREAM_ERROR)
            return false;
        if (flush == Z_FINISH && status == Z_STREAM_END)
            return true;
        // Done once every byte is taken and, when flushing, the flush fitted in the output.
        if (flush != Z_FINISH && z.avail_in == 0 && (flush == Z_NO_FLUSH || z.avail_out > 0))
            return status == Z_OK || status == Z_BUF_ERROR;
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
    }
}

bool SegmentedDeflater::feed(QByteArrayView bytes) {
    // zlib takes lengths as uInt: large pieces go in parts.
    constexpr qsizetype kPart = qsizetype(1) << 30;
    for (qsizetype at = 0; m_ok && at < bytes.size(); at += kPart) {
        const QByteArrayView part = bytes.sliced(at, std::min(kPart, bytes.size() - at));
        DeflateSegment& segment = m_segments[size_t(m_segment)];
        segment.crc = quint32(crc32(segment.crc, reinterpret_cast<const Bytef*>(part.data()), uInt(part.size())));
        m_ok = run(part, Z_NO_FLUSH);
        m_fed += part.size();
        m_segmentSize += part.size();
    }
    return m_ok;
}

bool SegmentedDeflater::endSegment() {
    if (!m_ok || m_segment >= SegmentedWorksheet::SegmentCount)
        return m_ok = false;
    const bool last = m_segment == SegmentedWorksheet::Tail;
    m_ok = run({}, last ? Z_FINISH : Z_FULL_FLUSH) && m_segmentSize <= qint64(kMaxSegmentBytes) &&
           m_segmentCompressed <= qint64(kMaxSegmentBytes);
    DeflateSegment& segment = m_segments[size_t(m_segment)];
    segment.size = quint32(m_segmentSize);
    segment.compressedSize = quint32(m_segmentCompressed);
    m_entry.crc = combine(m_entry.crc, segment.crc, segment.size);
    m_entry.size += m_segmentSize;
    m_segmentSize = m_segmentCompressed = 0;
    // Each segment is deflated as a stream of its own, with nothing to refer back to.
    if (m_ok && !last)
        m_ok = deflateReset(&m_z->z) == Z_OK;
    ++m_segment;
    return m_ok;
}

std::optional<CompressedEntry> SegmentedDeflater::take(SegmentedWorksheet& layout) {
    if (!m_ok || m_segment != SegmentedWorksheet::SegmentCount)
        return std::nullopt;
    m_piece.resize(m_used);
    m_entry.pieces.append(std::move(m_piece));
    m_piece = QByteArray();
    layout.segments = m_segments;
    return std::move(m_entry);
}

std::optional<CompressedEntry> compressSegmented(QByteArrayView xml, qsizetype dimensionBegin,
                                                 qsizetype dimensionEnd, qsizetype rowsEnd,
                                                 SegmentedWorksheet& layout, int level) {
    if (dimensionBegin < 0 || dimensionBegin > dimensionEnd || dimensionEnd > rowsEnd || rowsEnd > xml.size())
        return std::nullopt;
    SegmentedDeflater deflater(level, xml.size());
    qsizetype from = 0;
    for (const qsizetype cut : {dimensionBegin, dimensionEnd, rowsEnd, xml.size()}) {
        if (!deflater.feed(xml.sliced(from, cut - from)) || !deflater.endSegment())
            return std::nullopt;
        from = cut;
    }
    return deflater.take(layout);
}

std::optional<CompressedEntry> appendToSegmented(QByteArrayView stored, quint32 storedCrc, qint64 storedSize,
                                                 SegmentedWorksheet& layout, QByteArrayView dimension,
                                                 QByteArrayView rows, int level) {
    using S = SegmentedWorksheet;
    // The description must add up to the entry, and the bytes kept must be those written.
    qint64 compressedTotal = 0, sizeTotal = 0;
    quint32 crc = crc32(0L, Z_NULL, 0);
    std::array<QByteArrayView, S::SegmentCount> pieces;
    for (int i = 0; i < S::SegmentCount; ++i) {
        const DeflateSegment& s = layout.segments[size_t(i)];
        if (compressedTotal + s.compressedSize > stored.size())
            return std::nullopt;
        pieces[size_t(i)] = stored.sliced(compressedTotal, s.compressedSize);
        compressedTotal += s.compressedSize;
        sizeTotal += s.size;
        crc = combine(crc, s.crc, s.size);
    }
    if (compressedTotal != stored.size() || sizeTotal != storedSize || crc != storedCrc)
        return std::nullopt;
    // Even the segment replaced: damage found anywhere is reported as a read would report it.
    for (int i = 0; i < S::SegmentCount; ++i) {
        if (crcOf(pieces[size_t(i)]) != layout.segments[size_t(i)].compressedCrc)
            return std::nullopt;
    }

    const std::optional<QByteArray> newDimension = deflateSegment(dimension, false, level);
    const std::optional<QByteArray> newRows = deflateSegment(rows, false, level);
    if (!newDimension || !newRows)
        return std::nullopt;
    const std::optional<DeflateSegment> dimensionSegment = segmentOf(dimension, *newDimension);
    const std::optional<DeflateSegment> added = segmentOf(rows, *newRows);
    DeflateSegment& rowSegment = layout.segments[S::Rows];
    if (!dimensionSegment || !added || qint64(rowSegment.size) + added->size > kMaxSegmentBytes ||
        qint64(rowSegment.compressedSize) + added->compressedSize > kMaxSegmentBytes)
        return std::nullopt;

    // The stored segments are written from where they lie: a large part is not copied again.
    const auto stays = [&pieces](S::Segment segment) {
        return QByteArray::fromRawData(pieces[segment].data(), pieces[segment].size());
    };
    CompressedEntry entry;
    entry.pieces = {stays(S::Head), *newDimension, stays(S::Rows), *newRows, stays(S::Tail)};

    layout.segments[S::Dimension] = *dimensionSegment;
    rowSegment.crc = combine(rowSegment.crc, added->crc, added->size);
    rowSegment.compressedCrc = combine(rowSegment.compressedCrc, added->compressedCrc, added->compressedSize);
    rowSegment.size += added->size;
    rowSegment.compressedSize += added->compressedSize;
    entry.size = 0;
    entry.crc = crc32(0L, Z_NULL, 0);
    for (const DeflateSegment& s : layout.segments) {
        entry.size += s.size;
        entry.crc = combine(entry.crc, s.crc, s.size);
    }
    return entry;
}

}  // namespace vexa::office::detail
