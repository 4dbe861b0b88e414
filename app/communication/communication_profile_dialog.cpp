#include "app/communication/communication_profile_dialog.h"

#include "app/communication/communication_texts.h"
#include "app/communication/email_address.h"
#include "app/communication/fitting_scroll_area.h"
#include "app/kit/app_language.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/plain_label.h"
#include "app/ui/vexa_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

const CommunicationText kTitle{"Communication Profile", "通訊設定檔", "通信配置", "Perfil de comunicación"};
const CommunicationText kNote{
    "This information remains on your computer and is not included in an AI prompt.",
    "此資訊保留在您的電腦上，不會包含在 AI 提示中。", "此信息保留在您的电脑上，不会包含在 AI 提示中。",
    "Esta información permanece en su equipo y no se incluye en ninguna instrucción "
    "para la IA."};
const CommunicationText kSenderName{"Sender name", "寄件者名稱", "发件人姓名", "Nombre del remitente"};
const CommunicationText kSenderEmail{"Sender email", "寄件者電子郵件", "发件人电子邮件",
                                     "Correo del remitente"};
const CommunicationText kRecipient{"Remembered Recipient ", "記住的收件者 ", "记住的收件人 ",
                                   "Destinatario recordado "};
const CommunicationText kAddressErrorText{"Please check every email address.", "請檢查每個電子郵件地址。",
                                          "请检查每个电子邮件地址。",
                                          "Revise todas las direcciones de correo electrónico."};

}  // namespace

// ---- State

CommunicationProfileDialogState::CommunicationProfileDialogState(ShareProfile profile, QObject* parent)
    : QObject(parent), m_profile(std::move(profile)), m_name(m_profile.senderName),
      m_email(m_profile.senderEmail) {
    for (int i = 0; i < kRecipientCount; ++i)
        m_recipients.append(i < m_profile.recipients.size() ? m_profile.recipients.at(i) : QString());
}

void CommunicationProfileDialogState::setRecipient(int index, const QString& recipient) {
    if (index >= 0 && index < kRecipientCount)
        m_recipients[index] = recipient;
}

std::optional<ShareProfile> CommunicationProfileDialogState::save() {
    QStringList addresses{m_email};
    addresses += m_recipients;
    for (const QString& address : std::as_const(addresses)) {
        if (!address.trimmed().isEmpty() && !isEmailAddress(address)) {
            m_errorText = kAddressError;
            emit changed();
            return std::nullopt;
        }
    }
    ShareProfile profile = m_profile;
    profile.senderName = m_name.trimmed();
    profile.senderEmail = m_email.trimmed();
    profile.recipients.clear();
    for (const QString& recipient : std::as_const(m_recipients))
        profile.recipients.append(recipient.trimmed());
    return profile;
}

// ---- Dialog

QString CommunicationProfileDialog::titleText(const QString& language) { return kTitle.in(language); }

