// Scanning worksheet parts: a few columns and the figures of a sheet without reading its cells.

#include "office/xlsx_sheet_reader.h"
#include "office/xlsx_sheet_writer.h"
#include "office/zip_package.h"

#include <algorithm>
#include <optional>

namespace vexa::office::detail {

using Token = XmlScanner::Token;

// A row of a scan: its cells are read as readRow reads them, but only the asked ones kept.
SheetCodec::Result WorksheetReader::scanRow(int rowIndex) {
    SheetScan& scan = *m_scan;
    scan.inOrder = scan.inOrder && rowIndex >= scan.rowsWritten;
    scan.rowsWritten = std::max(scan.rowsWritten, rowIndex + 1);
    m_cutRow.fill(CellValue(), m_columns->size());
    int lastValue = -1;
    int column = -1;
    const bool selfClosing = m_x.isSelfClosing();
    for (bool done = selfClosing; !done;) {
        switch (m_x.next()) {
        case Token::StartElement:
            if (sameName(m_x.localName(), "c") && m_x.depth() == 4) {
                const int ref = columnOfReference(m_x.attributeValue("r"));
                const int previous = column;
                column = ref >= 0 ? ref : column + 1;
                scan.inOrder = scan.inOrder && column > previous;
                if (column >= Sheet::kMaxColumns) {
                    if (!m_x.skipElement())
                        return SheetCodec::Result::Malformed;
                    break;
                }
                const qsizetype slot = m_columns->indexOf(column);
                Cell cell;
                if (const auto result = readCellOf(cell, slot >= 0); result != SheetCodec::Result::Ok)
                    return result;
                if (!cell.value.isEmpty())
                    lastValue = column;
                if (!cell.value.isEmpty() || cell.style > 0 || cell.keep)
                    scan.extent.add(rowIndex, column);
                if (slot >= 0)
                    m_cutRow[slot] = cell.value;
            } else if (!m_x.skipElement()) {
                return SheetCodec::Result::Malformed;
            }
            break;
        case Token::EndElement:
            done = m_x.depth() == 2;
            break;
        case Token::Text:
            break;
        default:
            return SheetCodec::Result::Malformed;
        }
    }
    if (selfClosing && m_x.next() != Token::EndElement)
        return SheetCodec::Result::Malformed;
    if (lastValue >= 0) {
        QList<QList<CellValue>>& rows = scan.cut.rows;
        if (rows.size() < rowIndex)
            rows.resize(rowIndex, QList<CellValue>(m_columns->size()));
        if (rows.size() == rowIndex)
            rows.append(m_cutRow);
        else
            rows[rowIndex] = m_cutRow;
        scan.rowCount = std::max(scan.rowCount, rowIndex + 1);
        scan.cut.width = std::max(scan.cut.width, lastValue + 1);
    }
    return SheetCodec::Result::Ok;
}

namespace {

// Scans a worksheet part as it is inflated, a piece at a time: the rows inside <sheetData> are
// scanned as they arrive and only the unfinished one is carried over to the next piece. Anything
// out of the ordinary (no <sheetData> near the start, a row longer than a few megabytes) gives
// up, and the part is then scanned whole, so both ways read alike.
class PieceScan {
public:
    PieceScan(SheetScan& scan, const QList<int>& columns, const SheetSource& source)
        : m_scan(scan), m_columns(columns), m_source(source),
          m_reader(scan, columns, sharedStringsOf(source), m_noBudget, m_unusedRows, m_unusedKept) {}

    // False once it gives up.
    bool add(QByteArrayView piece) {
        m_pending.append(piece);
        switch (m_phase) {
        case Phase::Head:
            return findRows();
        case Phase::Rows:
            return scanRows();
        case Phase::Tail:
            return true;
        }
        return true;
    }
    bool gaveUp() const { return m_gaveUp; }

