#include "app/communication/communication_center_page.h"

#include "app/communication/communication_texts.h"
#include "app/communication/reminder_dialog.h"
#include "app/kit/app_language.h"
#include "app/ui/flow_layout.h"
#include "app/ui/material_icons.h"
#include "app/ui/placeholder_page.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

// An on/off switch: a rounded track with a round thumb at the end that is "on".
class ToggleSwitch final : public QAbstractButton {
public:
    explicit ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {44, 24}; }
    void setColours(const QColor& on, const QColor& off, const QColor& thumb) {
        m_on = on;
        m_off = off;
        m_thumb = thumb;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
        QColor fill = isChecked() ? m_on : m_off;
        if (!isEnabled())
            fill.setAlphaF(0.38f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double d = height() - 4;
        const bool right = isChecked() != (layoutDirection() == Qt::RightToLeft);
        const QRectF knob(right ? width() - d - 2 : 2, 2, d, d);
        QColor thumb = m_thumb;
        if (!isEnabled())
            thumb.setAlphaF(0.6f);
        painter.setBrush(thumb);
        painter.drawEllipse(knob);
    }

private:
    QColor m_on = Qt::darkGreen;
    QColor m_off = Qt::gray;
    QColor m_thumb = Qt::white;
};

QLabel* heading(const QString& text, QWidget* parent, double factor, const QString& key = {}) {
    QLabel* label = plainTextLabel(text, parent, key);
    QFont font = parent->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QFrame* card(QWidget* parent, const QString& key) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(key);
    frame->setProperty("vexaCommunicationCard", true);
    return frame;
}

QLabel* iconLabel(QWidget* parent, const QString& glyphs, const QColor& colour, int size) {
    auto* label = new QLabel(parent);
    const QIcon icon = materialIconOr(parent, glyphs, size, colour);
    label->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(size, size));
    label->setVisible(!icon.isNull());
    return label;
}

}  // namespace

QString CommunicationCenterPage::titleText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Communication Center"), QStringLiteral("通訊中心"),
                          QStringLiteral("通讯中心"), QStringLiteral("Centro de Comunicaciones"));
}

QString CommunicationCenterPage::t(const char* english, const char* traditional, const char* simplified,
                                   const char* spanish) const {
    return CommunicationText{english, traditional, simplified, spanish}.in(m_args.language);
}

