#include "app/communication/communication_center_page.h"

#include "app/communication/communication_profile_dialog.h"
#include "app/communication/reminder_dialog.h"
#include "app/kit/app_preferences.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/share_profile_service.h"
#include "tests/support/contrast.h"
#include "tests/support/file_work.h"
#include "tests/support/manual_timers.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

using namespace vexa::app;
using vexa::platform::ManualClock;
using vexa::test::spin;
using namespace std::chrono_literals;

namespace {

ScheduledShare entry(const QString& id, const QString& message, const QDateTime& at, const QString& repeat,
                     bool active = true) {
    return ScheduledShare{id, message, at, repeat, active};
}

// One list row as the user reads it.
struct Row {
    QString message;
    QString when;
    bool on = false;
    bool switchable = false;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << "{" << row.message.toStdString() << " | " << row.when.toStdString() << " | "
        << (row.on ? "on" : "off") << (row.switchable ? "" : " (disabled)") << "}";
}

class CommunicationCenterPageTest : public ::testing::Test {
protected:
    CommunicationCenterPageTest() { AppPreferences::resetForTesting(); }
    // Each step's saves are done when the step returns; the test of the program's queue lets it go.
    std::optional<vexa::app::InlineFileWork> inlineWork{std::in_place};
    ~CommunicationCenterPageTest() override { AppPreferences::resetForTesting(); }

    std::unique_ptr<CommunicationCenterPage> open(bool scheduling = true,
                                                  const QString& language = QStringLiteral("English")) {
        CommunicationCenterPageArgs args;
        args.language = language;
        args.onShareNow = [this] { ++shareNowCalls; };
        args.onOpenSchedules = [this] { ++scheduleCalls; };
        args.communicationSchedulingEnabled = scheduling;
        auto page =
            std::make_unique<CommunicationCenterPage>(std::move(args), nullptr, clock, timers.factory());
        page->resize(1000, 800);
        page->show();
        spin();
        return page;
    }

