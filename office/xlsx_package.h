#pragma once

// Internal to office/: the package side of a workbook. What was read from the file is kept
// here, unchanged, so that encoding can write back every part it has no reason to touch.

#include "office/deflate_segments.h"
#include "office/opc_package.h"
#include "office/xlsx_workbook.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

namespace vexa::office::detail {

struct PackagePart {
    QString name;  // as in the archive, without a leading slash
    QByteArray data;
    int sourceEntry = -1;  // its entry in Package::sourceBytes, or -1 for a part made here
    // A large worksheet opened for reading on demand: not inflated (data stays empty) until its
    // sheet needs it, and copied as stored when it does not change.
    bool deferred = false;
    // The description of its deflate segments found in its ZIP entry (see deflate_segments.h).
    QByteArray segmentsField{};
};

// One <sheet> of workbook.xml as read.
struct SheetEntry {
    QString name;
    QString relId;
    qint64 sheetId = 0;
    QByteArray element;  // the element as written, re-emitted while the sheet stays
    QString partName;
    bool worksheet = false;
};

// A place in workbook.xml that holds a sheet position (0-based, in <sheets> order).
struct SheetIndexRef {
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    int index = 0;
    // For <definedName localSheetId>: the element, dropped with its sheet.
    qsizetype elementBegin = -1;
    qsizetype elementEnd = -1;
};

// Where a worksheet came from; shared, never changed, by every copy of the sheet.
struct SheetSource {
    int entryIndex = -1;  // into Package::sheets
    QString partName;
    QByteArray xml;  // empty while deferred
    bool worksheet = true;
    // A deferred part is inflated from its entry of the archive when needed.
    bool deferred = false;
    QByteArray archive;
    int zipEntry = -1;
    QByteArray prefix;  // element prefix with its colon ("x:"), or empty
    qsizetype sheetDataBegin = -1;
    qsizetype sheetDataEnd = -1;
    qsizetype sheetDataCloseBegin = -1;  // where its end tag begins; -1 when it is self-closing
    qsizetype dimensionValueBegin = -1;
    qsizetype dimensionValueEnd = -1;
    // A deferred part stored in deflate segments: their description, and the entry's CRC and size.
    std::optional<SegmentedWorksheet> segments;
    quint32 storedCrc = 0;
    qint64 storedSize = 0;
    // The workbook's shared strings, kept for a sheet whose cells are read on demand.
    std::shared_ptr<const QList<QString>> sharedStrings;
};

// The cells a worksheet writes, as positions: the range its <dimension> states.
struct CellExtent {
    int firstRow = -1, lastRow = -1, firstColumn = Sheet::kMaxColumns, lastColumn = -1;
    void add(int row, int column) {
        if (firstRow < 0)
            firstRow = row;
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
        firstColumn = std::min(firstColumn, column);
        lastColumn = std::max(lastColumn, column);
    }
};

// What one pass over a worksheet part finds without keeping its cells.
struct SheetScan {
    SheetSource layout;  // the source with the places of its parts filled in
    Sheet::ColumnCut cut;
    int rowCount = 0;     // the last row holding a value, plus one
    int rowsWritten = 0;  // the last row element, plus one
    CellExtent extent;    // of the cells a rewrite would write
    // Rows and the cells of each row in ascending order, none repeated: only then can rows be
    // added at the end of the part as they stand, and the figures above are exact.
    bool inOrder = true;
};

struct Package {
    QByteArray sourceBytes;         // the archive read, whose unchanged entries are copied as stored
    QList<PackagePart> parts;       // archive order
    QHash<QString, int> partIndex;  // lower-cased name -> index in parts
    bool hasContentTypes = false;
    QList<ContentType> contentTypes;
    // Made here from the template, whose styles carry the wrapping cell format kWrappedTextStyle.
    bool madeHere = false;

    QString workbookPart;
    QString workbookRelsPart;
    QList<Relationship> workbookRels;
    QList<SheetEntry> sheets;

    // Layout of workbook.xml, for rewriting its sheet list in place.
    QByteArray workbookXml;
    QByteArray sheetsElementName;  // qualified name of <sheets>
    bool sheetsSelfClosing = false;
    qsizetype sheetsBegin = -1;  // content range, or the whole tag when self-closing
    qsizetype sheetsEnd = -1;
    QByteArray elementPrefix;  // with its colon, or empty
    QByteArray relPrefix;      // prefix bound to the relationships namespace, or empty
    QString mainNamespace;
    QString relNamespace;
    QList<SheetIndexRef> sheetIndexRefs;

    QString calcChainPart;
    QString calcChainRelId;
    QString worksheetRelType;

    int indexOf(const QString& partName) const { return partIndex.value(partName.toLower(), -1); }
};

// Where a written worksheet part has the places its deflate segments are cut at, and the figures
// kept beside them; dimensionBegin is -1 when the part has no dimension to cut at.
struct WorksheetPlaces {
    qsizetype dimensionBegin = -1;
    qsizetype dimensionEnd = -1;
    qsizetype rowsEnd = -1;
    SegmentedWorksheet figures;
};

// Reading and writing whole packages; a friend of Workbook and Sheet.
class PackageCodec {
public:
    static Workbook load(const QByteArray& bytes, const QString& source,
                         Workbook::CellReading reading = Workbook::CellReading::AtOpen);
    static QByteArray encode(const Workbook& workbook);
    static std::shared_ptr<const Package> emptyPackage();
};

// Worksheet and shared-string XML; a friend of Sheet.
class SheetCodec {
public:
    enum class Result { Ok, Malformed, TooLarge, Damaged };

