#include "app/chat/answer_addresses.h"

#include <QRegularExpression>

#include <algorithm>

namespace vexa::app {

namespace {

bool endsAddress(QChar c) {
    return c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == u'`' || c == u'\u201C' ||
           c == u'\u201D' || c == u'\u3001' || c == u'\u3002' || c == u'\uFF0C' || c == u'\uFF09';
}

QChar openerOf(QChar closer) { return closer == u')' ? u'(' : closer == u']' ? u'[' : u'{'; }

}  // namespace

qsizetype addressEnd(QStringView text, qsizetype start) {
    qsizetype end = start;
    while (end < text.size() && !endsAddress(text[end]))
        ++end;
    // Trailing punctuation belongs to the sentence, and a closing bracket to the text around the
    // address unless the address itself opened it.
    static const QString trailing = QStringLiteral(".,;:!?'*_");
    while (end > start) {
        const QChar last = text[end - 1];
        if (trailing.contains(last)) {
            --end;
            continue;
        }
        if (last == u')' || last == u']' || last == u'}') {
            const QStringView address = text.sliced(start, end - start);
            if (address.count(openerOf(last)) < address.count(last)) {
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

QList<WrittenAddress> writtenAddresses(QStringView text) {
    // Text in another script may touch an address ("见https://…").
    static const QRegularExpression scheme(QStringLiteral(R"((?<![A-Za-z0-9_])https?://)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QList<WrittenAddress> found;
    qsizetype from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch m = scheme.match(text, from);
        if (!m.hasMatch())
            break;
        const qsizetype end = addressEnd(text, m.capturedStart());
        if (end > m.capturedEnd())
            found << WrittenAddress{m.capturedStart(), end - m.capturedStart()};
        from = std::max(end, m.capturedEnd());
    }
    return found;
}

qsizetype linkAddressEnd(QStringView text, qsizetype start) {
    int depth = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace())
            return -1;
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return -1;
}

}  // namespace vexa::app
