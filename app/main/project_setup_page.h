#pragma once

#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexa::app {

// ---- The first-run set-up page.

// The data and operations of the set-up page, testable without painting.
class ProjectSetupPageState : public QObject {
    Q_OBJECT
public:
    // Completes when the project is ready; throws to report a failure. The app state passes
    // its createFirstProject.
    using OnCreate = std::function<QCoro::Task<>(const QString& projectPath, const QString& projectName,
                                                 const QString& assistantName)>;
    // Asks whether to go on and choose the projects folder for this project name.
    using ProjectsFolderPrompt = std::function<QCoro::Task<bool>(const QString& projectName)>;
    // The chosen projects folder; empty when cancelled.
    using FolderChooser = std::function<QCoro::Task<QString>()>;

    static inline const QString kDefaultAssistantName = QStringLiteral("Vexa");
    static inline const QString kCouldNotCreatePrefix = QStringLiteral("Could not create the project: ");

    explicit ProjectSetupPageState(OnCreate onCreate,
                                   platform::Clock& clock = platform::SystemClock::instance(),
                                   QObject* parent = nullptr);

    QString projectName() const { return m_projectName; }
    QString assistantName() const { return m_assistantName; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    bool busy() const { return m_busy; }
    VexaHomeService& homeService() { return m_homeService; }

    // Typing into the project-name field removes a shown error line.
    void setProjectName(const QString& text);
    void setAssistantName(const QString& text);

    void setProjectsFolderPrompt(ProjectsFolderPrompt prompt) { m_prompt = std::move(prompt); }
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }

    // Validates, asks for the projects folder when none is stored, creates the project and
    // hands it to onCreate. Does nothing while busy or while its questions are open. Never
    // throws.
    QCoro::Task<> createProject();

signals:
    void changed();
    // The project-name field should take the focus with its whole text selected.
    void projectNameFocusRequested();

private:
    void setError(const std::optional<QString>& text);
    QCoro::Task<std::optional<QString>> projectsFolder(QString projectName);

    OnCreate m_onCreate;
    VexaHomeService m_homeService;
    ProjectsFolderPrompt m_prompt;
    FolderChooser m_chooser;
    QString m_projectName;
    QString m_assistantName = kDefaultAssistantName;
    std::optional<QString> m_errorText;
    bool m_busy = false;
    bool m_asking = false;
};

class DraggableDialog;

// Shown by a window process that has no current project: names the first project and the
// assistant, and creates the project in a projects folder the user picks.
class ProjectSetupPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHeading = QStringLiteral("Welcome to VexaAI.");
    static inline const QString kProjectNameLabel = QStringLiteral("Please specify a unique project name:");
    static inline const QString kAssistantNameLabel =
        QStringLiteral("Your VexaAI assistant's name (Optional):");
    static inline const QString kCreateButton = QStringLiteral("Create Project");
    static inline const QString kFolderDialogTitle = QStringLiteral("Choose the VexaAI projects folder");
    static inline const QString kFolderPickerTitle =
        QStringLiteral("Select or create the parent folder for VexaAI projects");
    static constexpr int kMaxCardWidth = 800;

    explicit ProjectSetupPage(ProjectSetupPageState::OnCreate onCreate,
                              platform::Clock& clock = platform::SystemClock::instance(),
                              QWidget* parent = nullptr);

    ProjectSetupPageState& state() { return *m_state; }
    QLineEdit* projectNameField() const { return m_projectField; }
    QLineEdit* assistantNameField() const { return m_assistantField; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* createButton() const { return m_createButton; }

    // The confirmation before the folder dialog: "Cancel" closes it with false (rejected),
    // "Continue" with true (accepted).
    static DraggableDialog* createProjectsFolderDialog(QWidget* parent, const QString& projectName);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();
    void applyColours();

    ProjectSetupPageState* m_state;
    QLineEdit* m_projectField = nullptr;
    QLineEdit* m_assistantField = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_createButton = nullptr;
    QWidget* m_card = nullptr;
    bool m_focusedOnce = false;
    std::optional<QString> m_appliedAppearance;
};

}  // namespace vexa::app
