#pragma once

// Internal to office/: writing worksheet rows, shared by the writer (xlsx_sheet_writer.cpp) and
// the append to a stored part (xlsx_sheet_append.cpp).

#include "office/xlsx_package.h"
#include "office/xml_text.h"

#include <QByteArray>
#include <QList>

namespace vexa::office::detail {

void appendColumnName(ByteWriter& out, int column);

// Element names with the sheet's prefix, built once per sheet.
struct Tags {
    explicit Tags(const QByteArray& p)
        : rowOpen("<" + p + "row r=\""), rowClose("</" + p + "row>"), cellOpen("<" + p + "c r=\""),
          cellClose("</" + p + "c>"), inlineOpen(" t=\"inlineStr\"><" + p + "is><" + p + "t"),
          inlineClose("</" + p + "t></" + p + "is></" + p + "c>"), valueOpen("<" + p + "v>"),
          valueClose("</" + p + "v></" + p + "c>"), sheetDataOpen("<" + p + "sheetData>"),
          sheetDataClose("</" + p + "sheetData>") {}
    QByteArray rowOpen, rowClose, cellOpen, cellClose, inlineOpen, inlineClose, valueOpen, valueClose,
        sheetDataOpen, sheetDataClose;
};

// Adds the written cells of `rows`, the first of them at row `firstRow`.
void addExtent(CellExtent& extent, const QList<SheetRow>& rows, int firstRow = 0);
// One row element, the row at 0-based index r; nothing for a row with no cell and no attributes.
// `extraAttributes` (each with its leading space) go after the row's own; a text cell without a
// style of its own takes `textStyle`.
void writeRow(ByteWriter& out, const SheetRow& row, qsizetype r, const QList<QByteArray>& kept,
              const Tags& tags, QByteArrayView extraAttributes = {}, qint32 textStyle = 0);
QByteArray rangeText(const CellExtent& e);
// The figures a segmented part keeps of rows `rows` written from row `firstRow` on, after rows that
// end at `rowCount` and `rowsWritten`.
void addFigures(SegmentedWorksheet& figures, const QList<SheetRow>& rows, int firstRow,
                const CellExtent& extent);
CellExtent extentOf(const SegmentedWorksheet& figures);
QList<SheetRow> waitingRowsOf(const QList<QList<CellValue>>& waiting);

}  // namespace vexa::office::detail