CommunicationCenterPage::CommunicationCenterPage(CommunicationCenterPageArgs args, QWidget* parent,
                                                 const platform::Clock& clock,
                                                 const PeriodicTimerFactory& timerFactory)
    : QWidget(parent), m_args(std::move(args)),
      m_refreshTimer(timerFactory ? timerFactory() : std::make_unique<QtPeriodicTimer>()) {
    setObjectName(QStringLiteral("communication-center-page"));
    m_state = new CommunicationCenterPageState(this, clock, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("communication-center-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    m_column = new QWidget(scroll);
    m_column->setObjectName(QStringLiteral("communication-center-column"));
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    scroll->setWidget(m_column);

    connect(m_state, &CommunicationCenterPageState::changed, this, &CommunicationCenterPage::render);
    // The empty profile and list show until the store has been read.
    render();
    m_state->load();
    // A reminder answered in another window, or moved on by this window's own check, shows
    // here without the user leaving the page.
    m_refreshTimer->start(kRefreshInterval, [state = QPointer(m_state)] {
        if (state)
            state->refresh();
    });
}

void CommunicationCenterPage::setArgs(CommunicationCenterPageArgs args) {
    m_args = std::move(args);
    render();
}

void CommunicationCenterPage::render() {
    if (m_content) {
        // The old content may hold the switch or button whose click brought us here.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    setLayoutDirection(AppLanguage::textDirection(m_args.language));
    const VexaTheme theme = vexaThemeOf(this);

    QVBoxLayout* layout = buildContent(theme);

    // 1. Title and purpose.
    addTitle(layout);
    layout->addSpacing(18);

    // 2. The feature cards, wrapping when the window is narrow.
    layout->addWidget(featureCards(theme));
    layout->addSpacing(26);

    // 3. The communication profile.
    layout->addWidget(heading(t("Communication Profile", "通訊設定檔", "通信配置", "Perfil de comunicación"),
                              m_content, 1.25, QStringLiteral("communication-center-profile-heading")));
    layout->addSpacing(10);
    layout->addWidget(profileCard(m_content));
    layout->addSpacing(26);

    // 4. Reminders and notes, whether or not scheduling is switched on.
    layout->addWidget(heading(t("Reminders and Notes", "提醒與記事", "提醒与记事", "Recordatorios y notas"),
                              m_content, 1.25, QStringLiteral("communication-center-list-heading")));
    layout->addSpacing(10);
    addNotice(layout);
    layout->addWidget(remindersList());

    m_layout->insertWidget(0, m_content);
}

// A new, empty content widget styled for the theme; answers its layout.
QVBoxLayout* CommunicationCenterPage::buildContent(const VexaTheme& theme) {
    m_content = new QWidget(m_column);
    m_content->setObjectName(QStringLiteral("communication-center-content"));
    m_content->setStyleSheet(
        QStringLiteral(
            "QFrame[vexaCommunicationCard=\"true\"] { background: %1; border: 1px solid %2;"
            " border-radius: %3px; }"
            "QFrame[vexaCommunicationCard=\"true\"] QLabel { background: transparent; border: none; }"
            "QFrame[vexaCommunicationCard=\"true\"] QLabel[vexaChip=\"true\"] { border: 1px solid %4;"
            " border-radius: 8px; padding: 1px 8px; }")
            .arg(css(theme.cardColor), css(theme.cardOutline))
            .arg(theme.cardRadius)
            .arg(css(theme.chipOutline)));
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void CommunicationCenterPage::addTitle(QVBoxLayout* layout) {
    layout->addWidget(
        heading(titleText(m_args.language), m_content, 1.6, QStringLiteral("communication-center-title")));
    layout->addSpacing(6);
    layout->addWidget(plainTextLabel(
        t("Share information now, create reminders, and prepare future communication "
          "schedules.",
          "立即分享資訊、建立提醒，並準備未來的通訊排程。", "立即分享信息、创建提醒，并准备未来的通信计划。",
          "Comparta información ahora, cree recordatorios y prepare futuras "
          "programaciones de comunicación."),
        m_content, QStringLiteral("communication-center-description")));
}

// Share Now, and with scheduling on, Reminder and Scheduled Messages.
QWidget* CommunicationCenterPage::featureCards(const VexaTheme& theme) {
    auto* features = new QWidget(m_content);
    features->setObjectName(QStringLiteral("communication-center-features"));
    auto* flow = new FlowLayout(kCardGap, kCardGap, features);
    auto* share = new QPushButton(t("Share Now…", "立即分享…", "立即分享…", "Compartir ahora…"));
    share->setObjectName(QStringLiteral("communication-center-share-now"));
    markFilledButton(share);
    share->setIcon(materialIconOr(this, QStringLiteral("share"), 18, theme.filledButtonForeground));
    connect(share, &QPushButton::clicked, this, [this] { runCallback(m_args.onShareNow); });
    flow->addWidget(
        featureCard(share,
                    t("Prepare recipients, messages, links, and files in any order.",
                      "以任意順序準備收件者、訊息、連結和檔案。", "按任意顺序准备收件人、消息、链接和文件。",
                      "Prepare destinatarios, mensajes, enlaces y archivos en cualquier orden."),
                    QStringLiteral("share"), t("Share Now", "立即分享", "立即分享", "Compartir ahora"),
                    QString(), QStringLiteral("communication-center-card-share"), features));
    if (m_args.communicationSchedulingEnabled) {
        auto* reminder =
            new QPushButton(t("Add Reminder…", "新增提醒…", "添加提醒…", "Agregar recordatorio…"));
        reminder->setObjectName(QStringLiteral("communication-center-add-reminder"));
        markFilledButton(reminder);
        reminder->setIcon(materialIconOr(this, QStringLiteral("alarm"), 18, theme.filledButtonForeground));
        connect(reminder, &QPushButton::clicked, this, [this] { m_state->addReminder(m_args.language); });
        flow->addWidget(featureCard(
            reminder,
            t("Create a note or repeating reminder. Select “Received” when it appears.",
              "建立記事或重複提醒。出現時請選擇「已收到」。", "创建记事或重复提醒。出现时请选择“已收到”。",
              "Cree una nota o un recordatorio repetido. Seleccione «Recibido» cuando aparezca."),
            QStringLiteral("alarm"), t("Reminder", "提醒", "提醒", "Recordatorio"), QString(),
            QStringLiteral("communication-center-card-reminder"), features));

        auto* schedules =
            new QPushButton(t("Open Schedules…", "開啟排程…", "打开计划…", "Abrir programaciones…"));
        schedules->setObjectName(QStringLiteral("communication-center-open-schedules"));
        schedules->setIcon(materialIconOr(this, QStringLiteral("schedule"), 18, theme.buttonForeground));
        connect(schedules, &QPushButton::clicked, this, [this] { runCallback(m_args.onOpenSchedules); });
        flow->addWidget(
            featureCard(schedules,
                        t("Create and test scheduled communication before public activation.",
                          "在正式啟用前建立並測試排程通訊。", "在正式启用前创建并测试计划通信。",
                          "Cree y pruebe la comunicación programada antes de su activación pública."),
                        QStringLiteral("schedule"),
                        t("Scheduled Messages", "排程訊息", "计划消息", "Mensajes programados"),
                        t("Testing", "測試中", "测试中", "En prueba"),
                        QStringLiteral("communication-center-card-schedules"), features));
    }
    return features;
}

// Why the user's last change of the profile or the list could not be saved, above the list.
void CommunicationCenterPage::addNotice(QVBoxLayout* layout) {
    if (m_state->notice().isEmpty())
        return;
    QLabel* notice = plainTextLabel(
        t("Your change was not saved.", "您的變更未儲存。", "您的更改未保存。", "Su cambio no se guardó.") +
            QLatin1Char(' ') + m_state->notice(),
        m_content, QStringLiteral("communication-center-notice"));
    // The page's style sheet decides label colours: a palette alone would not show.
    notice->setStyleSheet(QStringLiteral("color: %1;").arg(css(vexaThemeOf(this).scheme.error)));
    layout->addWidget(notice);
    layout->addSpacing(10);
}

// One card per reminder or schedule, or one that says there are none.
QWidget* CommunicationCenterPage::remindersList() {
    auto* list = new QWidget(m_content);
    list->setObjectName(QStringLiteral("communication-center-list"));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    if (m_state->schedules().isEmpty()) {
        QFrame* empty = card(list, QStringLiteral("communication-center-empty"));
        auto* emptyLayout = new QVBoxLayout(empty);
        emptyLayout->setContentsMargins(16, 14, 16, 14);
        emptyLayout->addWidget(
            plainTextLabel(t("No reminders or schedules have been created.", "尚未建立任何提醒或排程。",
                             "尚未创建任何提醒或计划。", "No se han creado recordatorios ni programaciones."),
                           empty));
        listLayout->addWidget(empty);
    } else {
        for (const ScheduledShare& entry : m_state->schedules())
            listLayout->addWidget(entryCard(entry, list));
    }
    return list;
}

QWidget* CommunicationCenterPage::featureCard(QPushButton* button, const QString& description,
                                              const QString& icon, const QString& title,
                                              const QString& status, const QString& key, QWidget* parent) {
    const VexaTheme theme = vexaThemeOf(this);
    QFrame* frame = card(parent, key);
    frame->setFixedWidth(kCardWidth);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(8);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    titleRow->addWidget(iconLabel(frame, icon, theme.scheme.primary, 22));
    titleRow->addWidget(heading(title, frame, 1.1, key + QStringLiteral("-title")), 1);
    if (!status.isEmpty()) {
        QLabel* chip = plainTextLabel(status, frame, key + QStringLiteral("-status"));
        chip->setWordWrap(false);
        chip->setProperty("vexaChip", true);
        titleRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    layout->addLayout(titleRow);
    QLabel* text = plainTextLabel(description, frame, key + QStringLiteral("-description"));
    // Two lines of room, so the cards of a row keep their buttons level.
    text->setMinimumHeight(2 * text->fontMetrics().lineSpacing());
    text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    layout->addWidget(text);
    button->setParent(frame);
    button->setAutoDefault(false);
    layout->addWidget(button, 0, Qt::AlignLeading);
    return frame;
}

QWidget* CommunicationCenterPage::profileCard(QWidget* parent) {
    const VexaTheme theme = vexaThemeOf(this);
    const ShareProfile& profile = m_state->profile();
    QFrame* frame = card(parent, QStringLiteral("communication-center-profile"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(iconLabel(frame, QStringLiteral("account_circle"), theme.scheme.primary, 32), 0,
                   Qt::AlignTop);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(4);
    const QString notSpecified = t("Not specified", "未指定", "未指定", "No especificado");
    const QString name = profile.senderName.trimmed();
    const QString email = profile.senderEmail.trimmed();
    lines->addWidget(plainTextLabel(t("Sender", "寄件者", "发件人", "Remitente") + QStringLiteral(": ") +
                                        (name.isEmpty() ? notSpecified : name),
                                    frame, QStringLiteral("communication-center-sender")));
    lines->addWidget(plainTextLabel(t("Email", "電子郵件", "电子邮件", "Correo electrónico") +
                                        QStringLiteral(": ") + (email.isEmpty() ? notSpecified : email),
                                    frame, QStringLiteral("communication-center-email")));
    lines->addWidget(plainTextLabel(
        t("Email, X, Facebook, and WhatsApp handoff is available for testing. WeChat and LINE will be added "
          "when "
          "ready.",
          "電子郵件、X、Facebook 和 WhatsApp 轉交功能可供測試。WeChat 和 LINE 將在準備就緒後加入。",
          "电子邮件、X、Facebook 和 WhatsApp 转交功能可供测试。微信和 LINE 将在准备就绪后加入。",
          "La entrega a correo electrónico, X, Facebook y WhatsApp está disponible para pruebas. WeChat y "
          "LINE "
          "se añadirán cuando estén listos."),
        frame, QStringLiteral("communication-center-handoff")));
    row->addLayout(lines, 1);
    auto* edit = new QPushButton(t("Edit Profile…", "編輯設定檔…", "编辑配置…", "Editar perfil…"), frame);
    edit->setObjectName(QStringLiteral("communication-center-edit-profile"));
    edit->setAutoDefault(false);
    edit->setIcon(materialIconOr(this, QStringLiteral("edit"), 18, theme.buttonForeground));
    connect(edit, &QPushButton::clicked, this, [this] { m_state->editProfile(m_args.language); });
    row->addWidget(edit, 0, Qt::AlignVCenter);
    return frame;
}

QWidget* CommunicationCenterPage::entryCard(const ScheduledShare& entry, QWidget* parent) {
    const VexaTheme theme = vexaThemeOf(this);
    QFrame* frame = card(parent, QStringLiteral("communication-center-entry"));
    frame->setProperty("vexaEntryId", entry.id);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 10, 16, 10);
    row->setSpacing(14);
    auto* toggle = new ToggleSwitch(frame);
    toggle->setObjectName(QStringLiteral("communication-center-entry-switch"));
    // The thumb in the colour that reads on the primary: white on Black's light mint would vanish.
    toggle->setColours(theme.scheme.primary, theme.scheme.outline, theme.selectedText);
    // A note is never due: its switch stays off and cannot be turned on here.
    const bool note = entry.repeat == ReminderDialogState::kNoteOnly;
    toggle->setChecked(!note && entry.isActive);
    toggle->setEnabled(!note);
    if (!note) {
        const ScheduledShare switched = entry;
        connect(toggle, &QAbstractButton::toggled, this, [this, switched](bool value) {
            // The switch goes with the rebuild that follows.
            QTimer::singleShot(0, m_state, [state = QPointer(m_state), switched, value] {
                if (state)
                    state->setActive(switched, value);
            });
        });
    }
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(
        plainTextLabel(entry.message, frame, QStringLiteral("communication-center-entry-message")));
    QLabel* when = plainTextLabel(
        CommunicationCenterPageState::timeLabel(m_args.language, entry.scheduledAt) + QStringLiteral(" • ") +
            CommunicationCenterPageState::frequencyLabel(m_args.language, entry.repeat),
        frame, QStringLiteral("communication-center-entry-when"));
    QPalette muted = when->palette();
    muted.setColor(QPalette::WindowText, theme.scheme.onSurfaceVariant);
    when->setPalette(muted);
    texts->addWidget(when);
    row->addLayout(texts, 1);
    return frame;
}

void CommunicationCenterPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new appearance or text size reaches the page as these; draw with it once all are in.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange)
        QTimer::singleShot(0, this, [page = QPointer(this)] {
            if (page)
                page->render();
        });
}

}  // namespace vexa::app
