// Reading the rows of a large worksheet part in pieces on Qt's thread pool.

#include "office/xlsx_sheet_reader.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

namespace vexa::office::detail {

namespace {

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

}  // namespace

using Token = XmlScanner::Token;

// At the start tag of a large <sheetData>: its rows read in pieces, cut where a row seems to
// start. A cut is only a guess, so each piece must read cleanly from its start to exactly its
// end, between rows, and the pieces' rows must follow one another; otherwise (nullopt) the rows
// are read in order from the start, and results and errors are the same either way.
std::optional<SheetCodec::Result> WorksheetReader::readRowsInPieces() {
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
qsizetype WorksheetReader::closeTagOf(QByteArrayView name, qsizetype from) const {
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
QList<qsizetype> WorksheetReader::rowCuts(qsizetype begin, qsizetype end, int count) const {
    const QByteArray tag = '<' + m_source.prefix + "row";
    const char* data = m_source.xml.constData();
    QList<qsizetype> cuts{begin};
    for (int i = 1; i < count; ++i) {
        qsizetype at = std::max(begin + (end - begin) * i / count, cuts.back() + 1);
        for (;;) {
            const void* hit =
                at < end ? memmem(data + at, size_t(end - at), tag.constData(), size_t(tag.size())) : nullptr;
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

// The rows of a piece, to the end of its range. The first piece starts where <sheetData>'s
// content does, any other at a row that must state its index: that is where the piece's rows go.
SheetCodec::Result WorksheetReader::readRowPiece(int& offset, bool first) {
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

}  // namespace vexa::office::detail
