// Writing worksheet parts: new cell data spliced into the part as read, or a new part.

#include "office/xlsx_sheet_writer.h"
#include "office/xlsx_sheet_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vexa::office::detail {

void appendColumnName(ByteWriter& out, int column) {
    char buf[4];
    int n = 0;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        buf[n++] = char('A' + (c - 1) % 26);
    char name[4];
    for (int i = 0; i < n; ++i)
        name[i] = buf[n - 1 - i];
    out.append(QByteArrayView(name, n));
}

namespace {

bool hasOuterWhitespace(const QString& text) {
    const auto isWs = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    return !text.isEmpty() && (isWs(text.front()) || isWs(text.back()));
}

bool cellIsWritten(const SheetRow& row, qsizetype i) {
    return !row.values[i].isEmpty() || (!row.styles.isEmpty() && row.styles[i] > 0) ||
           (!row.kept.isEmpty() && row.kept[i] > 0);
}

}  // namespace

void addExtent(CellExtent& extent, const QList<SheetRow>& rows, int firstRow) {
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const SheetRow& row = rows[r];
        qsizetype first = 0, last = row.values.size() - 1;
        while (first <= last && !cellIsWritten(row, first))
            ++first;
        while (last >= first && !cellIsWritten(row, last))
            --last;
        if (first > last)
            continue;
        extent.add(firstRow + int(r), int(first));
        extent.add(firstRow + int(r), int(last));
    }
}

void writeRow(ByteWriter& out, const SheetRow& row, qsizetype r, const QList<QByteArray>& kept,
              const Tags& tags, QByteArrayView extraAttributes, qint32 textStyle) {
    {
        qsizetype first = 0;
        while (first < row.values.size() && !cellIsWritten(row, first))
            ++first;
        if (first == row.values.size() && row.attributes.isEmpty() && extraAttributes.isEmpty())
            return;
        out.append(tags.rowOpen);
        out.appendNumber(r + 1);
        out.append('"');
        out.append(row.attributes);
        out.append(extraAttributes);
        out.append('>');
        char rowDigits[16];
        const int rowDigitCount = int(std::to_chars(rowDigits, rowDigits + 16, r + 1).ptr - rowDigits);
        for (qsizetype c = first; c < row.values.size(); ++c) {
            if (!cellIsWritten(row, c))
                continue;
            out.append(tags.cellOpen);
            appendColumnName(out, int(c));
            out.append(QByteArrayView(rowDigits, rowDigitCount));
            out.append('"');
            const qint32 keptIndex = row.kept.isEmpty() ? 0 : row.kept[c];
            if (keptIndex > 0 && keptIndex <= kept.size()) {
                out.append(kept[keptIndex - 1]);
                out.append(tags.cellClose);
                continue;
            }
            qint32 style = row.styles.isEmpty() ? 0 : row.styles[c];
            if (style == 0 && row.values[c].kind() == CellValue::Kind::Text)
                style = textStyle;
            if (style > 0) {
                out.append(" s=\"");
                out.appendNumber(style);
                out.append('"');
            }
            const CellValue& value = row.values[c];
            switch (value.kind()) {
            case CellValue::Kind::Empty:
                out.append("/>");
                break;
            case CellValue::Kind::Text: {
                const QString& text = SheetCodec::textOf(value);
                out.append(tags.inlineOpen);
                out.append(hasOuterWhitespace(text) ? QByteArrayView(" xml:space=\"preserve\">")
                                                    : QByteArrayView(">"));
                out.appendCellText(text);
                out.append(tags.inlineClose);
                break;
            }
            case CellValue::Kind::Number:
                if (value.isInteger()) {
                    out.append('>');
                    out.append(tags.valueOpen);
                    out.appendNumber(value.toInteger());
                } else if (std::isfinite(value.toNumber())) {
                    out.append('>');
                    out.append(tags.valueOpen);
                    out.appendDouble(value.toNumber());
                } else {
                    // XML numbers have no infinity or NaN; Excel shows such a result as #NUM!.
                    out.append(" t=\"e\">");
                    out.append(tags.valueOpen);
                    out.append("#NUM!");
                }
                out.append(tags.valueClose);
                break;
            case CellValue::Kind::Bool:
                out.append(" t=\"b\">");
                out.append(tags.valueOpen);
                out.append(value.toBool() ? '1' : '0');
                out.append(tags.valueClose);
                break;
            }
        }
        out.append(tags.rowClose);
    }
}

QByteArray rangeText(const CellExtent& e) {
    ByteWriter out(32);
    if (e.firstRow < 0) {
        out.append("A1");
        return out.take();
    }
    appendColumnName(out, e.firstColumn);
    out.appendNumber(e.firstRow + 1);
    if (e.firstRow != e.lastRow || e.firstColumn != e.lastColumn) {
        out.append(':');
        appendColumnName(out, e.lastColumn);
        out.appendNumber(e.lastRow + 1);
    }
    return out.take();
}

namespace {

bool rowIsWritten(const SheetRow& row) {
    if (!row.attributes.isEmpty())
        return true;
    for (qsizetype c = 0; c < row.values.size(); ++c) {
        if (cellIsWritten(row, c))
            return true;
    }
    return false;
}

}  // namespace

