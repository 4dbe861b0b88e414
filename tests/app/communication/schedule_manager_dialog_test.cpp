#include "app/communication/schedule_manager_dialog.h"

#include "tests/support/contrast.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>

using namespace vexa::app;
using vexa::platform::ManualClock;
using vexa::test::spin;

namespace {

const QString kEnglish = QStringLiteral("English");

QDateTime at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 1, day), QTime(hour, minute));
}

ScheduledShare entry(const char* id, const QDateTime& when, const char* repeat = "Daily") {
    return ScheduledShare{QString::fromLatin1(id), QStringLiteral("Message ") + QString::fromLatin1(id), when,
                          QString::fromLatin1(repeat), true};
}

TEST(ScheduleManagerDialogState, RowLabelIsTheSameInEveryLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        QDateTime time;
        const char* label;
    } cases[] = {
        {at(5, 0, 5), "1/5/2026  12:05 AM"},
        {at(5, 12, 30), "1/5/2026  12:30 PM"},
        {at(5, 13, 0), "1/5/2026  1:00 PM"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59)), "12/31/2026  11:59 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScheduleManagerDialogState::dateTimeLabel(c.time), QString::fromLatin1(c.label));
    QLocale::setDefault(before);
}

TEST(NewScheduleDialogState, StartsFiveMinutesAheadAndSavesOnlyAFutureMessage) {
    ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 40)));
    NewScheduleDialogState s(QString(), clock);
    EXPECT_EQ(s.scheduledAt(), at(5, 9, 5)) << "seconds dropped";
    EXPECT_EQ(s.repeat(), QStringLiteral("Once"));
    EXPECT_FALSE(s.canSave()) << "no message";
    s.setMessage(QStringLiteral("  Call Bob \n"));
    EXPECT_TRUE(s.canSave());

    s.setTime(QTime(8, 59));
    EXPECT_EQ(s.scheduledAt(), at(5, 8, 59));
    EXPECT_FALSE(s.canSave()) << "today, but already past";
    s.setDate(QDate(2026, 1, 6));
    EXPECT_EQ(s.scheduledAt(), at(6, 8, 59)) << "the time is kept";
    s.setRepeat(QStringLiteral("Weekdays"));
    s.setRepeat(std::nullopt);
    EXPECT_EQ(s.repeat(), QStringLiteral("Once"));
    s.setRepeat(QStringLiteral("Weekdays"));

    EXPECT_EQ(s.firstPickableDate(), QDate(2026, 1, 5));
    EXPECT_EQ(s.lastPickableDate(), QDate(2026, 1, 5).addDays(3650));

    const std::optional<ScheduledShare> saved = s.save();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(saved->id)
                    .hasMatch());
    EXPECT_EQ(saved->message, QStringLiteral("Call Bob"));
    EXPECT_EQ(saved->scheduledAt, at(6, 8, 59));
    EXPECT_EQ(saved->repeat, QStringLiteral("Weekdays"));
    EXPECT_TRUE(saved->isActive);

    // Waited past the chosen time: the press does nothing.
    clock.setNow(at(6, 9, 0));
    EXPECT_EQ(s.save(), std::nullopt);
}

class ScheduleManagerDialogTest : public ::testing::Test {
protected:
    ScheduleManagerDialogTest() {
        host.resize(1000, 800);
        host.show();
    }
    QCoro::Task<std::optional<QList<ScheduledShare>>> open(QList<ScheduledShare> list,
                                                           const QString& message) {
        auto task = showScheduleManagerDialog(&host, std::move(list), message, kEnglish, clock);
        dialog = host.window()->findChild<ScheduleManagerDialog*>();
        return task;
    }
    QStringList cardTexts() const {
        QStringList texts;
        for (QWidget* card : dialog->findChildren<QWidget*>(QStringLiteral("schedule-card")))
            if (card->isVisibleTo(dialog))
                texts << card->findChild<QLabel*>(QStringLiteral("schedule-when"))->text();
        return texts;
    }
    static NewScheduleDialog* addDialog() {
        spin(3);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<NewScheduleDialog*>(widget); d && d->isVisible())
                return d;
        return nullptr;
    }

    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0))};
    QWidget host;
    QPointer<ScheduleManagerDialog> dialog;
};

