// Rows appended to a stored worksheet part kept in deflate segments, nothing of it inflated.

#include "office/xlsx_sheet_writer.h"
#include "office/zip_package.h"

#include <utility>

namespace vexa::office::detail {

std::optional<std::pair<CompressedEntry, SegmentedWorksheet>> SheetCodec::appendInPlace(const Sheet& sheet,
                                                                                        int level) {
    const SheetSource* source = sheet.m_source.get();
    if (!sheet.m_unread || !source || !source->deferred || !source->segments)
        return std::nullopt;
    SegmentedWorksheet layout = *source->segments;
    // As writeWorksheet: rows go after the last one only when none of the part's rows lies beyond it.
    if (layout.rowsWritten > layout.rowCount ||
        layout.rowCount + sheet.m_waitingRows.size() > Sheet::kMaxRows)
        return std::nullopt;
    // The stored bytes are used where they lie in the archive read; copied only from an archive
    // whose directory this code cannot place them by.
    const ZipReader zip(source->archive);
    QByteArray keep = source->archive;
    std::optional<QByteArrayView> stored = zip.storedView(source->zipEntry);
    if (!stored) {
        std::optional<QByteArray> copy = zip.readStored(source->zipEntry);
        if (!copy)
            return std::nullopt;
        keep = std::move(*copy);
        stored = QByteArrayView(keep);
    }
    const QList<SheetRow> rows = waitingRowsOf(sheet.m_waitingRows);
    const Tags tags(layout.prefix);
    ByteWriter xml(4096);
    const QList<QByteArray> noKeptCells;
    for (qsizetype k = 0; k < rows.size(); ++k)
        writeRow(xml, rows[k], layout.rowCount + k, noKeptCells, tags);
    CellExtent extent = extentOf(layout);
    addExtent(extent, rows, layout.rowCount);
    addFigures(layout, rows, layout.rowCount, extent);
    std::optional<CompressedEntry> entry = appendToSegmented(*stored, source->storedCrc, source->storedSize,
                                                             layout, rangeText(extent), xml.take(), level);
    if (!entry)
        return std::nullopt;
    entry->keep = std::move(keep);
    return std::make_pair(std::move(*entry), std::move(layout));
}

}  // namespace vexa::office::detail
