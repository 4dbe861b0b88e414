#include "app/kit/app_preferences.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

using vexa::app::AppPreferences;

// The change notice reads the file again only when another writer replaced it, and then this
// process sees what was written.
TEST(AppPreferencesChangeNotice, ReadsAgainOnlyWhatAnotherWriterChanged) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    AppPreferences::instance().setString(QStringLiteral("appearance"), QStringLiteral("Black"));
    EXPECT_TRUE(AppPreferences::reloadIfChanged()) << "the first look reads";
    EXPECT_FALSE(AppPreferences::reloadIfChanged()) << "nothing changed since";

    vexa::platform::PreferenceStore other(AppPreferences::instance().filePath());
    ASSERT_TRUE(other.setString(QStringLiteral("appearance"), QStringLiteral("White")));
    EXPECT_EQ(AppPreferences::instance().getString(QStringLiteral("appearance")), QStringLiteral("Black"));
    EXPECT_TRUE(AppPreferences::reloadIfChanged());
    EXPECT_EQ(AppPreferences::instance().getString(QStringLiteral("appearance")), QStringLiteral("White"));
    EXPECT_FALSE(AppPreferences::reloadIfChanged());
    AppPreferences::resetForTesting();
}