TEST_F(ScheduleManagerDialogTest, AddsInTimeOrderSwitchesAndDeletesOnACopy) {
    auto task = open({}, QString());
    ASSERT_NE(dialog, nullptr);
    auto* empty = dialog->findChild<QLabel*>(QStringLiteral("schedule-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No schedules have been created."));

    // The Add Schedule dialog: with no chat text, its note and Save Schedule disabled until text comes.
    dialog->findChild<QPushButton*>(QStringLiteral("schedule-add"))->click();
    NewScheduleDialog* add = addDialog();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->findChild<QLabel*>(QStringLiteral("new-schedule-note"))->isVisibleTo(add));
    EXPECT_EQ(add->findChild<QPushButton*>(QStringLiteral("new-schedule-date"))->text(),
              QStringLiteral("1/5/2026"));
    EXPECT_EQ(add->findChild<QPushButton*>(QStringLiteral("new-schedule-time"))->text(),
              QStringLiteral("9:05 AM"));
    auto* save = add->findChild<QPushButton*>(QStringLiteral("new-schedule-save"));
    EXPECT_FALSE(save->isEnabled());
    add->findChild<QPlainTextEdit*>(QStringLiteral("new-schedule-message"))
        ->setPlainText(QStringLiteral("Later"));
    EXPECT_TRUE(save->isEnabled());
    add->state().setDate(QDate(2026, 1, 7));
    save->click();
    spin();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("schedule-empty")), nullptr);
    EXPECT_EQ(cardTexts(), QStringList{QStringLiteral("1/7/2026  9:05 AM  •  Once")});

    // An earlier one goes first.
    dialog->findChild<QPushButton*>(QStringLiteral("schedule-add"))->click();
    add = addDialog();
    ASSERT_NE(add, nullptr);
    add->findChild<QPlainTextEdit*>(QStringLiteral("new-schedule-message"))
        ->setPlainText(QStringLiteral("Sooner"));
    add->findChild<QPushButton*>(QStringLiteral("new-schedule-save"))->click();
    spin();
    EXPECT_EQ(cardTexts(), (QStringList{QStringLiteral("1/5/2026  9:05 AM  •  Once"),
                                        QStringLiteral("1/7/2026  9:05 AM  •  Once")}));

    // Each card's delete button shows its icon.
    for (QToolButton* remove : dialog->findChildren<QToolButton*>(QStringLiteral("schedule-delete")))
        EXPECT_GE(vexa::test::iconContrast(remove).ratio, vexa::test::kReadableIcon);
    dialog->findChildren<QCheckBox*>(QStringLiteral("schedule-active")).first()->click();
    spin();
    dialog->findChildren<QToolButton*>(QStringLiteral("schedule-delete")).last()->click();
    spin();
    dialog->findChild<QPushButton*>(QStringLiteral("schedule-save"))->click();
    const std::optional<QList<ScheduledShare>> result = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1);
    EXPECT_EQ(result->first().message, QStringLiteral("Sooner"));
    EXPECT_FALSE(result->first().isActive);
}

TEST_F(ScheduleManagerDialogTest, CancelReturnsNothingAndSaveWithoutChangesReturnsTheListAsItCame) {
    const QList<ScheduledShare> list{entry("a", at(5, 10)), entry("n", at(6, 8), "Note only"),
                                     entry("r", at(7, 8), "Every 15 Minutes")};
    auto task = open(list, QStringLiteral("From the chat"));
    EXPECT_EQ(cardTexts(), (QStringList{QStringLiteral("1/5/2026  10:00 AM  •  Daily"),
                                        QStringLiteral("1/6/2026  8:00 AM  •  Note only"),
                                        QStringLiteral("1/7/2026  8:00 AM  •  Every 15 Minutes")}));
    dialog->findChildren<QToolButton*>(QStringLiteral("schedule-delete")).first()->click();
    spin();
    dialog->findChild<QPushButton*>(QStringLiteral("schedule-cancel"))->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
    spin();

    task = open(list, QStringLiteral("From the chat"));
    dialog->findChild<QPushButton*>(QStringLiteral("schedule-add"))->click();
    NewScheduleDialog* add = addDialog();
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->findChild<QLabel*>(QStringLiteral("new-schedule-note"))->isVisibleTo(add));
    EXPECT_EQ(add->state().message(), QStringLiteral("From the chat"));
    add->findChild<QPushButton*>(QStringLiteral("new-schedule-cancel"))->click();
    spin();
    dialog->findChild<QPushButton*>(QStringLiteral("schedule-save"))->click();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), list);
}

// Wholly shown: inside every widget it sits in, up to its window.
bool wholeOnScreen(const QWidget* control) {
    if (!control || !control->isVisible())
        return false;
    const QRect own(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    QRect shown = own & control->window()->rect();
    for (const QWidget* up = control->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        shown &= QRect(up->mapTo(control->window(), QPoint(0, 0)), up->size());
    return shown == own;
}

TEST_F(ScheduleManagerDialogTest, BothDialogsFitTheScreenAndShowEveryControlFromANarrowWindow) {
    const QRect available = host.screen()->availableGeometry();
    host.resize(420, 360);
    host.move(available.right() - 440, available.top() + 40);
    const QList<ScheduledShare> list{entry("a", at(5, 10)), entry("b", at(6, 8))};
    auto task = open(list, QStringLiteral("From the chat"));
    ASSERT_NE(dialog, nullptr);
    spin();
    EXPECT_TRUE(available.contains(dialog->frameGeometry())) << dialog->frameGeometry().width();
    const QList<QToolButton*> deletes = dialog->findChildren<QToolButton*>(QStringLiteral("schedule-delete"));
    ASSERT_EQ(deletes.size(), 2);
    for (QToolButton* remove : deletes)
        EXPECT_TRUE(wholeOnScreen(remove));

    dialog->findChild<QPushButton*>(QStringLiteral("schedule-add"))->click();
    NewScheduleDialog* add = addDialog();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(available.contains(add->frameGeometry()));
    // The message field at its full height, not squeezed to a scroll box of a few lines.
    const auto* field = add->findChild<QPlainTextEdit*>(QStringLiteral("new-schedule-message"));
    EXPECT_EQ(field->height(), field->maximumHeight());
    for (const char* key : {"new-schedule-date", "new-schedule-time", "new-schedule-repeat",
                            "new-schedule-save", "new-schedule-cancel"})
        EXPECT_TRUE(wholeOnScreen(add->findChild<QWidget*>(QString::fromLatin1(key)))) << key;
    add->reject();
    spin();
    dialog->reject();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), std::nullopt);
}

}  // namespace
