#pragma once

// Excel workbooks (.xlsx): read, change and write the cell values of worksheets.
//
// Opening a workbook reads every worksheet's values, or each worksheet's when first asked for;
// encoding it writes back the parts it was given. Worksheets that were never changed keep their
// XML byte for byte; a worksheet that only had rows appended while unread keeps its XML and gets
// the new rows added to it; another changed worksheet gets new cell data but keeps its other
// settings and the style of each cell; styles, theme, document properties and every other part
// stay as they were.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vexa::office {

// A workbook that cannot be read or written. what() and message() are the text for the user.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

namespace detail {
struct SheetSource;
class SheetCodec;
class PackageCodec;
struct Package;
}  // namespace detail

class CellValue {
public:
    enum class Kind { Empty, Text, Number, Bool };

    CellValue() : m_int(0) {}
    CellValue(const CellValue& other) { takeValue(other); }
    CellValue(CellValue&& other) noexcept { takeValue(std::move(other)); }
    CellValue& operator=(const CellValue& other) {
        if (this != &other) {
            destroy();
            takeValue(other);
        }
        return *this;
    }
    CellValue& operator=(CellValue&& other) noexcept {
        if (this != &other) {
            destroy();
            takeValue(std::move(other));
        }
        return *this;
    }
    ~CellValue() { destroy(); }

    // Empty text gives an empty cell.
    static CellValue text(const QString& text);
    static CellValue integer(qint64 value);
    static CellValue number(double value);
    static CellValue boolean(bool value);
    static CellValue empty() { return {}; }

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == Kind::Empty; }
    // A number with no fractional part that fits in 64 bits.
    bool isInteger() const;

    // Text as is; a whole number as its digits ("12", "1000000000000000"); another number as the
    // shortest text that reads back to the same double; "TRUE"/"FALSE"; "" when empty.
    QString toText() const;
    // The number (a whole one exactly); text that holds an integer is parsed; true gives 1.
    // *ok tells whether the value was an integer.
    qint64 toInteger(bool* ok = nullptr) const;
    double toNumber() const;
    bool toBool() const { return m_kind == Kind::Bool ? m_int != 0 : false; }

    friend bool operator==(const CellValue& a, const CellValue& b);

private:
    friend class detail::SheetCodec;

    // A cell holds text or a number, never both: sheets hold millions of cells, and sharing the
    // room keeps each to 32 bytes.
    bool holdsDouble() const { return m_kind == Kind::Number && !m_exactInteger; }
    // Copies or moves `other`'s value into this cell, whose room holds nothing.
    template <typename Other> void takeValue(Other&& other) {
        if (other.m_kind == Kind::Text)
            new (&m_text) QString(std::forward<Other>(other).m_text);
        else if (other.holdsDouble())
            m_double = other.m_double;
        else
            m_int = other.m_int;
        m_kind = other.m_kind;
        m_exactInteger = other.m_exactInteger;
    }
    void destroy() {
        if (m_kind == Kind::Text)
            m_text.~QString();
    }

    union {
        QString m_text;   // Text
        double m_double;  // Number, unless m_exactInteger
        qint64 m_int;     // Number when m_exactInteger, Bool, and 0 when Empty
    };
    Kind m_kind = Kind::Empty;
    bool m_exactInteger = false;  // a Number held in m_int rather than m_double
};

namespace detail {

// One row as stored: values, and where the sheet was read from a file, each cell's style index
// and the markup of cells kept as read (formulas, errors). Internal to office/.
struct SheetRow {
    QList<CellValue> values;
    QList<qint32> styles;   // empty, or one per value
    QList<qint32> kept;     // empty, or one per value: 1-based index into keptCells
    QByteArray attributes;  // the row element's attributes other than r and spans
};
}  // namespace detail

// How a sheet made here is shown: column widths in characters (column 0 first; 0 keeps the
// reader's default), row heights in points (row 0 first; 0 keeps the reader's default), and whether
// text cells wrap inside their column, top aligned. It is written only where the sheet's part is
// written new; a sheet read from a file keeps its own look. Wrapping uses a cell format that only
// workbooks made here carry, so a sheet added to a workbook read from a file gets widths and heights.
struct SheetLayout {
    QList<double> columnWidths;
    QList<double> rowHeights;
    bool wrapText = false;
    bool operator==(const SheetLayout&) const = default;
};

class Sheet {
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    // Some columns of a sheet's rows; see columns().
    struct ColumnCut {
        QList<QList<CellValue>> rows;  // one per row of rows(), one cell per asked column
        int width = 0;                 // the length of the longest row of rows()
    };

    // A sheet of a workbook opened with CellReading::OnDemand reads its cells the first time one
    // of the calls below needs them (appendRow and columns() do not), and throws WorkbookError then
    // when its part is damaged or too large.

