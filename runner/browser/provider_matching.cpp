#include "runner/browser/provider_matching.h"

#include "runner/runner_utils.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace vexa::runner {

namespace {

bool isAsciiLetter(QChar c) { return c >= u'a' && c <= u'z'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool allDigits(QStringView text) {
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// Position of the first of `stops` in `text`, or its length.
qsizetype firstOf(QStringView text, QStringView stops) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (stops.contains(text[i]))
            return i;
    return text.size();
}

bool isWebScheme(const AddressParts& parts) { return parts.scheme == u"https" || parts.scheme == u"http"; }

// The host is `host` itself or its "www." form; a further label on either side is a
// different site.
bool hostIs(const QString& actual, QStringView host) {
    return !host.isEmpty() &&
           (actual == host || (actual.size() == host.size() + 4 && actual.startsWith(u"www.") &&
                               QStringView(actual).mid(4) == host));
}

struct BrowserRow {
    QString imageName;
    QString label;
    QStringList linuxNames;  // executables that stand for the Windows image name
};

// Built once, on first use by any thread (function-local statics are thread-safe).
const QList<BrowserRow>& supportedBrowserTable() {
    static const QList<BrowserRow> rows{
        {QStringLiteral("chrome.exe"),
         QStringLiteral("Chrome"),
         {QStringLiteral("chrome"), QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
          QStringLiteral("chromium"), QStringLiteral("chromium-browser")}},
        {QStringLiteral("msedge.exe"),
         QStringLiteral("Edge"),
         {QStringLiteral("msedge"), QStringLiteral("microsoft-edge"),
          QStringLiteral("microsoft-edge-stable")}},
        {QStringLiteral("brave.exe"),
         QStringLiteral("Brave"),
         {QStringLiteral("brave"), QStringLiteral("brave-browser")}},
        {QStringLiteral("firefox.exe"),
         QStringLiteral("Firefox"),
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin")}},
        {QStringLiteral("vivaldi.exe"),
         QStringLiteral("Vivaldi"),
         {QStringLiteral("vivaldi"), QStringLiteral("vivaldi-bin")}},
    };
    return rows;
}

const BrowserRow* browserRow(const QString& imageName) {
    for (const BrowserRow& row : supportedBrowserTable())
        if (row.imageName == imageName || row.linuxNames.contains(imageName))
            return &row;
    return nullptr;
}

const QStringList& tabStateSuffixes() {
    static const QStringList markers{
        QStringLiteral(" - high memory usage - "), QStringLiteral(" - memory usage - "),
        QStringLiteral(" - inactive tab - "),      QStringLiteral(" - sleeping tab - "),
        QStringLiteral(" - memory saver - "),      QStringLiteral(" - tab sleeping - "),
    };
    return markers;
}

const QStringList& nonChatTitleList() {
    static const QStringList titles{
        QStringLiteral("new tab"), QStringLiteral("settings"),       QStringLiteral("downloads"),
        QStringLiteral("history"), QStringLiteral("extensions"),     QStringLiteral("bookmarks"),
        QStringLiteral("chrome"),  QStringLiteral("microsoft edge"),
    };
    return titles;
}

}  // namespace

QString EncodeDisplayedAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    QString encoded;
    encoded.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (!c.isSpace() && c.category() != QChar::Other_Control) {
            encoded.append(c);
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            encoded += u'%' + QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
    }
    return encoded;
}

std::optional<AddressParts> ParseAddress(const QString& text) {
    const QString lowered = ToLowerWide(EncodeDisplayedAddress(text));
    if (lowered.isEmpty())
        return std::nullopt;

    AddressParts parts;
    parts.scheme = QStringLiteral("https");
    QStringView rest = lowered;

    // "<scheme>://" when present. A "<word>:" that is not followed by "//" is either a
    // host with a port ("localhost:8080/...") or an address without a host.
    if (isAsciiLetter(rest[0])) {
        qsizetype i = 1;
        while (i < rest.size() && (isAsciiLetter(rest[i]) || isAsciiDigit(rest[i]) || rest[i] == u'+' ||
                                   rest[i] == u'.' || rest[i] == u'-'))
            ++i;
        if (i < rest.size() && rest[i] == u':') {
            const QStringView after = rest.mid(i + 1);
            if (after.startsWith(u"//")) {
                parts.scheme = rest.left(i).toString();
                parts.schemeGiven = true;
                rest = after.mid(2);
            } else {
                const QStringView port = after.left(firstOf(after, u"/?#"));
                if (port.isEmpty() || !allDigits(port))
                    return std::nullopt;
            }
        }
    }

    const qsizetype authorityEnd = firstOf(rest, u"/?#");
    QStringView authority = rest.left(authorityEnd);
    QStringView remainder = rest.mid(authorityEnd);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);

