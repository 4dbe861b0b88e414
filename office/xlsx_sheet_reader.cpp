// Reading worksheet parts in order, and the helpers every way of reading them shares.

#include "office/xlsx_sheet_reader.h"
#include "office/zip_package.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace vexa::office::detail {

using Token = XmlScanner::Token;

qint64 parseNumber(QByteArrayView digits, qint64 minimum) {
    qint64 value = 0;
    if (digits.isEmpty())
        return -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < minimum)
        return -1;
    return value;
}

int columnOfReference(QByteArrayView ref) {
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 4; ++i) {
        char c = ref[i];
        if (c == '$' && i == 0)
            continue;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
    }
    if (column == 0 || column > Sheet::kMaxColumns)
        return -1;
    return column - 1;
}

QByteArrayView trimmed(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t' || v[b] == '\n' || v[b] == '\r'))
        ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t' || v[e - 1] == '\n' || v[e - 1] == '\r'))
        --e;
    return v.sliced(b, e - b);
}

std::pair<int, qint64> cellOfReference(QByteArrayView ref) {
    const int column = columnOfReference(ref);
    qsizetype digits = 0;
    while (digits < ref.size() && (ref[digits] < '0' || ref[digits] > '9'))
        ++digits;
    const qint64 row = parseNumber(ref.sliced(digits), 1);
    if (column < 0 || row < 1 || row > Sheet::kMaxRows)
        return {-1, -1};
    return {column, row - 1};
}

CellValue numberValue(QByteArrayView raw) {
    const QByteArrayView v = trimmed(raw);
    if (v.isEmpty())
        return {};
    const char* begin = v.data();
    const char* end = begin + v.size();
    qint64 whole = 0;
    if (const auto r = std::from_chars(begin, end, whole); r.ec == std::errc() && r.ptr == end)
        return CellValue::integer(whole);
    double value = 0;
    if (const auto r = std::from_chars(begin, end, value);
        r.ec == std::errc() && r.ptr == end && std::isfinite(value))
        return CellValue::number(value);
    return CellValue::text(utf8Text(v));
}

bool readRichText(XmlScanner& x, QByteArray& out) {
    if (x.isSelfClosing())
        return x.next() == Token::EndElement;
    const int outer = x.depth() - 1;
    for (;;) {
        switch (x.next()) {
        case Token::StartElement:
            if (sameName(x.localName(), "t")) {
                if (!x.readElementText(out))
                    return false;
            } else if (sameName(x.localName(), "rPh") || sameName(x.localName(), "rPr")) {
                if (!x.skipElement())
                    return false;
            }
            break;
        case Token::EndElement:
            if (x.depth() == outer)
                return true;
            break;
        case Token::Text:
            break;
        default:
            return false;
        }
    }
}

QByteArray attributesExcept(const XmlScanner& x, QByteArrayView document,
                            std::initializer_list<QByteArrayView> skipped) {
    QByteArray out;
    for (const XmlAttribute& a : x.attributes()) {
        const QByteArrayView local = a.localName();
        if (a.name.size() == local.size() &&
            std::find(skipped.begin(), skipped.end(), local) != skipped.end())
            continue;
        out.append(' ');
        out.append(document.sliced(a.begin, a.end - a.begin));
    }
    return out;
}

[[noreturn]] void failRead(SheetCodec::Result result, const QString& partName) {
    if (result == SheetCodec::Result::TooLarge)
        throw WorkbookError(QStringLiteral("The workbook is too large to open."));
    if (result == SheetCodec::Result::Damaged)
        throw WorkbookError(
            QStringLiteral("The workbook is damaged: the part %1 cannot be decompressed.").arg(partName));
    throw WorkbookError(
        QStringLiteral("The workbook is damaged: the part %1 is not well-formed XML.").arg(partName));
}

