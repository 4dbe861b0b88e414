#pragma once

// Internal to office/: reading worksheet parts. One reader serves the read in order
// (xlsx_sheet_reader.cpp), the read in pieces on the thread pool (xlsx_sheet_parallel_reader.cpp)
// and the scan that keeps only some columns (xlsx_sheet_scan.cpp).

#include "office/xlsx_cell_texts.h"
#include "office/xlsx_package.h"
#include "office/xml_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace vexa::office::detail {

// Decimal number >= minimum, or -1.
qint64 parseNumber(QByteArrayView digits, qint64 minimum);

// "BC12" -> column 54 (0-based); -1 when the reference has no valid column.
int columnOfReference(QByteArrayView ref);

QByteArrayView trimmed(QByteArrayView v);

// "$B$7" -> {1, 6}: the 0-based column and row; {-1, -1} when it is not a cell reference.
std::pair<int, qint64> cellOfReference(QByteArrayView ref);

CellValue numberValue(QByteArrayView raw);

// At the start of <si> or <is>: the text of its runs, phonetic runs left out.
bool readRichText(XmlScanner& x, QByteArray& out);

// The attributes of the current start tag as written, without the named ones.
QByteArray attributesExcept(const XmlScanner& x, QByteArrayView document,
                            std::initializer_list<QByteArrayView> skipped);

[[noreturn]] void failRead(SheetCodec::Result result, const QString& partName);
// The source without the places a read fills in, its part inflated; nullopt when that fails.
std::optional<SheetSource> unreadLayout(const SheetSource& source);
const QList<QString>& sharedStringsOf(const SheetSource& source);

// Reads a worksheet part into rows, or, given a SheetScan, passes over it keeping only the cells
// of the scan's columns and the figures a scan gives.
class WorksheetReader {
public:
    WorksheetReader(SheetSource& source, const QList<QString>& sharedStrings, qint64& budget,
                    QList<SheetRow>& rows, QList<QByteArray>& kept)
        : m_source(source), m_x(source.xml), m_strings(sharedStrings), m_budget(budget), m_rows(rows),
          m_kept(kept), m_texts(CellTexts::Storage::Blocks) {}
    WorksheetReader(SheetScan& scan, const QList<int>& columns, const QList<QString>& sharedStrings,
                    qint64& budget, QList<SheetRow>& unused, QList<QByteArray>& unusedKept)
        : m_source(scan.layout), m_x(scan.layout.xml), m_strings(sharedStrings), m_budget(budget),
          m_rows(unused), m_kept(unusedKept), m_scan(&scan), m_columns(&columns),
          m_texts(CellTexts::Storage::Apart) {}

    SheetCodec::Result run();

    // Rows of a <sheetData> holding more than twice `pieceSize` bytes are read in pieces of about
    // that size at once, on Qt's thread pool; 0 reads them in order.
    void readInPiecesFrom(qint64 pieceSize) { m_pieceSize = pieceSize; }
    int piecesRead() const { return m_piecesRead; }

    // Inside the root element: what it holds, to the end of the document.
    SheetCodec::Result readRootContent();

    // Goes on with the rows of a part read in pieces: `piece` holds what follows inside the open
    // elements (the root first).
    void resume(QByteArrayView piece, const std::vector<QByteArrayView>& openElements) {
        m_x = XmlScanner(piece, openElements);
    }
    XmlScanner& scanner() { return m_x; }

    // At a start tag inside <sheetData>: reads that row, or passes over another element, to its
    // end tag. `rowIndex` is the previous row's index, then this one's.
    SheetCodec::Result readSheetDataChild(int& rowIndex);

private:
    SheetCodec::Result readSheetData();

    // Rows read apart from the others: [begin, end) of the part, starting at a row.
    struct RowPiece {
        qsizetype begin = 0, end = 0;
        QList<SheetRow> rows;
        QList<QByteArray> kept;
        qint64 budget = 0;
        int offset = 0;  // the sheet's index of rows[0]
        SheetCodec::Result result = SheetCodec::Result::Malformed;
    };

    // The read in pieces (xlsx_sheet_parallel_reader.cpp).
    std::optional<SheetCodec::Result> readRowsInPieces();
    qsizetype closeTagOf(QByteArrayView name, qsizetype from) const;
    QList<qsizetype> rowCuts(qsizetype begin, qsizetype end, int count) const;

    static bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    SheetCodec::Result readRowPiece(int& offset, bool first);

    // The scan (xlsx_sheet_scan.cpp).
    SheetCodec::Result scanRow(int rowIndex);

    // The read in order.
    SheetRow* rowAt(int rowIndex);
    SheetCodec::Result readRow(int rowIndex);
    template <typename T> static void startFrom(QList<T>& scratch, const QList<T>& existing);
    template <typename T> static QList<T> exactCopy(QList<T>& from);
    SheetCodec::Result readCells(SheetRow& row);

    struct Cell {
        CellValue value;
        qint64 style = -1;
        bool keep = false;  // re-emitted as read: a value alone cannot write it back
        qsizetype tagBegin = 0, innerBegin = 0, innerEnd = 0;
    };

    SheetCodec::Result readCellOf(Cell& cell, bool wanted);
    SheetCodec::Result readCell(SheetRow& row, int column);

    SheetSource& m_source;
    XmlScanner m_x;
    const QList<QString>& m_strings;
    qint64& m_budget;
    QList<SheetRow>& m_rows;
    QList<QByteArray>& m_kept;
    SheetScan* m_scan = nullptr;
    const QList<int>* m_columns = nullptr;
    QList<CellValue> m_cutRow;
    QByteArray m_value;
    QByteArray m_inline;
    SheetRow m_scratch;
    CellTexts m_texts;
    int m_rowOffset = 0;  // index of m_rows' first row in the sheet
    QByteArrayView m_rootName;
    qint64 m_pieceSize = 0;
    int m_piecesRead = 1;
    static constexpr qint64 kMaxPieces = 32;
};

}  // namespace vexa::office::detail
