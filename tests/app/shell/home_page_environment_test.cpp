#include "app/communication/communication_center_page.h"
#include "app/communication/reminder_dialog.h"
#include "app/kit/app_preferences.h"
#include "app/pages/vexa_ai_extended_page.h"
#include "app/shell/home_page.h"
#include "tests/app/shell/home_shell_fakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

using namespace vexa::app;
using vexa::test::spin;

namespace {

// Pages that wait or read the time do so on the shell's clock and timers, so a window under
// test never waits for real.
class HomePageEnvironmentTest : public vexa::test::HomeShellTest {
protected:
    HomePageEnvironmentTest() { AppPreferences::resetForTesting(); }
    ~HomePageEnvironmentTest() override { AppPreferences::resetForTesting(); }
};

TEST_F(HomePageEnvironmentTest, ExploreAiNoticeEndsOnTheShellsTimer) {
    auto shell = make(args(HomePages::exploreAi, true));
    auto* explore = qobject_cast<VexaAiExtendedPage*>(shell->page(HomePages::exploreAi));
    ASSERT_NE(explore, nullptr);
    const std::size_t before = timers.made.size();
    explore->state().showNotice(QStringLiteral("ChatGPT is in the foreground."));
    ASSERT_EQ(timers.made.size(), before + 1);
    EXPECT_EQ(timers.made.back()->interval, VexaAiExtendedPageState::kTransientNoticeTime);
    timers.made.back()->fire();
    spin();
    EXPECT_FALSE(explore->state().transientNotice().has_value());
}

TEST_F(HomePageEnvironmentTest, ReminderDialogOpensFiveMinutesAfterTheShellsNow) {
    clock.setNow(QDateTime(QDate(2026, 6, 1), QTime(22, 58, 30)));
    auto shell = make(args(HomePages::communicationCenter, true));
    auto* page = qobject_cast<CommunicationCenterPage*>(shell->page(HomePages::communicationCenter));
    ASSERT_NE(page, nullptr);
    QCoro::Task<> adding = page->state().addReminder(QStringLiteral("English"));
    spin(3);
    auto* dialog = shell->window()->findChild<ReminderDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->state().when(), QDateTime(QDate(2026, 6, 1), QTime(23, 3)));
    dialog->cancelButton()->click();
    QCoro::waitFor(std::move(adding));
}

}  // namespace