void addFigures(SegmentedWorksheet& figures, const QList<SheetRow>& rows, int firstRow,
                const CellExtent& extent) {
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const int at = firstRow + int(r);
        if (rowIsWritten(rows[r]))
            figures.rowsWritten = std::max(figures.rowsWritten, at + 1);
        for (const CellValue& value : rows[r].values) {
            if (!value.isEmpty()) {
                figures.rowCount = std::max(figures.rowCount, at + 1);
                break;
            }
        }
    }
    figures.firstRow = extent.firstRow;
    figures.lastRow = extent.lastRow;
    figures.firstColumn = extent.firstColumn;
    figures.lastColumn = extent.lastColumn;
}

CellExtent extentOf(const SegmentedWorksheet& figures) {
    CellExtent extent;
    extent.firstRow = figures.firstRow;
    extent.lastRow = figures.lastRow;
    extent.firstColumn = figures.firstColumn;
    extent.lastColumn = figures.lastColumn;
    return extent;
}

QList<SheetRow> waitingRowsOf(const QList<QList<CellValue>>& waiting) {
    QList<SheetRow> rows;
    rows.reserve(waiting.size());
    for (const QList<CellValue>& cells : waiting)
        rows.append(SheetRow{cells, {}, {}, {}});
    return rows;
}

namespace {

// Hands a worksheet part being written to a deflater, cut into its segments, once it has grown
// well past what is kept whole: a large part is deflated as it is written, a few hundred kilobytes
// at a time, never held whole (its fresh pages are most of the cost of a first write).
class PartStream {
public:
    PartStream(SegmentedDeflater* deflater, const WorksheetPlaces& at) : m_deflater(deflater), m_at(at) {}

    // After a row: what the writer holds goes to the deflater once it is large enough.
    void row(ByteWriter& out) {
        if (!m_deflater || m_at.dimensionBegin < 0 || out.size() < kChunk)
            return;
        const QByteArrayView bytes = out.view();
        if (m_handed == 0) {
            feed(bytes.first(m_at.dimensionBegin), true);
            feed(bytes.sliced(m_at.dimensionBegin, m_at.dimensionEnd - m_at.dimensionBegin), true);
            feed(bytes.sliced(m_at.dimensionEnd), false);
        } else {
            feed(bytes, false);
        }
        m_handed += out.size();
        out.clear();
    }
    qsizetype handedOver() const { return m_handed; }
    // At the end of the part: true when it went to the deflater, which then has the rest.
    bool finish(ByteWriter& out) {
        if (m_handed == 0)
            return false;
        const QByteArrayView bytes = out.view();
        const qsizetype rowsEnd = m_at.rowsEnd - m_handed;
        feed(bytes.first(rowsEnd), true);
        feed(bytes.sliced(rowsEnd), true);
        out.clear();
        return true;
    }

private:
    // Large enough that a part handed over is one a whole write would also store in segments.
    static constexpr qsizetype kChunk = 256 * 1024;
    static_assert(kChunk > kDeferPartsAbove);

    // A failure is found by the caller, whose deflater then has no entry to give.
    void feed(QByteArrayView bytes, bool endsSegment) {
        if (m_deflater->feed(bytes) && endsSegment)
            m_deflater->endSegment();
    }

    SegmentedDeflater* m_deflater;
    const WorksheetPlaces& m_at;
    qsizetype m_handed = 0;
};

}  // namespace

namespace {

// The columns' widths of a layout, as the element that goes before the sheet data; empty for none.
QByteArray columnsElement(const SheetLayout& layout) {
    ByteWriter out(64);
    for (qsizetype c = 0; c < layout.columnWidths.size() && c < Sheet::kMaxColumns; ++c) {
        const double width = layout.columnWidths[c];
        if (!(width > 0))
            continue;
        out.append("<col min=\"");
        out.appendNumber(c + 1);
        out.append("\" max=\"");
        out.appendNumber(c + 1);
        out.append("\" width=\"");
        out.appendDouble(std::min(width, 255.0));
        out.append("\" customWidth=\"1\"/>");
    }
    QByteArray cols = out.take();
    return cols.isEmpty() ? cols : "<cols>" + cols + "</cols>";
}

// A row's height from a layout, as the row's attributes; empty when it has none.
QByteArray rowHeightAttributes(const SheetLayout& layout, qsizetype r) {
    if (r >= layout.rowHeights.size() || !(layout.rowHeights[r] > 0))
        return {};
    ByteWriter out(32);
    out.append(" ht=\"");
    // Excel's tallest row.
    out.appendDouble(std::min(layout.rowHeights[r], 409.0));
    out.append("\" customHeight=\"1\"");
    return out.take();
}

}  // namespace

