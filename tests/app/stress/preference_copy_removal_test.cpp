// A window removes its preference copy of a draft only while the file still holds the copy it
// saw: a newer copy another window process writes just before the removal takes the lock stays.
// The other window is a real process (store_writer), started exactly there.

#include "app/kit/app_preferences.h"
#include "platform/preference_store.h"
#include "platform/shared_file.h"
#include "tests/app/stress/shared_store_rows.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <utility>

using vexa::platform::PreferenceStore;

namespace {

constexpr int kProcessWaitMs = 25000;

// Writes change n of the preferences row ("k<n>" = "v …") from another process.
QString writeFromAnotherWindow(int n) {
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/store_writer"),
                 {QStringLiteral("preferences"), QString::number(n), QStringLiteral("1"),
                  QStringLiteral("--padding"), QStringLiteral("8")});
    if (!writer.waitForFinished(kProcessWaitMs))
        writer.kill();
    return QString::fromUtf8(writer.readAllStandardOutput());
}

TEST(PreferenceCopyRemoval, ANewerCopyWrittenByAnotherWindowBeforeTheRemovalStays) {
    for (const bool otherWindowWrites : {false, true}) {
        SCOPED_TRACE(otherWindowWrites ? "another window writes a newer copy" : "nobody else writes");
        vexa::app::AppPreferences::resetForTesting();
        const vexa::test::TestHome home;
        vexa::test::prepareSharedStoreHome();
        // Nothing else of this process takes the lock from here on: the hook is the removal's.
        ASSERT_TRUE(vexa::app::AppPreferences::instance().sync());
        const QString key = QStringLiteral("k5");
        PreferenceStore window(PreferenceStore::defaultFilePath());
        ASSERT_TRUE(window.setString(key, QStringLiteral("this window's copy")));

        // This window has checked its copy and now removes it; the other window's write lands
        // after that check, just before the removal opens the lock.
        QString written;
        bool wrote = !otherWindowWrites;
        vexa::platform::setBeforeLockOpenHookForTesting([&] {
            if (!std::exchange(wrote, true))
                written = writeFromAnotherWindow(5);
        });
        const bool removed = window.removeIfUnchanged(key);
        vexa::platform::setBeforeLockOpenHookForTesting({});
        EXPECT_TRUE(removed);
        ASSERT_EQ(written.contains(QStringLiteral("saved 5 ")), otherWindowWrites) << written.toStdString();

        const PreferenceStore reader(PreferenceStore::defaultFilePath());
        const std::optional<QString> kept = reader.getString(key);
        if (otherWindowWrites) {
            ASSERT_TRUE(kept) << "the newer copy was erased";
            EXPECT_TRUE(kept->startsWith(QStringLiteral("v "))) << kept->toStdString();
            EXPECT_EQ(window.getString(key), kept) << "this window's view follows the file";
        } else {
            EXPECT_EQ(kept, std::nullopt);
            EXPECT_EQ(window.getString(key), std::nullopt);
        }
        vexa::app::AppPreferences::resetForTesting();
    }
}

}  // namespace