std::optional<SheetSource> unreadLayout(const SheetSource& source) {
    SheetSource layout = source;
    layout.prefix.clear();
    layout.sheetDataBegin = layout.sheetDataEnd = layout.sheetDataCloseBegin = -1;
    layout.dimensionValueBegin = layout.dimensionValueEnd = -1;
    if (layout.deferred) {
        std::optional<QByteArray> xml = ZipReader(layout.archive).read(layout.zipEntry);
        if (!xml)
            return std::nullopt;
        layout.xml = std::move(*xml);
        layout.deferred = false;
        layout.archive.clear();
        layout.zipEntry = -1;
    }
    return layout;
}

const QList<QString>& sharedStringsOf(const SheetSource& source) {
    static const QList<QString> none;
    return source.sharedStrings ? *source.sharedStrings : none;
}

SheetCodec::Result WorksheetReader::run() {
    if (m_x.next() != Token::StartElement || !sameName(m_x.localName(), "worksheet"))
        return SheetCodec::Result::Malformed;
    m_rootName = m_x.name();
    return readRootContent();
}

SheetCodec::Result WorksheetReader::readRootContent() {
    for (;;) {
        switch (m_x.next()) {
        case Token::StartElement:
            if (m_x.depth() != 2) {
                if (!m_x.skipElement())
                    return SheetCodec::Result::Malformed;
            } else if (sameName(m_x.localName(), "dimension")) {
                if (const XmlAttribute* ref = m_x.attribute("ref")) {
                    m_source.dimensionValueBegin = ref->valueBegin;
                    m_source.dimensionValueEnd = ref->valueBegin + ref->value.size();
                }
                if (!m_x.skipElement())
                    return SheetCodec::Result::Malformed;
            } else if (sameName(m_x.localName(), "sheetData") && m_source.sheetDataBegin < 0) {
                m_source.sheetDataBegin = m_x.tokenBegin();
                m_source.prefix = m_x.prefix().isEmpty() ? QByteArray() : m_x.prefix().toByteArray() + ':';
                const bool selfClosing = m_x.isSelfClosing();
                if (const auto result = readSheetData(); result != SheetCodec::Result::Ok)
                    return result;
                m_source.sheetDataCloseBegin = selfClosing ? -1 : m_x.tokenBegin();
                m_source.sheetDataEnd = m_x.tokenEnd();
            } else if (!m_x.skipElement()) {
                return SheetCodec::Result::Malformed;
            }
            break;
        case Token::EndElement:
        case Token::Text:
            break;
        case Token::EndOfDocument:
            return SheetCodec::Result::Ok;
        case Token::Invalid:
            return SheetCodec::Result::Malformed;
        }
    }
}

SheetCodec::Result WorksheetReader::readSheetDataChild(int& rowIndex) {
    if (!sameName(m_x.localName(), "row") || m_x.depth() != 3)
        return m_x.skipElement() ? SheetCodec::Result::Ok : SheetCodec::Result::Malformed;
    const qint64 r = parseNumber(m_x.attributeValue("r"), 1);
    rowIndex = r > 0 ? int(std::min<qint64>(r, Sheet::kMaxRows + 1)) - 1 : rowIndex + 1;
    if (rowIndex >= Sheet::kMaxRows)
        return m_x.skipElement() ? SheetCodec::Result::Ok : SheetCodec::Result::Malformed;
    return m_scan ? scanRow(rowIndex) : readRow(rowIndex);
}

SheetCodec::Result WorksheetReader::readSheetData() {
    if (m_x.isSelfClosing())
        return m_x.next() == Token::EndElement ? SheetCodec::Result::Ok : SheetCodec::Result::Malformed;
    if (const std::optional<SheetCodec::Result> result = readRowsInPieces())
        return *result;
    int rowIndex = -1;
    for (;;) {
        switch (m_x.next()) {
        case Token::StartElement:
            if (const auto result = readSheetDataChild(rowIndex); result != SheetCodec::Result::Ok)
                return result;
            break;
        case Token::EndElement:
            if (m_x.depth() == 1)
                return SheetCodec::Result::Ok;
            break;
        case Token::Text:
            break;
        default:
            return SheetCodec::Result::Malformed;
        }
    }
}

