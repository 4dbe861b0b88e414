#include "app/communication/schedule_manager_dialog.h"

#include "app/communication/communication_texts.h"
#include "app/communication/fitting_scroll_area.h"
#include "app/communication/schedule_pickers.h"
#include "app/kit/app_language.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/material_icons.h"
#include "app/ui/vexa_theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa::app {

namespace {

namespace texts {
const CommunicationText schedules{"Schedules", "排程", "计划", "Programas"};
const CommunicationText note{
    "VexaAI must remain running for scheduled messages and reminders.",
    "VexaAI 必須保持執行，排程訊息與提醒才會送出。", "VexaAI 必须保持运行，定时消息和提醒才会发出。",
    "VexaAI debe permanecer en ejecución para los mensajes programados y los recordatorios."};
const CommunicationText empty{"No schedules have been created.", "尚未建立任何排程。", "尚未创建任何计划。",
                              "No se ha creado ningún programa."};
const CommunicationText deleteSchedule{"Delete schedule", "刪除排程", "删除计划", "Eliminar programa"};
const CommunicationText addSchedule{"Add Schedule…", "新增排程…", "添加计划…", "Agregar programa…"};
const CommunicationText addTitle{"Add Schedule", "新增排程", "添加计划", "Agregar programa"};
const CommunicationText noText{
    "No text was found in Chat Center. Enter the scheduled message below, or review “Share Profiles” in "
    "Settings.",
    "在 Chat Center 中找不到文字。請在下方輸入排程訊息，或到「設定」查看「分享設定檔」。",
    "在 Chat Center 中未找到文字。请在下方输入定时消息，或在“设置”中查看“分享配置文件”。",
    "No se encontró texto en Chat Center. Escriba abajo el mensaje programado o revise “Perfiles para "
    "compartir” "
    "en Configuración."};
const CommunicationText message{"Message", "訊息", "消息", "Mensaje"};
const CommunicationText repeat{"Repeat", "重複", "重复", "Repetir"};
const CommunicationText saveSchedule{"Save Schedule", "儲存排程", "保存计划", "Guardar programa"};
}  // namespace texts

QPushButton* actionButton(const QString& text, const QString& key) {
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setAutoDefault(false);
    return button;
}

QLabel* plainLabel(const QString& text, const QString& key) {
    auto* label = new QLabel(text);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

FittingScrollArea* scrollingColumn(const QString& key, int width, QVBoxLayout*& layout) {
    auto* scroll = new FittingScrollArea;
    scroll->setObjectName(key);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(width);
    auto* column = new QWidget(scroll);
    layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(8);
    scroll->setWidget(column);
    return scroll;
}

}  // namespace

// ---- States

ScheduleManagerDialogState::ScheduleManagerDialogState(QList<ScheduledShare> schedules, QObject* parent)
    : QObject(parent), m_schedules(std::move(schedules)) {}

QString ScheduleManagerDialogState::dateTimeLabel(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return communicationDateText(local) + QStringLiteral("  ") + communicationTimeText(local);
}

void ScheduleManagerDialogState::setActive(int index, bool active) {
    if (index < 0 || index >= m_schedules.size())
        return;
    m_schedules[index] = m_schedules[index].copyWith({.isActive = active});
    emit changed();
}

void ScheduleManagerDialogState::removeAt(int index) {
    if (index < 0 || index >= m_schedules.size())
        return;
    m_schedules.removeAt(index);
    emit changed();
}

void ScheduleManagerDialogState::add(const ScheduledShare& entry) {
    m_schedules.append(entry);
    std::stable_sort(
        m_schedules.begin(), m_schedules.end(),
        [](const ScheduledShare& a, const ScheduledShare& b) { return a.scheduledAt < b.scheduledAt; });
    emit changed();
}

const QStringList& NewScheduleDialogState::repeats() {
    static const QStringList list{QStringLiteral("Once"), QStringLiteral("Daily"),
                                  QStringLiteral("Weekdays")};
    return list;
}

NewScheduleDialogState::NewScheduleDialogState(QString message, const platform::Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_message(std::move(message)), m_repeat(repeats().first()) {
    const QDateTime ahead = m_clock.now().toLocalTime().addSecs(kLeadSeconds);
    m_scheduledAt = QDateTime(ahead.date(), QTime(ahead.time().hour(), ahead.time().minute()));
}

void NewScheduleDialogState::setMessage(const QString& message) {
    m_message = message;
    emit changed();
}

void NewScheduleDialogState::setRepeat(const std::optional<QString>& repeat) {
    m_repeat = repeat.value_or(repeats().first());
    emit changed();
}

void NewScheduleDialogState::setDate(const QDate& date) {
    m_scheduledAt = QDateTime(date, QTime(m_scheduledAt.time().hour(), m_scheduledAt.time().minute()));
    emit changed();
}

void NewScheduleDialogState::setTime(const QTime& time) {
    m_scheduledAt = QDateTime(m_scheduledAt.date(), QTime(time.hour(), time.minute()));
    emit changed();
}

QDate NewScheduleDialogState::firstPickableDate() const { return m_clock.now().toLocalTime().date(); }

QDate NewScheduleDialogState::lastPickableDate() const {
    return m_clock.now().toLocalTime().addDays(kPickableDays).date();
}

bool NewScheduleDialogState::canSave() const {
    return !m_message.trimmed().isEmpty() && m_scheduledAt > m_clock.now();
}

std::optional<ScheduledShare> NewScheduleDialogState::save() const {
    if (!canSave())
        return std::nullopt;
    return ScheduledShare{ScheduledShare::newId(), m_message.trimmed(), m_scheduledAt, m_repeat, true};
}

// ---- Add Schedule dialog

namespace {

DraggableDialogOptions newScheduleOptions(QWidget* parent, const QString& language, const QString& message) {
    const QColor colour = vexaThemeOf(parent).textColor;
    QVBoxLayout* layout = nullptr;
    FittingScrollArea* content =
        scrollingColumn(QStringLiteral("new-schedule-content"), NewScheduleDialog::kContentWidth, layout);
    QLabel* note = plainLabel(texts::noText.in(language), QStringLiteral("new-schedule-note"));
    note->setVisible(message.trimmed().isEmpty());
    layout->addWidget(note);
    layout->addWidget(plainLabel(texts::message.in(language), QStringLiteral("new-schedule-message-label")));
    auto* field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("new-schedule-message"));
    field->setAccessibleName(texts::message.in(language));
    field->setPlainText(message);
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(3 * line + 12);
    field->setMaximumHeight(7 * line + 12);
    layout->addWidget(field);

    auto* row = new QHBoxLayout;
    auto* date = new QPushButton(MaterialIcons::shared().icon(QStringLiteral("calendar_today"), 18, colour),
                                 QString());
    date->setObjectName(QStringLiteral("new-schedule-date"));
    auto* time =
        new QPushButton(MaterialIcons::shared().icon(QStringLiteral("schedule"), 18, colour), QString());
    time->setObjectName(QStringLiteral("new-schedule-time"));
    for (QPushButton* button : {date, time}) {
        button->setAutoDefault(false);
        row->addWidget(button, 1);
    }
    layout->addLayout(row);

    layout->addWidget(plainLabel(texts::repeat.in(language), QStringLiteral("new-schedule-repeat-label")));
    auto* repeat = new QComboBox;
    repeat->setObjectName(QStringLiteral("new-schedule-repeat"));
    repeat->setAccessibleName(texts::repeat.in(language));
    for (const QString& choice : NewScheduleDialogState::repeats())
        repeat->addItem(choice, choice);  // the stored values, shown as they are in every language
    layout->addWidget(repeat);
    layout->addStretch(1);

    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(texts::addTitle.in(language));
    options.content = content;
    auto* save = actionButton(texts::saveSchedule.in(language), QStringLiteral("new-schedule-save"));
    markFilledButton(save);
    options.actions = {
        actionButton(communication_texts::cancel.in(language), QStringLiteral("new-schedule-cancel")), save};
    return options;
}

}  // namespace

NewScheduleDialog::NewScheduleDialog(QWidget* parent, QString message, QString language,
                                     const platform::Clock& clock)
    : DraggableDialog(parent, newScheduleOptions(parent, language, message)),
      m_state(new NewScheduleDialogState(message, clock, this)), m_language(std::move(language)) {
    setObjectName(QStringLiteral("new-schedule-dialog"));
    setLayoutDirection(AppLanguage::textDirection(m_language));
    m_message = findChild<QPlainTextEdit*>(QStringLiteral("new-schedule-message"));
    m_date = findChild<QPushButton*>(QStringLiteral("new-schedule-date"));
    m_time = findChild<QPushButton*>(QStringLiteral("new-schedule-time"));
    m_repeat = findChild<QComboBox*>(QStringLiteral("new-schedule-repeat"));
    m_save = findChild<QPushButton*>(QStringLiteral("new-schedule-save"));
    connect(m_message, &QPlainTextEdit::textChanged, m_state,
            [this] { m_state->setMessage(m_message->toPlainText()); });
    connect(m_repeat, &QComboBox::activated, m_state, [this](int index) {
        const QVariant value = m_repeat->itemData(index);
        m_state->setRepeat(value.isValid() ? std::optional(value.toString()) : std::nullopt);
    });
    connect(m_date, &QPushButton::clicked, this, [this] { chooseDate(); });
    connect(m_time, &QPushButton::clicked, this, [this] { chooseTime(); });
    connect(findChild<QPushButton*>(QStringLiteral("new-schedule-cancel")), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &NewScheduleDialog::save);
    connect(m_state, &NewScheduleDialogState::changed, this, &NewScheduleDialog::render);
    render();
}

void NewScheduleDialog::render() {
    const NewScheduleDialogState& s = *m_state;
    m_date->setText(communicationDateText(s.scheduledAt()));
    m_time->setText(communicationTimeText(s.scheduledAt()));
    const QSignalBlocker block(m_repeat);
    m_repeat->setCurrentIndex(m_repeat->findData(s.repeat()));
    m_save->setEnabled(s.canSave());
}

void NewScheduleDialog::save() {
    if (std::optional<ScheduledShare> entry = m_state->save()) {
        m_result = std::move(entry);
        accept();
    }
}

QCoro::Task<> NewScheduleDialog::chooseDate() {
    const QPointer<NewScheduleDialog> self(this);
    QCoro::Task<std::optional<QDate>> picking =
        pickScheduleDate(this, m_language, m_state->firstPickableDate(), m_state->lastPickableDate(),
                         m_state->scheduledAt().date());
    const std::optional<QDate> date = co_await picking;
    if (self && date)
        m_state->setDate(*date);
}

QCoro::Task<> NewScheduleDialog::chooseTime() {
    const QPointer<NewScheduleDialog> self(this);
    QCoro::Task<std::optional<QTime>> picking =
        pickScheduleTime(this, m_language, m_state->scheduledAt().time());
    const std::optional<QTime> time = co_await picking;
    if (self && time)
        m_state->setTime(*time);
}

QCoro::Task<std::optional<ScheduledShare>>
showNewScheduleDialog(QWidget* parent, QString message, QString language, const platform::Clock& clock) {
    return openForResult(new NewScheduleDialog(parent, std::move(message), std::move(language), clock));
}

// ---- Schedules dialog

namespace {

DraggableDialogOptions managerOptions(QWidget* parent, const QString& language) {
    const QColor colour = vexaThemeOf(parent).textColor;
    QVBoxLayout* layout = nullptr;
    FittingScrollArea* content =
        scrollingColumn(QStringLiteral("schedule-content"), ScheduleManagerDialog::kContentWidth, layout);
    layout->addWidget(plainLabel(texts::note.in(language), QStringLiteral("schedule-note")));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("schedule-list"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    auto* add = new QPushButton(MaterialIcons::shared().icon(QStringLiteral("alarm"), 18, colour),
                                texts::addSchedule.in(language));
    add->setObjectName(QStringLiteral("schedule-add"));
    add->setAutoDefault(false);
    layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addStretch(1);

    DraggableDialogOptions options;
    options.title =
        DraggableDialog::iconTitle(QStringLiteral("schedule"), texts::schedules.in(language), colour);
    options.content = content;
    auto* save = actionButton(communication_texts::save.in(language), QStringLiteral("schedule-save"));
    markFilledButton(save);
    options.actions = {
        actionButton(communication_texts::cancel.in(language), QStringLiteral("schedule-cancel")), save};
    return options;
}

}  // namespace

ScheduleManagerDialog::ScheduleManagerDialog(QWidget* parent, QList<ScheduledShare> schedules,
                                             QString message, QString language, const platform::Clock& clock)
    : DraggableDialog(parent, managerOptions(parent, language)),
      m_state(new ScheduleManagerDialogState(std::move(schedules), this)), m_message(std::move(message)),
      m_language(std::move(language)), m_clock(clock) {
    setObjectName(QStringLiteral("schedule-manager-dialog"));
    setLayoutDirection(AppLanguage::textDirection(m_language));
    m_list = findChild<QWidget*>(QStringLiteral("schedule-list"));
    m_listLayout = qobject_cast<QVBoxLayout*>(m_list->layout());
    connect(findChild<QPushButton*>(QStringLiteral("schedule-add")), &QPushButton::clicked, this,
            [this] { addSchedule(); });
    connect(findChild<QPushButton*>(QStringLiteral("schedule-cancel")), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(findChild<QPushButton*>(QStringLiteral("schedule-save")), &QPushButton::clicked, this, [this] {
        m_result = m_state->schedules();
        accept();
    });
    connect(m_state, &ScheduleManagerDialogState::changed, this, &ScheduleManagerDialog::render);
    render();
}

void ScheduleManagerDialog::render() {
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<ScheduledShare>& schedules = m_state->schedules();
    if (schedules.isEmpty()) {
        m_listLayout->addWidget(plainLabel(texts::empty.in(m_language), QStringLiteral("schedule-empty")));
        return;
    }
    const VexaTheme theme = vexaThemeOf(this);
    for (int index = 0; index < schedules.size(); ++index) {
        const ScheduledShare& entry = schedules.at(index);
        auto* card = new QFrame(m_list);
        card->setObjectName(QStringLiteral("schedule-card"));
        card->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(card);
        auto* active = new QCheckBox(card);
        active->setObjectName(QStringLiteral("schedule-active"));
        active->setChecked(entry.isActive);
        row->addWidget(active, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        QLabel* message = plainLabel(QString(), QStringLiteral("schedule-message"));
        // At most two lines: one line's text run on to twice the width, then cut.
        QString flat = entry.message;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        message->setText(message->fontMetrics().elidedText(flat, Qt::ElideRight, 2 * (kContentWidth - 160)));
        message->setToolTip(entry.message);
        texts->addWidget(message);
        texts->addWidget(plainLabel(ScheduleManagerDialogState::dateTimeLabel(entry.scheduledAt) +
                                        QStringLiteral("  \u2022  ") + entry.repeat,
                                    QStringLiteral("schedule-when")));
        row->addLayout(texts, 1);
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("schedule-delete"));
        remove->setIcon(MaterialIcons::shared().icon(QStringLiteral("delete"), 18, theme.textColor));
        remove->setToolTip(texts::deleteSchedule.in(m_language));
        remove->setAccessibleName(remove->toolTip());
        row->addWidget(remove, 0, Qt::AlignTop);
        QPointer<ScheduleManagerDialogState> s = m_state;
        // Deferred: the handler deletes the card it sits in.
        connect(active, &QCheckBox::toggled, this, [s, index](bool on) {
            QMetaObject::invokeMethod(
                s, [s, index, on] { s->setActive(index, on); }, Qt::QueuedConnection);
        });
        connect(remove, &QToolButton::clicked, this, [s, index] {
            QMetaObject::invokeMethod(
                s, [s, index] { s->removeAt(index); }, Qt::QueuedConnection);
        });
        m_listLayout->addWidget(card);
    }
}

QCoro::Task<> ScheduleManagerDialog::addSchedule() {
    const QPointer<ScheduleManagerDialog> self(this);
    QCoro::Task<std::optional<ScheduledShare>> adding =
        showNewScheduleDialog(this, m_message, m_language, m_clock);
    const std::optional<ScheduledShare> entry = co_await adding;
    if (self && entry)
        m_state->add(*entry);
}

QCoro::Task<std::optional<QList<ScheduledShare>>> showScheduleManagerDialog(QWidget* parent,
                                                                            QList<ScheduledShare> schedules,
                                                                            QString message, QString language,
                                                                            const platform::Clock& clock) {
    return openForResult(new ScheduleManagerDialog(parent, std::move(schedules), std::move(message),
                                                   std::move(language), clock));
}

}  // namespace vexa::app
