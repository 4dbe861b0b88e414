#pragma once

#include <QList>
#include <QString>

// The Settings page's words. Translated texts take the UI language; the dialogs about opening
// and creating projects, the file information and the failure messages stay English in every
// language, as the product has always shown them.
namespace vexa::app::settings_texts {

// A chip: the value handed on and the label shown.
struct AppearanceChip {
    QString value;
    QString label;
};
struct FontScaleChip {
    double value;
    QString label;
};

QList<AppearanceChip> appearanceChips(const QString& language);
QList<FontScaleChip> fontScaleChips(const QString& language);

QString title(const QString& language);
QString savedNote(const QString& language);
QString notSavedNote(const QString& language);
QString intro(const QString& language);
QString currentProject(const QString& language);
QString projectDirectory(const QString& language);
QString notSelected(const QString& language);
QString createNewProject(const QString& language);
QString openExistingProject(const QString& language);
QString browse(const QString& language);
QString fileFolderInfo(const QString& language);
QString more(const QString& language);
QString projectPromptFiles(const QString& language);
// "Prompt File 3".
QString promptFile(const QString& language, int slot);
QString choosePromptFile(const QString& language);
QString selectPromptFile(const QString& language, int slot);
QString promptFilesNote(const QString& language);
QString anyTimeNote(const QString& language);
QString appearance(const QString& language);
QString cleanBackground(const QString& language);
QString yes(const QString& language);
QString noDefault(const QString& language);
QString cleanBackgroundNote(const QString& language);
QString fontSize(const QString& language);
QString fontSizeNote(const QString& language);
QString languageHeading(const QString& language);
QString answersHeading(const QString& language);
QString answerWaitLabel(const QString& language);
QString compareInstructionLabel(const QString& language);
// "Rubric of "Judge in..."", named as the Chat Center's button shows.
QString judgeRubricLabel(const QString& language);
QString judgeOneConversationLabel(const QString& language);
QString restoreDefault(const QString& language);
QString initializeTitle(const QString& language);
QString initializeText(const QString& language);
QString cancel(const QString& language);
QString initializeAndOpen(const QString& language);
QString projectFolderExists(const QString& language);

// English in every language.
inline const QString kChangeProjectTitle = QStringLiteral("Change Project");
inline const QString kChangeProjectText = QStringLiteral(
    "VexaAI will switch projects immediately. Please save any chat you want to keep before continuing.");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kContinue = QStringLiteral("Continue");
inline const QString kOk = QStringLiteral("OK");
inline const QString kClose = QStringLiteral("Close");
inline const QString kProjectChangedTo = QStringLiteral("Current Project changed to:");
inline const QString kOpenFailedTitle = QStringLiteral("Project Could Not Be Opened");
inline const QString kCreateFailedTitle = QStringLiteral("Project Could Not Be Created");
inline const QString kCreatedTitle = QStringLiteral("Project Created Successfully.");
inline const QString kNotNow = QStringLiteral("Not Now");
inline const QString kOpenProject = QStringLiteral("Open Project");
inline const QString kFolderDialogTitle = QStringLiteral("Choose an existing VexaAI project");
inline const QString kFileInfoTitle = QStringLiteral("Supported Project Files and Folders");
inline const QString kCouldNotCreatePrefix = QStringLiteral("Could not create the project: ");
inline const QString kFolderExistsPrefix = QStringLiteral("This project folder already exists");
// The file manager stands where the product once named Windows File Explorer.
inline const QString kFileManagerFailedPrefix =
    QStringLiteral("The file manager could not open the Project Directory: ");
inline const QString kCleanBackgroundNotSaved =
    QStringLiteral("The Clean Background setting could not be saved.");

// "Please select the main project folder, not its temp subfolder."
QString subfolderRefused(const QString& lowerCaseName);
QString createdText(const QString& projectName);
// The file information, blocks separated by blank lines.
QString projectFileInfo();

}  // namespace vexa::app::settings_texts
