#pragma once

// Internal to office/: a large worksheet part stored as four deflate segments, each ended by a
// full flush, so that rows can be added to it without inflating or deflating what it holds.
//
//   head       the XML up to the value of <dimension ref="...">
//   dimension  that value
//   rows       from there to the end tag of <sheetData>
//   tail       the rest; the last segment, ending the deflate stream
//
// A full flush leaves the stream byte-aligned and lets nothing after it refer back, so a segment
// can be replaced, or another put after it, by joining compressed bytes. Where the segments end,
// their CRCs and the sheet's figures are kept in the ZIP entry's extra field; the compressed bytes
// of each segment carry a CRC of their own, so a damaged entry is told apart from one to join to.

#include "office/zip_package.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <deque>
#include <memory>
#include <optional>

namespace vexa::office::detail {

// The extra-field id under which the segments of an entry are described ("VX").
inline constexpr quint16 kSegmentsFieldId = 0x5856;

struct DeflateSegment {
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint32 crc = 0;            // of the inflated bytes
    quint32 compressedCrc = 0;  // of the compressed bytes
};

struct SegmentedWorksheet {
    enum Segment { Head, Dimension, Rows, Tail, SegmentCount };
    std::array<DeflateSegment, SegmentCount> segments;
    // The sheet's element prefix with its colon, and figures a writer would otherwise scan for.
    QByteArray prefix;
    qint32 rowCount = 0;     // the last row holding a value, plus one
    qint32 rowsWritten = 0;  // the last row element, plus one
    qint32 firstRow = -1, lastRow = -1, firstColumn = 0, lastColumn = -1;  // the dimension's cells

    QByteArray toField() const;
    // nullopt for a field this code did not write.
    static std::optional<SegmentedWorksheet> fromField(QByteArrayView field);
    // Whether the segments add up to the entry as the archive states it: its inflated size and CRC
    // and its compressed size. Another program that rewrites the entry may keep the field as it
    // was, and its figures then describe bytes that are gone.
    bool describes(quint32 crc, qint64 size, qint64 compressedSize) const;
};

// A worksheet part deflated segment by segment as it is written, so that a large part is never
// held whole: its bytes are fed in order, each segment ended as its end is reached. The compressed
// bytes are the same as compressSegmented's for the same cuts, and go into pieces of the entry.
//
// A large rows segment is cut every kRowPieceBytes of its bytes, and the pieces are deflated on
// Qt's global thread pool while the rest is fed, each as a stream of its own ended by a full flush,
// so that joined they are the segment. The cuts depend on the segment's bytes alone, never on how
// they are fed nor on the threads, so the same part always gives the same bytes. The caller may be
// a pool thread itself: a piece no thread took yet is deflated by the caller when it waits for it.
class SegmentedDeflater {
public:
    // `sizeHint`: about how many bytes will be fed, to size the first output piece.
    SegmentedDeflater(int level, qint64 sizeHint);
    ~SegmentedDeflater();
    SegmentedDeflater(const SegmentedDeflater&) = delete;
    SegmentedDeflater& operator=(const SegmentedDeflater&) = delete;

    // The next bytes of the current segment; false once deflate failed.
    bool feed(QByteArrayView bytes);
    // Ends the current segment with a full flush, or, for the tail, the stream.
    bool endSegment();
    SegmentedWorksheet::Segment segment() const { return SegmentedWorksheet::Segment(m_segment); }
    qint64 fed() const { return m_fed; }
    // The entry once the tail has ended, its segments described in `layout`; nullopt otherwise.
    std::optional<CompressedEntry> take(SegmentedWorksheet& layout);

    static constexpr qsizetype kRowPieceBytes = qsizetype(512) << 10;

private:
    struct Stream;
    struct RowPiece;
    class StreamPool;

    bool ensureOpen();
    bool run(QByteArrayView in, int flush);
    void feedRows(QByteArrayView bytes);
    char* slotBeingFilled() const;
    void startPiece();
    // Ends the rows segment: its last piece is deflated here, then every piece joins the entry.
    void endRows();
    // Adds the oldest piece to the entry once done, waiting for it when `wait`; false when none.
    bool collectPiece(bool wait);
    void closePiece();

    std::unique_ptr<Stream> m_z;
    std::unique_ptr<StreamPool> m_streams;
    std::deque<std::unique_ptr<RowPiece>> m_pieces;  // deflating, oldest first
    // The rows' pieces are gathered in turn into the slots of one block, each slot taken again once
    // its piece has joined the entry: the same few pages serve the whole segment.
    QByteArray m_slab;
    char* m_slots = nullptr;  // within m_slab
    int m_slotCount = 0;
    qsizetype m_filled = 0;  // bytes in the slot being filled
    qint64 m_rowPiecesStarted = 0;
    int m_segment = 0;
    qint64 m_fed = 0;
    qint64 m_segmentSize = 0;
    qint64 m_segmentCompressed = 0;
    std::array<DeflateSegment, SegmentedWorksheet::SegmentCount> m_segments{};
    CompressedEntry m_entry;
    QByteArray m_piece;  // the output piece being filled, m_used bytes of it so far
    qsizetype m_used = 0;
    bool m_ok = true;
};

// `xml` compressed in its segments, cut at `dimensionBegin`, `dimensionEnd` and `rowsEnd`, and the
// description for its extra field; nullopt when the cuts are not in order or deflate fails.
std::optional<CompressedEntry> compressSegmented(QByteArrayView xml, qsizetype dimensionBegin,
                                                 qsizetype dimensionEnd, qsizetype rowsEnd,
                                                 SegmentedWorksheet& layout, int level);

// The entry `stored` (its compressed bytes, stated CRC and size, described by `layout`) with the
// dimension value replaced by `dimension` and `rows` added at the end of the rows segment; `layout`
// is updated to describe the result (its figures are the caller's to set). nullopt when the stored
// bytes do not agree with their description: the caller then rewrites the part the long way.
// The entry comes in pieces, those kept pointing into `stored`: the caller keeps its bytes alive
// with the entry (CompressedEntry::keep).
std::optional<CompressedEntry> appendToSegmented(QByteArrayView stored, quint32 storedCrc, qint64 storedSize,
                                                 SegmentedWorksheet& layout, QByteArrayView dimension,
                                                 QByteArrayView rows, int level);

}  // namespace vexa::office::detail
