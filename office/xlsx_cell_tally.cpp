// Counting the cells of worksheet parts as they are decompressed.

#include "office/xlsx_sheet_reader.h"
#include "office/zip_package.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vexa::office::detail {

namespace {

using Token = XmlScanner::Token;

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

}  // namespace

bool CellTally::feed(QByteArrayView piece) {
    // Enough of a tag to see its name and a dimension's range; the rest of a longer one is passed
    // over, wherever the piece ends.
    constexpr qsizetype kTagHead = 4096;
    const char* const data = piece.data();
    // Tags and the gaps between them are mostly a few bytes long: looked at byte by byte first,
    // a call to memchr for each would cost more than the search.
    const auto find = [&](char c, qsizetype from) -> qsizetype {
        const qsizetype near = std::min(piece.size(), from + 32);
        for (qsizetype i = from; i < near; ++i) {
            if (data[i] == c)
                return i;
        }
        const void* hit = near < piece.size() ? memchr(data + near, c, size_t(piece.size() - near)) : nullptr;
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
    // Called for every tag of every part: the name is looked at byte by byte, with no calls.
    const char* const text = tag.data();
    const qsizetype size = tag.size();
    if (size == 0 || text[0] == '/' || text[0] == '?' || text[0] == '!')
        return;
    qsizetype end = 0, local = 0;
    for (; end < size; ++end) {
        const char c = text[end];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/')
            break;
        if (c == ':')
            local = end + 1;
    }
    const char* const name = text + local;
    const qsizetype length = end - local;
    if ((length == 1 && name[0] == 'c') || (length == 3 && memcmp(name, "row", 3) == 0))
        ++m_counted;
    else if (length == 9 && memcmp(name, "dimension", 9) == 0)
        m_declared += declaredCells(tag);
}

SheetCodec::Result SheetCodec::checkCellCount(const SheetSource& source) {
    CellTally tally;
    if (source.deferred) {
        const bool inflated =
            ZipReader(source.archive)
                .scan(
                    source.zipEntry, [&tally](QByteArrayView piece) { return tally.feed(piece); },
                    kScanPieceSize);
        if (!inflated && !tally.exceeded())
            return Result::Damaged;
    } else {
        tally.feed(source.xml);
    }
    tally.endPart();
    return tally.exceeded() ? Result::TooLarge : Result::Ok;
}

}  // namespace vexa::office::detail
