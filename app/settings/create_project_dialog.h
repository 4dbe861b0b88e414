#pragma once

#include "app/ui/draggable_dialog.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexa::app {

// A base folder that new projects can go under. Where the dialog once offered the drives C:
// and D:, it offers the user's home folder and the file-system root.
struct ProjectDrive {
    QString label;   // what the drop-down shows, with its trailing separator ("/home/ada/", "/")
    QString folder;  // the absolute folder handed on as the request's drive
};

// The home folder, then "/". The dialog offers the folder new projects go into before them, and
// starts on it, when that is another existing folder.
QList<ProjectDrive> defaultProjectDrives();

// What the dialog returns. Nothing is created yet: the opener hands the three fields to
// VexaHomeService::createProjectOnly(directory, drive, name).
struct NewProjectRequest {
    QString drive;      // one of the offered drive folders
    QString directory;  // the path field trimmed; separators as typed, no < > : | ? * or "
    QString name;       // trimmed; accepted by the validator
    bool operator==(const NewProjectRequest&) const = default;
};

// The message for an unacceptable project name, none when it is acceptable.
using ProjectNameValidator = std::function<std::optional<QString>(const QString& name)>;
// The folder the user chose in a folder dialog with this title; none when cancelled.
using ProjectFolderPicker = std::function<QCoro::Task<std::optional<QString>>(const QString& title)>;

// What the opener hands the dialog, in its order.
struct CreateProjectDialogArgs {
    QString rootPath;                   // the folder new projects go into; only its drive is used
    ProjectNameValidator validateName;  // empty: VexaHomeService::validateProjectName
    QString language;
    QList<ProjectDrive> drives;  // empty: defaultProjectDrives()
};

// The data and checks of the dialog, testable without painting. Lives as long as the dialog.
class CreateProjectDialogState : public QObject {
    Q_OBJECT
public:
    static inline const QString kNamePlaceholder = QStringLiteral("[Enter new project name]");

    explicit CreateProjectDialogState(CreateProjectDialogArgs args, QObject* parent = nullptr);

    const QString& language() const { return m_args.language; }
    const QList<ProjectDrive>& drives() const { return m_args.drives; }
    // The folder of the chosen drive.
    const QString& drive() const { return m_drive; }
    const QString& directory() const { return m_directory; }
    const QString& projectName() const { return m_projectName; }
    const std::optional<QString>& errorText() const { return m_errorText; }

    bool canCreateProject() const;
    // Where the project would be made, following the typing.
    QString previewPath() const;

    // Each edit or drive choice removes a shown message. A folder that is not one of the
    // drives is ignored.
    void setDrive(const QString& folder);
    void setDirectory(const QString& text);
    void setProjectName(const QString& text);

    // Checks name and path; the request when both pass, else none with errorText set.
    std::optional<NewProjectRequest> submit();

    // Asks the folder picker for a folder and takes it over when it lies under a drive.
    QCoro::Task<> browseDirectory();
    void setFolderPicker(ProjectFolderPicker picker) { m_picker = std::move(picker); }
    QString folderDialogTitle() const;
    // browseDirectory's handling of the picker's answer (none or blank: nothing changes).
    void applyChosenFolder(const std::optional<QString>& chosen);

signals:
    void changed();

private:
    QString t(const QString& english, const QString& traditionalChinese, const QString& simplifiedChinese,
              const QString& spanish) const;
    void setError(const std::optional<QString>& text);

    CreateProjectDialogArgs m_args;
    ProjectFolderPicker m_picker;
    QString m_drive;
    QString m_directory;
    QString m_projectName;
    std::optional<QString> m_errorText;
};

// "Create New Project": where to make a new project folder (a drive, an optional path below
// it and the name), with the resulting path shown live. Creates nothing itself. Open it with
// ask(), or construct it, open it and read projectRequest() once it has finished.
class CreateProjectDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 620;

    CreateProjectDialog(QWidget* parent, CreateProjectDialogArgs args);

    // Opens the dialog over `parent`'s window; once it has closed, the request, or none when it
    // was cancelled.
    static QCoro::Task<std::optional<NewProjectRequest>> ask(QWidget* parent, CreateProjectDialogArgs args);

    CreateProjectDialogState& state() { return *m_state; }
    // Set when the dialog closed through "Create Project".
    const std::optional<NewProjectRequest>& projectRequest() const { return m_request; }

    QComboBox* driveField() const { return m_drive; }
    QLineEdit* directoryField() const { return m_directory; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* previewLabel() const { return m_preview; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* createButton() const { return m_create; }

    // "Create Project": closes with the request when the checks pass.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Controls;
    CreateProjectDialog(QWidget* parent, CreateProjectDialogArgs args, const Controls& controls);
    static Controls buildControls(const CreateProjectDialogArgs& args);
    static DraggableDialogOptions optionsFor(const Controls& controls);
    void render();
    void applyColours();

    CreateProjectDialogState* m_state = nullptr;
    std::optional<NewProjectRequest> m_request;
    QComboBox* m_drive = nullptr;
    QLineEdit* m_directory = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_shield = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
};

}  // namespace vexa::app
