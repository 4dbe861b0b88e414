#include "app/kit/web_address.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace vexa::app {

namespace {

// A scheme as RFC 3986 spells it, then "://".
bool beginsWithScheme(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

}  // namespace

QString normalizedWebAddress(const QString& typed) {
    QString text = typed.trimmed();
    if (!text.isEmpty() && !beginsWithScheme(text))
        text.prepend(QStringLiteral("https://"));
    return text;
}

std::optional<QString> acceptedWebAddress(const QString& typed) {
    const QString text = normalizedWebAddress(typed);
    if (text.isEmpty())
        return std::nullopt;
    // White space anywhere (no-break spaces too) and control characters: a pasted address with
    // a gap or a line break is a typo, not an address.
    if (std::any_of(text.cbegin(), text.cend(),
                    [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme();  // QUrl lower-cases it
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    // QUrl reads "https://ftp://host" as the host "ftp" with an empty port: the authority, as
    // typed, must end in the host or in a port of digits.
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    qsizetype end = start;
    while (end < text.size() && text.at(end) != u'/' && text.at(end) != u'?' && text.at(end) != u'#')
        ++end;
    const QString authority = text.mid(start, end - start);
    if (authority.contains(u'@'))
        return std::nullopt;
    const qsizetype hostEnd = authority.startsWith(u'[') ? authority.indexOf(u']') + 1 : 0;
    const qsizetype colon = authority.indexOf(u':', hostEnd);
    if (colon >= 0) {
        const QString port = authority.mid(colon + 1);
        if (port.isEmpty() || !std::all_of(port.cbegin(), port.cend(),
                                           [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return std::nullopt;
    }
    return text;
}

}  // namespace vexa::app
