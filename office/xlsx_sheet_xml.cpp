// Worksheet and shared-string parts: reading cell values, writing cell data.

#include "office/xlsx_package.h"
#include "office/xml_text.h"
#include "office/zip_package.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vexa::office::detail {

namespace {

using Token = XmlScanner::Token;

// Decimal number >= minimum, or -1.
qint64 parseNumber(QByteArrayView digits, qint64 minimum) {
    qint64 value = 0;
    if (digits.isEmpty())
        return -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < minimum)
        return -1;
    return value;
}

// "BC12" -> column 54 (0-based); -1 when the reference has no valid column.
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

// "$B$7" -> {1, 6}: the 0-based column and row; {-1, -1} when it is not a cell reference.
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

// Cells in the range a <dimension> tag states ("A1:AD40" -> 1200); 0 when it states none.
qint64 declaredCells(QByteArrayView tag) {
    QByteArray element = '<' + tag.toByteArray();
    if (!element.endsWith('/'))
        element += '/';
    element += '>';
    XmlScanner x(element);
    if (x.next() != Token::StartElement)
        return 0;
    const QByteArrayView range = trimmed(x.attributeValue("ref"));
    const qsizetype colon = range.indexOf(':');
    const auto first = cellOfReference(colon < 0 ? range : range.first(colon));
    const auto last = colon < 0 ? first : cellOfReference(range.sliced(colon + 1));
    if (first.first < 0 || last.first < 0)
        return 0;
    return (std::abs(last.second - first.second) + 1) * (std::abs(last.first - first.first) + 1);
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
    return CellValue::text(QString::fromUtf8(v));
}

QString cellText(QByteArrayView utf8) {
    QString text = QString::fromUtf8(utf8);
    // Most text has no underscore at all; memchr finds that out fastest.
    return !utf8.isEmpty() && memchr(utf8.data(), '_', size_t(utf8.size())) ? decodeOoxmlEscapes(text) : text;
}

// At the start of <si> or <is>: the text of its runs, phonetic runs left out.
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

// The attributes of the current start tag as written, without the named ones.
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

// Runs work(0) .. work(count - 1) on the calling thread and on the threads of `pool` free now;
// `work` must not throw. Workbooks are read on the pool's threads: with all of them busy the
// caller does every item itself, where waiting for a thread could wait for ever.
void runOnPool(QThreadPool* pool, int count, const std::function<void(int)>& work) {
    struct Shared {
        std::atomic<int> next{0};
        QSemaphore done;
    };
    const auto shared = std::make_shared<Shared>();
    // A helper that starts once every item is taken touches only `shared`, which it holds.
    const auto take = [shared, count, &work] {
        for (int i = shared->next++; i < count; i = shared->next++) {
            work(i);
            shared->done.release();
        }
    };
    for (int helpers = 1; helpers < count && pool->tryStart(take); ++helpers) {
    }
    take();
    shared->done.acquire(count);
}

// The text of a cell. Short texts that come back row after row (a kind, a provider's name) are
// shared while a part is read: one string for them all rather than one allocation per cell.
class RecentTexts {
public:
    QString text(QByteArrayView utf8, bool escaped) {
        if (utf8.isEmpty())
            return {};  // an empty view may have no data to compare
        if (utf8.size() > kLongest)
            return decoded(utf8, escaped);
        size_t hash = escaped ? 1 : 0;
        for (const char c : utf8)
            hash = hash * 31 + uchar(c);
        Entry& entry = m_entries[hash % kEntries];
        if (entry.escaped != escaped || entry.size != utf8.size() ||
            memcmp(entry.bytes, utf8.data(), size_t(utf8.size())) != 0) {
            entry.text = decoded(utf8, escaped);
            entry.escaped = escaped;
            entry.size = utf8.size();
            memcpy(entry.bytes, utf8.data(), size_t(utf8.size()));
        }
        return entry.text;
    }

private:
    static QString decoded(QByteArrayView utf8, bool escaped) {
        return escaped ? cellText(utf8) : QString::fromUtf8(utf8);
    }

    static constexpr qsizetype kLongest = 32;
    static constexpr size_t kEntries = 64;
    struct Entry {
        char bytes[kLongest];
        qsizetype size = -1;
        bool escaped = false;
        QString text;
    };
    Entry m_entries[kEntries];
};

