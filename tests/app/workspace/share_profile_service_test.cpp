#include "app/workspace/share_profile_service.h"

#include "app/kit/app_preferences.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

using namespace vexa::app;

namespace {

class ShareProfileServiceTest : public ::testing::Test {
protected:
    ShareProfileServiceTest() { AppPreferences::resetForTesting(); }
    ~ShareProfileServiceTest() override { AppPreferences::resetForTesting(); }

    vexa::test::TestHome home;
    ShareProfileService service;
};

TEST_F(ShareProfileServiceTest, NothingStoredGivesTheDefaults) {
    const ShareProfile profile = service.load();
    EXPECT_EQ(profile.senderName, QString());
    EXPECT_EQ(profile.senderEmail, QString());
    EXPECT_EQ(profile.recipients, (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(profile.preferredEmailService, QStringLiteral("Windows default email service"));
    EXPECT_EQ(profile.customEmailUrl, QString());
}

TEST_F(ShareProfileServiceTest, SavedProfileIsTrimmedToItsStoredForm) {
    const struct {
        const char* what;
        ShareProfile saved;
        QStringList storedRecipients;
        ShareProfile loaded;
    } cases[] = {
        {"blanks around texts; the e-mail service keeps them",
         {QStringLiteral("  Ann Lee "),
          QStringLiteral(" ann@example.com "),
          {QStringLiteral(" bob@example.com "), QString(), QStringLiteral("cy@example.com")},
          QStringLiteral(" Gmail Web "),
          QStringLiteral(" https://mail.example.com ")},
         {QStringLiteral("bob@example.com"), QString(), QStringLiteral("cy@example.com")},
         {QStringLiteral("Ann Lee"),
          QStringLiteral("ann@example.com"),
          {QStringLiteral("bob@example.com"), QString(), QStringLiteral("cy@example.com")},
          QStringLiteral(" Gmail Web "),
          QStringLiteral("https://mail.example.com")}},
        {"five recipients keep the first three",
         {{}, {}, {"a", "b", "c", "d", "e"}, QStringLiteral("Outlook Web"), {}},
         {"a", "b", "c"},
         {{}, {}, {"a", "b", "c"}, QStringLiteral("Outlook Web"), {}}},
        {"one recipient gets two empty ones",
         {{}, {}, {"only@example.com"}, ShareProfile::kDefaultEmailService, {}},
         {"only@example.com", "", ""},
         {{}, {}, {"only@example.com", "", ""}, ShareProfile::kDefaultEmailService, {}}},
    };
    for (const auto& c : cases) {
        service.save(c.saved);
        AppPreferences::resetForTesting();  // read back from the file, not the process's view
        auto& store = AppPreferences::instance();
        EXPECT_EQ(store.getString(QStringLiteral("shareSenderName")), c.loaded.senderName) << c.what;
        EXPECT_EQ(store.getString(QStringLiteral("shareSenderEmail")), c.loaded.senderEmail) << c.what;
        EXPECT_EQ(store.getStringList(QStringLiteral("shareRememberedRecipients")), c.storedRecipients)
            << c.what;
        EXPECT_EQ(store.getString(QStringLiteral("sharePreferredEmailService")),
                  c.saved.preferredEmailService)
            << c.what;
        EXPECT_EQ(store.getString(QStringLiteral("shareCustomEmailUrl")), c.loaded.customEmailUrl) << c.what;
        EXPECT_EQ(service.load(), c.loaded) << c.what;
    }
}

TEST_F(ShareProfileServiceTest, StoredRecipientListsOfAnyLengthLoadAsThree) {
    auto& store = AppPreferences::instance();
    store.setStringList(QStringLiteral("shareRememberedRecipients"), {QStringLiteral(" a ")});
    EXPECT_EQ(service.load().recipients, (QStringList{QStringLiteral("a"), QString(), QString()}));
    store.setStringList(QStringLiteral("shareRememberedRecipients"),
                        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    EXPECT_EQ(service.load().recipients,
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

}  // namespace
