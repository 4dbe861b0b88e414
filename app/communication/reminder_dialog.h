#pragma once

#include "app/communication/schedule_pickers.h"
#include "app/ui/draggable_dialog.h"
#include "app/workspace/scheduled_share.h"
#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vexa::app {

// What the Add Reminder dialog holds while it is open. The frequency and unit are the English
// values that are stored; the dialog shows them translated.
class ReminderDialogState : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoteOnly = QStringLiteral("Note only");
    static inline const QString kOnce = QStringLiteral("Once");
    static inline const QString kCustom = QStringLiteral("Custom…");
    static inline const QString kDefaultUnit = QStringLiteral("Hours");
    static inline const QString kDefaultCount = QStringLiteral("2");

    // "Note only", "Once", "Hourly", "Daily", "Weekly", "Monthly", "Custom…"
    static const QStringList& frequencies();
    // "Minutes", "Hours", "Days", "Weeks"
    static const QStringList& units();
    // The drop-down texts: the note keeps its leading "0 — " in every language; a unit that is
    // not one of the four reads as weeks.
    static QString frequencyLabel(const QString& language, const QString& frequency);
    static QString customUnitLabel(const QString& language, const QString& unit);
    // The "Every" text as a whole number (optional sign, ASCII digits) of at least 1 whose
    // interval in `unit` the program can still compute; none otherwise.
    static std::optional<qint64> parseCustomCount(const QString& text, const QString& unit);

    explicit ReminderDialogState(const platform::Clock& clock, QObject* parent = nullptr);

    const QString& message() const { return m_message; }
    const QString& customCount() const { return m_customCount; }
    const QString& frequency() const { return m_frequency; }
    const QString& customUnit() const { return m_customUnit; }
    const QDateTime& when() const { return m_when.when(); }
    const ScheduleTimeChoice& timeChoice() const { return m_when; }

    void setMessage(const QString& message);
    void setCustomCount(const QString& count);
    // A choice without a value sets "Once" (frequency) or "Hours" (unit).
    void setFrequency(const std::optional<QString>& frequency);
    void setCustomUnit(const std::optional<QString>& unit);
    // A picked date keeps the hour and minute; a picked time keeps the date. Seconds are zero.
    void setDate(const QDate& date);
    void setTime(const QTime& time);
    // The range the date picker offers: today up to 3,650 days from now.
    QDate firstPickableDate() const { return m_when.firstPickableDate(); }
    QDate lastPickableDate() const { return m_when.lastPickableDate(); }

    // Whether every condition of a save holds at this moment.
    bool canSave() const;
    // The new entry, or none when a condition fails at this moment.
    std::optional<ScheduledShare> save() const;

signals:
    void changed();

private:
    QString m_message;
    QString m_customCount = kDefaultCount;
    QString m_frequency = kOnce;
    QString m_customUnit = kDefaultUnit;
    ScheduleTimeChoice m_when;
};

// The Add Reminder dialog: accepted, with dialogResult(), only through "Save Reminder".
class ReminderDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    ReminderDialog(QWidget* parent, QString language, const platform::Clock& clock);

    static QString titleText(const QString& language);

    ReminderDialogState& state() { return *m_state; }
    const std::optional<ScheduledShare>& dialogResult() const { return m_result; }
    QPlainTextEdit* messageField() const { return m_message; }
    QPushButton* dateButton() const { return m_date; }
    QPushButton* timeButton() const { return m_time; }
    QComboBox* frequencyBox() const { return m_frequency; }
    QWidget* customRow() const { return m_customRow; }
    QLineEdit* countField() const { return m_count; }
    QComboBox* unitBox() const { return m_unit; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

    // The date and time buttons: the pickers over this dialog, awaited.
    QCoro::Task<> chooseDate();
    QCoro::Task<> chooseTime();

private:
    void render();
    void fitMessageHeight();
    void save();

    QPointer<ReminderDialogState> m_state;
    QString m_language;
    std::optional<ScheduledShare> m_result;
    QPlainTextEdit* m_message = nullptr;
    QPushButton* m_date = nullptr;
    QPushButton* m_time = nullptr;
    QComboBox* m_frequency = nullptr;
    QWidget* m_customRow = nullptr;
    QLineEdit* m_count = nullptr;
    QComboBox* m_unit = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// Shows the Add Reminder dialog over `parent`'s window and waits for it: the new entry on
// "Save Reminder", none on Cancel. Stores nothing.
QCoro::Task<std::optional<ScheduledShare>> showReminderDialog(QWidget* parent, QString language,
                                                              const platform::Clock& clock);

}  // namespace vexa::app
