#pragma once

#include "app/workspace/share_request.h"

#include <QString>

#include <optional>

namespace vexa::app {

// The compose addresses of Share now. Every value a user typed is percent-encoded, so no
// text (recipients included) can add a parameter, a recipient or a fragment.
namespace share_address {

inline const QString kGmailCompose = QStringLiteral("https://mail.google.com/mail/");
inline const QString kOutlookCompose = QStringLiteral("https://outlook.office.com/mail/deeplink/compose");
inline const QString kXPost = QStringLiteral("https://x.com/intent/post");
inline const QString kFacebookSharer = QStringLiteral("https://www.facebook.com/sharer/sharer.php");
inline const QString kFacebookHome = QStringLiteral("https://www.facebook.com/");
inline const QString kWhatsAppChat = QStringLiteral("https://wa.me/");
inline const QString kWhatsAppWeb = QStringLiteral("https://web.whatsapp.com/");

// UTF-8, every byte but A–Z a–z 0–9 - _ . ~ as %XX (upper-case hex); a space as "+" when
// `spaceAsPlus`, else "%20".
QString encodeValue(const QString& value, bool spaceAsPlus = true);

// The ASCII digits of a typed phone number, in order.
QString digitsOnly(const QString& text);

// The e-mail body: the request's body, then, when the profile has a sender name or e-mail,
// two line feeds and the trimmed non-empty ones joined with " — ".
QString emailBody(const ShareRequest& request);
// What X, Facebook and WhatsApp share (and what goes on the clipboard): the body and the
// link, the non-blank ones joined with two line feeds.
QString socialText(const ShareRequest& request);

// The address for the request's service and destination, or none (an unknown service, or a
// custom e-mail site that is not an http or https address with a host).
std::optional<QString> composeAddress(const ShareRequest& request);

}  // namespace share_address

}  // namespace vexa::app