    // After the last piece.
    SheetCodec::Result finish() {
        switch (m_phase) {
        case Phase::Head: {
            // A part this short is all here: scanned as a whole.
            SheetSource whole = m_source;
            whole.xml = m_pending;
            whole.deferred = false;
            return SheetCodec::scanWorksheet(whole, m_columns, m_scan);
        }
        case Phase::Rows:
            return SheetCodec::Result::Malformed;  // the part ends inside <sheetData>
        case Phase::Tail:
            break;
        }
        // What follows the rows, read as a whole scan reads it; its rows were read, so a second
        // <sheetData> is passed over as there.
        m_scan.layout.sheetDataBegin = 0;
        m_reader.resume(m_pending, {m_names[0]});
        return m_reader.readRootContent();
    }

private:
    enum class Phase { Head, Rows, Tail };
    // The part's start up to <sheetData> is small; a row is a few kilobytes.
    static constexpr qsizetype kMaxHead = 4 * 1024 * 1024;
    static constexpr qsizetype kMaxCarried = 16 * 1024 * 1024;

    bool giveUp() {
        m_gaveUp = true;
        return false;
    }

    bool findRows() {
        XmlScanner x(m_pending);
        // Until the start of <sheetData> is here, anything cut short may just be unfinished.
        const auto wait = [this] { return m_pending.size() > kMaxHead ? giveUp() : true; };
        if (x.next() != Token::StartElement)
            return wait();
        if (x.localName() != "worksheet")
            return giveUp();
        const QByteArray root = x.name().toByteArray();
        for (;;) {
            switch (x.next()) {
            case Token::StartElement:
                if (x.localName() == "sheetData") {
                    if (x.isSelfClosing())
                        return giveUp();
                    m_names[0] = root;
                    m_names[1] = x.name().toByteArray();
                    m_pending.remove(0, x.tokenEnd());
                    m_phase = Phase::Rows;
                    return scanRows();
                }
                if (!x.skipElement())
                    return wait();
                break;
            case Token::Text:
                break;
            case Token::EndElement:
            case Token::EndOfDocument:
                return giveUp();  // no rows at all
            case Token::Invalid:
                return wait();
            }
        }
    }

    // Scans the complete rows in hand and keeps the rest for the next piece.
    bool scanRows() {
        m_reader.resume(m_pending, {m_names[0], m_names[1]});
        XmlScanner& x = m_reader.scanner();
        qsizetype done = 0;
        for (bool more = true; more;) {
            switch (x.next()) {
            case Token::StartElement: {
                // A row cut short by the end of the piece is scanned again with the next one.
                const bool inOrder = m_scan.inOrder;
                const int rowsWritten = m_scan.rowsWritten;
                const CellExtent extent = m_scan.extent;
                int rowIndex = m_rowIndex;
                if (m_reader.readSheetDataChild(rowIndex) != SheetCodec::Result::Ok) {
                    m_scan.inOrder = inOrder;
                    m_scan.rowsWritten = rowsWritten;
                    m_scan.extent = extent;
                    more = false;
                    break;
                }
                m_rowIndex = rowIndex;
                done = x.tokenEnd();
                break;
            }
            case Token::Text:
                done = x.tokenEnd();
                break;
            case Token::EndElement:  // of <sheetData>
                done = x.tokenEnd();
                m_phase = Phase::Tail;
                more = false;
                break;
            case Token::EndOfDocument:
            case Token::Invalid:
                more = false;
                break;
            }
        }
        m_pending.remove(0, done);
        return m_phase != Phase::Rows || m_pending.size() <= kMaxCarried || giveUp();
    }

