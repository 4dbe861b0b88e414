#pragma once

#include "app/ui/draggable_dialog.h"
#include "app/workspace/scheduled_share.h"
#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vexa::app {

// The Schedules dialog's copy of the list: every change works on it, and only Save hands it
// back.
class ScheduleManagerDialogState : public QObject {
    Q_OBJECT
public:
    explicit ScheduleManagerDialogState(QList<ScheduledShare> schedules, QObject* parent = nullptr);

    // "M/D/YYYY  h:mm AM" of the time in local time, whatever the system locale.
    static QString dateTimeLabel(const QDateTime& time);

    const QList<ScheduledShare>& schedules() const { return m_schedules; }
    void setActive(int index, bool active);
    void removeAt(int index);
    // Appends and keeps the list sorted by time, earliest first.
    void add(const ScheduledShare& entry);

signals:
    void changed();

private:
    QList<ScheduledShare> m_schedules;
};

// The Add Schedule dialog's form.
class NewScheduleDialogState : public QObject {
    Q_OBJECT
public:
    static constexpr int kLeadSeconds = 300;  // a new schedule starts five minutes ahead
    static constexpr int kPickableDays = 3650;
    static const QStringList& repeats();  // "Once", "Daily", "Weekdays"

    NewScheduleDialogState(QString message, const platform::Clock& clock, QObject* parent = nullptr);

    const QString& message() const { return m_message; }
    const QDateTime& scheduledAt() const { return m_scheduledAt; }
    const QString& repeat() const { return m_repeat; }

    void setMessage(const QString& message);
    // A choice without a value sets "Once".
    void setRepeat(const std::optional<QString>& repeat);
    // A picked date keeps the hour and minute; a picked time keeps the date. Seconds are zero.
    void setDate(const QDate& date);
    void setTime(const QTime& time);
    QDate firstPickableDate() const;
    QDate lastPickableDate() const;

    // A message, and a time still ahead of the clock at this moment.
    bool canSave() const;
    // The new, active entry with a fresh id; none when a condition fails at this moment.
    std::optional<ScheduledShare> save() const;

signals:
    void changed();

private:
    const platform::Clock& m_clock;
    QString m_message;
    QDateTime m_scheduledAt;
    QString m_repeat;
};

// The Add Schedule dialog: accepted, with dialogResult(), only through "Save Schedule".
class NewScheduleDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 610;

    NewScheduleDialog(QWidget* parent, QString message, QString language, const platform::Clock& clock);

    NewScheduleDialogState& state() { return *m_state; }
    const std::optional<ScheduledShare>& dialogResult() const { return m_result; }

    // The date and time buttons: the pickers over this dialog, awaited.
    QCoro::Task<> chooseDate();
    QCoro::Task<> chooseTime();

private:
    void render();
    void save();

    QPointer<NewScheduleDialogState> m_state;
    QString m_language;
    std::optional<ScheduledShare> m_result;
    QPlainTextEdit* m_message = nullptr;
    QPushButton* m_date = nullptr;
    QPushButton* m_time = nullptr;
    QComboBox* m_repeat = nullptr;
    QPushButton* m_save = nullptr;
};

// The Schedules dialog: accepted, with dialogResult(), only through Save.
class ScheduleManagerDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 720;

    // `message` is the default text of a new schedule; the clock sets its time.
    ScheduleManagerDialog(QWidget* parent, QList<ScheduledShare> schedules, QString message, QString language,
                          const platform::Clock& clock);

    ScheduleManagerDialogState& state() { return *m_state; }
    const std::optional<QList<ScheduledShare>>& dialogResult() const { return m_result; }

    // "Add Schedule…": the Add Schedule dialog, awaited.
    QCoro::Task<> addSchedule();

private:
    void render();

    QPointer<ScheduleManagerDialogState> m_state;
    QString m_message;
    QString m_language;
    const platform::Clock& m_clock;
    std::optional<QList<ScheduledShare>> m_result;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

// Opens the dialog over `parent`'s window and waits: the edited list on Save, none on Cancel.
// Stores nothing.
QCoro::Task<std::optional<QList<ScheduledShare>>> showScheduleManagerDialog(QWidget* parent,
                                                                            QList<ScheduledShare> schedules,
                                                                            QString message, QString language,
                                                                            const platform::Clock& clock);
// The new entry on "Save Schedule", none on Cancel.
QCoro::Task<std::optional<ScheduledShare>>
showNewScheduleDialog(QWidget* parent, QString message, QString language, const platform::Clock& clock);

}  // namespace vexa::app
