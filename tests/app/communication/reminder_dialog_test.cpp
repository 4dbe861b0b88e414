#include "app/communication/reminder_dialog.h"

#include "tests/support/dialog_fit.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimeEdit>

#include <chrono>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::platform::ManualClock;
using vexa::test::spin;

namespace {

class ReminderDialogTest : public ::testing::Test {
protected:
    ReminderDialogTest() {
        host.resize(900, 700);
        host.show();
    }

    // Opens the dialog as the Communication Center does; the task ends when it has closed.
    QCoro::Task<std::optional<ScheduledShare>> open(const QString& language = QStringLiteral("English")) {
        QCoro::Task<std::optional<ScheduledShare>> task = showReminderDialog(&host, language, clock);
        dialog = host.window()->findChild<ReminderDialog*>();
        return task;
    }
    void chooseFrequency(const QString& value) {
        const int index = dialog->frequencyBox()->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        dialog->frequencyBox()->setCurrentIndex(index);
        emit dialog->frequencyBox()->activated(index);
    }
    void chooseUnit(const QString& value) {
        const int index = dialog->unitBox()->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        dialog->unitBox()->setCurrentIndex(index);
        emit dialog->unitBox()->activated(index);
    }
    // As typed at the end of the field.
    void typeMessage(const QString& text) {
        dialog->messageField()->moveCursor(QTextCursor::End);
        dialog->messageField()->insertPlainText(text);
    }
    static QDialog* openPicker(const QString& name) {
        spin(3);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }

    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0, 42))};
    QWidget host;
    ReminderDialog* dialog = nullptr;
};

TEST_F(ReminderDialogTest, OpensFiveMinutesAheadAsOnceWithTheMessageFocusedAndSaveDisabled) {
    QCoro::Task<std::optional<ScheduledShare>> task = open();
    ASSERT_NE(dialog, nullptr);
    spin();
    const ReminderDialogState& s = dialog->state();
    EXPECT_EQ(s.when(), QDateTime(QDate(2026, 3, 10), QTime(9, 5))) << "seconds dropped";
    EXPECT_EQ(s.frequency(), QStringLiteral("Once"));
    EXPECT_EQ(s.customUnit(), QStringLiteral("Hours"));
    EXPECT_EQ(dialog->countField()->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog->dateButton()->text(), QStringLiteral("3/10/2026"));
    EXPECT_EQ(dialog->timeButton()->text(), QStringLiteral("9:05 AM"));
    EXPECT_EQ(dialog->frequencyBox()->currentText(), QStringLiteral("Once"));
    EXPECT_FALSE(dialog->customRow()->isVisible());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), dialog->messageField());
    QStringList labels;
    for (int i = 0; i < dialog->frequencyBox()->count(); ++i)
        labels << dialog->frequencyBox()->itemText(i);
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("0 — Note only"), QStringLiteral("Once"), QStringLiteral("Hourly"),
                           QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                           QStringLiteral("Custom…")}));

    // Blanks alone are no message; Cancel returns nothing.
    typeMessage(QStringLiteral("   "));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->cancelButton()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

TEST_F(ReminderDialogTest, SavedEntryCarriesTheTrimmedMessageTimeRepeatAndAFreshId) {
    QCoro::Task<std::optional<ScheduledShare>> task = open();
    typeMessage(QStringLiteral("  Call the bank \n"));
    chooseFrequency(QStringLiteral("Weekly"));
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    dialog->saveButton()->click();
    const std::optional<ScheduledShare> entry = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->message, QStringLiteral("Call the bank"));
    EXPECT_EQ(entry->scheduledAt, QDateTime(QDate(2026, 3, 10), QTime(9, 5)));
    EXPECT_EQ(entry->repeat, QStringLiteral("Weekly"));
    EXPECT_TRUE(entry->isActive);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(entry->id)
                    .hasMatch())
        << entry->id.toStdString();
}

// The time condition holds for every frequency but the note, which may lie in the past.
TEST_F(ReminderDialogTest, OnlyANoteMayBeSavedForAPastTimeAndItIsStoredSwitchedOff) {
    ReminderDialogState state(clock);
    state.setMessage(QStringLiteral("Renew passport"));
    state.setDate(QDate(2026, 3, 9));
    for (const QString& frequency : ReminderDialogState::frequencies()) {
        state.setFrequency(frequency);
        EXPECT_EQ(state.canSave(), frequency == ReminderDialogState::kNoteOnly) << frequency.toStdString();
    }
    state.setFrequency(ReminderDialogState::kNoteOnly);
    const std::optional<ScheduledShare> note = state.save();
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->repeat, QStringLiteral("Note only"));
    EXPECT_FALSE(note->isActive);
    EXPECT_EQ(note->scheduledAt, QDateTime(QDate(2026, 3, 9), QTime(9, 5)));

    // A time equal to now is not later than now.
    state.setFrequency(QStringLiteral("Once"));
    state.setDate(QDate(2026, 3, 10));
    state.setTime(QTime(9, 0));
    clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    EXPECT_FALSE(state.save().has_value());
    clock.setNow(QDateTime(QDate(2026, 3, 10), QTime(8, 59, 59)));
    EXPECT_TRUE(state.save().has_value());
}