    template <class T> static T* shown(QWidget& page, const QString& name) {
        for (T* widget : page.findChildren<T*>(name))
            if (widget->isVisibleTo(&page))
                return widget;
        return nullptr;
    }
    static QString text(QWidget& page, const QString& name) {
        QLabel* label = shown<QLabel>(page, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QList<Row> rows(QWidget& page) {
        spin();
        QList<Row> result;
        for (QWidget* card : page.findChildren<QWidget*>(QStringLiteral("communication-center-entry"))) {
            if (!card->isVisibleTo(&page))
                continue;
            auto* toggle =
                card->findChild<QAbstractButton*>(QStringLiteral("communication-center-entry-switch"));
            result.append(
                {card->findChild<QLabel*>(QStringLiteral("communication-center-entry-message"))->text(),
                 card->findChild<QLabel*>(QStringLiteral("communication-center-entry-when"))->text(),
                 toggle->isChecked(), toggle->isEnabled()});
        }
        return result;
    }
    static QAbstractButton* switchOf(QWidget& page, const QString& message) {
        for (QWidget* card : page.findChildren<QWidget*>(QStringLiteral("communication-center-entry")))
            if (card->isVisibleTo(&page) &&
                card->findChild<QLabel*>(QStringLiteral("communication-center-entry-message"))->text() ==
                    message)
                return card->findChild<QAbstractButton*>(QStringLiteral("communication-center-entry-switch"));
        return nullptr;
    }
    template <class T> static T* openDialog(const QString& name) {
        spin(3);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<T*>(widget);
        return nullptr;
    }
    static void store(const QList<ScheduledShare>& list) { ScheduledShareService().saveAll(list); }
    static QList<ScheduledShare> stored() {
        AppPreferences::reload();
        return ScheduledShareService().load();
    }

    vexa::test::TestHome home;
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    vexa::test::ManualTimers timers;
    int shareNowCalls = 0;
    int scheduleCalls = 0;
};

TEST_F(CommunicationCenterPageTest, SchedulingFlagShowsTheReminderAndScheduleCardsAfterShareNow) {
    auto page = open(false);
    EXPECT_EQ(text(*page, QStringLiteral("communication-center-title")),
              QStringLiteral("Communication Center"));
    EXPECT_NE(shown<QWidget>(*page, QStringLiteral("communication-center-card-share")), nullptr);
    EXPECT_EQ(shown<QWidget>(*page, QStringLiteral("communication-center-card-reminder")), nullptr);
    EXPECT_EQ(shown<QWidget>(*page, QStringLiteral("communication-center-card-schedules")), nullptr);
    EXPECT_NE(shown<QWidget>(*page, QStringLiteral("communication-center-profile")), nullptr);
    EXPECT_NE(shown<QWidget>(*page, QStringLiteral("communication-center-empty")), nullptr);

    CommunicationCenterPageArgs args = page->args();
    args.communicationSchedulingEnabled = true;
    page->setArgs(args);
    page->resize(1200, 800);
    spin();
    QWidget* share = shown<QWidget>(*page, QStringLiteral("communication-center-card-share"));
    QWidget* reminder = shown<QWidget>(*page, QStringLiteral("communication-center-card-reminder"));
    QWidget* schedules = shown<QWidget>(*page, QStringLiteral("communication-center-card-schedules"));
    ASSERT_TRUE(share && reminder && schedules);
    EXPECT_EQ(share->width(), CommunicationCenterPage::kCardWidth);
    EXPECT_LT(share->x(), reminder->x());
    EXPECT_LT(reminder->x(), schedules->x()) << "three cards fit on one line at 1200 pixels";
    EXPECT_EQ(text(*page, QStringLiteral("communication-center-card-schedules-status")),
              QStringLiteral("Testing"));

    shown<QPushButton>(*page, QStringLiteral("communication-center-share-now"))->click();
    shown<QPushButton>(*page, QStringLiteral("communication-center-open-schedules"))->click();
    EXPECT_EQ(shareNowCalls, 1);
    EXPECT_EQ(scheduleCalls, 1);

    // A narrow window wraps the cards onto further lines.
    page->resize(500, 800);
    spin();
    EXPECT_GT(reminder->y(), share->y());
}

TEST_F(CommunicationCenterPageTest, ProfileCardShowsTheSenderOrNotSpecified) {
    ShareProfile profile;
    profile.senderName = QStringLiteral("   ");
    profile.senderEmail = QStringLiteral("ann@example.com");
    ShareProfileService().save(profile);
    auto page = open();
    EXPECT_EQ(text(*page, QStringLiteral("communication-center-sender")),
              QStringLiteral("Sender: Not specified"));
    EXPECT_EQ(text(*page, QStringLiteral("communication-center-email")),
              QStringLiteral("Email: ann@example.com"));
}

TEST_F(CommunicationCenterPageTest, ListsTheStoredEntriesInTimeOrderWithTheirSwitches) {
    const QDateTime nine = QDateTime(QDate(2026, 3, 11), QTime(9, 5));
    store({entry(QStringLiteral("b"), QStringLiteral("Weekly report"), nine.addDays(2),
                 QStringLiteral("Weekdays")),
           entry(QStringLiteral("a"), QStringLiteral("Water plants\nand the garden"), nine,
                 QStringLiteral("Every 3 Hours")),
           // Switched on elsewhere; a note still shows off and cannot be switched.
           entry(QStringLiteral("c"), QStringLiteral("Idea"), nine.addDays(-30), QStringLiteral("Note only"),
                 true),
           entry(QStringLiteral("d"), QStringLiteral("Rent"), QDateTime(QDate(2026, 4, 1), QTime(17, 30)),
                 QStringLiteral("Monthly"), false)});
    auto page = open(false);
    EXPECT_EQ(
        rows(*page),
        (QList<Row>{
            {QStringLiteral("Idea"), QStringLiteral("2/9/2026 at 9:05 AM • 0 — Note only"), false, false},
            {QStringLiteral("Water plants\nand the garden"),
             QStringLiteral("3/11/2026 at 9:05 AM • Every 3 hours"), true, true},
            {QStringLiteral("Weekly report"), QStringLiteral("3/13/2026 at 9:05 AM • Weekdays"), true, true},
            {QStringLiteral("Rent"), QStringLiteral("4/1/2026 at 5:30 PM • Monthly"), false, true}}));
}

TEST_F(CommunicationCenterPageTest, RowTextsFollowTheLanguage) {
    struct Case {
        QString language, repeat, label;
    };
    const QList<Case> cases = {
        {QStringLiteral("English"), QStringLiteral("Every 3 Hours"), QStringLiteral("Every 3 hours")},
        {QStringLiteral("Español"), QStringLiteral("Every 3 Hours"), QStringLiteral("Cada 3 horas")},
        {QStringLiteral("繁體中文"), QStringLiteral("Every 15 Minutes"), QStringLiteral("每 15 分鐘")},
        {QStringLiteral("English"), QStringLiteral("Every 2 Fortnights"),
         QStringLiteral("Every 2 Fortnights")},
        {QStringLiteral("English"), QStringLiteral("Every 2 Weeks extra"), QStringLiteral("Every 2 weeks")},
        {QStringLiteral("Español"), QStringLiteral("Every 5"), QStringLiteral("Every 5")},
        {QStringLiteral("简体中文"), QStringLiteral("Weekdays"), QStringLiteral("Weekdays")},
        {QStringLiteral("Español"), QStringLiteral("Weekdays"), QStringLiteral("Weekdays")},
        {QStringLiteral("Español"), QStringLiteral("Daily"), QStringLiteral("Diaria")},
        {QStringLiteral("简体中文"), QStringLiteral("Note only"), QStringLiteral("0 — 仅记事")},
        {QStringLiteral("English"), QStringLiteral("once"), QStringLiteral("once")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommunicationCenterPageState::frequencyLabel(c.language, c.repeat), c.label)
            << c.language.toStdString() << " " << c.repeat.toStdString();

    const QDateTime evening(QDate(2026, 12, 5), QTime(21, 7));
    EXPECT_EQ(CommunicationCenterPageState::timeLabel(QStringLiteral("English"), evening),
              QStringLiteral("12/5/2026 at 9:07 PM"));
    EXPECT_EQ(CommunicationCenterPageState::timeLabel(QStringLiteral("Español"), evening),
              QStringLiteral("12/5/2026 a las 9:07 PM"));
    EXPECT_EQ(
        CommunicationCenterPageState::timeLabel(QStringLiteral("繁體中文"), evening.addSecs(-21 * 3600)),
        QStringLiteral("12/5/2026 於 12:07 AM"));
    EXPECT_EQ(CommunicationCenterPage::titleText(QStringLiteral("Español")),
              QStringLiteral("Centro de Comunicaciones"));
}

TEST_F(CommunicationCenterPageTest, AddedReminderJoinsTheStoreAndTheListInTimeOrder) {
    store({entry(QStringLiteral("late"), QStringLiteral("Later one"),
                 QDateTime(QDate(2026, 3, 20), QTime(8, 0)), QStringLiteral("Once"))});
    auto page = open();
    // Another window adds an entry after this page read the store; it must survive.
    store({entry(QStringLiteral("late"), QStringLiteral("Later one"),
                 QDateTime(QDate(2026, 3, 20), QTime(8, 0)), QStringLiteral("Once")),
           entry(QStringLiteral("other"), QStringLiteral("From another window"),
                 QDateTime(QDate(2026, 3, 25), QTime(8, 0)), QStringLiteral("Daily"))});

    shown<QPushButton>(*page, QStringLiteral("communication-center-add-reminder"))->click();
    auto* dialog = openDialog<ReminderDialog>(QStringLiteral("reminder-dialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->messageField(), QStringLiteral("Pay invoice"));
    dialog->saveButton()->click();
    spin();

    EXPECT_EQ(rows(*page),
              (QList<Row>{
                  {QStringLiteral("Pay invoice"), QStringLiteral("3/10/2026 at 9:05 AM • Once"), true, true},
                  {QStringLiteral("Later one"), QStringLiteral("3/20/2026 at 8:00 AM • Once"), true, true},
                  {QStringLiteral("From another window"), QStringLiteral("3/25/2026 at 8:00 AM • Daily"),
                   true, true}}));
    EXPECT_EQ(stored().size(), 3);

    // Cancel adds nothing.
    shown<QPushButton>(*page, QStringLiteral("communication-center-add-reminder"))->click();
    dialog = openDialog<ReminderDialog>(QStringLiteral("reminder-dialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->messageField(), QStringLiteral("Never mind"));
    dialog->cancelButton()->click();
    spin();
    EXPECT_EQ(rows(*page).size(), 3);
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(CommunicationCenterPageTest, SwitchStoresTheEntryAndAnEntryDeletedElsewhereOnlyDisappears) {
    const QDateTime at(QDate(2026, 3, 12), QTime(10, 0));
    store({entry(QStringLiteral("x"), QStringLiteral("Standup"), at, QStringLiteral("Daily")),
           entry(QStringLiteral("y"), QStringLiteral("Review"), at.addDays(1), QStringLiteral("Weekly"))});
    auto page = open(false);

    switchOf(*page, QStringLiteral("Standup"))->click();
    spin();
    QList<ScheduledShare> list = stored();
    ASSERT_EQ(list.size(), 2);
    EXPECT_FALSE(list.at(0).isActive);
    EXPECT_TRUE(list.at(1).isActive);
    EXPECT_FALSE(rows(*page).at(0).on);

    // The Schedules dialog deletes "Review" meanwhile; switching it changes nothing but the list.
    store({list.at(0)});
    switchOf(*page, QStringLiteral("Review"))->click();
    spin();
    EXPECT_EQ(stored(), QList<ScheduledShare>{list.at(0)});
    EXPECT_EQ(rows(*page), (QList<Row>{{QStringLiteral("Standup"),
                                        QStringLiteral("3/12/2026 at 10:00 AM • Daily"), false, true}}));

    switchOf(*page, QStringLiteral("Standup"))->click();
    spin();
    EXPECT_TRUE(stored().at(0).isActive);
    EXPECT_TRUE(rows(*page).at(0).on);
}

// Another window process answers a due reminder ("Received" switches a "Once" entry off) or
// saves its Schedules dialog: the page shows it on its next refresh, with nothing done here.
TEST_F(CommunicationCenterPageTest, WhatAnotherWindowStoresShowsOnTheNextRefresh) {
    const QDateTime at(QDate(2026, 3, 10), QTime(8, 0));
    store({entry(QStringLiteral("x"), QStringLiteral("Call Bob"), at, QStringLiteral("Once")),
           entry(QStringLiteral("y"), QStringLiteral("Standup"), at, QStringLiteral("Daily"))});
    auto page = open(false);
    ASSERT_TRUE(rows(*page).at(0).on);
    {
        vexa::platform::PreferenceStore other(AppPreferences::instance().filePath());
        ASSERT_TRUE(other.setStringList(
            ScheduledShareService::kRecordsKey,
            {ScheduledShareService::encodeRecord(
                 entry(QStringLiteral("x"), QStringLiteral("Call Bob"), at, QStringLiteral("Once"), false)),
             ScheduledShareService::encodeRecord(entry(QStringLiteral("y"), QStringLiteral("Standup"),
                                                       at.addDays(1), QStringLiteral("Daily")))}));
    }
    EXPECT_EQ(timers.lastInterval(), 600ms);
    timers.elapse();
    EXPECT_EQ(rows(*page),
              (QList<Row>{
                  {QStringLiteral("Call Bob"), QStringLiteral("3/10/2026 at 8:00 AM • Once"), false, true},
                  {QStringLiteral("Standup"), QStringLiteral("3/11/2026 at 8:00 AM • Daily"), true, true}}));

    // Nothing new: the page is left as it is (a switch under the pointer stays where it is).
    QWidget* content = shown<QWidget>(*page, QStringLiteral("communication-center-content"));
    timers.elapse();
    spin();
    EXPECT_EQ(shown<QWidget>(*page, QStringLiteral("communication-center-content")), content);
}

TEST_F(CommunicationCenterPageTest, EditedProfileIsStoredAndShownAtOnce) {
    ShareProfile profile;
    profile.senderName = QStringLiteral("Ann");
    profile.preferredEmailService = QStringLiteral("Gmail Web");
    profile.customEmailUrl = QStringLiteral("https://mail.example.com");
    ShareProfileService().save(profile);
    auto page = open();

    shown<QPushButton>(*page, QStringLiteral("communication-center-edit-profile"))->click();
    auto* dialog = openDialog<CommunicationProfileDialog>(QStringLiteral("communication-profile-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Ann"));
    dialog->emailField()->setText(QStringLiteral(" ann@example.com "));
    dialog->recipientFields().at(1)->setText(QStringLiteral("bob@example.com"));
    dialog->saveButton()->click();
    spin();

    EXPECT_EQ(text(*page, QStringLiteral("communication-center-email")),
              QStringLiteral("Email: ann@example.com"));
    AppPreferences::reload();
    const ShareProfile saved = ShareProfileService().load();
    EXPECT_EQ(saved.senderEmail, QStringLiteral("ann@example.com"));
    EXPECT_EQ(saved.recipients, (QStringList{QString(), QStringLiteral("bob@example.com"), QString()}));
    EXPECT_EQ(saved.preferredEmailService, QStringLiteral("Gmail Web"));
    EXPECT_EQ(saved.customEmailUrl, QStringLiteral("https://mail.example.com"));

    // Cancel leaves the store and the card alone.
    shown<QPushButton>(*page, QStringLiteral("communication-center-edit-profile"))->click();
    dialog = openDialog<CommunicationProfileDialog>(QStringLiteral("communication-profile-dialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->emailField()->setText(QStringLiteral("zed@example.com"));
    dialog->cancelButton()->click();
    spin();
    EXPECT_EQ(text(*page, QStringLiteral("communication-center-email")),
              QStringLiteral("Email: ann@example.com"));
    AppPreferences::reload();
    EXPECT_EQ(ShareProfileService().load().senderEmail, QStringLiteral("ann@example.com"));
}

// The program's page saves as file work: a switch shows its new state at once while another
// window holds the store's lock, and the GUI thread never waits for the lock nor reads the file.
TEST_F(CommunicationCenterPageTest,
       SwitchShowsAtOnceAndSavesAwayFromTheGuiThreadWhileAnotherWindowHoldsTheLock) {
    const QDateTime at(QDate(2026, 3, 12), QTime(10, 0));
    store({entry(QStringLiteral("x"), QStringLiteral("Standup"), at, QStringLiteral("Daily"))});
    inlineWork.reset();
    AppPreferences::setFileWork(FileWork::OnWorkerThread);
    auto page = open(true, QStringLiteral("English"));
    vexa::test::OtherWindowHoldingLock holder(AppPreferences::instance().filePath());
    ASSERT_TRUE(holder.holding());
    {
        const vexa::test::FileWorkOnThisThread gui;
        switchOf(*page, QStringLiteral("Standup"))->click();
        EXPECT_FALSE(rows(*page).at(0).on);
        // A refresh meanwhile reads the list as stored before the save: the switch stays.
        timers.elapse();
        EXPECT_FALSE(rows(*page).at(0).on);
        EXPECT_EQ(gui.done(), 0) << "the GUI thread waited for the lock or read the file: "
                                 << qPrintable(gui.files());
    }
    holder.release();
    vexa::test::settleFileWork();
    spin();
    AppPreferences::setFileWork(FileWork::OnCallerThread);
    EXPECT_FALSE(stored().at(0).isActive);
    EXPECT_FALSE(rows(*page).at(0).on);
    EXPECT_EQ(shown<QLabel>(*page, QStringLiteral("communication-center-notice")), nullptr);
}

// Something at the store's lock that is no lock: the switch and a new reminder go back to what is
// stored, and the page says why, also for the profile.
TEST_F(CommunicationCenterPageTest, ChangeThatCannotBeSavedIsPutBackAndSaysWhy) {
    const QDateTime at(QDate(2026, 3, 12), QTime(10, 0));
    store({entry(QStringLiteral("x"), QStringLiteral("Standup"), at, QStringLiteral("Daily"))});
    ShareProfileService().save(ShareProfile{.senderName = QStringLiteral("Ann")});
    auto page = open(true, QStringLiteral("Español"));
    ASSERT_TRUE(QDir().mkpath(AppPreferences::instance().filePath() + QStringLiteral(".lock")));

    switchOf(*page, QStringLiteral("Standup"))->click();
    spin();
    EXPECT_TRUE(rows(*page).at(0).on);
    const QString notice = text(*page, QStringLiteral("communication-center-notice"));
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Su cambio no se guardó. "))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("preferences.json.lock"))) << notice.toStdString();

    shown<QPushButton>(*page, QStringLiteral("communication-center-add-reminder"))->click();
    auto* reminder = openDialog<ReminderDialog>(QStringLiteral("reminder-dialog"));
    ASSERT_NE(reminder, nullptr);
    QTest::keyClicks(reminder->messageField(), QStringLiteral("Pay invoice"));
    reminder->saveButton()->click();
    spin();
    EXPECT_EQ(rows(*page).size(), 1);

    shown<QPushButton>(*page, QStringLiteral("communication-center-edit-profile"))->click();
    auto* profile = openDialog<CommunicationProfileDialog>(QStringLiteral("communication-profile-dialog"));
    ASSERT_NE(profile, nullptr);
    profile->nameField()->setText(QStringLiteral("Bea"));
    profile->saveButton()->click();
    spin();
    // The store keeps the profile for its next write: it stays shown.
    EXPECT_EQ(text(*page, QStringLiteral("communication-center-sender")), QStringLiteral("Remitente: Bea"));
    EXPECT_NE(text(*page, QStringLiteral("communication-center-notice")), QStringLiteral("<none>"));

    // Saved once the way is clear: the notice goes.
    ASSERT_TRUE(QDir(AppPreferences::instance().filePath() + QStringLiteral(".lock")).removeRecursively());
    switchOf(*page, QStringLiteral("Standup"))->click();
    spin();
    EXPECT_FALSE(stored().at(0).isActive);
    EXPECT_EQ(text(*page, QStringLiteral("communication-center-notice")), QStringLiteral("<none>"));
}

}  // namespace

namespace {

// The colour at the middle of a switch's thumb against its track's colour at the other end.
double thumbOnTrack(QAbstractButton* toggle) {
    const QImage image = vexa::test::shownImage(toggle);
    const bool right = toggle->isChecked() != (toggle->layoutDirection() == Qt::RightToLeft);
    const int middle = image.height() / 2, d = image.height() - 4;
    const QColor thumb(image.pixel(right ? image.width() - 2 - d / 2 : 2 + d / 2, middle));
    const QColor track(image.pixel(right ? 5 : image.width() - 6, middle));
    return vexa::test::contrastRatio(thumb, track);
}

}  // namespace

TEST_F(CommunicationCenterPageTest, ASwitchsThumbStandsOutFromItsTrackInEveryAppearance) {
    const QDateTime nine = QDateTime(QDate(2026, 3, 11), QTime(9, 5));
    store({entry(QStringLiteral("a"), QStringLiteral("On"), nine, QStringLiteral("Weekdays")),
           entry(QStringLiteral("b"), QStringLiteral("Off"), nine.addDays(1), QStringLiteral("Weekdays"),
                 false)});
    auto page = open(false);
    for (const QString& appearance : vexaAppearanceNames()) {
        applyVexaTheme(page.get(), vexaThemeFor(appearance));
        spin();
        for (const char* message : {"On", "Off"}) {
            QAbstractButton* toggle = switchOf(*page, QString::fromLatin1(message));
            ASSERT_NE(toggle, nullptr);
            EXPECT_GE(thumbOnTrack(toggle), vexa::test::kReadableIcon)
                << appearance.toStdString() << " " << message;
        }
    }
}
