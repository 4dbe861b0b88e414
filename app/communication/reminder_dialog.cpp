#include "app/communication/reminder_dialog.h"

#include "app/communication/communication_texts.h"
#include "app/communication/schedule_pickers.h"
#include "app/kit/app_language.h"
#include "app/kit/whole_number.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa::app {

namespace {

namespace texts = communication_texts;

const CommunicationText kTitle{"Add Reminder", "新增提醒", "添加提醒", "Agregar recordatorio"};
const CommunicationText kMessage{"Reminder message", "提醒訊息", "提醒消息", "Mensaje del recordatorio"};
const CommunicationText kFrequency{"Frequency", "頻率", "频率", "Frecuencia"};
const CommunicationText kUnit{"Unit", "單位", "单位", "Unidad"};
const CommunicationText kSaveReminder{"Save Reminder", "儲存提醒", "保存提醒", "Guardar recordatorio"};

// The span of dates this program can hold (as the schedule store reads them); a repeat step
// longer than that can never be added to a time.
constexpr qint64 kMaxStepMs = 8'640'000'000'000'000;

qint64 unitMs(const QString& unit) {
    if (unit == QLatin1String("Minutes"))
        return 60'000;
    if (unit == QLatin1String("Hours"))
        return 3'600'000;
    if (unit == QLatin1String("Days"))
        return 86'400'000;
    return 604'800'000;
}

}  // namespace

// ---- State

const QStringList& ReminderDialogState::frequencies() {
    static const QStringList values{kNoteOnly,
                                    kOnce,
                                    QStringLiteral("Hourly"),
                                    QStringLiteral("Daily"),
                                    QStringLiteral("Weekly"),
                                    QStringLiteral("Monthly"),
                                    kCustom};
    return values;
}

const QStringList& ReminderDialogState::units() {
    static const QStringList values{QStringLiteral("Minutes"), QStringLiteral("Hours"),
                                    QStringLiteral("Days"), QStringLiteral("Weeks")};
    return values;
}

QString ReminderDialogState::frequencyLabel(const QString& language, const QString& frequency) {
    if (frequency == kNoteOnly)
        return QStringLiteral("0 — ") + texts::noteOnly.in(language);
    if (frequency == QLatin1String("Hourly"))
        return texts::hourly.in(language);
    if (frequency == QLatin1String("Daily"))
        return texts::daily.in(language);
    if (frequency == QLatin1String("Weekly"))
        return texts::weekly.in(language);
    if (frequency == QLatin1String("Monthly"))
        return texts::monthly.in(language);
    if (frequency == kCustom)
        return texts::custom.in(language);
    return texts::once.in(language);
}

QString ReminderDialogState::customUnitLabel(const QString& language, const QString& unit) {
    if (unit == QLatin1String("Minutes"))
        return texts::minutes.in(language);
    if (unit == QLatin1String("Hours"))
        return texts::hours.in(language);
    if (unit == QLatin1String("Days"))
        return texts::days.in(language);
    return texts::weeks.in(language);
}

std::optional<qint64> ReminderDialogState::parseCustomCount(const QString& text, const QString& unit) {
    const std::optional<qint64> count = parseWholeNumber(text);
    // Too large to compute counts as no number at all.
    if (!count || *count < 1 || *count > kMaxStepMs / unitMs(unit))
        return std::nullopt;
    return count;
}

ReminderDialogState::ReminderDialogState(const platform::Clock& clock, QObject* parent)
    : QObject(parent), m_when(clock) {}

void ReminderDialogState::setMessage(const QString& message) {
    if (message == m_message)
        return;
    m_message = message;
    emit changed();
}

void ReminderDialogState::setCustomCount(const QString& count) {
    if (count == m_customCount)
        return;
    m_customCount = count;
    emit changed();
}

void ReminderDialogState::setFrequency(const std::optional<QString>& frequency) {
    m_frequency = frequency && frequencies().contains(*frequency) ? *frequency : kOnce;
    emit changed();
}

void ReminderDialogState::setCustomUnit(const std::optional<QString>& unit) {
    m_customUnit = unit && units().contains(*unit) ? *unit : kDefaultUnit;
    emit changed();
}

void ReminderDialogState::setDate(const QDate& date) {
    m_when.setDate(date);
    emit changed();
}

void ReminderDialogState::setTime(const QTime& time) {
    m_when.setTime(time);
    emit changed();
}

