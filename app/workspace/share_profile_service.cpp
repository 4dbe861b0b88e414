#include "app/workspace/share_profile_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"

namespace vexa::app {

namespace {

// Exactly three entries, each trimmed; missing ones empty, further ones ignored.
QStringList threeRecipients(const QStringList& list) {
    QStringList recipients;
    for (int i = 0; i < ShareProfileService::kRecipientCount; ++i)
        recipients.append(i < list.size() ? list.at(i).trimmed() : QString());
    return recipients;
}

}  // namespace

ShareProfile ShareProfileService::load() const {
    const platform::PreferenceStore& store = AppPreferences::instance();
    ShareProfile profile;
    profile.senderName = store.getString(kSenderNameKey).value_or(QString()).trimmed();
    profile.senderEmail = store.getString(kSenderEmailKey).value_or(QString()).trimmed();
    profile.recipients = threeRecipients(store.getStringList(kRecipientsKey).value_or(QStringList()));
    profile.preferredEmailService =
        store.getString(kPreferredEmailServiceKey).value_or(ShareProfile::kDefaultEmailService);
    profile.customEmailUrl = store.getString(kCustomEmailUrlKey).value_or(QString()).trimmed();
    return profile;
}

void ShareProfileService::save(const ShareProfile& profile) {
    platform::PreferenceStore& store = AppPreferences::instance();
    store.setString(kSenderNameKey, profile.senderName.trimmed());
    store.setString(kSenderEmailKey, profile.senderEmail.trimmed());
    store.setStringList(kRecipientsKey, threeRecipients(profile.recipients));
    store.setString(kPreferredEmailServiceKey, profile.preferredEmailService);
    // A failed write stays pending and goes out with the next one, so the last write
    // tells whether all five keys reached the file.
    if (!store.setString(kCustomEmailUrlKey, profile.customEmailUrl.trimmed()))
        throw FileSystemError(
            QStringLiteral("The share profile could not be saved to %1.").arg(store.filePath()));
}

}  // namespace vexa::app
