#include "app/workspace/share_profile_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "platform/shared_file.h"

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
    store.setString(kCustomEmailUrlKey, profile.customEmailUrl.trimmed());
    // The writes may only be queued (the program's windows write the store as file work): the sync
    // writes what waits here, so its answer says whether all five keys reached the file.
    if (!store.sync())
        throw FileSystemError(store.writeFailure().value_or(
            QStringLiteral("The share profile could not be saved to %1.").arg(store.filePath())));
}

QCoro::Task<> ShareProfileService::saveAsFileWork(ShareProfile profile) {
    const QString file = platform::canonicalSharedPath(AppPreferences::instance().filePath());
    QCoro::Task<> saving = runFileWork(file, [profile] { ShareProfileService().save(profile); });
    co_await std::move(saving);
}

}  // namespace vexa::app
