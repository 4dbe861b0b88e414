#pragma once

#include <QString>
#include <QStringList>

namespace vexa::app {

// The sender profile of Share. The user's, not a project's.
struct ShareProfile {
    static inline const QString kDefaultEmailService = QStringLiteral("Windows default email service");

    QString senderName{};
    QString senderEmail{};
    // Exactly three entries after ShareProfileService::load; an empty entry is empty text.
    QStringList recipients{QString(), QString(), QString()};
    QString preferredEmailService = kDefaultEmailService;
    QString customEmailUrl{};  // empty when not set

    bool operator==(const ShareProfile&) const = default;
};

}  // namespace vexa::app
