#pragma once

#include "app/kit/periodic_timer.h"
#include "app/kit/window_presentation_service.h"
#include "app/shell/dos_batch_entry.h"
#include "app/shell/dos_batch_service.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vexa::app {

// What DOS mode needs of the home shell.
struct DosModeHooks {
    // The shell's current project folder (`homePath`, untrimmed).
    std::function<QString()> homePath;
    // Whether the shell is still mounted; absent means always.
    std::function<bool()> mounted;
    // The shell rebuilds its body (DOS page or guide); called after every state change that
    // decides what the shell shows. The built pages follow the state by themselves.
    std::function<void()> rebuild;
    // A transient message of 4 s.
    std::function<void(const QString&)> showNotice;
    // Brings the ToolBox window forward or starts it (`showHorizontalToolBoxWindow`).
    std::function<void()> showHorizontalToolBoxWindow;
    // Runs the callback after the next frame; absent: on the next turn of the event loop.
    std::function<void(std::function<void()>)> afterNextFrame;
    // Reads the sixteen slots off the event loop; absent: loadDosEntriesInBackground.
    std::function<QCoro::Task<QList<DosBatchEntry>>(QString)> loadEntries;
};

// Reads the project's sixteen slots on a background worker with a service of its own; the
// task completes on the caller's thread and rethrows the load's failure.
QCoro::Task<QList<DosBatchEntry>> loadDosEntriesInBackground(QString projectFolder);

// The DOS app of a ToolBox app window: the DOS page with its sixteen batch slots, kept up
// to date by a silent reload once a second, and the DOS Command Guide.
//
// Every shown change of the state emits changed() and calls the shell's rebuild hook once;
// a silent reload that finds nothing new does neither.
class DosMode : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{1000};

    static inline const QString kLoadErrorPrefix = QStringLiteral("Could not load the DOS BAT files: ");
    // The folder in this desktop's own path form.
    static inline const QString kFolderText =
        QStringLiteral("The 16 commands are stored separately as %1 through BatchRun16.bat.")
            .arg(QDir::toNativeSeparators(QStringLiteral("VexaAI/DOS/BatchRun1.bat")));
    static inline const QString kFootnote =
        QStringLiteral("Commands run with sh in a terminal window. Blank working directories use the current "
                       "project directory.");
    static inline const QString kEditMenuTooltip =
        QStringLiteral("Select a BAT file to edit in the text editor");

    DosMode(DosModeHooks hooks, DosBatchService& dosService, WindowPresentationService& windowService,
            PeriodicTimerFactory timerFactory = {}, QObject* parent = nullptr);
    ~DosMode() override;

    // ---- State.
    bool dosMode() const { return m_dosMode; }
    bool dosGuideOpen() const { return m_dosGuideOpen; }
    bool dosLoading() const { return m_dosLoading; }
    // The progress bar shows only while a non-silent load runs.
    bool loadIndicatorShown() const { return m_dosLoading && m_loadShown; }
    const std::optional<QString>& dosLoadError() const { return m_dosLoadError; }
    const std::optional<QString>& dosStatusMessage() const { return m_dosStatusMessage; }
    const QList<DosBatchEntry>& dosEntries() const { return m_dosEntries; }
    bool refreshTimerRunning() const { return m_dosRefreshTimer != nullptr; }
    // How many rebuilds this component asked of the shell.
    int rebuildCount() const { return m_rebuildCount; }

    // Slots 1 to 16, each named "BatchRun" and its number, with nothing else set.
    static QList<DosBatchEntry> initialDosEntries();
    static bool sameDosEntries(const QList<DosBatchEntry>& a, const QList<DosBatchEntry>& b);
    // "BatchRun" + n, and ": " + the display name when that differs.
    static QString slotTitle(const DosBatchEntry& entry);
    // "Function: " + the function text.
    static QString slotFunctionLine(const DosBatchEntry& entry);
    // "BatchRun" + n + ".bat", and " — " + the display name when that differs.
    static QString editMenuItemText(const DosBatchEntry& entry);

    // ---- Operations.
    // Reloads the slots; a silent load shows neither progress nor failure. Does nothing
    // without a project folder or while a load runs. Results that arrive after dispose()
    // are dropped.
    QCoro::Task<> loadDosList(bool silent = false);
    // Start of the DOS app window, after its first frame: DOS mode on, a visible load, then
    // the 1 s silent reload.
    QCoro::Task<> startDosApp();
    // The shell's navigateTo, openHelp and restoreToolBoxMenu: stops the reload and turns
    // DOS mode and the guide off, inside the caller's own rebuild.
    void leaveDosMode();
    void cancelRefreshTimer();
    void startRefreshTimer();
    // The shell's dispose: stops the reload; later results are ignored.
    void dispose();

    // ---- Actions of the pages. Failures end in a notice, never in an exception.
    // A configured slot runs; an empty one gets its template and opens in the editor.
    QCoro::Task<> pressSlot(int slot);
    QCoro::Task<> editDosBatch(int slot);
    QCoro::Task<> openNativeDos();
    void openDosExplorer();
    QCoro::Task<> openDosExample();
    void openDosCommandGuide();
    void backToToolBox();
    void backToDosMode();
    void showToolBox();

    // ---- Widgets; they follow the state until destroyed.
    QWidget* dosModePage(QWidget* parent);
    QWidget* dosCommandGuidePage(QWidget* parent);

signals:
    void changed();

private:
    bool isMounted() const;
    QString projectFolder() const;
    void rebuild();
    void notify(const QString& text);
    void markLoadStarted(bool silent);
    void applyLoadedEntries(const QList<DosBatchEntry>& list);
    void applyLoadError(const QString& text, bool silent);
    void markLoadEnded(bool silent);
    void applyRunStatus();
    void runAfterNextFrame(std::function<void()> callback);

    DosModeHooks m_hooks;
    DosBatchService& m_dosService;
    WindowPresentationService& m_windowService;
    PeriodicTimerFactory m_timerFactory;

    bool m_dosMode = false;
    bool m_dosGuideOpen = false;
    bool m_dosLoading = false;
    bool m_loadShown = false;
    bool m_disposed = false;
    std::optional<QString> m_dosLoadError;
    std::optional<QString> m_dosStatusMessage;
    QList<DosBatchEntry> m_dosEntries = initialDosEntries();
    std::unique_ptr<PeriodicTimer> m_dosRefreshTimer;
    int m_rebuildCount = 0;
};

}  // namespace vexa::app
