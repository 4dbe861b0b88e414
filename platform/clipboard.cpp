#include "platform/clipboard.h"

#include <optional>
#include <tuple>
#include <utility>

namespace vexa::platform::html_format {

namespace {

constexpr QByteArrayView kOpening = "<html><body>";
constexpr QByteArrayView kClosing = "</body></html>";
// Far beyond any offset a clipboard block can have; keeps the arithmetic in range.
constexpr qint64 kOffsetCeiling = qint64(1) << 40;

QByteArray header(qint64 startHtml, qint64 endHtml, qint64 startFragment, qint64 endFragment) {
    // Offsets are ten digits, zero-padded; callers keep documents far below that size.
    const auto field = [](qint64 v) { return QByteArray::number(v).rightJustified(10, '0'); };
    QByteArray out = "Version:1.0\r\nStartHTML:" + field(startHtml) + "\r\nEndHTML:" + field(endHtml) +
                     "\r\nStartFragment:" + field(startFragment) + "\r\nEndFragment:" + field(endFragment) +
                     "\r\n";
    out.truncate(kHeaderSize);
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

QByteArrayView untilNul(QByteArrayView document) {
    const qsizetype nul = document.indexOf('\0');
    return nul < 0 ? document : document.first(nul);
}

// [start, end) of the text between the first start marker and the first end marker
// behind it; nullopt without both.
std::optional<std::pair<qsizetype, qsizetype>> markedRange(QByteArrayView text) {
    const qsizetype start = text.indexOf(kStartMarker);
    const qsizetype end = text.indexOf(kEndMarker);
    if (start < 0 || end < 0 || end < start + kStartMarker.size())
        return std::nullopt;
    return std::pair{start + kStartMarker.size(), end};
}

}  // namespace

QByteArray build(QByteArrayView fragment) {
    const qint64 startFragment = kHeaderSize + kOpening.size() + kStartMarker.size();
    const qint64 endFragment = startFragment + fragment.size();
    const qint64 endHtml = endFragment + kEndMarker.size() + kClosing.size();
    QByteArray document = header(kHeaderSize, endHtml, startFragment, endFragment);
    document.reserve(endHtml);
    document.append(kOpening).append(kStartMarker).append(fragment).append(kEndMarker).append(kClosing);
    return document;
}

qint64 headerOffset(QByteArrayView document, QByteArrayView key) {
    const qsizetype at = document.indexOf(key);
    if (at < 0 || at > kHeaderKeyLimit)
        return -1;
    qsizetype i = at + key.size();
    while (i < document.size() && isSpace(document.at(i)))
        ++i;
    bool negative = false;
    if (i < document.size() && (document.at(i) == '+' || document.at(i) == '-'))
        negative = document.at(i++) == '-';
    qint64 value = 0;
    for (; i < document.size() && document.at(i) >= '0' && document.at(i) <= '9'; ++i)
        value = qMin(value * 10 + (document.at(i) - '0'), kOffsetCeiling);
    return negative ? -value : value;
}

QByteArray fragment(QByteArrayView document) {
    document = untilNul(document);
    const qint64 start = headerOffset(document, "StartFragment:");
    const qint64 end = headerOffset(document, "EndFragment:");
    if (start >= 0 && start <= end && end <= document.size())
        return document.sliced(start, end - start).toByteArray();
    if (const auto range = markedRange(document))
        return document.sliced(range->first, range->second - range->first).toByteArray();
    return {};
}

QByteArray toPlainHtml(QByteArrayView document) {
    document = untilNul(document);
    const qint64 start = headerOffset(document, "StartHTML:");
    const qint64 end = headerOffset(document, "EndHTML:");
    if (start >= 0 && start <= end && end <= document.size())
        return document.sliced(start, end - start).toByteArray();
    const qsizetype firstTag = document.indexOf('<');
    return firstTag < 0 ? QByteArray() : document.sliced(firstTag).toByteArray();
}

QByteArray fromPlainHtml(QByteArrayView html) {
    qsizetype start = 0, end = html.size();
    if (const auto range = markedRange(html)) {
        std::tie(start, end) = *range;
    } else {
        // The body's content, when the HTML is a whole document.
        const QByteArray lower = html.toByteArray().toLower();
        const qsizetype body = lower.indexOf("<body");
        const qsizetype bodyOpenEnd = body < 0 ? -1 : lower.indexOf('>', body);
        const qsizetype bodyClose = lower.lastIndexOf("</body");
        if (bodyOpenEnd >= 0 && bodyClose > bodyOpenEnd) {
            start = bodyOpenEnd + 1;
            end = bodyClose;
        }
    }
    QByteArray document =
        header(kHeaderSize, kHeaderSize + html.size(), kHeaderSize + start, kHeaderSize + end);
    document.append(html);
    return document;
}

}  // namespace vexa::platform::html_format