    // Text of each shared string; nullopt for malformed XML.
    static std::optional<QList<QString>> readSharedStrings(QByteArrayView xml);
    // Fills the sheet's rows from its part and records the layout in `source`. `cellBudget`
    // bounds the cells (and rows) stored, counted down. Rows of a large part are read in pieces of
    // about `readPieceSize` bytes on Qt's thread pool, the calling thread taking part; `piecesRead`
    // tells how many (1: in order, as a small part is).
    static Result readWorksheet(Sheet& sheet, SheetSource& source, const QList<QString>& sharedStrings,
                                qint64& cellBudget, qint64 readPieceSize = kReadPieceSize,
                                int* piecesRead = nullptr);
    static constexpr qint64 kReadPieceSize = 512 * 1024;
    // One pass over the part: its layout, the cells of `columns` and the figures of SheetScan.
    static Result scanWorksheet(const SheetSource& source, const QList<int>& columns, SheetScan& scan);
    // The same cells and figures (not the layout) from a deferred part inflated a piece at a time,
    // pieces of at most `pieceSize` bytes: a large part is never held whole.
    static Result scanWorksheetInPieces(const SheetSource& source, const QList<int>& columns, SheetScan& scan,
                                        qint64 pieceSize = kScanPieceSize);
    // Whether a sheet read or scanned on demand is small enough, told by its markup before any cell
    // of it is decoded (CellTally): Ok, TooLarge, or Damaged for a part that cannot be inflated. A
    // deferred part is counted as it is inflated, a piece at a time, never held whole.
    static Result checkCellCount(const SheetSource& source);
    static constexpr qint64 kScanPieceSize = 256 * 1024;
    // The sheet's part: its source with new cell data, or a new worksheet document. An unread sheet
    // gets its waiting rows added to the part as it stands. With `deflater`, a large part (one that
    // has a dimension to cut at) goes to it as it is written, in its segments, and nothing is
    // returned: the deflater then holds the part.
    // A new part gets the sheet's layout; its text cells take `wrapStyle` when it wraps and that is
    // not 0.
    static QByteArray writeWorksheet(const Sheet& sheet, const QString& mainNamespace,
                                     const QString& relNamespace, WorksheetPlaces* places = nullptr,
                                     SegmentedDeflater* deflater = nullptr, qint32 wrapStyle = 0);
    // An unread sheet that only had rows appended, stored in deflate segments: its part with the rows
    // joined to the stored bytes, nothing inflated, and its new description; nullopt when that cannot
    // be done (the part is then written the long way).
    static std::optional<std::pair<CompressedEntry, SegmentedWorksheet>> appendInPlace(const Sheet& sheet,
                                                                                       int level);
    // The rows of an unread sheet without reading its cells, its waiting rows included; nullopt when
    // only a read can tell.
    static std::optional<int> unreadRowCount(const Sheet& sheet);
    // Reads an unread sheet's cells from its source, then appends its waiting rows; throws
    // WorkbookError for a damaged or oversized part.
    static void readOnDemand(Sheet& sheet);
    // Sheet::columns().
    static Sheet::ColumnCut columnsOf(const Sheet& sheet, const QList<int>& columns);
    static const QString& textOf(const CellValue& value) {
        static const QString none;
        return value.kind() == CellValue::Kind::Text ? value.m_text : none;
    }
};

// Cells (gaps included) and rows one workbook may hold or declare: some 250 MB once read, or
// 130,000 rows of 30 columns, far beyond the largest workbooks we write.
inline constexpr qint64 kMaxWorkbookCells = 4 * 1024 * 1024;

// The cells and rows a package's worksheets hold, counted from their XML as it is decompressed,
// and the cells their dimensions declare (the whole range, gaps included): an oversized workbook
// is refused as soon as either is known, before any of it is read whole. Counted from the markup
// alone, so no part needs to be well-formed, or known as a worksheet, to be counted. The one size
// check of every way of reading cells: a workbook read at once counts every part as it is
// decompressed, and a sheet read or scanned on demand counts its part (SheetCodec::checkCellCount),
// each before a single cell is decoded.
class CellTally {
public:
    CellTally() : CellTally(kMaxWorkbookCells) {}
    explicit CellTally(qint64 limit) : m_limit(limit) {}
    // The next piece of the current part; false once the package holds or declares more cells
    // (and rows) than the limit.
    bool feed(QByteArrayView piece);
    // Ends the current part.
    void endPart() { m_carry.clear(); }
    bool exceeded() const { return m_counted > m_limit || m_declared > m_limit; }

private:
    void inspectTag(QByteArrayView tag);

    qint64 m_limit;
    qint64 m_counted = 0;
    qint64 m_declared = 0;
    QByteArray m_carry;  // a tag cut by the end of the previous piece, from its '<'
};

// Worksheet parts of a workbook opened with CellReading::OnDemand larger than this are deferred.
inline constexpr qint64 kDeferPartsAbove = 64 * 1024;
// The cell format of the template's styles that wraps text, top aligned (index into cellXfs).
inline constexpr qint32 kWrappedTextStyle = 1;

// Package-wide names.
namespace ns {
inline constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr char kRelationships[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char kStrictMain[] = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr char kStrictRelationships[] = "http://purl.oclc.org/ooxml/officeDocument/relationships";
}  // namespace ns

}  // namespace vexa::office::detail