bool ReminderDialogState::canSave() const {
    if (m_message.trimmed().isEmpty())
        return false;
    if (m_frequency != kNoteOnly && !m_when.isAhead())
        return false;
    return m_frequency != kCustom || parseCustomCount(m_customCount, m_customUnit).has_value();
}

std::optional<ScheduledShare> ReminderDialogState::save() const {
    if (!canSave())
        return std::nullopt;
    ScheduledShare entry;
    entry.id = ScheduledShare::newId();
    entry.message = m_message.trimmed();
    entry.scheduledAt = m_when.when();
    entry.repeat = m_frequency == kCustom
                       ? QStringLiteral("Every ") +
                             QString::number(*parseCustomCount(m_customCount, m_customUnit)) +
                             QLatin1Char(' ') + m_customUnit
                       : m_frequency;
    // A note is kept, never shown as due.
    entry.isActive = m_frequency != kNoteOnly;
    entry.isReminder = true;
    return entry;
}

// ---- Dialog

QString ReminderDialog::titleText(const QString& language) { return kTitle.in(language); }

namespace {

QPushButton* namedButton(const QString& text, const QString& key) {
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setAutoDefault(false);
    return button;
}

QWidget* buildContent(const QString& language) {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("reminder-content"));
    // 520 wide with the dialog's padding where the window has the room, narrower where it has
    // not: the strut asks for the width without insisting on it.
    content->setMaximumWidth(ReminderDialog::kWidth - 48);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addSpacerItem(
        new QSpacerItem(ReminderDialog::kWidth - 48, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));

    layout->addWidget(
        plainTextLabel(kMessage.in(language), content, QStringLiteral("reminder-message-label")));
    auto* message = new QPlainTextEdit(content);
    message->setObjectName(QStringLiteral("reminder-message"));
    message->setTabChangesFocus(true);
    layout->addWidget(message);

    auto* when = new QHBoxLayout();
    when->setSpacing(10);
    when->addWidget(namedButton(QString(), QStringLiteral("reminder-date")), 1);
    when->addWidget(namedButton(QString(), QStringLiteral("reminder-time")), 1);
    layout->addLayout(when);

    layout->addWidget(
        plainTextLabel(kFrequency.in(language), content, QStringLiteral("reminder-frequency-label")));
    auto* frequency = new QComboBox(content);
    frequency->setObjectName(QStringLiteral("reminder-frequency"));
    for (const QString& value : ReminderDialogState::frequencies())
        frequency->addItem(ReminderDialogState::frequencyLabel(language, value), value);
    layout->addWidget(frequency);

    auto* custom = new QWidget(content);
    custom->setObjectName(QStringLiteral("reminder-custom"));
    auto* customRow = new QHBoxLayout(custom);
    customRow->setContentsMargins(0, 0, 0, 0);
    customRow->setSpacing(10);
    auto* countColumn = new QVBoxLayout();
    countColumn->addWidget(plainTextLabel(communication_texts::every.in(language), custom));
    auto* count = new QLineEdit(custom);
    count->setObjectName(QStringLiteral("reminder-every"));
    count->setInputMethodHints(Qt::ImhDigitsOnly);
    countColumn->addWidget(count);
    customRow->addLayout(countColumn, 1);
    auto* unitColumn = new QVBoxLayout();
    unitColumn->addWidget(plainTextLabel(kUnit.in(language), custom));
    auto* unit = new QComboBox(custom);
    unit->setObjectName(QStringLiteral("reminder-unit"));
    for (const QString& value : ReminderDialogState::units())
        unit->addItem(ReminderDialogState::customUnitLabel(language, value), value);
    unitColumn->addWidget(unit);
    customRow->addLayout(unitColumn, 1);
    // Labels level, whatever the heights of the field and the drop-down.
    countColumn->addStretch(1);
    unitColumn->addStretch(1);
    layout->addWidget(custom);
    return content;
}

DraggableDialogOptions dialogOptions(const QString& language) {
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kTitle.in(language));
    options.title->setObjectName(QStringLiteral("reminder-title"));
    options.content = buildContent(language);
    options.actions = {
        namedButton(communication_texts::cancel.in(language), QStringLiteral("reminder-cancel")),
        namedButton(kSaveReminder.in(language), QStringLiteral("reminder-save"))};
    return options;
}

}  // namespace

