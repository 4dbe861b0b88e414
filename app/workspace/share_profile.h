#pragma once

#include <QString>
#include <QStringList>

namespace vexa::app {

// The sender profile of Share. The user's, not a project's.
struct ShareProfile {
    // The e-mail services, stored by these names.
    static inline const QString kDefaultEmailService = QStringLiteral("Windows default email service");
    static inline const QString kGmailWeb = QStringLiteral("Gmail Web");
    static inline const QString kOutlookWeb = QStringLiteral("Outlook Web");
    static inline const QString kCustomEmailWebsite = QStringLiteral("Custom email website");

    QString senderName{};
    QString senderEmail{};
    // Exactly three entries after ShareProfileService::load; an empty entry is empty text.
    QStringList recipients{QString(), QString(), QString()};
    QString preferredEmailService = kDefaultEmailService;
    QString customEmailUrl{};  // empty when not set

    bool operator==(const ShareProfile&) const = default;
};

}  // namespace vexa::app