    const QString& name() const { return m_name; }
    // Index of the last row holding a value, plus one.
    int rowCount() const;
    // Rows 0 .. rowCount()-1, each from column 0 to its last value, gaps filled with empty cells.
    QList<QList<CellValue>> rows() const;
    // Empty outside the sheet's data.
    CellValue cell(int column, int row) const;
    // The cells of `columns` (0-based, in the order asked) of every row of rows(). A sheet whose
    // cells were not read yet is scanned for these alone and stays unread, so reading a few
    // columns of a large sheet costs no more than a pass over its XML; a large part is scanned as
    // it is inflated, never held whole.
    ColumnCut columns(const QList<int>& columns) const;

    // Positions are 0-based. A position beyond Excel's sheet size throws WorkbookError.
    void setCell(int column, int row, const CellValue& value);
    // Writes the cells into the row after the last one (an appended empty row still takes its place).
    // On a sheet not read yet the rows wait, and are added to its XML as it is written.
    void appendRow(const QList<CellValue>& cells);
    // Puts the cells in row `row`, moving that row and the rows below it down by one.
    void insertRow(int row, const QList<CellValue>& cells);
    void setLayout(const SheetLayout& layout) {
        m_layout = layout;
        touch();
    }
    const SheetLayout& layout() const { return m_layout; }
    // Removes every row; the sheet's other settings stay. A sheet not read yet is read first, to
    // find where its rows are.
    void clear();

    Sheet(const Sheet&) = default;
    Sheet& operator=(const Sheet&) = default;

private:
    friend class Workbook;
    friend class detail::SheetCodec;
    friend class detail::PackageCodec;

    explicit Sheet(const QString& name) : m_name(name) {}
    bool isWorksheet() const;
    void touch() { m_modified = true; }
    void storeCell(int column, int row, const CellValue& value);
    // Reads the cells of a sheet opened unread, then appends the rows that waited.
    void read();
    void readCells() const { const_cast<Sheet*>(this)->read(); }

    QString m_name;
    QList<detail::SheetRow> m_rows;
    QList<QByteArray> m_keptCells;
    SheetLayout m_layout;
    int m_appendFloor = 0;
    bool m_modified = true;
    bool m_unread = false;                                // cells not read from m_source yet
    mutable bool m_partChecked = false;                   // its part was read to its end
    QList<QList<CellValue>> m_waitingRows;                // appended while unread
    std::shared_ptr<const detail::SheetSource> m_source;  // null for a sheet made here
};

class Workbook {
public:
    // A workbook with no sheets (encode() yields nothing until one is added).
    Workbook();
    ~Workbook();
    Workbook(const Workbook& other);
    Workbook& operator=(const Workbook& other);
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // When opening reads the cells of the worksheets.
    enum class CellReading {
        AtOpen,    // all at once: a damaged worksheet fails the opening
        OnDemand,  // each worksheet's when first needed (see Sheet), so a change that touches a few
                   // sheets of a large workbook does not pay for reading the others; large worksheet
                   // parts stay deflated until needed, and are checked before being copied as stored
    };

    // A new workbook with one sheet, "Sheet1".
    static Workbook create();
    // Throw WorkbookError when the bytes or the file are not a readable workbook.
    static Workbook fromBytes(const QByteArray& bytes, CellReading reading = CellReading::AtOpen);
    static Workbook openFile(const QString& path, CellReading reading = CellReading::AtOpen);

    // Worksheets in workbook order. Chart sheets and other kinds are kept but not listed.
    QStringList sheetNames() const;
    int sheetCount() const;
    // Sheet names compare without regard to case, as in Excel. nullptr when absent.
    Sheet* sheet(const QString& name);
    const Sheet* sheet(const QString& name) const;
    Sheet* sheetAt(int index);
    const Sheet* sheetAt(int index) const;
    // Appends a new empty sheet, or returns the one of that name. Throws WorkbookError for a
    // name Excel does not accept (see sheetNameProblem).
    Sheet& createSheet(const QString& name);
    Sheet& sheetOrCreate(const QString& name) { return createSheet(name); }
    bool deleteSheet(const QString& name);

    // The complete .xlsx file; empty when the workbook has no worksheet.
    QByteArray encode() const;
    // Writes encode() over the file in one rename (see platform::replaceFileAtomically); throws
    // WorkbookError when that fails, whose message for a link, folder, pipe or device at the path
    // is the refusal's sentence alone.
    void saveFile(const QString& path) const;

    // Why Excel would refuse the sheet name, or an empty string when it is acceptable: not
    // empty, at most 31 characters, none of [ ] : * ? / \, not starting or ending with an
    // apostrophe, and not the reserved name "History".
    static QString sheetNameProblem(const QString& name);

private:
    friend class detail::PackageCodec;

    Sheet* findSheet(const QString& name) const;

    std::shared_ptr<const detail::Package> m_package;
    std::vector<std::unique_ptr<Sheet>> m_sheets;  // workbook order, other kinds of sheet included
};

}  // namespace vexa::office