ReminderDialog::ReminderDialog(QWidget* parent, QString language, const platform::Clock& clock)
    : DraggableDialog(parent, dialogOptions(language)), m_state(new ReminderDialogState(clock, this)),
      m_language(std::move(language)) {
    setObjectName(QStringLiteral("reminder-dialog"));
    setLayoutDirection(AppLanguage::textDirection(m_language));
    m_message = findChild<QPlainTextEdit*>(QStringLiteral("reminder-message"));
    m_date = findChild<QPushButton*>(QStringLiteral("reminder-date"));
    m_time = findChild<QPushButton*>(QStringLiteral("reminder-time"));
    m_frequency = findChild<QComboBox*>(QStringLiteral("reminder-frequency"));
    m_customRow = findChild<QWidget*>(QStringLiteral("reminder-custom"));
    m_count = findChild<QLineEdit*>(QStringLiteral("reminder-every"));
    m_unit = findChild<QComboBox*>(QStringLiteral("reminder-unit"));
    m_cancel = findChild<QPushButton*>(QStringLiteral("reminder-cancel"));
    m_save = findChild<QPushButton*>(QStringLiteral("reminder-save"));
    markFilledButton(m_save);

    const VexaTheme theme = vexaThemeOf(this);
    m_date->setIcon(materialIconOr(this, QStringLiteral("calendar_today|event"), 18, theme.buttonForeground));
    m_time->setIcon(materialIconOr(this, QStringLiteral("schedule|access_time"), 18, theme.buttonForeground));

    m_count->setText(m_state->customCount());
    connect(m_state, &ReminderDialogState::changed, this, &ReminderDialog::render);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        fitMessageHeight();
        m_state->setMessage(m_message->toPlainText());
    });
    connect(m_count, &QLineEdit::textChanged, m_state, &ReminderDialogState::setCustomCount);
    connect(m_frequency, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_frequency->itemData(index);
        m_state->setFrequency(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_unit->itemData(index);
        m_state->setCustomUnit(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    connect(m_date, &QPushButton::clicked, this, [this] { chooseDate(); });
    connect(m_time, &QPushButton::clicked, this, [this] { chooseTime(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &ReminderDialog::save);
    fitMessageHeight();
    render();
    m_message->setFocus();
}

void ReminderDialog::fitMessageHeight() {
    // Two to five visible lines; longer messages scroll.
    int lines = 0;
    for (QTextBlock block = m_message->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 2, 5);
    const int frame = 2 * (m_message->frameWidth() + int(m_message->document()->documentMargin())) + 4;
    m_message->setFixedHeight(lines * m_message->fontMetrics().lineSpacing() + frame);
}

void ReminderDialog::render() {
    const ReminderDialogState& s = *m_state;
    m_date->setText(communicationDateText(s.when()));
    m_time->setText(communicationTimeText(s.when()));
    {
        const QSignalBlocker blockFrequency(m_frequency);
        m_frequency->setCurrentIndex(m_frequency->findData(s.frequency()));
        const QSignalBlocker blockUnit(m_unit);
        m_unit->setCurrentIndex(m_unit->findData(s.customUnit()));
    }
    // Hidden, the custom fields keep their values for when "Custom…" comes back.
    const bool custom = s.frequency() == ReminderDialogState::kCustom;
    if (m_customRow->isVisibleTo(this) != custom) {
        m_customRow->setVisible(custom);
        adjustSize();
    }
    m_save->setEnabled(s.canSave());
}

void ReminderDialog::save() {
    // Judged again now: the button may still show enabled from an earlier rebuild.
    if (std::optional<ScheduledShare> entry = m_state->save()) {
        m_result = std::move(entry);
        accept();
    }
}

QCoro::Task<> ReminderDialog::chooseDate() {
    return chooseScheduleDate(this, m_language, m_state->timeChoice(),
                              [state = m_state](const QDate& date) { state->setDate(date); });
}

QCoro::Task<> ReminderDialog::chooseTime() {
    return chooseScheduleTime(this, m_language, m_state->timeChoice(),
                              [state = m_state](const QTime& time) { state->setTime(time); });
}

QCoro::Task<std::optional<ScheduledShare>> showReminderDialog(QWidget* parent, QString language,
                                                              const platform::Clock& clock) {
    return openForResult(new ReminderDialog(parent, std::move(language), clock));
}

}  // namespace vexa::app
