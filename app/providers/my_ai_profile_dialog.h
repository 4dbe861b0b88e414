#pragma once

#include "app/providers/ai_company_entry.h"
#include "app/providers/ai_window_service.h"
#include "app/providers/my_ai_profile.h"
#include "app/ui/draggable_dialog.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexa::app {

// What the My AI dialog hands back when it closes with Save or Save and Open.
struct MyAiDialogResult {
    MyAiProfile profile;
    bool openAfterSave = false;
};

// Sets up one My AI workspace: the application (from the AI directory, or "Custom…"), its
// name and address, the Primary AI it goes with. Data and operations of the dialog, testable
// without painting; the address and name are the texts of the dialog's two fields.
class MyAiProfileDialogState : public QObject {
    Q_OBJECT
public:
    static inline const QString kCustomChoice = QStringLiteral("Custom…");
    static inline const QString kSaveMessage =
        QStringLiteral("Enter an AI name and a complete application URL.");
    static inline const QString kOpenMessage = QStringLiteral("Enter a complete application URL first.");
    static const QStringList& primaryAis();  // "ChatGPT", "Gemini", "Claude"

    explicit MyAiProfileDialogState(MyAiProfile profile, QObject* parent = nullptr);

    // Every directory entry without a built-in provider, in directory order.
    static QList<AiCompanyEntry> directory();

    const MyAiProfile& editedProfile() const { return m_profile; }
    const QString& name() const { return m_name; }
    const QString& url() const { return m_url; }
    void setName(const QString& name);
    void setUrl(const QString& url);
    const QString& associatedPrimaryAi() const { return m_associatedPrimaryAi; }
    // An absent or unknown value counts as "ChatGPT".
    void setAssociatedPrimaryAi(const QString& primaryAi);
    const QString& recommendedUrl() const { return m_recommendedUrl; }
    const QString& company() const { return m_company; }
    const QString& companyHomepage() const { return m_companyHomepage; }
    const QString& directoryChoice() const { return m_directoryChoice; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    bool showDetails() const { return m_showDetails; }
    void toggleDetails();

    // A directory entry's name fills the fields from the entry; "Custom…" keeps them. Clears
    // the error either way; none is ignored.
    void selectDirectory(const std::optional<QString>& choice);
    // The address field trimmed, with "https://" in front when no scheme was typed.
    QString normalizedUrl() const;
    // The profile to save; none (and the save message shown) when the name is empty or the
    // address is not an http or https address with a host.
    std::optional<MyAiProfile> profile();
    // The address that "Open" hands on; none (and the open message shown) when it is not
    // usable. An earlier message stays otherwise.
    std::optional<QString> addressToOpen();
    // The result for Save (false) or Save and Open (true); none keeps the dialog open.
    std::optional<MyAiDialogResult> finish(bool openAfterSave);
    // Puts the recommended address back into the address field.
    void restoreRecommendedUrl();

signals:
    void changed();

private:
    MyAiProfile m_profile;
    QString m_name;
    QString m_url;
    QString m_associatedPrimaryAi;
    QString m_recommendedUrl;
    QString m_company;
    QString m_companyHomepage;
    QString m_directoryChoice;
    std::optional<QString> m_errorText;
    bool m_showDetails = false;
};

// The My AI dialog: a movable dialog over the Chat Center's window with Cancel, Open, Save
// and Save and Open. Accepted, with dialogResult(), only through Save or Save and Open.
class MyAiProfileDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 760;

    MyAiProfileDialog(QWidget* parent, MyAiProfile profile, AiWindowService aiWindowService,
                      QString language);

    static QString titleText(const QString& language, int slot);

    MyAiProfileDialogState& state() { return *m_state; }
    const std::optional<MyAiDialogResult>& dialogResult() const { return m_result; }
    QComboBox* directoryBox() const { return m_directoryBox; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* urlField() const { return m_urlField; }
    QComboBox* primaryAiBox() const { return m_primaryBox; }
    QPushButton* detailsButton() const { return m_details; }
    QPushButton* restoreButton() const { return m_restore; }
    QLabel* recommendedLabel() const { return m_recommended; }
    QLabel* companyLabel() const { return m_companyLine; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* saveAndOpenButton() const { return m_saveAndOpen; }

private:
    void render();
    QCoro::Task<> openAddress();
    void finish(bool openAfterSave);

    QPointer<MyAiProfileDialogState> m_state;
    AiWindowService m_aiWindowService;
    QString m_language;
    std::optional<MyAiDialogResult> m_result;
    QComboBox* m_directoryBox = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_urlField = nullptr;
    QComboBox* m_primaryBox = nullptr;
    QPushButton* m_details = nullptr;
    QPushButton* m_restore = nullptr;
    QLabel* m_recommended = nullptr;
    QLabel* m_companyLine = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_saveAndOpen = nullptr;
};

// Sets up My AI slot `profile.slot` over `context`'s window: shows the dialog (opened, not
// exec'd) and waits for it; on Cancel returns none and saves nothing. Otherwise saves the
// profile into the project's My AI workbook (a new MyAiProfileStore over a new
// VexaHomeService), opens its effective address through `aiWindowService` when "Save and Open"
// was pressed, and returns the saved profile. A failure of the store is not caught here: the
// awaiting caller receives the store's exception (ServiceError or FileSystemError, whose
// what() is the user's text), and nothing is opened.
QCoro::Task<std::optional<MyAiProfile>> showMyAiProfileConfiguration(QWidget* context, MyAiProfile profile,
                                                                     QString language,
                                                                     AiWindowService aiWindowService);

}  // namespace vexa::app
