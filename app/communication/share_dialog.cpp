#include "app/communication/share_dialog.h"

#include "app/communication/email_address.h"

#include "app/communication/communication_texts.h"
#include "app/communication/fitting_scroll_area.h"
#include "app/kit/app_language.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/material_icons.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/share_compose_address.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

namespace texts {
const CommunicationText note{
    "Before continuing, open and sign in to your account for the selected service. VexaAI does not save "
    "sign-in information for you.",
    "繼續之前，請開啟所選服務並登入您的帳戶。VexaAI 不會為您儲存登入資訊。",
    "继续之前，请打开所选服务并登录您的账户。VexaAI 不会为您保存登录信息。",
    "Antes de continuar, abra el servicio seleccionado e inicie sesión en su cuenta. VexaAI no guarda su "
    "información de inicio de sesión."};
const CommunicationText shareUsing{"Share using", "分享方式", "分享方式", "Compartir con"};
const CommunicationText preferredEmail{"Preferred Email Service", "偏好的電子郵件服務", "首选电子邮件服务",
                                       "Servicio de correo preferido"};
const CommunicationText siteAddress{"Email website address", "電子郵件網站位址", "电子邮件网站地址",
                                    "Dirección del sitio de correo"};
const CommunicationText senderName{"Sender name (optional)", "寄件者名稱（選填）", "发件人姓名（可选）",
                                   "Nombre del remitente (opcional)"};
const CommunicationText senderEmail{"Sender email (optional)", "寄件者電子郵件（選填）",
                                    "发件人电子邮件（可选）", "Correo del remitente (opcional)"};
const CommunicationText to{"To (optional)", "收件者（選填）", "收件人（可选）", "Para (opcional)"};
const CommunicationText toHint{"Separate multiple addresses with commas.", "多個位址請以逗號分隔。",
                               "多个地址请用逗号分隔。", "Separe varias direcciones con comas."};
const CommunicationText remembered{
    "Remembered recipients — selection is optional:", "已記住的收件者（可選擇）：",
    "已记住的收件人（可选择）：", "Destinatarios recordados — la selección es opcional:"};
const CommunicationText phone{"Phone number with country code (optional)", "含國碼的電話號碼（選填）",
                              "含国家代码的电话号码（可选）",
                              "Número de teléfono con código de país (opcional)"};
const CommunicationText link{"Web link (optional)", "網頁連結（選填）", "网页链接（可选）",
                             "Enlace web (opcional)"};
const CommunicationText subject{"Subject or title", "主旨或標題", "主题或标题", "Asunto o título"};
const CommunicationText message{"Message", "訊息", "消息", "Mensaje"};
const CommunicationText messageHint{"Enter or paste the message here.", "請在此輸入或貼上訊息。",
                                    "请在此输入或粘贴消息。", "Escriba o pegue el mensaje aquí."};
const CommunicationText addFile{"Add File…", "新增檔案…", "添加文件…", "Agregar archivo…"};
const CommunicationText openLocation{"Open Location", "開啟位置", "打开位置", "Abrir ubicación"};
const CommunicationText remove{"Remove", "移除", "移除", "Quitar"};
const CommunicationText continueEmail{"Continue with Email…", "以電子郵件繼續…", "通过电子邮件继续…",
                                      "Continuar con correo…"};
const CommunicationText customMissing{"Enter the custom email website address.",
                                      "請輸入自訂電子郵件網站位址。", "请输入自定义电子邮件网站地址。",
                                      "Introduzca la dirección del sitio de correo personalizado."};
const CommunicationText checkSender{"Please check the sender email address.", "請檢查寄件者電子郵件位址。",
                                    "请检查发件人电子邮件地址。",
                                    "Revise la dirección de correo del remitente."};
const CommunicationText checkTo{"Please check the To address.", "請檢查收件者位址。", "请检查收件人地址。",
                                "Revise la dirección de Para."};
const CommunicationText locationFailed{"The file location could not be opened.", "無法開啟檔案位置。",
                                       "无法打开文件位置。", "No se pudo abrir la ubicación del archivo."};
// On this desktop the default mail program is what opens, not a Windows service.
const CommunicationText defaultMail{"Default email program", "預設電子郵件程式", "默认电子邮件程序",
                                    "Programa de correo predeterminado"};
}  // namespace texts