namespace {

QPushButton* namedButton(const QString& text, const QString& key) {
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* labelledField(QVBoxLayout* layout, QWidget* parent, const QString& label, const QString& key) {
    layout->addWidget(plainTextLabel(label, parent, key + QStringLiteral("-label")));
    auto* field = new QLineEdit(parent);
    field->setObjectName(key);
    layout->addWidget(field);
    return field;
}

QWidget* buildContent(const QString& language) {
    // Room for the error line that a wrong address brings.
    auto* scroll = new FittingScrollArea(2);
    scroll->setObjectName(QStringLiteral("communication-profile-content"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(CommunicationProfileDialog::kWidth - 48);
    auto* column = new QWidget(scroll);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(6);
    layout->addWidget(
        plainTextLabel(kNote.in(language), column, QStringLiteral("communication-profile-note")));
    layout->addSpacing(6);
    labelledField(layout, column, kSenderName.in(language), QStringLiteral("communication-profile-name"));
    labelledField(layout, column, kSenderEmail.in(language), QStringLiteral("communication-profile-email"));
    for (int n = 1; n <= CommunicationProfileDialogState::kRecipientCount; ++n)
        labelledField(layout, column, kRecipient.in(language) + QString::number(n),
                      QStringLiteral("communication-profile-recipient-%1").arg(n));
    QLabel* error = plainTextLabel(QString(), column, QStringLiteral("communication-profile-error"));
    error->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(error);
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

DraggableDialogOptions dialogOptions(const QString& language) {
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kTitle.in(language));
    options.title->setObjectName(QStringLiteral("communication-profile-title"));
    options.content = buildContent(language);
    options.actions = {
        namedButton(communication_texts::cancel.in(language), QStringLiteral("communication-profile-cancel")),
        namedButton(communication_texts::save.in(language), QStringLiteral("communication-profile-save"))};
    return options;
}

}  // namespace

CommunicationProfileDialog::CommunicationProfileDialog(QWidget* parent, ShareProfile profile,
                                                       QString language)
    : DraggableDialog(parent, dialogOptions(language)),
      m_state(new CommunicationProfileDialogState(std::move(profile), this)),
      m_language(std::move(language)) {
    setObjectName(QStringLiteral("communication-profile-dialog"));
    setLayoutDirection(AppLanguage::textDirection(m_language));
    m_name = findChild<QLineEdit*>(QStringLiteral("communication-profile-name"));
    m_email = findChild<QLineEdit*>(QStringLiteral("communication-profile-email"));
    for (int n = 1; n <= CommunicationProfileDialogState::kRecipientCount; ++n)
        m_recipients.append(
            findChild<QLineEdit*>(QStringLiteral("communication-profile-recipient-%1").arg(n)));
    m_error = findChild<QLabel*>(QStringLiteral("communication-profile-error"));
    m_cancel = findChild<QPushButton*>(QStringLiteral("communication-profile-cancel"));
    m_save = findChild<QPushButton*>(QStringLiteral("communication-profile-save"));
    markFilledButton(m_save);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(css(vexaThemeOf(this).scheme.error)));

    m_name->setText(m_state->name());
    m_email->setText(m_state->email());
    for (int i = 0; i < CommunicationProfileDialogState::kRecipientCount; ++i)
        m_recipients.at(i)->setText(m_state->recipients().at(i));

    connect(m_state, &CommunicationProfileDialogState::changed, this, &CommunicationProfileDialog::render);
    connect(m_name, &QLineEdit::textChanged, m_state, &CommunicationProfileDialogState::setName);
    connect(m_email, &QLineEdit::textChanged, m_state, &CommunicationProfileDialogState::setEmail);
    for (int i = 0; i < CommunicationProfileDialogState::kRecipientCount; ++i)
        connect(m_recipients.at(i), &QLineEdit::textChanged, this,
                [this, i](const QString& text) { m_state->setRecipient(i, text); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &CommunicationProfileDialog::save);
    render();
}

void CommunicationProfileDialog::render() {
    const std::optional<QString>& error = m_state->errorText();
    m_error->setText(error && *error == CommunicationProfileDialogState::kAddressError
                         ? kAddressErrorText.in(m_language)
                         : error.value_or(QString()));
    m_error->setVisible(error.has_value());
    if (error) {
        // Once the line has its place in the layout.
        QTimer::singleShot(0, this, [this] {
            if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("communication-profile-content")))
                scroll->ensureWidgetVisible(m_error);
        });
    }
}

void CommunicationProfileDialog::save() {
    if (std::optional<ShareProfile> profile = m_state->save()) {
        m_result = std::move(profile);
        accept();
    }
}

QCoro::Task<std::optional<ShareProfile>> showCommunicationProfileDialog(QWidget* parent, ShareProfile profile,
                                                                        QString language) {
    return openForResult(new CommunicationProfileDialog(parent, std::move(profile), std::move(language)));
}

}  // namespace vexa::app