SheetRow* WorksheetReader::rowAt(int rowIndex) {
    const int at = rowIndex - m_rowOffset;
    if (at < 0)
        return nullptr;  // a piece's row that belongs before it: the piece is read again whole
    if (at >= m_rows.size()) {
        m_budget -= at + 1 - m_rows.size();
        if (m_budget < 0)
            return nullptr;
        m_rows.resize(at + 1);
    }
    return &m_rows[at];
}

SheetCodec::Result WorksheetReader::readRow(int rowIndex) {
    SheetRow* row = rowAt(rowIndex);
    if (!row)
        return SheetCodec::Result::TooLarge;
    for (const XmlAttribute& a : m_x.attributes()) {
        if (!sameName(a.name, "r") && !sameName(a.name, "spans")) {
            row->attributes = attributesExcept(m_x, m_source.xml, {"r", "spans"});
            break;
        }
    }
    if (m_x.isSelfClosing())
        return m_x.next() == Token::EndElement ? SheetCodec::Result::Ok : SheetCodec::Result::Malformed;
    // The cells go to a list kept from row to row, and the row gets a copy of exactly their size:
    // a large sheet holds many rows, and spare capacity or growth steps in each add up.
    SheetRow& scratch = m_scratch;
    startFrom(scratch.values, row->values);
    startFrom(scratch.styles, row->styles);
    startFrom(scratch.kept, row->kept);
    const SheetCodec::Result result = readCells(scratch);
    row->values = exactCopy(scratch.values);
    row->styles = exactCopy(scratch.styles);
    row->kept = exactCopy(scratch.kept);
    return result;
}

// A row met again (rows out of order) goes on from the cells it has.
template <typename T> void WorksheetReader::startFrom(QList<T>& scratch, const QList<T>& existing) {
    if (existing.isEmpty())
        scratch.clear();  // keeps its capacity
    else
        scratch = existing;
}

template <typename T> QList<T> WorksheetReader::exactCopy(QList<T>& from) {
    QList<T> out;
    if (!from.isEmpty()) {
        out.reserve(from.size());
        for (T& item : from)
            out.append(std::move(item));
        from.clear();
    }
    return out;
}

// The cells of the current row, to its end tag.
SheetCodec::Result WorksheetReader::readCells(SheetRow& row) {
    int column = -1;
    for (;;) {
        switch (m_x.next()) {
        case Token::StartElement:
            if (sameName(m_x.localName(), "c") && m_x.depth() == 4) {
                const int ref = columnOfReference(m_x.attributeValue("r"));
                column = ref >= 0 ? ref : column + 1;
                if (column >= Sheet::kMaxColumns) {
                    if (!m_x.skipElement())
                        return SheetCodec::Result::Malformed;
                    break;
                }
                if (const auto result = readCell(row, column); result != SheetCodec::Result::Ok)
                    return result;
            } else if (!m_x.skipElement()) {
                return SheetCodec::Result::Malformed;
            }
            break;
        case Token::EndElement:
            if (m_x.depth() == 2)
                return SheetCodec::Result::Ok;
            break;
        case Token::Text:
            break;
        default:
            return SheetCodec::Result::Malformed;
        }
    }
}