TEST_F(ReminderDialogTest, EveryCountMustBeAWholeNumberOfAtLeastOne) {
    struct Case {
        QString text;
        QString unit;
        std::optional<qint64> count;
    };
    const QList<Case> cases = {
        {QStringLiteral(" 15 "), QStringLiteral("Minutes"), 15},
        {QStringLiteral("+3"), QStringLiteral("Hours"), 3},
        {QStringLiteral("007"), QStringLiteral("Days"), 7},
        {QString(), QStringLiteral("Hours"), std::nullopt},
        {QStringLiteral("0"), QStringLiteral("Hours"), std::nullopt},
        {QStringLiteral("-2"), QStringLiteral("Hours"), std::nullopt},
        {QStringLiteral("1.5"), QStringLiteral("Hours"), std::nullopt},
        {QStringLiteral("2 h"), QStringLiteral("Hours"), std::nullopt},
        {QStringLiteral("٣"), QStringLiteral("Hours"), std::nullopt},  // digits of another script
        {QStringLiteral("99999999999999999999"), QStringLiteral("Minutes"), std::nullopt},
        // Parses, but a step this long lands beyond every date the store can carry.
        {QStringLiteral("14285715"), QStringLiteral("Weeks"), std::nullopt},
        {QStringLiteral("14285714"), QStringLiteral("Weeks"), 14285714},
        {QStringLiteral("14285715"), QStringLiteral("Days"), 14285715},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReminderDialogState::parseCustomCount(c.text, c.unit), c.count) << c.text.toStdString();
}

TEST_F(ReminderDialogTest, CustomRepeatFollowsTheEveryFieldAndTheFieldsKeepTheirValuesWhileHidden) {
    QCoro::Task<std::optional<ScheduledShare>> task = open();
    typeMessage(QStringLiteral("Stretch"));
    chooseFrequency(ReminderDialogState::kCustom);
    EXPECT_TRUE(dialog->customRow()->isVisible());
    EXPECT_TRUE(dialog->saveButton()->isEnabled()) << "the default count 2 is valid";
    for (const QString& bad : {QString(), QStringLiteral("0"), QStringLiteral("-4"), QStringLiteral("2.5")}) {
        dialog->countField()->setText(bad);
        EXPECT_FALSE(dialog->saveButton()->isEnabled()) << bad.toStdString();
    }
    dialog->countField()->setText(QStringLiteral(" 15 "));
    chooseUnit(QStringLiteral("Minutes"));
    EXPECT_TRUE(dialog->saveButton()->isEnabled());

    chooseFrequency(QStringLiteral("Daily"));
    EXPECT_FALSE(dialog->customRow()->isVisible());
    chooseFrequency(ReminderDialogState::kCustom);
    EXPECT_TRUE(dialog->customRow()->isVisible());
    EXPECT_EQ(dialog->countField()->text(), QStringLiteral(" 15 "));
    EXPECT_EQ(dialog->unitBox()->currentData().toString(), QStringLiteral("Minutes"));

    dialog->saveButton()->click();
    const std::optional<ScheduledShare> entry = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->repeat, QStringLiteral("Every 15 Minutes"));
    EXPECT_TRUE(entry->isActive);
}

