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

std::optional<CompressedEntry> compressSegmented(QByteArrayView xml, qsizetype dimensionBegin,
                                                 qsizetype dimensionEnd, qsizetype rowsEnd,
                                                 SegmentedWorksheet& layout, int level) {
    if (dimensionBegin < 0 || dimensionBegin > dimensionEnd || dimensionEnd > rowsEnd || rowsEnd > xml.size())
        return std::nullopt;
    const std::array<QByteArrayView, SegmentedWorksheet::SegmentCount> pieces{
        xml.first(dimensionBegin), xml.sliced(dimensionBegin, dimensionEnd - dimensionBegin),
        xml.sliced(dimensionEnd, rowsEnd - dimensionEnd), xml.sliced(rowsEnd)};
    CompressedEntry entry;
    entry.size = xml.size();
    entry.crc = crcOf(xml);
    // Room for the worst case of every segment; only the pages written to are ever touched.
    entry.data.reserve(compressBound(uLong(xml.size())) + SegmentedWorksheet::SegmentCount * 128);
    for (int i = 0; i < SegmentedWorksheet::SegmentCount; ++i) {
        const qsizetype at = entry.data.size();
        if (!deflateSegmentOnto(entry.data, pieces[size_t(i)], i == SegmentedWorksheet::Tail, level))
            return std::nullopt;
        const std::optional<DeflateSegment> segment =
            segmentOf(pieces[size_t(i)], QByteArrayView(entry.data).sliced(at));
        if (!segment)
            return std::nullopt;
        layout.segments[size_t(i)] = *segment;
    }
    entry.data.squeeze();
    return entry;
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