// At a <c> start tag: reads the cell to its end tag. Unless `wanted`, a text value is only a
// stand-in that tells whether the cell holds one: a scan needs no more of the cells it skips.
SheetCodec::Result WorksheetReader::readCellOf(Cell& cell, bool wanted) {
    const QByteArrayView typeAttribute = m_x.attributeValue("t");
    char typeBuffer[16] = {};  // the attribute is gone once the scanner moves on
    const qsizetype typeSize = std::min<qsizetype>(typeAttribute.size(), sizeof typeBuffer);
    if (typeSize > 0)
        memcpy(typeBuffer, typeAttribute.data(), size_t(typeSize));
    // A type too long to be one of ours still counts as a type we do not know.
    const QByteArrayView type =
        typeSize == typeAttribute.size() ? QByteArrayView(typeBuffer, typeSize) : QByteArrayView("?");
    const bool knownType = type.isEmpty() || sameName(type, "n") || sameName(type, "s") ||
                           sameName(type, "inlineStr") || sameName(type, "str") || sameName(type, "b") ||
                           sameName(type, "e") || sameName(type, "d");
    cell.style = parseNumber(m_x.attributeValue("s"), 0);
    bool unusual = false;  // attributes we do not model (cm, vm, ph ...)
    for (const XmlAttribute& a : m_x.attributes()) {
        if (!sameName(a.name, "r") && !sameName(a.name, "s") && !sameName(a.name, "t"))
            unusual = true;
    }
    cell.tagBegin = m_x.tokenBegin();
    cell.innerBegin = m_x.tokenEnd();
    cell.innerEnd = cell.innerBegin;
    bool hasValue = false;
    bool hasInline = false;
    bool keptFormula = false;
    m_value.truncate(0);
    m_inline.truncate(0);
    if (m_x.isSelfClosing()) {
        if (m_x.next() != Token::EndElement)
            return SheetCodec::Result::Malformed;
    } else {
        for (bool done = false; !done;) {
            switch (m_x.next()) {
            case Token::StartElement: {
                const QByteArrayView local = m_x.localName();
                bool ok = true;
                if (sameName(local, "v")) {
                    hasValue = true;
                    ok = m_x.readElementText(m_value);
                } else if (sameName(local, "is")) {
                    hasInline = true;
                    ok = readRichText(m_x, m_inline);
                } else {
                    if (sameName(local, "f")) {
                        // Shared and array formulas span other cells; their cached values are
                        // kept but the formula is not, so that a rewritten sheet stays consistent.
                        const QByteArrayView kind = m_x.attributeValue("t");
                        keptFormula = kind.isEmpty() || sameName(kind, "normal");
                    }
                    ok = m_x.skipElement();
                }
                if (!ok)
                    return SheetCodec::Result::Malformed;
                break;
            }
            case Token::EndElement:
                if (m_x.depth() == 3) {
                    cell.innerEnd = m_x.tokenBegin();
                    done = true;
                }
                break;
            case Token::Text:
                break;
            default:
                return SheetCodec::Result::Malformed;
            }
        }
    }

    const auto text = [this, wanted](QByteArrayView utf8, bool escaped) {
        if (!wanted)
            return utf8.isEmpty() ? CellValue() : CellValue::boolean(true);
        return CellValue::text(m_texts.text(utf8, escaped));
    };
    CellValue& value = cell.value;
    if (sameName(type, "s")) {
        const qint64 index = hasValue ? parseNumber(trimmed(m_value), 0) : -1;
        if (index >= 0 && index < m_strings.size())
            value = CellValue::text(m_strings[index]);
    } else if (sameName(type, "inlineStr")) {
        value = text(hasInline ? m_inline : m_value, true);
    } else if (sameName(type, "str") || sameName(type, "e") || sameName(type, "d")) {
        value = text(m_value, sameName(type, "str"));
    } else if (sameName(type, "b")) {
        const QByteArrayView v = trimmed(m_value);
        if (sameName(v, "1") || sameName(v, "true"))
            value = CellValue::boolean(true);
        else if (sameName(v, "0") || sameName(v, "false"))
            value = CellValue::boolean(false);
        else if (!v.isEmpty())
            value = text(v, false);
    } else if (type.isEmpty() || sameName(type, "n")) {
        if (hasValue)
            value = numberValue(m_value);
    } else if (hasValue) {
        value = text(m_value, false);
    }

    cell.keep = keptFormula || unusual || !knownType || sameName(type, "e") || sameName(type, "d");
    return SheetCodec::Result::Ok;
}