// Reads a worksheet part into rows, or, given a SheetScan, passes over it keeping only the cells
// of the scan's columns and the figures a scan gives.
class WorksheetReader {
public:
    WorksheetReader(SheetSource& source, const QList<QString>& sharedStrings, qint64& budget,
                    QList<SheetRow>& rows, QList<QByteArray>& kept)
        : m_source(source), m_x(source.xml), m_strings(sharedStrings), m_budget(budget), m_rows(rows),
          m_kept(kept) {}
    WorksheetReader(SheetScan& scan, const QList<int>& columns, const QList<QString>& sharedStrings,
                    qint64& budget, QList<SheetRow>& unused, QList<QByteArray>& unusedKept)
        : m_source(scan.layout), m_x(scan.layout.xml), m_strings(sharedStrings), m_budget(budget),
          m_rows(unused), m_kept(unusedKept), m_scan(&scan), m_columns(&columns) {}

    SheetCodec::Result run() {
        if (m_x.next() != Token::StartElement || !sameName(m_x.localName(), "worksheet"))
            return SheetCodec::Result::Malformed;
        m_rootName = m_x.name();
        return readRootContent();
    }

    // Rows of a <sheetData> holding more than twice `pieceSize` bytes are read in pieces of about
    // that size at once, on Qt's thread pool; 0 reads them in order.
    void readInPiecesFrom(qint64 pieceSize) { m_pieceSize = pieceSize; }
    int piecesRead() const { return m_piecesRead; }

