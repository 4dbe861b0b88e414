#include "app/communication/schedule_pickers.h"

#include "app/communication/communication_texts.h"
#include "app/kit/app_language.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>

namespace vexa::app {

namespace {

const CommunicationText kOk{"OK", "確定", "确定", "Aceptar"};

QPushButton* pickerButton(const QString& text, const QString& key) {
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setAutoDefault(false);
    return button;
}

// A picker dialog around `content`, its OK and Cancel wired; the caller opens it.
DraggableDialog* pickerDialog(QWidget* parent, const QString& language, const QString& key,
                              QWidget* content) {
    DraggableDialogOptions options;
    options.content = content;
    auto* cancel =
        pickerButton(communication_texts::cancel.in(language), QStringLiteral("schedule-picker-cancel"));
    auto* ok = pickerButton(kOk.in(language), QStringLiteral("schedule-picker-ok"));
    markFilledButton(ok);
    options.actions = {cancel, ok};
    auto* dialog = new DraggableDialog(parent, options);
    dialog->setObjectName(key);
    dialog->setLayoutDirection(AppLanguage::textDirection(language));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QDateTime wholeMinutes(const QDate& date, const QTime& time) {
    return QDateTime(date, QTime(time.hour(), time.minute()));
}

}  // namespace

ScheduleTimeChoice::ScheduleTimeChoice(const platform::Clock& clock) : m_clock(clock) {
    const QDateTime ahead = m_clock.now().toLocalTime().addSecs(kLeadSeconds);
    m_when = wholeMinutes(ahead.date(), ahead.time());
}

void ScheduleTimeChoice::setDate(const QDate& date) {
    if (date.isValid())
        m_when = wholeMinutes(date, m_when.time());
}

void ScheduleTimeChoice::setTime(const QTime& time) {
    if (time.isValid())
        m_when = wholeMinutes(m_when.date(), time);
}

QDate ScheduleTimeChoice::firstPickableDate() const { return m_clock.now().toLocalTime().date(); }

QDate ScheduleTimeChoice::lastPickableDate() const {
    return m_clock.now().toLocalTime().addSecs(qint64(kPickableDays) * 86'400).date();
}

bool ScheduleTimeChoice::isAhead() const { return m_when > m_clock.now(); }

QCoro::Task<std::optional<QDate>> pickScheduleDate(QWidget* parent, QString language, QDate first, QDate last,
                                                   QDate selected) {
    auto* calendar = new QCalendarWidget();
    calendar->setObjectName(QStringLiteral("schedule-date-picker-calendar"));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(selected);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QPointer<DraggableDialog> dialog =
        pickerDialog(parent, language, QStringLiteral("schedule-date-picker"), calendar);
    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int result = co_await closed;
    std::optional<QDate> picked;
    if (dialog) {
        if (result == QDialog::Accepted)
            picked = dialog->findChild<QCalendarWidget*>()->selectedDate();
        dialog->deleteLater();
    }
    co_return picked;
}

QCoro::Task<std::optional<QTime>> pickScheduleTime(QWidget* parent, QString language, QTime selected) {
    auto* edit = new QTimeEdit();
    edit->setObjectName(QStringLiteral("schedule-time-picker-edit"));
    // The C locale writes "AM"/"PM" whatever the system's language.
    edit->setLocale(QLocale::c());
    edit->setDisplayFormat(QStringLiteral("h:mm AP"));
    edit->setTime(QTime(selected.hour(), selected.minute()));
    edit->setWrapping(true);
    QPointer<DraggableDialog> dialog =
        pickerDialog(parent, language, QStringLiteral("schedule-time-picker"), edit);
    dialog->open();
    edit->setFocus();
    QCoro::Task<int> closed = dialogFinished(dialog);
    const int result = co_await closed;
    std::optional<QTime> picked;
    if (dialog) {
        if (result == QDialog::Accepted) {
            const QTime time = dialog->findChild<QTimeEdit*>()->time();
            picked = QTime(time.hour(), time.minute());
        }
        dialog->deleteLater();
    }
    co_return picked;
}

QCoro::Task<> chooseScheduleDate(QWidget* dialog, QString language, const ScheduleTimeChoice& choice,
                                 std::function<void(const QDate&)> apply) {
    const QPointer<QWidget> open(dialog);
    QCoro::Task<std::optional<QDate>> picking =
        pickScheduleDate(dialog, std::move(language), choice.firstPickableDate(), choice.lastPickableDate(),
                         choice.when().date());
    const std::optional<QDate> date = co_await picking;
    if (open && date)
        apply(*date);
}

QCoro::Task<> chooseScheduleTime(QWidget* dialog, QString language, const ScheduleTimeChoice& choice,
                                 std::function<void(const QTime&)> apply) {
    const QPointer<QWidget> open(dialog);
    QCoro::Task<std::optional<QTime>> picking =
        pickScheduleTime(dialog, std::move(language), choice.when().time());
    const std::optional<QTime> time = co_await picking;
    if (open && time)
        apply(*time);
}

}  // namespace vexa::app