    QStringView host;
    QStringView afterHost;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = authority.left(close + 1);
        afterHost = authority.mid(close + 1);
    } else {
        const qsizetype colon = authority.indexOf(u':');
        host = colon < 0 ? authority : authority.left(colon);
        afterHost = colon < 0 ? QStringView() : authority.mid(colon);
    }
    if (!afterHost.isEmpty() && (!afterHost.startsWith(u':') || !allDigits(afterHost.mid(1))))
        return std::nullopt;
    if (host.endsWith(u'.'))
        host.chop(1);
    // White space in a host ("a b.com") makes words, not an address.
    if (host.isEmpty() || (!host.startsWith(u'[') && host.contains(u'%')))
        return std::nullopt;
    parts.host = host.toString();

    const qsizetype hash = remainder.indexOf(u'#');
    if (hash >= 0) {
        parts.fragment = remainder.mid(hash + 1).toString();
        remainder = remainder.left(hash);
    }
    const qsizetype question = remainder.indexOf(u'?');
    if (question >= 0) {
        parts.query = remainder.mid(question + 1).toString();
        remainder = remainder.left(question);
    }
    parts.path = remainder.toString();
    return parts;
}

bool AddressHostIs(const QString& address, const QString& host) {
    const std::optional<AddressParts> parts = ParseAddress(address);
    return parts && isWebScheme(*parts) && hostIs(parts->host, host);
}

bool ProviderAddressMatches(const QString& address, const SiteProfile& site) {
    return SiteServesAddress(site, address);
}

bool SupportedBrowsers(const QString& imageName) { return browserRow(imageName) != nullptr; }

QString BrowserLabelForProcess(const QString& imageName) {
    const BrowserRow* row = browserRow(imageName);
    return row ? row->label : imageName;
}

QString MatchProviderHost(const QString& text, const SiteCatalogue& sites) {
    const SiteProfile* site = SiteOfAddress(sites, text);
    return site ? SiteKey(*site) : QString();
}

QString SiteKey(const SiteProfile& site) { return site.key.isEmpty() ? site.hosts.value(0) : site.key; }

bool CompanyHomepageHosts(const QString& address, const SiteCatalogue& sites) {
    if (address.isEmpty() || SiteOfAddress(sites, address))
        return false;
    const auto company = [&](const SiteProfile& site) {
        return std::any_of(site.companyHosts.begin(), site.companyHosts.end(),
                           [&](const QString& host) { return AddressHostIs(address, host); });
    };
    return company(sites.own) || std::any_of(sites.others.begin(), sites.others.end(), company);
}

namespace {

bool TitleNamesSite(const QString& lowerTitle, const SiteProfile& site) {
    return std::any_of(site.titleForms.begin(), site.titleForms.end(),
                       [&](const QString& form) { return lowerTitle.contains(form); });
}

}  // namespace

QString MatchProviderTitleSuffix(const QString& title, const SiteCatalogue& sites) {
    const QString lowered = ToLowerWide(title);
    if (TitleNamesSite(lowered, sites.own))
        return SiteKey(sites.own);
    for (const SiteProfile& other : sites.others)
        if (TitleNamesSite(lowered, other))
            return SiteKey(other);
    return {};
}

bool TitleNamesOtherProvider(const QString& title, const SiteCatalogue& sites) {
    const QString lowered = ToLowerWide(title);
    return std::any_of(sites.others.begin(), sites.others.end(),
                       [&](const SiteProfile& other) { return TitleNamesSite(lowered, other); });
}

QString StripTabStateSuffixes(const QString& title) {
    QString text = ToLowerWide(title);
    for (const QString& marker : tabStateSuffixes()) {
        if (marker.size() > text.size())
            continue;
        const qsizetype at = text.indexOf(marker);
        if (at >= 0)
            text.truncate(at);
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

bool NonChatTitles(const QString& title) {
    const QString normalised = StripTabStateSuffixes(title);
    return normalised.isEmpty() || nonChatTitleList().contains(normalised);
}

bool IsCompanyPageTitle(const QString& title, const SiteProfile& site) {
    const QString normalised = StripTabStateSuffixes(title);
    // A title of one word names the company only alone; a longer one, or one that ends in a mark
    // (" |", ":"), starts the company's page titles.
    return std::any_of(site.companyTitles.begin(), site.companyTitles.end(), [&](const QString& start) {
        const bool prefix = start.contains(u' ') || (!start.isEmpty() && !start.back().isLetterOrNumber());
        return normalised == start || (prefix && normalised.startsWith(start));
    });
}

bool TitleAnchorsMatch(const QString& a, const QString& b) {
    const QString first = StripTabStateSuffixes(a);
    const QString second = StripTabStateSuffixes(b);
    if (first.isEmpty() || second.isEmpty())
        return false;
    if (first == second)
        return true;
    if (first.size() < 8 || second.size() < 8)
        return false;
    if (second.size() <= first.size() && first.contains(second))
        return true;
    return first.size() <= second.size() && second.contains(first);
}

}  // namespace vexa::runner