QString checkFieldText(const QString& language, const QString& field) {
    return AppLanguage::t(language, QStringLiteral("Please check the ") + field + QStringLiteral(" address."),
                          QStringLiteral("請檢查 ") + field + QStringLiteral(" 位址。"),
                          QStringLiteral("请检查 ") + field + QStringLiteral(" 地址。"),
                          QStringLiteral("Revise la dirección de ") + field + QStringLiteral("."));
}

QString checkRecipientText(const QString& language, int slot) {
    const QString n = QString::number(slot);
    return AppLanguage::t(language, QStringLiteral("Please check Recipient ") + n + QStringLiteral("."),
                          QStringLiteral("請檢查收件者 ") + n + QStringLiteral("。"),
                          QStringLiteral("请检查收件人 ") + n + QStringLiteral("。"),
                          QStringLiteral("Revise el destinatario ") + n + QStringLiteral("."));
}

QString recipientLabel(const QString& language, int slot) {
    const QString n = QString::number(slot);
    return AppLanguage::t(language, QStringLiteral("Recipient ") + n, QStringLiteral("收件者 ") + n,
                          QStringLiteral("收件人 ") + n, QStringLiteral("Destinatario ") + n);
}

// The To, CC and BCC lines: split at every comma and semicolon, trimmed, empty pieces dropped.
QStringList addressPieces(const QString& line) {
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList pieces;
    for (const QString& piece : line.split(separators))
        if (!piece.trimmed().isEmpty())
            pieces.append(piece.trimmed());
    return pieces;
}

