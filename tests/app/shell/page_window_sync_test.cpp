#include "app/kit/app_preferences.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/tools/page_window_process.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

using namespace vexa::app;
using vexa::test::PageWindowProcess;

namespace {

// Long enough for any load; only a window that never gets there runs into it.
constexpr int kNeverMs = 300000;

PageWindowProcess window(const QString& mode, const QString& scale, const QString& language) {
    return PageWindowProcess(QCoreApplication::applicationDirPath() + QStringLiteral("/ui_sync_window"),
                             {mode, scale, language});
}

}  // namespace

// Two page windows started as separate processes keep font scale and language in step: a
// choice made on one window's Settings page shows in the other. How fast is bench_ui_sync's
// business (bench/run); here the deadlines only catch a window that never follows, so a
// loaded machine makes the test slower, never red. The delay between the two processes' own
// stamps is recorded.
TEST(PageWindowSync, FontScaleAndLanguageReachTheOtherWindow) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    const QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    QDir().mkpath(project);
    VexaHomeService().setHomePath(project, QStringLiteral("Alpha"), false);

    const QString scale = QStringLiteral("1.1");
    const QString language = QStringLiteral("Español");
    // One after the other, so the two do not prepare the project's files at the same time.
    PageWindowProcess watcher = window(QStringLiteral("watch"), scale, language);
    ASSERT_TRUE(watcher.waitFor("ready", kNeverMs)) << "the watching window did not start";
    PageWindowProcess changer = window(QStringLiteral("change"), scale, language);
    ASSERT_TRUE(changer.waitFor("ready", kNeverMs)) << "the changing window did not start";

    changer.say("go");
    const std::optional<qint64> changed = changer.waitFor("changed", kNeverMs);
    ASSERT_TRUE(changed);
    const std::optional<qint64> seen = watcher.waitFor("seen", kNeverMs);
    ASSERT_TRUE(seen) << "the other window never showed the new values";
    RecordProperty("delay_ms", static_cast<int>(*seen - *changed));
    EXPECT_GE(*seen - *changed, 0);
    AppPreferences::resetForTesting();
}
