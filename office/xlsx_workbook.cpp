#include "office/xlsx_workbook.h"

#include "office/regular_file.h"
#include "office/workbook_content.h"
#include "office/xlsx_package.h"
#include "platform/atomic_file.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vexa::office {

namespace {

// 2^63: doubles below it in magnitude convert to qint64 exactly when whole.
constexpr double kInt64Limit = 9223372036854775808.0;

bool isWhole(double v) { return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < kInt64Limit; }

// Shortest text that reads back to the same double; `fixed` never uses an exponent.
QString doubleText(double v, bool fixed) {
    char buf[400];
    const auto result = fixed ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                              : std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, result.ptr - buf);
}

[[noreturn]] void throwPosition(int column, int row) {
    throw WorkbookError(QStringLiteral("The cell position (column %1, row %2) is outside an Excel sheet.")
                            .arg(column + 1)
                            .arg(row + 1));
}

void checkRowLength(const QList<CellValue>& cells) {
    if (cells.size() > Sheet::kMaxColumns)
        throwPosition(int(cells.size()) - 1, 0);
}

// The cells a sheet keeps of a row given to it, the first `length` of them, with no spare room: a
// caller that clears and refills one list hands over the room that list once grew to (clearing a
// shared list keeps its capacity), and every stored row would carry it.
QList<CellValue> exactRow(const QList<CellValue>& cells, qsizetype length) {
    if (length == cells.size() && cells.capacity() == cells.size())
        return cells;
    return QList<CellValue>(cells.cbegin(), cells.cbegin() + length);
}

// Trailing empty cells are never written nor read back: a new row goes without them.
QList<CellValue> newRow(const QList<CellValue>& cells) {
    qsizetype length = cells.size();
    while (length > 0 && cells[length - 1].isEmpty())
        --length;
    return exactRow(cells, length);
}

