#include "app/workspace/share_compose_address.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <utility>
#include <vector>

namespace vexa::app::share_address {

namespace {

using Query = std::vector<std::pair<QString, QString>>;

QString withQuery(const QString& base, const Query& query, bool spaceAsPlus = true) {
    QStringList items;
    for (const auto& [name, value] : query)
        items.append(name + QLatin1Char('=') + encodeValue(value, spaceAsPlus));
    return items.isEmpty() ? base : base + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

// A custom e-mail site goes out as typed, but only as an http or https address with a host:
// anything else could start a program through the desktop's opener.
std::optional<QString> customSite(const QString& destination) {
    const QString trimmed = destination.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> emailAddress(const ShareRequest& request) {
    const QString body = emailBody(request);
    if (request.destination == ShareProfile::kGmailWeb)
        return withQuery(kGmailCompose, {{QStringLiteral("view"), QStringLiteral("cm")},
                                         {QStringLiteral("fs"), QStringLiteral("1")},
                                         {QStringLiteral("to"), request.recipients.join(QLatin1Char(','))},
                                         {QStringLiteral("cc"), request.cc},
                                         {QStringLiteral("bcc"), request.bcc},
                                         {QStringLiteral("su"), request.subject},
                                         {QStringLiteral("body"), body}});
    if (request.destination == ShareProfile::kOutlookWeb)
        return withQuery(kOutlookCompose, {{QStringLiteral("to"), request.recipients.join(QLatin1Char(','))},
                                           {QStringLiteral("cc"), request.cc},
                                           {QStringLiteral("bcc"), request.bcc},
                                           {QStringLiteral("subject"), request.subject},
                                           {QStringLiteral("body"), body}});
    if (request.destination.trimmed().startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return customSite(request.destination);

    // The default mail program. Each recipient is encoded on its own ("," and "?" inside one
    // cannot add another), "@" kept as mail programs expect it. Mail programs read "+" in a
    // mailto address literally, so spaces are "%20" here.
    QStringList recipients;
    for (const QString& recipient : request.recipients)
        recipients.append(encodeValue(recipient, false).replace(QStringLiteral("%40"), QStringLiteral("@")));
    Query query;
    if (!request.cc.isEmpty())
        query.emplace_back(QStringLiteral("cc"), request.cc);
    if (!request.bcc.isEmpty())
        query.emplace_back(QStringLiteral("bcc"), request.bcc);
    query.emplace_back(QStringLiteral("subject"), request.subject);
    query.emplace_back(QStringLiteral("body"), body);
    return withQuery(QStringLiteral("mailto:") + recipients.join(QLatin1Char(',')), query, false);
}

}  // namespace

QString encodeValue(const QString& value, bool spaceAsPlus) {
    static const QByteArray hex = QByteArrayLiteral("0123456789ABCDEF");
    QString out;
    for (const char byte : value.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.append(QLatin1Char(char(c)));
        } else if (c == ' ' && spaceAsPlus) {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex.at(c >> 4)));
            out.append(QLatin1Char(hex.at(c & 0xF)));
        }
    }
    return out;
}

QString emailBody(const ShareRequest& request) {
    QStringList sender;
    for (const QString& part : {request.profile.senderName.trimmed(), request.profile.senderEmail.trimmed()})
        if (!part.isEmpty())
            sender.append(part);
    if (sender.isEmpty())
        return request.body;
    return request.body + QStringLiteral("\n\n") + sender.join(QStringLiteral(" \u2014 "));
}

QString socialText(const ShareRequest& request) {
    QStringList parts;
    for (const QString& part : {request.body, request.link})
        if (!part.trimmed().isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral("\n\n"));
}

std::optional<QString> composeAddress(const ShareRequest& request) {
    if (request.service == ShareRequest::kEmail)
        return emailAddress(request);
    if (request.service == ShareRequest::kX)
        return withQuery(kXPost, {{QStringLiteral("text"), socialText(request)}});
    if (request.service == ShareRequest::kFacebook)
        return request.link.trimmed().isEmpty()
                   ? kFacebookHome
                   : withQuery(kFacebookSharer, {{QStringLiteral("u"), request.link.trimmed()}});
    if (request.service == ShareRequest::kWhatsApp) {
        const QString phone = digitsOnly(request.phone);
        return phone.isEmpty()
                   ? kWhatsAppWeb
                   : withQuery(kWhatsAppChat + phone, {{QStringLiteral("text"), socialText(request)}});
    }
    return std::nullopt;
}

QString digitsOnly(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

}  // namespace vexa::app::share_address
