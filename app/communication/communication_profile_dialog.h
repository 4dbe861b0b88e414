#pragma once

#include "app/ui/draggable_dialog.h"
#include "app/workspace/share_profile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexa::app {

// What the Communication Profile dialog holds while it is open: the sender and the three
// remembered recipients as typed, and the error line.
class CommunicationProfileDialogState : public QObject {
    Q_OBJECT
public:
    static inline const QString kAddressError = QStringLiteral("Please check every email address.");
    static constexpr int kRecipientCount = 3;

    explicit CommunicationProfileDialogState(ShareProfile profile, QObject* parent = nullptr);

    const QString& name() const { return m_name; }
    const QString& email() const { return m_email; }
    const QStringList& recipients() const { return m_recipients; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    void setName(const QString& name) { m_name = name; }
    void setEmail(const QString& email) { m_email = email; }
    void setRecipient(int index, const QString& recipient);

    // The profile to return: texts trimmed, the e-mail service and custom site as passed in.
    // None, with the error line set, when the sender e-mail or a recipient is not empty and not
    // an address.
    std::optional<ShareProfile> save();

signals:
    void changed();

private:
    ShareProfile m_profile;
    QString m_name;
    QString m_email;
    QStringList m_recipients;
    std::optional<QString> m_errorText;
};

// The Communication Profile dialog: accepted, with dialogResult(), only through "Save".
class CommunicationProfileDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;

    CommunicationProfileDialog(QWidget* parent, ShareProfile profile, QString language);

    static QString titleText(const QString& language);

    CommunicationProfileDialogState& state() { return *m_state; }
    const std::optional<ShareProfile>& dialogResult() const { return m_result; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emailField() const { return m_email; }
    const QList<QLineEdit*>& recipientFields() const { return m_recipients; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

private:
    void render();
    void save();

    QPointer<CommunicationProfileDialogState> m_state;
    QString m_language;
    std::optional<ShareProfile> m_result;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_email = nullptr;
    QList<QLineEdit*> m_recipients;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// Shows the Communication Profile dialog over `parent`'s window and waits for it: the edited
// profile on "Save", none on Cancel. Stores nothing.
QCoro::Task<std::optional<ShareProfile>> showCommunicationProfileDialog(QWidget* parent, ShareProfile profile,
                                                                        QString language);

}  // namespace vexa::app
