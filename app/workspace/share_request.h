#pragma once

#include "app/workspace/share_profile.h"

#include <QString>
#include <QStringList>

namespace vexa::app {

// What the Share dialog hands back on Continue: everything the Chat Center needs to build the
// compose address of the chosen service.
struct ShareRequest {
    static inline const QString kEmail = QStringLiteral("Email");
    static inline const QString kX = QStringLiteral("X");
    static inline const QString kFacebook = QStringLiteral("Facebook");
    static inline const QString kWhatsApp = QStringLiteral("WhatsApp");
    static inline const QString kDefaultSubject = QStringLiteral("Shared from VexaAI");

    QString service{};      // kEmail, kX, kFacebook or kWhatsApp
    QString destination{};  // an e-mail service's name, or the custom site's address
    ShareProfile profile{};
    QStringList recipients{};  // e-mail only
    QString cc{};
    QString bcc{};
    QString subject{};
    QString body{};
    QString link{};
    QString phone{};  // digits only
    QStringList attachments{};

    bool operator==(const ShareRequest&) const = default;
};

}  // namespace vexa::app