    SheetScan& m_scan;
    const QList<int>& m_columns;
    const SheetSource& m_source;
    qint64 m_noBudget = 0;  // a scan keeps no cells
    QList<SheetRow> m_unusedRows;
    QList<QByteArray> m_unusedKept;
    WorksheetReader m_reader;
    Phase m_phase = Phase::Head;
    QByteArray m_pending;
    QByteArray m_names[2];  // qualified names of the root and of <sheetData>
    int m_rowIndex = -1;
    bool m_gaveUp = false;
};

}  // namespace

SheetCodec::Result SheetCodec::scanWorksheet(const SheetSource& source, const QList<int>& columns,
                                             SheetScan& scan) {
    scan = SheetScan();
    std::optional<SheetSource> layout = unreadLayout(source);
    if (!layout)
        return Result::Damaged;
    scan.layout = std::move(*layout);
    if (const Result counted = checkCellCount(scan.layout); counted != Result::Ok)
        return counted;
    qint64 noBudget = 0;  // a scan keeps no cells
    QList<SheetRow> unusedRows;
    QList<QByteArray> unusedKept;
    WorksheetReader reader(scan, columns, sharedStringsOf(source), noBudget, unusedRows, unusedKept);
    return reader.run();
}

SheetCodec::Result SheetCodec::scanWorksheetInPieces(const SheetSource& source, const QList<int>& columns,
                                                     SheetScan& scan, qint64 pieceSize) {
    if (!source.deferred)
        return scanWorksheet(source, columns, scan);
    scan = SheetScan();
    // A scan decodes every cell even where it keeps none: the count comes first, in a pass of its own.
    if (const Result counted = checkCellCount(source); counted != Result::Ok)
        return counted;
    PieceScan pieces(scan, columns, source);
    const auto add = [&pieces](QByteArrayView piece) { return pieces.add(piece); };
    const bool read = ZipReader(source.archive).scan(source.zipEntry, add, pieceSize);
    if (pieces.gaveUp())
        return scanWorksheet(source, columns, scan);
    if (!read)
        return Result::Damaged;
    const Result result = pieces.finish();
    scan.layout = SheetSource();  // the places of a part never held whole are unknown
    return result;
}

Sheet::ColumnCut SheetCodec::columnsOf(const Sheet& sheet, const QList<int>& columns) {
    const auto pick = [&columns](const QList<CellValue>& row) {
        QList<CellValue> picked;
        picked.reserve(columns.size());
        for (int column : columns)
            picked.append(column >= 0 ? row.value(column) : CellValue());
        return picked;
    };
    const auto length = [](const QList<CellValue>& row) {
        qsizetype n = row.size();
        while (n > 0 && row[n - 1].isEmpty())
            --n;
        return int(n);
    };
    Sheet::ColumnCut cut;
    if (!sheet.m_unread) {
        const QList<QList<CellValue>> rows = sheet.rows();
        cut.rows.reserve(rows.size());
        for (const QList<CellValue>& row : rows) {
            cut.rows.append(pick(row));
            cut.width = std::max(cut.width, int(row.size()));
        }
        return cut;
    }
    SheetScan scan;
    if (const Result result = scanWorksheetInPieces(*sheet.m_source, columns, scan); result != Result::Ok)
        failRead(result, sheet.m_source->partName);
    sheet.m_partChecked = true;
    if (!scan.inOrder) {
        // Repeated or unordered rows and cells merge as a full read merges them.
        Sheet copy(sheet);
        readOnDemand(copy);
        return columnsOf(copy, columns);
    }
    cut = std::move(scan.cut);
    // The rows that wait go after the last row holding a value, as appendRow would put them.
    for (qsizetype k = 0; k < sheet.m_waitingRows.size(); ++k) {
        const QList<CellValue>& cells = sheet.m_waitingRows[k];
        const int width = length(cells);
        if (width == 0)
            continue;
        const qsizetype row = scan.rowCount + k;
        if (cut.rows.size() < row)
            cut.rows.resize(row, QList<CellValue>(columns.size()));
        cut.rows.append(pick(cells));
        cut.width = std::max(cut.width, width);
    }
    return cut;
}

std::optional<int> SheetCodec::unreadRowCount(const Sheet& sheet) {
    if (!sheet.m_unread || !sheet.m_source)
        return std::nullopt;
    int base = 0;
    if (sheet.m_source->segments) {
        base = sheet.m_source->segments->rowCount;
    } else {
        SheetScan scan;
        if (scanWorksheetInPieces(*sheet.m_source, {}, scan) != Result::Ok || !scan.inOrder)
            return std::nullopt;
        sheet.m_partChecked = true;
        base = scan.rowCount;
    }
    SegmentedWorksheet figures;
    figures.rowCount = base;
    addFigures(figures, waitingRowsOf(sheet.m_waitingRows), base, CellExtent());
    return figures.rowCount;
}

}  // namespace vexa::office::detail