TEST_F(ReminderDialogTest, AnEnabledSaveDoesNothingOnceTheTimeHasPassed) {
    QCoro::Task<std::optional<ScheduledShare>> task = open();
    typeMessage(QStringLiteral("Stand-up"));
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    clock.advance(6min);
    EXPECT_TRUE(dialog->saveButton()->isEnabled()) << "judged at the last rebuild";
    dialog->saveButton()->click();
    spin();
    EXPECT_TRUE(dialog->isVisible());
    // The next rebuild judges again.
    typeMessage(QStringLiteral("!"));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->cancelButton()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

TEST_F(ReminderDialogTest, PickersOfferTenYearsAndKeepTheOtherHalfOfTheTime) {
    QCoro::Task<std::optional<ScheduledShare>> task = open();
    dialog->dateButton()->click();
    QDialog* picker = openPicker(QStringLiteral("schedule-date-picker"));
    ASSERT_NE(picker, nullptr);
    auto* calendar = picker->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 10));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 3, 10).addDays(3650));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 10));
    calendar->setSelectedDate(QDate(2027, 2, 28));
    picker->findChild<QPushButton*>(QStringLiteral("schedule-picker-ok"))->click();
    spin();
    EXPECT_EQ(dialog->state().when(), QDateTime(QDate(2027, 2, 28), QTime(9, 5)));
    EXPECT_EQ(dialog->dateButton()->text(), QStringLiteral("2/28/2027"));

    dialog->timeButton()->click();
    picker = openPicker(QStringLiteral("schedule-time-picker"));
    ASSERT_NE(picker, nullptr);
    auto* edit = picker->findChild<QTimeEdit*>();
    EXPECT_EQ(edit->time(), QTime(9, 5));
    edit->setTime(QTime(17, 45));
    picker->findChild<QPushButton*>(QStringLiteral("schedule-picker-ok"))->click();
    spin();
    EXPECT_EQ(dialog->state().when(), QDateTime(QDate(2027, 2, 28), QTime(17, 45)));
    EXPECT_EQ(dialog->timeButton()->text(), QStringLiteral("5:45 PM"));

    // Cancelling a picker changes nothing.
    dialog->timeButton()->click();
    picker = openPicker(QStringLiteral("schedule-time-picker"));
    ASSERT_NE(picker, nullptr);
    picker->findChild<QTimeEdit*>()->setTime(QTime(6, 0));
    picker->findChild<QPushButton*>(QStringLiteral("schedule-picker-cancel"))->click();
    spin();
    EXPECT_EQ(dialog->state().when(), QDateTime(QDate(2027, 2, 28), QTime(17, 45)));
    dialog->cancelButton()->click();
    QCoro::waitFor(std::move(task));
}

TEST_F(ReminderDialogTest, LabelsFollowTheLanguageWhileTheStoredValuesStayEnglish) {
    EXPECT_EQ(ReminderDialog::titleText(QStringLiteral("繁體中文")), QStringLiteral("新增提醒"));
    EXPECT_EQ(ReminderDialog::titleText(QStringLiteral("简体中文")), QStringLiteral("添加提醒"));
    EXPECT_EQ(ReminderDialog::titleText(QStringLiteral("Español")), QStringLiteral("Agregar recordatorio"));
    EXPECT_EQ(ReminderDialogState::frequencyLabel(QStringLiteral("Español"), ReminderDialogState::kNoteOnly),
              QStringLiteral("0 — Solo nota"));
    EXPECT_EQ(ReminderDialogState::customUnitLabel(QStringLiteral("English"), QStringLiteral("Fortnights")),
              QStringLiteral("Weeks"));

    QCoro::Task<std::optional<ScheduledShare>> task = open(QStringLiteral("简体中文"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("reminder-title"))->text(),
              QStringLiteral("添加提醒"));
    typeMessage(QStringLiteral("喝水"));
    chooseFrequency(ReminderDialogState::kCustom);
    chooseUnit(QStringLiteral("Days"));
    EXPECT_EQ(dialog->unitBox()->currentText(), QStringLiteral("天"));
    dialog->saveButton()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task))->repeat, QStringLiteral("Every 2 Days"));
}

// 520 wide at every window width, centred on the window and wholly on the screen, showing all
// of itself, the custom repeat fields included: a narrow window does not squeeze it.
TEST_F(ReminderDialogTest, FitsANarrowWindow) {
    for (const int width : {900, 460, 380}) {
        host.resize(width, 640);
        // In the screen's middle: room for the dialog to stand out on both sides.
        const QRect available = host.screen()->availableGeometry();
        host.move(available.center().x() - width / 2, available.top() + 40);
        spin();
        QCoro::Task<std::optional<ScheduledShare>> task = open();
        ASSERT_NE(dialog, nullptr);
        chooseFrequency(ReminderDialogState::kCustom);
        spin();
        const QRect window(host.mapToGlobal(QPoint(0, 0)), host.size());
        const QRect shown(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        EXPECT_TRUE(dialog->screen()->availableGeometry().contains(shown)) << width;
        EXPECT_LE(std::abs(shown.center().x() - window.center().x()), 1) << width;
        EXPECT_EQ(vexa::test::cutOffParts(*dialog), QStringList()) << width;
        EXPECT_EQ(dialog->width(), ReminderDialog::kWidth) << width;
        dialog->cancelButton()->click();
        spin();
    }
}

}  // namespace