QByteArray SheetCodec::writeWorksheet(const Sheet& sheet, const QString& mainNamespace,
                                      const QString& relNamespace, WorksheetPlaces* places,
                                      SegmentedDeflater* deflater, qint32 wrapStyle) {
    WorksheetPlaces unused;
    WorksheetPlaces& at = places ? *places : unused;
    at = WorksheetPlaces();
    if (sheet.m_unread) {
        // Rows only appended: they go after the part's last row, the rest of it as stored, when
        // the part's rows are in order and none of them is a row the appended ones would fill.
        SheetScan scan;
        const Result result = scanWorksheet(*sheet.m_source, {}, scan);
        if (result != Result::Ok)
            failRead(result, sheet.m_source->partName);
        const SheetSource& layout = scan.layout;
        if (!scan.inOrder || scan.rowsWritten > scan.rowCount || layout.sheetDataBegin < 0 ||
            scan.rowCount + sheet.m_waitingRows.size() > Sheet::kMaxRows) {
            Sheet copy(sheet);
            readOnDemand(copy);
            return writeWorksheet(copy, mainNamespace, relNamespace, places, nullptr, wrapStyle);
        }
        const QList<SheetRow> rows = waitingRowsOf(sheet.m_waitingRows);
        CellExtent extent = scan.extent;
        addExtent(extent, rows, scan.rowCount);
        at.figures.prefix = layout.prefix;
        at.figures.rowCount = scan.rowCount;
        at.figures.rowsWritten = scan.rowsWritten;
        addFigures(at.figures, rows, scan.rowCount, extent);
        const Tags tags(layout.prefix);
        const QByteArrayView xml(layout.xml);
        ByteWriter out(64 * 1024 + xml.size());
        qsizetype from = 0;
        if (layout.dimensionValueBegin >= 0 && layout.dimensionValueEnd <= layout.sheetDataBegin) {
            out.append(xml.first(layout.dimensionValueBegin));
            at.dimensionBegin = out.size();
            out.append(rangeText(extent));
            at.dimensionEnd = out.size();
            from = layout.dimensionValueEnd;
        }
        const bool open = layout.sheetDataCloseBegin >= 0;
        const qsizetype rowsEnd = open ? layout.sheetDataCloseBegin : layout.sheetDataBegin;
        out.append(xml.sliced(from, rowsEnd - from));
        if (!open)
            out.append(tags.sheetDataOpen);
        const QList<QByteArray> noKeptCells;
        for (qsizetype k = 0; k < rows.size(); ++k)
            writeRow(out, rows[k], scan.rowCount + k, noKeptCells, tags);
        at.rowsEnd = out.size();
        if (!open)
            out.append(tags.sheetDataClose);
        out.append(xml.sliced(open ? rowsEnd : layout.sheetDataEnd));
        return out.take();
    }

    const SheetSource* source = sheet.m_source.get();
    const bool splice =
        source && source->sheetDataBegin >= 0 && source->sheetDataEnd >= source->sheetDataBegin;
    const Tags tags(splice ? source->prefix : QByteArray());
    CellExtent extent;
    addExtent(extent, sheet.m_rows);
    at.figures.prefix = splice ? source->prefix : QByteArray();
    addFigures(at.figures, sheet.m_rows, 0, extent);
    const QByteArray range = rangeText(extent);
    // One buffer for the whole part, or for each piece handed to the deflater: sheets run to
    // megabytes, so no copies of the cell data.
    ByteWriter out(256 * 1024 + (splice && !deflater ? source->xml.size() : 0));
    PartStream stream(deflater, at);
    // A part as read keeps its own look; a new one gets the sheet's layout.
    const SheetLayout& layout = sheet.m_layout;
    const qint32 textStyle = !splice && layout.wrapText ? wrapStyle : 0;
    const auto writeData = [&] {
        out.append(tags.sheetDataOpen);
        for (qsizetype r = 0; r < sheet.m_rows.size(); ++r) {
            const QByteArray height = splice ? QByteArray() : rowHeightAttributes(layout, r);
            writeRow(out, sheet.m_rows[r], r, sheet.m_keptCells, tags, height, textStyle);
            stream.row(out);
        }
        at.rowsEnd = stream.handedOver() + out.size();
        out.append(tags.sheetDataClose);
    };

    if (splice) {
        const QByteArrayView xml(source->xml);
        qsizetype from = 0;
        if (source->dimensionValueBegin >= 0 && source->dimensionValueEnd <= source->sheetDataBegin) {
            out.append(xml.first(source->dimensionValueBegin));
            at.dimensionBegin = out.size();
            out.append(range);
            at.dimensionEnd = out.size();
            from = source->dimensionValueEnd;
        }
        out.append(xml.sliced(from, source->sheetDataBegin - from));
        writeData();
        out.append(xml.sliced(source->sheetDataEnd));
        return stream.finish(out) ? QByteArray() : out.take();
    }

    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"");
    out.append(mainNamespace.toUtf8());
    out.append("\" xmlns:r=\"");
    out.append(relNamespace.toUtf8());
    out.append("\"><dimension ref=\"");
    at.dimensionBegin = out.size();
    out.append(range);
    at.dimensionEnd = out.size();
    out.append("\"/>");
    out.append(columnsElement(layout));
    writeData();
    out.append("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/></worksheet>");
    return stream.finish(out) ? QByteArray() : out.take();
}

}  // namespace vexa::office::detail
