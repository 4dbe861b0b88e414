#pragma once

#include "app/kit/app_desktop.h"
#include "app/ui/draggable_dialog.h"
#include "app/workspace/share_profile.h"
#include "app/workspace/share_request.h"
#include "platform/shell.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vexa::app {

// The form of the Share dialog while it is open, testable without painting. The texts are
// the fields as typed; the checks run on Continue.
class ShareDialogState : public QObject {
    Q_OBJECT
public:
    static constexpr int kRememberedSlots = 3;
    static const QStringList& services();       // "Email", "X", "Facebook", "WhatsApp"
    static const QStringList& emailServices();  // the four e-mail services as stored

    // Error texts are in `language`.
    ShareDialogState(ShareProfile profile, QString message, QString language, platform::Shell* shell,
                     QObject* parent = nullptr);

    // Whole text, trimmed: something without white space or "@", one "@", more such
    // characters, a full stop and more such characters.
    static bool validEmail(const QString& text);

    QString senderName, senderEmail, subject, message, to, cc, bcc, link, phoneNumber, customEmailUrl;
    std::array<QString, kRememberedSlots> recipients;
    std::array<bool, kRememberedSlots> recipientChecked{};

    const QString& service() const { return m_service; }
    const QString& emailService() const { return m_emailService; }
    const QStringList& attachments() const { return m_attachments; }
    const std::optional<QString>& errorText() const { return m_errorText; }

    // A choice without a value sets "Email" and the error goes; the fields of other services
    // keep what was typed.
    void setService(const std::optional<QString>& service);
    // A choice without a value sets the default mail program; the error stays.
    void setEmailService(const std::optional<QString>& emailService);
    // Appends the picked paths that are not yet listed, in the picked order.
    void addAttachments(const QStringList& paths);
    void removeAttachment(const QString& path);
    // The file manager on the attachment's folder; the error line says when it cannot open.
    void openAttachmentLocation(const QString& path);
    // Tells the view that a field changed (the Continue button follows the message).
    void touch() { emit changed(); }

    bool canContinue() const { return !message.trimmed().isEmpty(); }
    // The profile as the form now holds it.
    ShareProfile profile() const;
    // The checks of Continue in order; the request when all pass, else none (with the error
    // line set, except for an empty message).
    std::optional<ShareRequest> checkedRequest();
    // The e-mail service's name, or for "Custom email website" the trimmed site address with
    // "https://" in front unless it begins with "http://" or "https://" in any case.
    QString destination() const;

signals:
    void changed();

private:
    void fail(const QString& english);

    platform::Shell* m_shell;
    QString m_service;
    QString m_emailService;
    QStringList m_attachments;
    std::optional<QString> m_errorText;
    QString m_language;
};

// The Share dialog ("Share Now…"): accepted, with request(), only through Continue once every
// check has passed (and two or more recipients were confirmed).
class ShareDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 650;
    static inline const QString kConfirmDialogKey = QStringLiteral("share-confirm-dialog");

    // `shell` opens an attachment's folder; none cannot.
    // "Add File…" starts in `attachmentFolder` (the project's folder) when it exists.
    ShareDialog(QWidget* parent, ShareProfile profile, QString message, QString language,
                QString attachmentFolder = {}, platform::Shell* shell = AppDesktop::shell());

    static QString titleText(const QString& language);
    static QString continueLabel(const QString& language, const QString& service);

    ShareDialogState& state() { return *m_state; }
    const std::optional<ShareRequest>& dialogResult() const { return m_request; }

    // Continue: the checks, the confirmation of several recipients, then the close.
    QCoro::Task<> continueShare();
    // "Add File…": the system's file dialog, several files, no filter.
    QCoro::Task<> addAttachments();

private:
    void render();
    void renderAttachments();
    QCoro::Task<bool> confirmRecipients(QStringList recipients);

    QPointer<ShareDialogState> m_state;
    QString m_language;
    QString m_attachmentFolder;
    std::optional<ShareRequest> m_request;
    bool m_continuing = false;
    QComboBox* m_service = nullptr;
    QComboBox* m_emailService = nullptr;
    QWidget* m_emailSection = nullptr;
    QWidget* m_customSection = nullptr;
    QWidget* m_phoneSection = nullptr;
    QWidget* m_linkSection = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QWidget* m_attachmentList = nullptr;
    QVBoxLayout* m_attachmentLayout = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_continue = nullptr;
};

// Opens the Share dialog over `parent`'s window and waits: the request on Continue, none on
// Cancel. Stores nothing.
QCoro::Task<std::optional<ShareRequest>> showShareDialog(QWidget* parent, ShareProfile profile,
                                                         QString message, QString language,
                                                         QString attachmentFolder = {},
                                                         platform::Shell* shell = AppDesktop::shell());

}  // namespace vexa::app
