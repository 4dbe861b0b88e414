#pragma once

#include "app/kit/file_work_queue.h"
#include "app/settings/settings_dialogs.h"
#include "app/workspace/prompt_file_service.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace vexa::platform {
class Shell;
}

namespace vexa::app {

// What the home shell hands the Settings page, in its order. `onHomePathChanged` switches the
// window's project and throws a ServiceError when it could not.
struct SettingsPageArgs {
    QString appearance;
    double fontScale = 1.0;
    QString language;
    QString homePath;
    std::function<void(const QString& appearance)> onAppearanceChanged;
    std::function<void(double scale)> onFontScaleChanged;
    std::function<void(const QString& language)> onLanguageChanged;
    std::function<void(const QString& projectFolder)> onHomePathChanged;
    std::function<void(const QString& section)> onOpenHelp;  // passes "settings"
};

// The folder the user chose in a folder dialog (title, start folder; an empty start: the
// dialog's own), none when cancelled.
using SettingsFolderChooser =
    std::function<QCoro::Task<std::optional<QString>>(QWidget* host, QString title, QString startFolder)>;
// The workbook the user chose in an open-file dialog for .xlsx files, none when cancelled.
using SettingsFileChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget* host, QString title)>;

// What the page uses of the desktop. Empty fields take the real ones: the system clock, the
// installed shell, the native folder and file dialogs.
struct SettingsPageEnvironment {
    platform::Clock* clock = nullptr;
    platform::Shell* shell = nullptr;
    SettingsFolderChooser chooseFolder;
    SettingsFileChooser chooseFile;
    // Where the page's file work runs, asked each time (the app's setting may change after the
    // page is made); none: on the queue's workers.
    std::function<FileWork()> fileWork;
};

// The Settings page's data and operations. The page's own values (appearance, font scale,
// language, project) belong to the app state and come in through the arguments; the state
// holds only what the page reads for itself. Dialogs open over the host widget.
class SettingsPageState : public QObject {
    Q_OBJECT
public:
    // Object names of the page's dialogs; a dialog's buttons are "<name>-<index>", left to right.
    static inline const QString kConfirmSwitchKey = QStringLiteral("settings-change-project");
    static inline const QString kInitializeKey = QStringLiteral("settings-initialize-folder");
    static inline const QString kOpenedKey = QStringLiteral("settings-project-opened");
    static inline const QString kOpenFailedKey = QStringLiteral("settings-open-failed");
    static inline const QString kCreatedKey = QStringLiteral("settings-project-created");
    static inline const QString kCreateFailedKey = QStringLiteral("settings-create-failed");
    static inline const QString kFileInfoKey = QStringLiteral("settings-file-info");

    static constexpr int kOpenedDialogWidth = 520;
    static constexpr int kFileInfoWidth = 720;
    static constexpr int kFileInfoMaxHeight = 560;
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};

    explicit SettingsPageState(SettingsPageArgs args, SettingsPageEnvironment environment = {},
                               QObject* parent = nullptr);

    const SettingsPageArgs& args() const { return m_args; }
    // New values from the app state. A different project reads that project's prompt files.
    void setArgs(SettingsPageArgs args);
    void setHost(QWidget* host) { m_host = host; }
    // For a page that its host built: the folder dialog answered some other way.
    void setFolderChooser(SettingsFolderChooser chooser) { m_environment.chooseFolder = std::move(chooser); }

    bool busy() const { return m_busy; }
    bool hasProject() const { return !m_args.homePath.trimmed().isEmpty(); }
    const QList<std::optional<QString>>& promptFilePaths() const { return m_promptFilePaths; }
    bool cleanBackgroundEnabled() const { return m_cleanBackgroundEnabled; }
    // Why the preferences this screen changes are not saved (the last write of them failed);
    // none while they are saved.
    std::optional<QString> unsavedReason() const;

    // The font chip of `value` is selected for `scale`.
    static bool fontScaleSelected(double value, double scale);
    // The last non-empty segment of a folder path ("\" and "/" both separate), or the path
    // itself when it has none.
    static QString projectNameFromPath(const QString& path);

    // The flows behind the page's buttons. None of them throws.
    QCoro::Task<> openProject();
    QCoro::Task<> newProject();
    QCoro::Task<> exploreProject();
    QCoro::Task<> showProjectFileInfo();
    QCoro::Task<> selectPromptFile(int slot);
    void openHelp();

    void loadPromptFiles();
    // Makes the standard prompt workbook in the file-work queue and puts it into slot 1 of `project`.
    QCoro::Task<> fillStandardPromptFile(QString project);
    void setCleanBackgroundEnabled(bool enabled);
    void loadCleanBackgroundPreference();

    // The answers' two preferences, read from and written to the preference store as they change.
    int answerReadBoundMinutes() const;
    void setAnswerReadBoundMinutes(int minutes);
    QString compareInstruction() const;
    void setCompareInstruction(const QString& instruction);
    // Forgets the user's instruction; the default, which it gives back, applies again.
    QString restoreCompareInstruction();
    QString judgeRubric() const;
    void setJudgeRubric(const QString& rubric);
    // Forgets the user's rubric and returns the default.
    QString restoreJudgeRubric();

    // The chips: each press hands its value on, also when it is already selected.
    void chooseAppearance(const QString& appearance);
    void chooseFontScale(double scale);
    void chooseLanguage(const QString& language);

signals:
    void changed();
    void noticeRequested(const QString& text, std::chrono::milliseconds duration);

private:
    QCoro::Task<bool> confirm(QString key, std::optional<QString> title, QString text, QString no,
                              QString yes, OutsideClick outsideClick, int width = 0);
    QCoro::Task<> inform(QString key, QString title, QString text);
    QCoro::Task<> showProjectOpened(QString path);
    void setBusy(bool busy);
    void notice(const QString& text);
    // Runs a callback of the app state; a failure becomes a notice.
    void handOn(const std::function<void()>& call);

    SettingsPageArgs m_args;
    SettingsPageEnvironment m_environment;
    QPointer<QWidget> m_host;
    bool m_busy = false;
    QList<std::optional<QString>> m_promptFilePaths;
    bool m_cleanBackgroundEnabled = false;
    qint64 m_lastReopenRequest = 0;
    VexaHomeService m_homeService;
    PromptFileService m_promptFileService;
};

}  // namespace vexa::app
