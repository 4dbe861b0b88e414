#pragma once

#include "app/kit/file_work_queue.h"
#include "app/workspace/share_profile.h"

#include <QString>

namespace vexa::app {

// The sender profile of Share in the preference store (the user's, for every project).
class ShareProfileService {
public:
    static inline const QString kSenderNameKey = QStringLiteral("shareSenderName");
    static inline const QString kSenderEmailKey = QStringLiteral("shareSenderEmail");
    static inline const QString kRecipientsKey = QStringLiteral("shareRememberedRecipients");
    static inline const QString kPreferredEmailServiceKey = QStringLiteral("sharePreferredEmailService");
    static inline const QString kCustomEmailUrlKey = QStringLiteral("shareCustomEmailUrl");
    static constexpr int kRecipientCount = 3;

    // As this process last loaded or wrote the store (no reload). Texts trimmed except the
    // preferred e-mail service; exactly three recipients.
    ShareProfile load() const;
    // Writes the five keys in order and waits until they are in the file (it may wait for another
    // window's lock: file work only). Throws FileSystemError when the store cannot be written.
    void save(const ShareProfile& profile);
    // save() as file work on the preference file's queue, for a window's GUI thread; throws, when
    // awaited, what save() threw.
    static QCoro::Task<> saveAsFileWork(ShareProfile profile);
};

}  // namespace vexa::app