bool rowHasValue(const detail::SheetRow& row) {
    for (qsizetype i = row.values.size(); i > 0; --i) {
        if (!row.values[i - 1].isEmpty())
            return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// WorkbookError

WorkbookError::WorkbookError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

// ---------------------------------------------------------------------------------------------
// CellValue

static_assert(sizeof(void*) != 8 || sizeof(CellValue) == 32, "a cell's text and number share their room");

CellValue CellValue::text(const QString& text) {
    CellValue value;
    if (!text.isEmpty()) {
        new (&value.m_text) QString(text);
        value.m_kind = Kind::Text;
    }
    return value;
}

CellValue CellValue::integer(qint64 number) {
    CellValue value;
    value.m_kind = Kind::Number;
    value.m_int = number;
    value.m_exactInteger = true;
    return value;
}

CellValue CellValue::number(double number) {
    if (isWhole(number))
        return integer(qint64(number));
    CellValue value;
    value.m_kind = Kind::Number;
    value.m_double = number;
    return value;
}

CellValue CellValue::boolean(bool flag) {
    CellValue value;
    value.m_kind = Kind::Bool;
    value.m_int = flag ? 1 : 0;
    return value;
}

bool CellValue::isInteger() const { return m_kind == Kind::Number && m_exactInteger; }

QString CellValue::toText() const {
    switch (m_kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return m_text;
    case Kind::Bool:
        return m_int ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Number:
        break;
    }
    if (m_exactInteger)
        return QString::number(m_int);
    const double v = m_double;
    if (!std::isfinite(v))
        return QString::number(v);
    // Whole numbers too large for 64 bits still read as digits up to where JavaScript and
    // Excel switch to exponents.
    if (std::trunc(v) == v && std::fabs(v) < 1e21)
        return doubleText(v, true);
    return doubleText(v, false);
}

qint64 CellValue::toInteger(bool* ok) const {
    bool valid = false;
    qint64 result = 0;
    switch (m_kind) {
    case Kind::Empty:
        break;
    case Kind::Bool:
        result = m_int;
        break;
    case Kind::Text:
        result = m_text.trimmed().toLongLong(&valid);
        break;
    case Kind::Number:
        if (m_exactInteger) {
            result = m_int;
            valid = true;
        } else if (std::isfinite(m_double)) {
            const double t = std::trunc(m_double);
            result = std::fabs(t) < kInt64Limit
                         ? qint64(t)
                         : (t < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max());
        }
        break;
    }
    if (ok)
        *ok = valid;
    return result;
}

double CellValue::toNumber() const {
    switch (m_kind) {
    case Kind::Number:
        return m_exactInteger ? double(m_int) : m_double;
    case Kind::Bool:
        return double(m_int);
    case Kind::Text:
        return m_text.trimmed().toDouble();
    case Kind::Empty:
        break;
    }
    return 0;
}

bool operator==(const CellValue& a, const CellValue& b) {
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case CellValue::Kind::Empty:
        return true;
    case CellValue::Kind::Text:
        return a.m_text == b.m_text;
    case CellValue::Kind::Bool:
        return a.m_int == b.m_int;
    case CellValue::Kind::Number:
        if (a.m_exactInteger && b.m_exactInteger)
            return a.m_int == b.m_int;
        return a.m_exactInteger == b.m_exactInteger && a.m_double == b.m_double;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Sheet

bool Sheet::isWorksheet() const { return !m_source || m_source->worksheet; }

void Sheet::read() {
    if (m_unread)
        detail::SheetCodec::readOnDemand(*this);
}

int Sheet::rowCount() const {
    // Deciding where rows go, or whether a sheet is empty, needs no cells.
    if (m_unread) {
        if (const std::optional<int> count = detail::SheetCodec::unreadRowCount(*this))
            return *count;
    }
    readCells();
    for (qsizetype r = m_rows.size(); r > 0; --r) {
        if (rowHasValue(m_rows[r - 1]))
            return int(r);
    }
    return 0;
}

QList<QList<CellValue>> Sheet::rows() const {
    readCells();
    const int count = rowCount();
    QList<QList<CellValue>> result;
    result.reserve(count);
    for (int r = 0; r < count; ++r) {
        const QList<CellValue>& values = m_rows[r].values;
        qsizetype length = values.size();
        while (length > 0 && values[length - 1].isEmpty())
            --length;
        result.append(length == values.size() ? values : values.first(length));
    }
    return result;
}

Sheet::ColumnCut Sheet::columns(const QList<int>& columns) const {
    return detail::SheetCodec::columnsOf(*this, columns);
}

CellValue Sheet::cell(int column, int row) const {
    readCells();
    if (row < 0 || row >= m_rows.size() || column < 0)
        return {};
    const QList<CellValue>& values = m_rows[row].values;
    return column < values.size() ? values[column] : CellValue();
}

void Sheet::storeCell(int column, int row, const CellValue& value) {
    if (column < 0 || column >= kMaxColumns || row < 0 || row >= kMaxRows)
        throwPosition(column, row);
    if (row >= m_rows.size()) {
        if (value.isEmpty())
            return;
        m_rows.resize(row + 1);
    }
    detail::SheetRow& target = m_rows[row];
    if (column >= target.values.size()) {
        if (value.isEmpty())
            return;
        target.values.resize(column + 1);
    }
    target.values[column] = value;
    if (!target.styles.isEmpty() && target.styles.size() < target.values.size())
        target.styles.resize(target.values.size());
    if (!target.kept.isEmpty()) {
        target.kept.resize(target.values.size());
        target.kept[column] = 0;  // the value replaces whatever the cell held
    }
}

void Sheet::setCell(int column, int row, const CellValue& value) {
    read();
    storeCell(column, row, value);
    touch();
}

void Sheet::appendRow(const QList<CellValue>& cells) {
    checkRowLength(cells);
    if (m_unread) {
        // Where the rows go is found when the sheet is written or read; a sheet never holds more.
        if (m_waitingRows.size() >= kMaxRows)
            throwPosition(0, kMaxRows);
        // Kept as given, trailing empty cells too: replayed by appendRow once the sheet is read, they
        // may land on a row that holds cells already.
        m_waitingRows.append(exactRow(cells, cells.size()));
        touch();
        return;
    }
    // Rows appended one after another never need the backwards search for the last value.
    const int row = m_appendFloor >= m_rows.size() ? m_appendFloor : std::max(rowCount(), m_appendFloor);
    if (row >= kMaxRows)
        throwPosition(0, row);
    if (row >= m_rows.size()) {
        m_rows.resize(row);
        m_rows.append(detail::SheetRow{newRow(cells), {}, {}, {}});
    } else {
        for (qsizetype c = 0; c < cells.size(); ++c)
            storeCell(int(c), row, cells[c]);
    }
    m_appendFloor = row + 1;
    touch();
}

void Sheet::insertRow(int row, const QList<CellValue>& cells) {
    checkRowLength(cells);
    read();
    if (row < 0 || row >= kMaxRows || (row < m_rows.size() && rowCount() >= kMaxRows))
        throwPosition(0, row);
    if (row < m_rows.size()) {
        m_rows.insert(row, detail::SheetRow{newRow(cells), {}, {}, {}});
        if (m_rows.size() > kMaxRows)
            m_rows.resize(kMaxRows);  // only rows without values fall off the end
    } else {
        m_rows.resize(row);
        m_rows.append(detail::SheetRow{newRow(cells), {}, {}, {}});
    }
    m_appendFloor = row < m_appendFloor ? m_appendFloor + 1 : row + 1;
    touch();
}

void Sheet::clear() {
    read();
    m_rows.clear();
    m_keptCells.clear();
    m_appendFloor = 0;
    touch();
}

// ---------------------------------------------------------------------------------------------
// Workbook

Workbook::Workbook() : m_package(detail::PackageCodec::emptyPackage()) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Workbook::Workbook(const Workbook& other) : m_package(other.m_package) {
    m_sheets.reserve(other.m_sheets.size());
    for (const auto& sheet : other.m_sheets)
        m_sheets.push_back(std::make_unique<Sheet>(*sheet));
}

Workbook& Workbook::operator=(const Workbook& other) {
    if (this != &other) {
        Workbook copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Workbook Workbook::create() {
    Workbook workbook;
    workbook.createSheet(QStringLiteral("Sheet1"));
    return workbook;
}

Workbook Workbook::fromBytes(const QByteArray& bytes, CellReading reading) {
    return detail::PackageCodec::load(bytes, QString(), reading);
}

Workbook Workbook::openFile(const QString& path, CellReading reading) {
    return workbookFromContent(readRegularFile(path), path, reading);
}

Workbook workbookFromContent(const FileContent& file, const QString& path, Workbook::CellReading reading) {
    const QString shown = QDir::toNativeSeparators(path);
    if (file.status == FileContent::Status::Missing)
        throw WorkbookError(QStringLiteral("The workbook does not exist: %1").arg(shown));
    if (!file.ok())
        throw WorkbookError(
            QStringLiteral("The workbook could not be read: %1 (%2)").arg(shown, file.reason));
    return detail::PackageCodec::load(file.bytes, path, reading);
}

QStringList Workbook::sheetNames() const {
    QStringList names;
    for (const auto& sheet : m_sheets) {
        if (sheet->isWorksheet())
            names.append(sheet->m_name);
    }
    return names;
}

int Workbook::sheetCount() const {
    return int(
        std::count_if(m_sheets.begin(), m_sheets.end(), [](const auto& s) { return s->isWorksheet(); }));
}

Sheet* Workbook::findSheet(const QString& name) const {
    for (const auto& sheet : m_sheets) {
        if (sheet->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return sheet.get();
    }
    return nullptr;
}

Sheet* Workbook::sheet(const QString& name) {
    Sheet* found = findSheet(name);
    return found && found->isWorksheet() ? found : nullptr;
}

const Sheet* Workbook::sheet(const QString& name) const { return const_cast<Workbook*>(this)->sheet(name); }

Sheet* Workbook::sheetAt(int index) {
    if (index < 0)
        return nullptr;
    for (const auto& sheet : m_sheets) {
        if (sheet->isWorksheet() && index-- == 0)
            return sheet.get();
    }
    return nullptr;
}

const Sheet* Workbook::sheetAt(int index) const { return const_cast<Workbook*>(this)->sheetAt(index); }

Sheet& Workbook::createSheet(const QString& name) {
    if (Sheet* existing = findSheet(name)) {
        if (!existing->isWorksheet())
            throw WorkbookError(
                QStringLiteral("The workbook already has a sheet named \"%1\" that is not a worksheet.")
                    .arg(name));
        return *existing;
    }
    const QString problem = sheetNameProblem(name);
    if (!problem.isEmpty())
        throw WorkbookError(problem);
    m_sheets.push_back(std::unique_ptr<Sheet>(new Sheet(name)));
    return *m_sheets.back();
}

bool Workbook::deleteSheet(const QString& name) {
    for (auto it = m_sheets.begin(); it != m_sheets.end(); ++it) {
        if ((*it)->isWorksheet() && (*it)->m_name.compare(name, Qt::CaseInsensitive) == 0) {
            m_sheets.erase(it);
            return true;
        }
    }
    return false;
}

QByteArray Workbook::encode() const { return detail::PackageCodec::encode(*this); }

void Workbook::saveFile(const QString& path) const {
    const QString shown = QDir::toNativeSeparators(path);
    const QByteArray bytes = encode();
    if (bytes.isEmpty())
        throw WorkbookError(QStringLiteral("The workbook has no sheet, so it was not saved: %1").arg(shown));
    // Never in place: a full disk or a crash must leave the previous workbook whole.
    bool refused = false;
    if (const QString reason = platform::replaceFileAtomically(path, bytes, &refused); !reason.isEmpty())
        throw WorkbookError(
            refused ? reason
                    : QStringLiteral("The workbook could not be written: %1 (%2)").arg(shown, reason));
}

QString Workbook::sheetNameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("A sheet name cannot be empty.");
    if (name.size() > 31)
        return QStringLiteral("The sheet name \"%1\" is longer than 31 characters.").arg(name);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (QStringView(u"[]:*?/\\").contains(QChar(c)))
            return QStringLiteral("The sheet name \"%1\" contains a character Excel does not allow "
                                  "(one of [ ] : * ? / \\).")
                .arg(name);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        const bool paired =
            surrogate && ((c <= 0xDBFF && i + 1 < name.size() && name[i + 1].isLowSurrogate()) ||
                          (c >= 0xDC00 && i > 0 && name[i - 1].isHighSurrogate()));
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (surrogate && !paired))
            return QStringLiteral("The sheet name \"%1\" contains a control character.").arg(name);
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("The sheet name \"%1\" cannot begin or end with an apostrophe.").arg(name);
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The sheet name \"%1\" is reserved by Excel.").arg(name);
    return {};
}

}  // namespace vexa::office