    // Inside the root element: what it holds, to the end of the document.
    SheetCodec::Result readRootContent() {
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
                    m_source.prefix =
                        m_x.prefix().isEmpty() ? QByteArray() : m_x.prefix().toByteArray() + ':';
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

    // Goes on with the rows of a part read in pieces: `piece` holds what follows inside the open
    // elements (the root first).
    void resume(QByteArrayView piece, const std::vector<QByteArrayView>& openElements) {
        m_x = XmlScanner(piece, openElements);
    }
    XmlScanner& scanner() { return m_x; }

    // At a start tag inside <sheetData>: reads that row, or passes over another element, to its
    // end tag. `rowIndex` is the previous row's index, then this one's.
    SheetCodec::Result readSheetDataChild(int& rowIndex) {
        if (!sameName(m_x.localName(), "row") || m_x.depth() != 3)
            return m_x.skipElement() ? SheetCodec::Result::Ok : SheetCodec::Result::Malformed;
        const qint64 r = parseNumber(m_x.attributeValue("r"), 1);
        rowIndex = r > 0 ? int(std::min<qint64>(r, Sheet::kMaxRows + 1)) - 1 : rowIndex + 1;
        if (rowIndex >= Sheet::kMaxRows)
            return m_x.skipElement() ? SheetCodec::Result::Ok : SheetCodec::Result::Malformed;
        return m_scan ? scanRow(rowIndex) : readRow(rowIndex);
    }

private:
    SheetCodec::Result readSheetData() {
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

    // Rows read apart from the others: [begin, end) of the part, starting at a row.
    struct RowPiece {
        qsizetype begin = 0, end = 0;
        QList<SheetRow> rows;
        QList<QByteArray> kept;
        qint64 budget = 0;
        int offset = 0;  // the sheet's index of rows[0]
        SheetCodec::Result result = SheetCodec::Result::Malformed;
    };

    // At the start tag of a large <sheetData>: its rows read in pieces, cut where a row seems to
    // start. A cut is only a guess, so each piece must read cleanly from its start to exactly its
    // end, between rows, and the pieces' rows must follow one another; otherwise (nullopt) the rows
    // are read in order from the start, and results and errors are the same either way.
    std::optional<SheetCodec::Result> readRowsInPieces() {
        if (m_scan || m_pieceSize <= 0 || !m_rows.isEmpty() || !m_kept.isEmpty())
            return std::nullopt;
        const QByteArrayView xml(m_source.xml);
        const qsizetype contentBegin = m_x.tokenEnd();
        const qsizetype closeBegin = closeTagOf(m_x.name(), contentBegin);
        if (closeBegin < 0 || closeBegin - contentBegin <= 2 * m_pieceSize)
            return std::nullopt;
        QThreadPool* pool = QThreadPool::globalInstance();
        const qint64 count = std::min<qint64>(
            {(closeBegin - contentBegin) / m_pieceSize, std::max(4, pool->maxThreadCount()), kMaxPieces});
        const QList<qsizetype> cuts = rowCuts(contentBegin, closeBegin, int(count));
        if (cuts.size() < 3)
            return std::nullopt;
        std::vector<RowPiece> pieces(size_t(cuts.size() - 1));
        // Each piece may keep only its share of the budget: together they never hold more than a read
        // in order would. A piece that needs more is read again in order, which tells the exact answer.
        const qint64 share = m_budget / qint64(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            pieces[i].begin = cuts[qsizetype(i)];
            pieces[i].end = cuts[qsizetype(i) + 1];
            pieces[i].budget = share;
        }
        const std::vector<QByteArrayView> open{m_rootName, m_x.name()};
        runOnPool(pool, int(pieces.size()), [&](int i) {
            RowPiece& piece = pieces[size_t(i)];
            try {
                WorksheetReader reader(m_source, m_strings, piece.budget, piece.rows, piece.kept);
                reader.m_x = XmlScanner(xml, piece.begin, piece.end, open);
                piece.result = reader.readRowPiece(piece.offset, piece.begin == contentBegin);
            } catch (...) {
                // Out of memory on a pool thread: the read in order then meets it on the caller's.
                piece.result = SheetCodec::Result::Malformed;
            }
        });
        qint64 used = 0;
        int rowsEnd = 0;
        for (const RowPiece& piece : pieces) {
            if (piece.result != SheetCodec::Result::Ok || piece.offset < rowsEnd)
                return std::nullopt;
            rowsEnd = piece.offset + int(piece.rows.size());
            used += share - piece.budget - piece.rows.size();
        }
        used += rowsEnd;  // rows, the gaps between the pieces' included
        if (m_budget - used < 0)
            return SheetCodec::Result::TooLarge;
        m_budget -= used;
        m_rows.reserve(rowsEnd);
        for (RowPiece& piece : pieces) {
            const qint32 keptBase = qint32(m_kept.size());
            m_rows.resize(piece.offset);
            for (SheetRow& row : piece.rows) {
                for (qint32& kept : row.kept)
                    kept = kept > 0 ? kept + keptBase : 0;
                m_rows.append(std::move(row));
            }
            m_kept.append(std::move(piece.kept));
        }
        m_piecesRead = int(pieces.size());
        m_x.moveTo(closeBegin);
        return m_x.next() == Token::EndElement ? SheetCodec::Result::Ok : SheetCodec::Result::Malformed;
    }

    // Offset of the end tag of `name` that ends the part's last such element, or -1.
    qsizetype closeTagOf(QByteArrayView name, qsizetype from) const {
        const QByteArray tag = "</" + name.toByteArray();
        const char* const data = m_source.xml.constData();
        // From the end: the tag is near it, and a search from there stops at once.
        qsizetype at = m_source.xml.size();
        do {
            const void* lt = at > from ? memrchr(data + from, '<', size_t(at - from)) : nullptr;
            if (!lt)
                return -1;
            at = static_cast<const char*>(lt) - data;
        } while (!QByteArrayView(m_source.xml).sliced(at).startsWith(tag));
        qsizetype i = at + tag.size();
        while (i < m_source.xml.size() && isXmlSpace(data[i]))
            ++i;
        return i < m_source.xml.size() && data[i] == '>' ? at : -1;
    }

    // [begin, end) cut in about `count` even pieces, each cut moved on to where a row's start tag
    // seems to be: the first offset is `begin`, the last `end`.
    QList<qsizetype> rowCuts(qsizetype begin, qsizetype end, int count) const {
        const QByteArray tag = '<' + m_source.prefix + "row";
        const char* data = m_source.xml.constData();
        QList<qsizetype> cuts{begin};
        for (int i = 1; i < count; ++i) {
            qsizetype at = std::max(begin + (end - begin) * i / count, cuts.back() + 1);
            for (;;) {
                const void* hit =
                    at < end ? memmem(data + at, size_t(end - at), tag.constData(), size_t(tag.size()))
                             : nullptr;
                at = hit ? static_cast<const char*>(hit) - data : -1;
                const qsizetype after = at + tag.size();
                if (at < 0 ||
                    (after < end && (isXmlSpace(data[after]) || data[after] == '>' || data[after] == '/')))
                    break;
                ++at;
            }
            if (at < 0)
                break;
            cuts.append(at);
        }
        cuts.append(end);
        return cuts;
    }

    static bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The rows of a piece, to the end of its range. The first piece starts where <sheetData>'s
    // content does, any other at a row that must state its index: that is where the piece's rows go.
    SheetCodec::Result readRowPiece(int& offset, bool first) {
        int rowIndex = -1;
        bool started = first;
        offset = 0;
        while (!m_x.atEnd()) {
            switch (m_x.next()) {
            case Token::StartElement:
                if (!started) {
                    const bool row = sameName(m_x.localName(), "row") && m_x.depth() == 3;
                    const qint64 r = row ? parseNumber(m_x.attributeValue("r"), 1) : -1;
                    if (r < 1 || r > Sheet::kMaxRows)
                        return SheetCodec::Result::Malformed;
                    m_rowOffset = offset = int(r - 1);
                    started = true;
                }
                if (const auto result = readSheetDataChild(rowIndex); result != SheetCodec::Result::Ok)
                    return result;
                break;
            case Token::Text:
                break;
            default:  // <sheetData> ends inside the piece, or the piece is cut short
                return SheetCodec::Result::Malformed;
            }
        }
        return started ? SheetCodec::Result::Ok : SheetCodec::Result::Malformed;
    }

    SheetRow* rowAt(int rowIndex) {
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

    // A row of a scan: its cells are read as readRow reads them, but only the asked ones kept.
    SheetCodec::Result scanRow(int rowIndex) {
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

    SheetCodec::Result readRow(int rowIndex) {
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
    template <typename T> static void startFrom(QList<T>& scratch, const QList<T>& existing) {
        if (existing.isEmpty())
            scratch.clear();  // keeps its capacity
        else
            scratch = existing;
    }

    template <typename T> static QList<T> exactCopy(QList<T>& from) {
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
    SheetCodec::Result readCells(SheetRow& row) {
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

    struct Cell {
        CellValue value;
        qint64 style = -1;
        bool keep = false;  // re-emitted as read: a value alone cannot write it back
        qsizetype tagBegin = 0, innerBegin = 0, innerEnd = 0;
    };

    // At a <c> start tag: reads the cell to its end tag. Unless `wanted`, a text value is only a
    // stand-in that tells whether the cell holds one: a scan needs no more of the cells it skips.
    SheetCodec::Result readCellOf(Cell& cell, bool wanted) {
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
            return CellValue::text(m_recentTexts.text(utf8, escaped));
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

    SheetCodec::Result readCell(SheetRow& row, int column) {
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
                const QByteArrayView tag =
                    QByteArrayView(m_source.xml).sliced(tagBegin, innerBegin - tagBegin);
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
    RecentTexts m_recentTexts;
    int m_rowOffset = 0;  // index of m_rows' first row in the sheet
    QByteArrayView m_rootName;
    qint64 m_pieceSize = 0;
    int m_piecesRead = 1;
    static constexpr qint64 kMaxPieces = 32;
};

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

bool hasOuterWhitespace(const QString& text) {
    const auto isWs = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    return !text.isEmpty() && (isWs(text.front()) || isWs(text.back()));
}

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

bool cellIsWritten(const SheetRow& row, qsizetype i) {
    return !row.values[i].isEmpty() || (!row.styles.isEmpty() && row.styles[i] > 0) ||
           (!row.kept.isEmpty() && row.kept[i] > 0);
}

// Adds the written cells of `rows`, the first of them at row `firstRow`.
void addExtent(CellExtent& extent, const QList<SheetRow>& rows, int firstRow = 0) {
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

// One row element, the row at 0-based index r; nothing for a row with no cell and no attributes.
void writeRow(ByteWriter& out, const SheetRow& row, qsizetype r, const QList<QByteArray>& kept,
              const Tags& tags) {
    {
        qsizetype first = 0;
        while (first < row.values.size() && !cellIsWritten(row, first))
            ++first;
        if (first == row.values.size() && row.attributes.isEmpty())
            return;
        out.append(tags.rowOpen);
        out.appendNumber(r + 1);
        out.append('"');
        out.append(row.attributes);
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
            const qint32 style = row.styles.isEmpty() ? 0 : row.styles[c];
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

}  // namespace

std::optional<QList<QString>> SheetCodec::readSharedStrings(QByteArrayView xml) {
    XmlScanner x(xml);
    QList<QString> strings;
    QByteArray text;
    if (x.next() != Token::StartElement || x.localName() != "sst")
        return std::nullopt;
    for (;;) {
        switch (x.next()) {
        case Token::StartElement:
            if (x.localName() == "si" && x.depth() == 2) {
                text.truncate(0);
                if (!readRichText(x, text))
                    return std::nullopt;
                strings.append(cellText(text));
            } else if (!x.skipElement()) {
                return std::nullopt;
            }
            break;
        case Token::EndElement:
        case Token::Text:
            break;
        case Token::EndOfDocument:
            return strings;
        case Token::Invalid:
            return std::nullopt;
        }
    }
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

bool CellTally::feed(QByteArrayView piece) {
    // Enough of a tag to see its name and a dimension's range; the rest of a longer one is passed
    // over, wherever the piece ends.
    constexpr qsizetype kTagHead = 4096;
    const char* const data = piece.data();
    const auto find = [&](char c, qsizetype from) -> qsizetype {
        const void* hit = memchr(data + from, c, size_t(piece.size() - from));
        return hit ? static_cast<const char*>(hit) - data : -1;
    };
    qsizetype at = 0;
    if (!m_carry.isEmpty()) {
        const qsizetype end = find('>', 0);
        const qsizetype taken = end < 0 ? piece.size() : end;
        m_carry.append(piece.first(std::min(taken, std::max<qsizetype>(0, kTagHead - m_carry.size()))));
        if (end < 0)
            return !exceeded();
        inspectTag(QByteArrayView(m_carry).sliced(1));
        m_carry.clear();
        at = end + 1;
    }
    while (at < piece.size()) {
        const qsizetype open = find('<', at);
        if (open < 0)
            break;
        const qsizetype close = find('>', open + 1);
        if (close < 0) {
            m_carry = piece.sliced(open, std::min(piece.size() - open, kTagHead)).toByteArray();
            break;
        }
        inspectTag(piece.sliced(open + 1, std::min(close - open - 1, kTagHead - 1)));
        at = close + 1;
    }
    return !exceeded();
}

void CellTally::inspectTag(QByteArrayView tag) {
    if (tag.isEmpty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!')
        return;
    qsizetype end = 0;
    while (end < tag.size() && tag[end] != ' ' && tag[end] != '\t' && tag[end] != '\n' && tag[end] != '\r' &&
           tag[end] != '/')
        ++end;
    const QByteArrayView name = tag.first(end);
    const QByteArrayView local = name.sliced(name.lastIndexOf(':') + 1);
    if (local == "c" || local == "row")
        ++m_counted;
    else if (local == "dimension")
        m_declared += declaredCells(tag);
}

namespace {

[[noreturn]] void failRead(SheetCodec::Result result, const QString& partName) {
    if (result == SheetCodec::Result::TooLarge)
        throw WorkbookError(QStringLiteral("The workbook is too large to open."));
    if (result == SheetCodec::Result::Damaged)
        throw WorkbookError(
            QStringLiteral("The workbook is damaged: the part %1 cannot be decompressed.").arg(partName));
    throw WorkbookError(
        QStringLiteral("The workbook is damaged: the part %1 is not well-formed XML.").arg(partName));
}

// The source without the places a read fills in, its part inflated; nullopt when that fails.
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

void SheetCodec::readOnDemand(Sheet& sheet) {
    std::optional<SheetSource> layout = unreadLayout(*sheet.m_source);
    if (!layout)
        failRead(Result::Damaged, sheet.m_source->partName);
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

// The figures a segmented part keeps of rows `rows` written from row `firstRow` on, after rows that
// end at `rowCount` and `rowsWritten`.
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

}  // namespace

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

QByteArray SheetCodec::writeWorksheet(const Sheet& sheet, const QString& mainNamespace,
                                      const QString& relNamespace, WorksheetPlaces* places,
                                      SegmentedDeflater* deflater) {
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
            return writeWorksheet(copy, mainNamespace, relNamespace, places);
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
    const auto writeData = [&] {
        out.append(tags.sheetDataOpen);
        for (qsizetype r = 0; r < sheet.m_rows.size(); ++r) {
            writeRow(out, sheet.m_rows[r], r, sheet.m_keptCells, tags);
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
    writeData();
    out.append("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/></worksheet>");
    return stream.finish(out) ? QByteArray() : out.take();
}

}  // namespace vexa::office::detail