QLabel* plainLabel(const QString& text, const QString& key = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

QLineEdit* lineField(const QString& key, const QString& text, const QString& hint = {}) {
    auto* field = new QLineEdit(text);
    field->setObjectName(key);
    field->setPlaceholderText(hint);
    return field;
}

// A choice whose list opens just under its field. The style's own placement covers the field
// with the list and leans on where the toolkit believes this frameless dialog sits; after a
// window manager has placed the dialog itself, the list could open far from the field.
class ChoiceBox final : public QComboBox {
public:
    void showPopup() override {
        QComboBox::showPopup();
        QWidget* popup = view() ? view()->window() : nullptr;
        if (!popup || popup == window())
            return;
        QPoint at = mapToGlobal(QPoint(0, height()));
        // Above the field where the screen has no room below it.
        if (const QScreen* shown = screen();
            shown && at.y() + popup->height() > shown->availableGeometry().bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
        popup->move(at);
    }
};

// A labelled field in a column of its own.
QWidget* labelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QLabel* caption = plainLabel(label);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    field->setAccessibleName(label);
    return box;
}

QWidget* sideBySide(QWidget* left, QWidget* right) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

QPushButton* actionButton(const QString& text, const QString& key) {
    auto* button = new QPushButton(text);
    button->setObjectName(key);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---- State

const QStringList& ShareDialogState::services() {
    static const QStringList list{ShareRequest::kEmail, ShareRequest::kX, ShareRequest::kFacebook,
                                  ShareRequest::kWhatsApp};
    return list;
}

const QStringList& ShareDialogState::emailServices() {
    static const QStringList list{ShareProfile::kDefaultEmailService, ShareProfile::kGmailWeb,
                                  ShareProfile::kOutlookWeb, ShareProfile::kCustomEmailWebsite};
    return list;
}

ShareDialogState::ShareDialogState(ShareProfile profile, QString message, QString language,
                                   platform::Shell* shell, QObject* parent)
    : QObject(parent), senderName(profile.senderName), senderEmail(profile.senderEmail),
      subject(ShareRequest::kDefaultSubject), message(std::move(message)),
      customEmailUrl(profile.customEmailUrl), m_shell(shell), m_service(ShareRequest::kEmail),
      m_emailService(profile.preferredEmailService), m_language(std::move(language)) {
    for (int i = 0; i < kRememberedSlots; ++i)
        recipients[i] = profile.recipients.value(i);
}

bool ShareDialogState::validEmail(const QString& text) { return isEmailAddress(text); }

void ShareDialogState::setService(const std::optional<QString>& service) {
    m_service = service.value_or(ShareRequest::kEmail);
    m_errorText.reset();
    emit changed();
}

void ShareDialogState::setEmailService(const std::optional<QString>& emailService) {
    m_emailService = emailService.value_or(ShareProfile::kDefaultEmailService);
    emit changed();
}

void ShareDialogState::addAttachments(const QStringList& paths) {
    for (const QString& path : paths)
        if (!path.isEmpty() && !m_attachments.contains(path))
            m_attachments.append(path);
    emit changed();
}

void ShareDialogState::removeAttachment(const QString& path) {
    m_attachments.removeAll(path);
    emit changed();
}

void ShareDialogState::openAttachmentLocation(const QString& path) {
    if (!m_shell || !m_shell->showInFileManager(path).ok)
        fail(texts::locationFailed.in(m_language));
}

void ShareDialogState::fail(const QString& text) {
    m_errorText = text;
    emit changed();
}

ShareProfile ShareDialogState::profile() const {
    ShareProfile profile;
    profile.senderName = senderName.trimmed();
    profile.senderEmail = senderEmail.trimmed();
    profile.recipients.clear();
    for (const QString& recipient : recipients)
        profile.recipients.append(recipient.trimmed());
    profile.preferredEmailService = m_emailService;
    profile.customEmailUrl = customEmailUrl.trimmed();
    return profile;
}

QString ShareDialogState::destination() const {
    if (m_emailService != ShareProfile::kCustomEmailWebsite)
        return m_emailService;
    const QString site = customEmailUrl.trimmed();
    // Kept as typed when it is already a web address, "HTTPS://…" included.
    if (site.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        site.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return site;
    return QStringLiteral("https://") + site;
}

std::optional<ShareRequest> ShareDialogState::checkedRequest() {
    if (!canContinue())
        return std::nullopt;
    const bool email = m_service == ShareRequest::kEmail;
    if (email && m_emailService == ShareProfile::kCustomEmailWebsite && customEmailUrl.trimmed().isEmpty()) {
        fail(texts::customMissing.in(m_language));
        return std::nullopt;
    }
    QStringList chosen;
    if (email) {
        if (!senderEmail.trimmed().isEmpty() && !validEmail(senderEmail)) {
            fail(texts::checkSender.in(m_language));
            return std::nullopt;
        }
        for (const QString& piece : addressPieces(to)) {
            if (!validEmail(piece)) {
                fail(texts::checkTo.in(m_language));
                return std::nullopt;
            }
            chosen.append(piece);
        }
        for (const auto& [line, name] :
             {std::pair{cc, QStringLiteral("CC")}, std::pair{bcc, QStringLiteral("BCC")}})
            for (const QString& piece : addressPieces(line))
                if (!validEmail(piece)) {
                    fail(checkFieldText(m_language, name));
                    return std::nullopt;
                }
        for (int i = 0; i < kRememberedSlots; ++i) {
            if (!recipientChecked[i])
                continue;
            if (!validEmail(recipients[i])) {
                fail(checkRecipientText(m_language, i + 1));
                return std::nullopt;
            }
            chosen.append(recipients[i].trimmed());
        }
    }
    ShareRequest request;
    request.service = m_service;
    request.destination = destination();
    request.profile = profile();
    request.recipients = chosen;
    request.cc = cc.trimmed();
    request.bcc = bcc.trimmed();
    request.subject = subject.trimmed().isEmpty() ? ShareRequest::kDefaultSubject : subject.trimmed();
    request.body = message.trimmed();
    request.link = link.trimmed();
    request.phone = share_address::digitsOnly(phoneNumber);
    request.attachments = m_attachments;
    return request;
}

// ---- Dialog

QString ShareDialog::titleText(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Share Now…"), QStringLiteral("立即分享…"),
                          QStringLiteral("立即分享…"), QStringLiteral("Compartir ahora…"));
}

QString ShareDialog::continueLabel(const QString& language, const QString& service) {
    if (service == ShareRequest::kEmail)
        return texts::continueEmail.in(language);
    return AppLanguage::t(language, QStringLiteral("Continue with ") + service + QStringLiteral("…"),
                          QStringLiteral("以 ") + service + QStringLiteral(" 繼續…"),
                          QStringLiteral("通过 ") + service + QStringLiteral(" 继续…"),
                          QStringLiteral("Continuar con ") + service + QStringLiteral("…"));
}

namespace {

QWidget* buildContent(const QString& language, const ShareProfile& profile, const QString& initialMessage) {
    auto* scroll = new FittingScrollArea;
    scroll->setObjectName(QStringLiteral("share-content"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(ShareDialog::kContentWidth);
    auto* column = new QWidget(scroll);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(8);

    layout->addWidget(plainLabel(texts::note.in(language), QStringLiteral("share-note")));
    auto* service = new ChoiceBox;
    service->setObjectName(QStringLiteral("share-service"));
    for (const QString& name : ShareDialogState::services())
        service->addItem(name, name);
    layout->addWidget(labelled(texts::shareUsing.in(language), service));

    auto* emailSection = new QWidget;
    emailSection->setObjectName(QStringLiteral("share-email-section"));
    auto* email = new QVBoxLayout(emailSection);
    email->setContentsMargins(0, 0, 0, 0);
    email->setSpacing(8);
    auto* emailService = new ChoiceBox;
    emailService->setObjectName(QStringLiteral("share-email-service"));
    for (const QString& name : ShareDialogState::emailServices())
        emailService->addItem(
            name == ShareProfile::kDefaultEmailService ? texts::defaultMail.in(language) : name, name);
    email->addWidget(labelled(texts::preferredEmail.in(language), emailService));
    QWidget* custom = labelled(
        texts::siteAddress.in(language),
        lineField(QStringLiteral("share-custom-url"), profile.customEmailUrl, QStringLiteral("https://")));
    custom->setObjectName(QStringLiteral("share-custom-section"));
    email->addWidget(custom);
    email->addWidget(
        sideBySide(labelled(texts::senderName.in(language),
                            lineField(QStringLiteral("share-sender-name"), profile.senderName)),
                   labelled(texts::senderEmail.in(language),
                            lineField(QStringLiteral("share-sender-email"), profile.senderEmail))));
    email->addWidget(labelled(texts::to.in(language),
                              lineField(QStringLiteral("share-to"), QString(), texts::toHint.in(language))));
    email->addWidget(plainLabel(texts::remembered.in(language)));
    for (int i = 0; i < ShareDialogState::kRememberedSlots; ++i) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* check = new QCheckBox;
        check->setObjectName(QStringLiteral("share-recipient-check-%1").arg(i + 1));
        check->setAccessibleName(recipientLabel(language, i + 1));
        rowLayout->addWidget(check, 0, Qt::AlignBottom);
        rowLayout->addWidget(
            labelled(recipientLabel(language, i + 1),
                     lineField(QStringLiteral("share-recipient-%1").arg(i + 1), profile.recipients.value(i))),
            1);
        email->addWidget(row);
    }
    email->addWidget(
        sideBySide(labelled(QStringLiteral("CC"), lineField(QStringLiteral("share-cc"), QString())),
                   labelled(QStringLiteral("BCC"), lineField(QStringLiteral("share-bcc"), QString()))));
    layout->addWidget(emailSection);

    QWidget* phone = labelled(texts::phone.in(language), lineField(QStringLiteral("share-phone"), QString()));
    phone->setObjectName(QStringLiteral("share-phone-section"));
    layout->addWidget(phone);
    QWidget* link = labelled(texts::link.in(language), lineField(QStringLiteral("share-link"), QString()));
    link->setObjectName(QStringLiteral("share-link-section"));
    layout->addWidget(link);
    layout->addWidget(labelled(texts::subject.in(language),
                               lineField(QStringLiteral("share-subject"), ShareRequest::kDefaultSubject)));

    auto* message = new QPlainTextEdit;
    message->setObjectName(QStringLiteral("share-message"));
    message->setPlainText(initialMessage);
    message->setPlaceholderText(texts::messageHint.in(language));
    const int line = message->fontMetrics().lineSpacing();
    message->setMinimumHeight(4 * line + 12);
    message->setMaximumHeight(8 * line + 12);
    layout->addWidget(labelled(texts::message.in(language), message));

    auto* add = new QPushButton(texts::addFile.in(language));
    add->setObjectName(QStringLiteral("share-add-file"));
    add->setAutoDefault(false);
    layout->addWidget(add, 0, Qt::AlignLeft);
    auto* attachments = new QWidget;
    attachments->setObjectName(QStringLiteral("share-attachments"));
    auto* attachmentLayout = new QVBoxLayout(attachments);
    attachmentLayout->setObjectName(QStringLiteral("share-attachments-layout"));
    attachmentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(attachments);
    layout->addWidget(plainLabel(QString(), QStringLiteral("share-error")));
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

DraggableDialogOptions dialogOptions(QWidget* parent, const QString& language, const ShareProfile& profile,
                                     const QString& message) {
    DraggableDialogOptions options;
    options.title = DraggableDialog::iconTitle(QStringLiteral("share"), ShareDialog::titleText(language),
                                               vexaThemeOf(parent).textColor);
    options.content = buildContent(language, profile, message);
    options.actions = {actionButton(communication_texts::cancel.in(language), QStringLiteral("share-cancel")),
                       actionButton(QString(), QStringLiteral("share-continue"))};
    return options;
}

}  // namespace

ShareDialog::ShareDialog(QWidget* parent, ShareProfile profile, QString message, QString language,
                         QString attachmentFolder, platform::Shell* shell)
    : DraggableDialog(parent, dialogOptions(parent, language, profile, message)),
      m_state(new ShareDialogState(std::move(profile), std::move(message), language, shell, this)),
      m_language(std::move(language)), m_attachmentFolder(std::move(attachmentFolder)) {
    setObjectName(QStringLiteral("share-dialog"));
    setLayoutDirection(AppLanguage::textDirection(m_language));
    ShareDialogState* s = m_state;
    m_service = findChild<QComboBox*>(QStringLiteral("share-service"));
    m_emailService = findChild<QComboBox*>(QStringLiteral("share-email-service"));
    m_emailSection = findChild<QWidget*>(QStringLiteral("share-email-section"));
    m_customSection = findChild<QWidget*>(QStringLiteral("share-custom-section"));
    m_phoneSection = findChild<QWidget*>(QStringLiteral("share-phone-section"));
    m_linkSection = findChild<QWidget*>(QStringLiteral("share-link-section"));
    m_message = findChild<QPlainTextEdit*>(QStringLiteral("share-message"));
    m_attachmentList = findChild<QWidget*>(QStringLiteral("share-attachments"));
    m_attachmentLayout = qobject_cast<QVBoxLayout*>(m_attachmentList->layout());
    m_error = findChild<QLabel*>(QStringLiteral("share-error"));
    m_continue = findChild<QPushButton*>(QStringLiteral("share-continue"));
    markFilledButton(m_continue);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(css(vexaThemeOf(parent).scheme.error)));

    const auto bind = [this, s](const QString& key, QString ShareDialogState::*member) {
        auto* field = findChild<QLineEdit*>(key);
        connect(field, &QLineEdit::textEdited, s, [s, member](const QString& text) { s->*member = text; });
    };
    bind(QStringLiteral("share-custom-url"), &ShareDialogState::customEmailUrl);
    bind(QStringLiteral("share-sender-name"), &ShareDialogState::senderName);
    bind(QStringLiteral("share-sender-email"), &ShareDialogState::senderEmail);
    bind(QStringLiteral("share-to"), &ShareDialogState::to);
    bind(QStringLiteral("share-cc"), &ShareDialogState::cc);
    bind(QStringLiteral("share-bcc"), &ShareDialogState::bcc);
    bind(QStringLiteral("share-phone"), &ShareDialogState::phoneNumber);
    bind(QStringLiteral("share-link"), &ShareDialogState::link);
    bind(QStringLiteral("share-subject"), &ShareDialogState::subject);
    for (int i = 0; i < ShareDialogState::kRememberedSlots; ++i) {
        auto* field = findChild<QLineEdit*>(QStringLiteral("share-recipient-%1").arg(i + 1));
        connect(field, &QLineEdit::textEdited, s, [s, i](const QString& text) { s->recipients[i] = text; });
        auto* check = findChild<QCheckBox*>(QStringLiteral("share-recipient-check-%1").arg(i + 1));
        connect(check, &QCheckBox::toggled, s, [s, i](bool on) { s->recipientChecked[i] = on; });
    }
    connect(m_message, &QPlainTextEdit::textChanged, s, [this, s] {
        s->message = m_message->toPlainText();
        s->touch();
    });
    connect(m_service, &QComboBox::activated, s, [this, s](int index) {
        const QVariant value = m_service->itemData(index);
        s->setService(value.isValid() ? std::optional(value.toString()) : std::nullopt);
    });
    connect(m_emailService, &QComboBox::activated, s, [this, s](int index) {
        const QVariant value = m_emailService->itemData(index);
        s->setEmailService(value.isValid() ? std::optional(value.toString()) : std::nullopt);
    });
    connect(findChild<QPushButton*>(QStringLiteral("share-add-file")), &QPushButton::clicked, this,
            [this] { addAttachments(); });
    connect(findChild<QPushButton*>(QStringLiteral("share-cancel")), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, [this] { continueShare(); });
    connect(s, &ShareDialogState::changed, this, &ShareDialog::render);
    render();
}

void ShareDialog::render() {
    const ShareDialogState& s = *m_state;
    {
        const QSignalBlocker blockService(m_service);
        m_service->setCurrentIndex(m_service->findData(s.service()));
        const QSignalBlocker blockEmail(m_emailService);
        m_emailService->setCurrentIndex(m_emailService->findData(s.emailService()));
    }
    const bool email = s.service() == ShareRequest::kEmail;
    m_emailSection->setVisible(email);
    m_customSection->setVisible(s.emailService() == ShareProfile::kCustomEmailWebsite);
    m_phoneSection->setVisible(s.service() == ShareRequest::kWhatsApp);
    m_linkSection->setVisible(s.service() == ShareRequest::kX || s.service() == ShareRequest::kFacebook);
    m_continue->setText(continueLabel(m_language, s.service()));
    m_continue->setEnabled(s.canContinue() && !m_continuing);
    m_error->setText(s.errorText().value_or(QString()));
    m_error->setVisible(s.errorText().has_value());
    renderAttachments();
}

void ShareDialog::renderAttachments() {
    const QStringList& paths = m_state->attachments();
    QStringList shown;
    for (int i = 0; i < m_attachmentLayout->count(); ++i)
        if (QWidget* row = m_attachmentLayout->itemAt(i)->widget())
            shown.append(row->property("vexaPath").toString());
    if (shown == paths)
        return;
    while (QLayoutItem* item = m_attachmentLayout->takeAt(0)) {
        if (QWidget* row = item->widget())
            row->deleteLater();
        delete item;
    }
    const QColor colour = vexaThemeOf(this).textColor;
    for (const QString& path : paths) {
        auto* row = new QWidget(m_attachmentList);
        row->setObjectName(QStringLiteral("share-attachment"));
        row->setProperty("vexaPath", path);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* icon = new QLabel(row);
        icon->setPixmap(MaterialIcons::shared().pixmap(QStringLiteral("insert_drive_file"), 20, colour));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        // The name is what follows the last separator of either kind.
        const QString name = path.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
        texts->addWidget(plainLabel(name, QStringLiteral("share-attachment-name")));
        QLabel* full = plainLabel(QString(), QStringLiteral("share-attachment-path"));
        full->setWordWrap(false);
        full->setText(full->fontMetrics().elidedText(path, Qt::ElideRight, kContentWidth - 140));
        full->setToolTip(path);
        texts->addWidget(full);
        layout->addLayout(texts, 1);
        auto* open = new QToolButton(row);
        open->setObjectName(QStringLiteral("share-attachment-open"));
        open->setIcon(MaterialIcons::shared().icon(QStringLiteral("folder_open"), 18, colour));
        open->setToolTip(texts::openLocation.in(m_language));
        open->setAccessibleName(open->toolTip());
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("share-attachment-remove"));
        remove->setIcon(MaterialIcons::shared().icon(QStringLiteral("close"), 18, colour));
        remove->setToolTip(texts::remove.in(m_language));
        remove->setAccessibleName(remove->toolTip());
        layout->addWidget(open);
        layout->addWidget(remove);
        QPointer<ShareDialogState> s = m_state;
        connect(open, &QToolButton::clicked, this, [s, path] {
            if (s)
                s->openAttachmentLocation(path);
        });
        connect(remove, &QToolButton::clicked, this, [s, path] {
            if (s)
                s->removeAttachment(path);
        });
        m_attachmentLayout->addWidget(row);
    }
}

QCoro::Task<> ShareDialog::continueShare() {
    if (m_continuing)
        co_return;
    std::optional<ShareRequest> request = m_state->checkedRequest();
    if (!request)
        co_return;
    if (request->recipients.size() >= 2) {
        const QPointer<ShareDialog> self(this);
        m_continuing = true;
        render();
        QCoro::Task<bool> asking = confirmRecipients(request->recipients);
        const bool yes = co_await asking;
        if (!self)
            co_return;
        m_continuing = false;
        render();
        if (!yes)
            co_return;
    }
    m_request = std::move(request);
    accept();
}

QCoro::Task<bool> ShareDialog::confirmRecipients(QStringList recipients) {
    // This confirmation is English in every language.
    auto* cancel = actionButton(QStringLiteral("Cancel"), QStringLiteral("share-confirm-cancel"));
    auto* yes = actionButton(QStringLiteral("Continue"), QStringLiteral("share-confirm-continue"));
    markFilledButton(yes);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(QStringLiteral("Confirm Multiple Recipients"));
    options.content = DraggableDialog::textContent(
        QStringLiteral("You are sharing this message with %1 recipients:\n\n%2\n\nContinue?")
            .arg(recipients.size())
            .arg(recipients.join(QLatin1Char('\n'))));
    options.content->setObjectName(QStringLiteral("share-confirm-text"));
    options.actions = {cancel, yes};
    // A click outside closes it without an answer: the Share dialog stays open.
    options.closeOnOutsideClick = true;
    QPointer<DraggableDialog> dialog = new DraggableDialog(this, options);
    dialog->setObjectName(kConfirmDialogKey);
    QCoro::Task<bool> asked = askAccepted(dialog, cancel, yes);
    co_return co_await asked;
}

QCoro::Task<> ShareDialog::addAttachments() {
    const QPointer<ShareDialog> self(this);
    QCoro::Task<std::optional<QStringList>> picking =
        chooseExistingFiles(this, texts::addFile.in(m_language), m_attachmentFolder);
    const std::optional<QStringList> picked = co_await picking;
    if (self && picked)
        m_state->addAttachments(*picked);
}

QCoro::Task<std::optional<ShareRequest>> showShareDialog(QWidget* parent, ShareProfile profile,
                                                         QString message, QString language,
                                                         QString attachmentFolder, platform::Shell* shell) {
    return openForResult(new ShareDialog(parent, std::move(profile), std::move(message), std::move(language),
                                         std::move(attachmentFolder), shell));
}

}  // namespace vexa::app
