#include "office/deflate_segments.h"

#include <QFuture>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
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

bool openStream(z_stream& z, int level) {
    return deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

// `bytes` deflated in one call by `z`, fresh or reset, onto the end of `out`: ended by a full
// flush, or, when `last`, by the end of the stream.
bool deflateOnto(z_stream& z, QByteArray& out, QByteArrayView bytes, bool last) {
    const qsizetype at = out.size();
    out.resize(at + qsizetype(deflateBound(&z, uLong(bytes.size()))) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    z.avail_out = uInt(out.size() - at);
    const uInt room = z.avail_out;
    const int status = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    out.resize(at + qsizetype(room - z.avail_out));
    return ok;
}

// One segment deflated alone onto the end of `out`. The segments of a part go straight into one
// buffer: a large part's compressed bytes are not copied again, nor a second buffer's pages touched.
bool deflateSegmentOnto(QByteArray& out, QByteArrayView bytes, bool last, int level) {
    z_stream z{};
    if (!openStream(z, level))
        return false;
    const bool ok = deflateOnto(z, out, bytes, last);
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

bool SegmentedWorksheet::describes(quint32 crc, qint64 size, qint64 compressedSize) const {
    qint64 compressedTotal = 0, sizeTotal = 0;
    quint32 joined = crc32(0L, Z_NULL, 0);
    for (const DeflateSegment& s : segments) {
        compressedTotal += s.compressedSize;
        sizeTotal += s.size;
        joined = combine(joined, s.crc, s.size);
    }
    return compressedTotal == compressedSize && sizeTotal == size && joined == crc;
}

struct SegmentedDeflater::Stream {
    z_stream z{};
    int level = 1;
    bool open = false;
};

// A piece of the rows segment and, once deflated, its bytes and CRCs.
struct SegmentedDeflater::RowPiece {
    QByteArrayView in;  // a slot of the slab
    QByteArray out;
    quint32 crc = 0;
    quint32 compressedCrc = 0;
    bool ok = false;
    QFuture<void> done;  // not valid for a piece deflated by the caller

    void deflateWith(z_stream& z) {
        ok = deflateOnto(z, out, in, false);
        crc = crcOf(in);
        compressedCrc = crcOf(out);
    }
};

// The streams that deflate pieces on the pool, one per piece deflating at a time, reset and used
// again rather than opened anew: opening one touches a few hundred kilobytes of fresh memory.
class SegmentedDeflater::StreamPool {
public:
    explicit StreamPool(int level) : m_level(level) {}

    void deflate(RowPiece& piece) noexcept {
        // A failure of any kind only fails the piece: the caller then writes the part the long way.
        try {
            Stream z = take();
            if (!z)
                return;
            piece.deflateWith(*z);
            deflateReset(z.get());
            const QMutexLocker lock(&m_mutex);
            m_free.push_back(std::move(z));
        } catch (...) {
            piece.ok = false;
        }
    }

private:
    struct End {
        void operator()(z_stream* z) const {
            deflateEnd(z);
            delete z;
        }
    };
    using Stream = std::unique_ptr<z_stream, End>;

    Stream take() {
        {
            const QMutexLocker lock(&m_mutex);
            if (!m_free.empty()) {
                Stream z = std::move(m_free.back());
                m_free.pop_back();
                return z;
            }
        }
        Stream z(new z_stream{});
        return openStream(*z, m_level) ? std::move(z) : nullptr;
    }

    const int m_level;
    QMutex m_mutex;
    std::vector<Stream> m_free;
};

SegmentedDeflater::SegmentedDeflater(int level, qint64 sizeHint)
    : m_z(std::make_unique<Stream>()), m_streams(std::make_unique<StreamPool>(level)) {
    // Opened when first fed: a writer that never starts deflating pays nothing for its tables.
    m_z->level = level;
    // Room for the worst case of a small part; a large one goes on in further pieces. Only the
    // pages written to are ever touched.
    constexpr qint64 kPiece = qint64(1) << 20;
    m_piece = QByteArray(
        qsizetype(std::min<qint64>(kPiece, qint64(compressBound(uLong(std::min<qint64>(sizeHint, kPiece)))) +
                                               SegmentedWorksheet::SegmentCount * 128)),
        Qt::Uninitialized);
    m_entry.crc = quint32(crc32(0L, Z_NULL, 0));
    for (DeflateSegment& s : m_segments)
        s.crc = s.compressedCrc = m_entry.crc;
}

SegmentedDeflater::~SegmentedDeflater() {
    // Pieces still deflating write into this deflater's buffers with its streams.
    for (const std::unique_ptr<RowPiece>& piece : m_pieces) {
        if (piece->done.isValid())
            piece->done.waitForFinished();
    }
    if (m_z->open)
        deflateEnd(&m_z->z);
}

bool SegmentedDeflater::ensureOpen() {
    if (!m_z->open)
        m_z->open = openStream(m_z->z, m_z->level);
    return m_z->open;
}

void SegmentedDeflater::closePiece() {
    if (m_used == 0)
        return;
    m_piece.resize(m_used);
    m_entry.pieces.append(std::move(m_piece));
    m_piece = QByteArray();
    m_used = 0;
}

char* SegmentedDeflater::slotBeingFilled() const {
    return m_slots + (m_rowPiecesStarted % m_slotCount) * kRowPieceBytes;
}

void SegmentedDeflater::feedRows(QByteArrayView bytes) {
    m_fed += bytes.size();
    m_segmentSize += bytes.size();
    if (!m_slots && !bytes.isEmpty()) {
        // Enough pieces in flight to keep a few threads deflating while the rows are written, in
        // whole huge pages: a 2 MiB page is one fault where 512 small ones are 512.
        constexpr qsizetype kHuge = qsizetype(2) << 20;
        m_slotCount = QThreadPool::globalInstance()->maxThreadCount() > 4 ? 8 : 4;
        m_slab = QByteArray(m_slotCount * kRowPieceBytes + kHuge, Qt::Uninitialized);
        m_slots = m_slab.data() + (kHuge - quintptr(m_slab.constData()) % kHuge) % kHuge;
        adviseHugePages(m_slots, m_slotCount * kRowPieceBytes);
    }
    while (!bytes.isEmpty()) {
        if (m_filled == 0) {
            // The slot is taken again once the piece that last filled it has joined the entry.
            while (collectPiece(false)) {
            }
            while (m_pieces.size() >= size_t(m_slotCount))
                collectPiece(true);
        }
        const qsizetype n = std::min(kRowPieceBytes - m_filled, bytes.size());
        memcpy(slotBeingFilled() + m_filled, bytes.data(), size_t(n));
        m_filled += n;
        bytes = bytes.sliced(n);
        if (m_filled == kRowPieceBytes)
            startPiece();
    }
}

void SegmentedDeflater::startPiece() {
    auto piece = std::make_unique<RowPiece>();
    piece->in = QByteArrayView(slotBeingFilled(), m_filled);
    m_filled = 0;
    // The deflater waits for every piece before it goes: the pointers outlive the task.
    RowPiece* const job = piece.get();
    StreamPool* const streams = m_streams.get();
    piece->done =
        QtConcurrent::run(QThreadPool::globalInstance(), [job, streams] { streams->deflate(*job); });
    m_pieces.push_back(std::move(piece));
    ++m_rowPiecesStarted;
}

void SegmentedDeflater::endRows() {
    // The last piece, or the whole of a small rows segment, is deflated here while the others finish.
    if (m_filled > 0 || m_rowPiecesStarted == 0) {
        auto piece = std::make_unique<RowPiece>();
        if (m_filled > 0)
            piece->in = QByteArrayView(slotBeingFilled(), m_filled);
        m_filled = 0;
        if (ensureOpen())
            piece->deflateWith(m_z->z);
        m_pieces.push_back(std::move(piece));
    }
    while (collectPiece(true)) {
    }
}

bool SegmentedDeflater::collectPiece(bool wait) {
    if (m_pieces.empty())
        return false;
    RowPiece& piece = *m_pieces.front();
    if (piece.done.isValid()) {
        if (!wait && !piece.done.isFinished())
            return false;
        // A piece no thread has taken yet is deflated here.
        piece.done.waitForFinished();
    }
    DeflateSegment& segment = m_segments[SegmentedWorksheet::Rows];
    m_ok = m_ok && piece.ok;
    segment.crc = combine(segment.crc, piece.crc, quint32(piece.in.size()));
    segment.compressedCrc = combine(segment.compressedCrc, piece.compressedCrc, quint32(piece.out.size()));
    m_segmentCompressed += piece.out.size();
    closePiece();
    m_entry.pieces.append(std::move(piece.out));
    m_pieces.pop_front();
    return true;
}

bool SegmentedDeflater::run(QByteArrayView in, int flush) {
    z_stream& z = m_z->z;
    if (!ensureOpen())
        return false;
    DeflateSegment& segment = m_segments[size_t(m_segment)];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    for (;;) {
        if (m_used == m_piece.size()) {
            closePiece();
            m_piece = QByteArray(qsizetype(1) << 20, Qt::Uninitialized);
        }
        z.next_out = reinterpret_cast<Bytef*>(m_piece.data() + m_used);
        z.avail_out = uInt(m_piece.size() - m_used);
        const uInt room = z.avail_out;
        const int status = deflate(&z, flush);
        const qsizetype produced = qsizetype(room - z.avail_out);
        segment.compressedCrc =
            quint32(crc32(segment.compressedCrc, reinterpret_cast<const Bytef*>(m_piece.constData() + m_used),
                          uInt(produced)));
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
    if (m_segment == SegmentedWorksheet::Rows) {
        if (m_ok)
            feedRows(bytes);
        return m_ok;
    }
    // zlib takes lengths as uInt: large pieces go in parts.
    constexpr qsizetype kPart = qsizetype(1) << 30;
    for (qsizetype at = 0; m_ok && at < bytes.size(); at += kPart) {
        const QByteArrayView part = bytes.sliced(at, std::min(kPart, bytes.size() - at));
        DeflateSegment& segment = m_segments[size_t(m_segment)];
        segment.crc =
            quint32(crc32(segment.crc, reinterpret_cast<const Bytef*>(part.data()), uInt(part.size())));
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
    if (m_segment == SegmentedWorksheet::Rows)
        endRows();
    else
        m_ok = run({}, last ? Z_FINISH : Z_FULL_FLUSH);
    m_ok =
        m_ok && m_segmentSize <= qint64(kMaxSegmentBytes) && m_segmentCompressed <= qint64(kMaxSegmentBytes);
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
    closePiece();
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
    if (!layout.describes(storedCrc, storedSize, stored.size()))
        return std::nullopt;
    std::array<QByteArrayView, S::SegmentCount> pieces;
    qint64 at = 0;
    for (int i = 0; i < S::SegmentCount; ++i) {
        const DeflateSegment& s = layout.segments[size_t(i)];
        pieces[size_t(i)] = stored.sliced(at, s.compressedSize);
        at += s.compressedSize;
    }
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
