#pragma once

#include "app/kit/file_work_queue.h"
#include "app/kit/periodic_timer.h"
#include "app/workspace/project_guide_document_service.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexa::app {

// The app state of one window process: the look, the UI language, the font scale, the
// assistant's name, the current project and the developer toggles TT2 and TT3. It loads them
// once, prepares the project's files, keeps the font scale and the language in step with the
// other window processes through the two shared settings files, and the look, the project and
// the toggles through the preference store's change notice, and offers the setters through
// which the settings page, the home shell and the Chat Center change them. Every change that the window must
// show is announced by `changed()` (the root rebuilds from the state).
class VexaAppState : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultAppearance = QStringLiteral("Black");
    static inline const QString kDefaultAssistantName = QStringLiteral("Vexa");
    static inline const QString kDefaultLanguage = QStringLiteral("English");
    static constexpr double kDefaultFontScale = 1.0;
    static constexpr int kSyncIntervalMs = 600;

    // %1: where the damaged file was copied.
    static inline const QString kDamagedSettingsNotice =
        QStringLiteral("Your settings file was damaged; the settings that could be read were kept. "
                       "A copy of the damaged file was saved as %1.");
    // %1: why, in the user's words with the path in the way.
    static inline const QString kUnsavedSettingsNotice =
        QStringLiteral("Your settings could not be saved, so other VexaAI windows and the next start do not "
                       "see this change. %1");
    // %1: the settings file; %2: why it could not be read.
    static inline const QString kUnreadableSettingsNotice =
        QStringLiteral("Your settings file %1 could not be read (%2), so the default settings are used. "
                       "It was left as it is: move it away, and VexaAI saves your settings again.");

    // The clock stamps the project's files; the timer factory makes the shared-settings sync
    // timer (a QTimer when none is given).
    explicit VexaAppState(platform::Clock& clock = platform::SystemClock::instance(),
                          PeriodicTimerFactory timerFactory = {}, QObject* parent = nullptr);
    ~VexaAppState() override;

    const QString& appearance() const { return m_appearance; }
    const QString& assistantName() const { return m_assistantName; }
    double fontScale() const { return m_fontScale; }
    const QString& language() const { return m_language; }
    const std::optional<QString>& homePath() const { return m_homePath; }
    bool chatQaSavingEnabled() const { return m_chatQaSavingEnabled; }
    bool communicationSchedulingEnabled() const { return m_communicationSchedulingEnabled; }
    bool loading() const { return m_loading; }
    // Why the settings or the project could not be loaded; the window shows it with a
    // way on (retry, choose another project) instead of loading for ever.
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool syncRunning() const { return m_syncTimer && m_syncTimer->isActive(); }
    bool syncBusy() const { return m_syncBusy; }
    bool mounted() const { return m_mounted; }
    VexaHomeService& homeService() { return m_homeService; }
    ProjectGuideDocumentService& guideService() { return m_guideService; }
    platform::Clock& clock() { return *m_clock; }

    // Where the project's files are prepared: on the file-work queue (the program; another window may
    // hold a workbook's lock for seconds), or on the calling thread (tests, done when a call returns).
    void setFileWork(FileWork where) { m_fileWork = where; }
    FileWork fileWork() const { return m_fileWork; }

    // Queues loadSettings, so the loading indicator is drawn first.
    void initState();
    // Reads the preferences, the shared files and the current project, prepares the
    // project's workbooks and guide as file work, then fills the state in one rebuild, announces
    // what was created or moved, and starts the shared-settings sync. Never throws.
    void loadSettings();
    // Adopts what another window process changed: a font scale or language written to the
    // shared files, and a look, project or developer toggle written to the preference store
    // (read again only when the file changed). Runs on the sync timer, and at once where a
    // window must not act on an old value (a send re-checks its project through it).
    void syncSharedUiSettings();
    // The window is going away: stops the sync; later completions change nothing.
    void dispose();

    // The setters that the home shell hands on to the settings page and the profile chooser.
    void setAppearance(const QString& appearance);
    void setAssistantName(const QString& name);
    void setFontScale(double scale);
    void setLanguage(const QString& language);
    // The developer toggles TT2 and TT3, stored so that every window process follows.
    void setChatQaSavingEnabled(bool enabled);
    void setCommunicationSchedulingEnabled(bool enabled);
    // The application starts with both toggles off: the launcher's process calls this first.
    void resetDeveloperToggles();
    // Switches to another project at once; its files are prepared right after. Throws a
    // FileSystemError, changing nothing, when the folder is not there.
    void setVexaHomePath(const QString& folder);

    // Rewrites the project's Settings.xlsx with the current look, as file work; nothing without a
    // project. A failure is announced as a notice.
    void saveHomeSettings();

    // The set-up page's onCreate: prepares the new project's files as file work, then shows the
    // home shell. Throws what the services throw, so the page can show it.
    QCoro::Task<> createFirstProject(QString projectPath, QString projectName, QString assistantName);
    // The file work after a project switch, queued; its notice is posted once it has run. Never
    // throws: a failure becomes a notice.
    void finishProjectActivation(const QString& projectPath);

    // The way on after a failed load: try again, or make another folder the project first.
    void retryLoad();
    void chooseProject(const QString& folder);

signals:
    // The state changed; the root rebuilds what it shows.
    void changed();
    // A transient notice for the user, posted after the next frame.
    void noticeRequested(const QString& text);

private:
    QCoro::Task<> load();
    QCoro::Task<> activate(QString projectPath);
    void postNotice(const QString& text);
    // Says, once for each run of failing writes, why the preference store could not save.
    void tellUnsavedSettings();
    void startSync();
    bool adoptSharedPreferences();
    // The rest of a sync turn once the shared files' font scale and language are read.
    void adoptSharedUiSettings(const std::optional<double>& scale, const std::optional<QString>& language);
    // Writes the shared font or language file as file work; this window's choice stands over a read
    // already under way.
    void writeSharedUiSetting(std::function<void()> write);
    void setDeveloperToggle(const QString& key, bool& field, bool enabled);

    platform::Clock* m_clock;
    QString m_appearance = kDefaultAppearance;
    QString m_assistantName = kDefaultAssistantName;
    double m_fontScale = kDefaultFontScale;
    QString m_language = kDefaultLanguage;
    std::optional<QString> m_homePath;
    bool m_chatQaSavingEnabled = false;
    bool m_communicationSchedulingEnabled = false;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    VexaHomeService m_homeService;
    ProjectGuideDocumentService m_guideService;
    PeriodicTimerFactory m_timerFactory;
    std::unique_ptr<PeriodicTimer> m_syncTimer;
    bool m_syncBusy = false;
    bool m_mounted = true;
    FileWork m_fileWork = FileWork::OnWorkerThread;
    // Counts this window's font and language choices: a sync turn's read older than one is not adopted.
    quint64 m_ownUiSettingChanges = 0;
    QStringList m_postedNotices;  // posted in this turn, shown together on the next
};

}  // namespace vexa::app