SheetCodec::Result WorksheetReader::readCell(SheetRow& row, int column) {
    Cell cell;
    if (const auto result = readCellOf(cell, true); result != SheetCodec::Result::Ok)
        return result;
    const CellValue& value = cell.value;
    const qint64 style = cell.style;
    const bool keep = cell.keep;
    const qsizetype tagBegin = cell.tagBegin, innerBegin = cell.innerBegin, innerEnd = cell.innerEnd;
    const qsizetype grow = column + 1 - row.values.size();
    if (grow > 0) {
        if (value.isEmpty() && style <= 0 && !keep)
            return SheetCodec::Result::Ok;  // nothing to remember
        m_budget -= grow;
        if (m_budget < 0)
            return SheetCodec::Result::TooLarge;
        if (grow > 1)
            row.values.resize(column);
        row.values.append(value);
    } else {
        row.values[column] = value;
    }
    if (style > 0 || !row.styles.isEmpty()) {
        row.styles.resize(row.values.size());
        row.styles[column] = style > 0 ? qint32(std::min<qint64>(style, INT32_MAX)) : 0;
    }
    if (keep || !row.kept.isEmpty()) {
        row.kept.resize(row.values.size());
        if (keep) {
            const QByteArrayView tag = QByteArrayView(m_source.xml).sliced(tagBegin, innerBegin - tagBegin);
            XmlScanner tagScanner(tag);
            tagScanner.next();
            QByteArray markup = attributesExcept(tagScanner, tag, {"r"});
            markup.append('>');
            markup.append(m_source.xml.constData() + innerBegin, innerEnd - innerBegin);
            m_kept.append(markup);
            row.kept[column] = qint32(m_kept.size());
        } else {
            row.kept[column] = 0;
        }
    }
    return SheetCodec::Result::Ok;
}

SheetCodec::Result SheetCodec::readWorksheet(Sheet& sheet, SheetSource& source,
                                             const QList<QString>& sharedStrings, qint64& cellBudget,
                                             qint64 readPieceSize, int* piecesRead) {
    WorksheetReader reader(source, sharedStrings, cellBudget, sheet.m_rows, sheet.m_keptCells);
    reader.readInPiecesFrom(readPieceSize);
    const Result result = reader.run();
    if (piecesRead)
        *piecesRead = reader.piecesRead();
    sheet.m_modified = false;
    return result;
}

void SheetCodec::readOnDemand(Sheet& sheet) {
    std::optional<SheetSource> layout = unreadLayout(*sheet.m_source);
    if (!layout)
        failRead(Result::Damaged, sheet.m_source->partName);
    // Counted before a cell is decoded: a small file of millions of cells is refused at once.
    if (const Result counted = checkCellCount(*layout); counted != Result::Ok)
        failRead(counted, layout->partName);
    auto source = std::make_shared<SheetSource>(std::move(*layout));
    Sheet read(sheet.m_name);
    qint64 budget = kMaxWorkbookCells;
    if (const Result result = readWorksheet(read, *source, sharedStringsOf(*source), budget);
        result != Result::Ok)
        failRead(result, source->partName);
    const QList<QList<CellValue>> waiting = std::move(sheet.m_waitingRows);
    sheet.m_waitingRows.clear();
    sheet.m_rows = std::move(read.m_rows);
    sheet.m_keptCells = std::move(read.m_keptCells);
    sheet.m_source = std::move(source);
    sheet.m_unread = false;
    sheet.m_partChecked = true;
    sheet.m_appendFloor = 0;
    sheet.m_modified = false;
    for (const QList<CellValue>& cells : waiting)
        sheet.appendRow(cells);
}

}  // namespace vexa::office::detail
