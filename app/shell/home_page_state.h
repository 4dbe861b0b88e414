#pragma once

#include "app/chat/chat_center_page.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/periodic_timer.h"
#include "app/kit/window_presentation_service.h"
#include "app/shell/dos_batch_entry.h"
#include "app/shell/dos_batch_service.h"
#include "app/shell/home_kinds.h"
#include "app/shell/window_cascade.h"
#include "app/shell/window_process_launcher.h"
#include "app/shell/window_process_table.h"
#include "app/workspace/session_profile_service.h"
#include "platform/clock.h"
#include "platform/preference_store.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QToolButton;
class QWidget;

namespace vexa::app {

class ChatCenterPageState;
class CleanBackgroundSync;
class DosMode;
class HomePage;
class HotKeysMenu;
class Level3Apps;
class ToolBoxPage;
class WindowModes;
class WindowProcesses;

// What the app state hands the home shell, in its order: its values, its five setters and
// the four window-switch values of the process.
struct HomePageArgs {
    QString appearance;
    QString assistantName;
    double fontScale = 1.0;
    QString language;
    QString homePath;
    std::function<void(const QString&)> onAppearanceChanged;
    std::function<void(const QString&)> onAssistantNameChanged;
    std::function<void(double)> onFontScaleChanged;
    std::function<void(const QString&)> onLanguageChanged;
    // Throws a ServiceError when the project could not be switched; nothing changed then.
    std::function<void(const QString&)> onHomePathChanged;
    int contentPage = 0;
    bool isChildWindow = false;
    bool openToolbox = false;
    std::optional<QString> toolboxChild;
    // Shared by every window process, like the values above: the developer toggles TT2 (the
    // Chat Center's complete-session saving) and TT3 (the shell's scheduling flag), their
    // setters, and a way to adopt at once what another window process changed.
    bool chatQaSavingEnabled = false;
    bool communicationSchedulingEnabled = false;
    std::function<void(bool)> onChatQaSavingChanged{};
    std::function<void(bool)> onCommunicationSchedulingChanged{};
    std::function<void()> syncSharedState{};
    // Where the pages' file work runs, asked each time (the app's setting may change after the
    // shell is made); none: on the queue's workers.
    std::function<FileWork()> fileWork{};
};

// What the shell's window management uses of the process and the desktop. Every empty
// field takes the real one: a launcher over the installed shell, the desktop of the installed
// window system (none without one), this process, the shared preference store, a background
// load.
// Tests hand in fakes so that no window process is started.
struct HomeShellEnvironment {
    WindowProcessLauncher* launcher = nullptr;
    CascadeDesktop* desktop = nullptr;
    std::optional<ProcessIdentity> self;
    platform::PreferenceStore* preferences = nullptr;
    std::function<QCoro::Task<QList<DosBatchEntry>>(QString projectFolder)> loadDosEntries;
};

// The home shell's data and operations: the page history, the return from Help and About,
// the page-bar destinations, the profile chooser and the lifecycle. One per window process.
// Every change that the window must show is announced by `changed()`; the HomePage then
// refreshes its widgets from the state (the pages stay alive).
class HomePageState : public QObject {
    Q_OBJECT
public:
    static inline const QString kTopSection = QStringLiteral("top");
    static inline const QString kProfileDialogTitle = QStringLiteral("Choose a Session Profile");
    static constexpr int kProfileDialogWidth = 420;
    static constexpr std::chrono::milliseconds kProfileReleaseDelay{350};

    HomePageState(HomePageArgs args, platform::Clock& clock, PeriodicTimerFactory timerFactory,
                  QObject* parent = nullptr, HomeShellEnvironment environment = {});
    ~HomePageState() override;

    // ---- Fields.
    const HomePageArgs& args() const { return m_args; }
    HomeWindowKind kind() const { return m_kind; }
    // The window's start page: contentPage clamped to the pages.
    int startPage() const { return clampedStartPage(m_args.contentPage); }
    int currentPage() const { return m_currentPage; }
    const QList<int>& backPages() const { return m_backPages; }
    const QList<int>& forwardPages() const { return m_forwardPages; }
    const QString& helpSection() const { return m_helpSection; }
    std::optional<int> helpReturnPage() const { return m_helpReturnPage; }
    int helpVisitCount() const { return m_helpVisitCount; }
    std::optional<int> aboutReturnPage() const { return m_aboutReturnPage; }
    // The identity key of each page-bar tile (the ToolBox tile under -1), in creation order.
    const QList<std::pair<int, QString>>& destinationKeys() const { return m_destinationKeys; }
    bool hasDestinationAction(int page) const { return m_destinationActions.contains(page); }
    // The live Chat Center of this window, reached through the chat-center key; null when
    // this window has none.
    ChatCenterPageState* chatCenter() const { return m_chatCenter; }
    // Renewed on every project change: the Chat Center of the old key is discarded.
    int chatCenterKey() const { return m_chatCenterKey; }
    bool communicationSchedulingEnabled() const { return m_communicationSchedulingEnabled; }
    // DOS mode and its guide (the "dos" ToolBox app window only; off elsewhere).
    bool dosMode() const;
    bool dosGuide() const;
    const QList<DosBatchEntry>& dosEntries() const;
    bool dosRefreshRunning() const;
    // The launcher's vertical form and where its panel sits.
    bool verticalForm() const;
    QPointF verticalPanelPosition() const;
    bool mounted() const { return m_mounted; }

    // The window-management parts of this window; null where the kind has none.
    WindowProcesses& windowProcesses() const { return *m_processes; }
    WindowModes& windowModes() const { return *m_modes; }
    ToolBoxPage* toolBox() const { return m_toolBox.get(); }
    Level3Apps& level3Apps() const { return *m_level3Apps; }
    DosMode* dos() const { return m_dos.get(); }
    CleanBackgroundSync* cleanBackground() const { return m_cleanBackground.get(); }
    HotKeysMenu* hotKeys() const { return m_hotKeys.get(); }

    // The Help page's identity: it changes with every openHelp, so each call makes a new page.
    QString helpPageIdentity() const;
    // The Help page's return label: none without a return page, else "Return to " + its name.
    std::optional<QString> helpReturnLabel() const { return returnLabelFor(m_helpReturnPage); }
    static std::optional<QString> returnLabelFor(std::optional<int> page);
    // A page-bar label in the UI language.
    static QString destinationLabel(int page, const QString& language);
    // The page bar's tiles left to right (-1 is the ToolBox tile) and their accent colours.
    static const QList<int>& destinationOrder();
    static QRgb destinationAccent(int page);

    // ---- Navigation; each changes the page in one rebuild.
    void navigateTo(int page);
    void openHelp(const QString& section, std::optional<int> returnPage = std::nullopt);
    void returnFromHelp();
    void openAboutFromLogo();
    void returnFromAbout();
    void goPageBack();
    void goPageForward();

    // ---- Other operations of the shell.
    // The activation of the page-bar tile at a position in window coordinates; empty when no
    // page tile is there (the ToolBox tile has none).
    std::function<void()> destinationAt(QPoint windowPosition) const;
    // Opens the profile chooser over the shell (awaited, no nested event loop); the chosen name is
    // handed on once the release delay has passed.
    QCoro::Task<> chooseProfile();
    void openShareNowFromCommunicationCenter();
    void openSchedulesFromCommunicationCenter();
    // A page tile: its window, or the page in place when that could not be started.
    QCoro::Task<> showHorizontalDestination(int page);
    // The ToolBox tile: the ToolBox window (nothing in place when it could not be started).
    QCoro::Task<> showHorizontalToolBoxWindow();
    // The logo: About in place in a child window, the About window from the launcher.
    void activateLogo();
    void setCommunicationSchedulingEnabled(bool enabled);
    // A ToolBox app window whose app has closed: the window goes, along its normal path.
    void closeToolBoxAppWindow();

    // ---- Page-bar parts.
    // A page tile, keyed by its page; `vertical` for the vertical panel's tiles.
    QToolButton* topDestination(int page, QWidget* parent, bool vertical = false);
    // The ToolBox tile: never selected, no destination action; pressing it runs `action`.
    QToolButton* topActionDestination(std::function<void()> action, QWidget* parent);
    // Gives the page bar's "More" tile, which holds the tiles a narrow bar has no room for, the
    // tiles' look and its label.
    void styleOverflowTile(QToolButton* more) const;
    // Page Back and Page Forward.
    QWidget* pageNavigationControls(QWidget* parent);
    // Brings the tiles and the two history buttons in line with the state.
    void refreshPageBar();

    // ---- Lifecycle.
    void initState();
    // The app state rebuilt the shell with new values.
    void setArgs(HomePageArgs args);
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    void dispose();

    // ---- Seams.
    // The shell's widget: dialogs open over it and the app routes find their record from it.
    void setHost(QWidget* host);

signals:
    void changed();
    // A transient notice for the user, shown for `duration`.
    void noticeRequested(const QString& text, std::chrono::milliseconds duration);

private:
    friend class HomePage;

    void rebuild() { emit changed(); }
    void didUpdateWidget(const HomePageArgs& oldArgs);
    void clearChatCenterMessage();
    void attachChatCenter(ChatCenterPageState* state) { m_chatCenter = state; }
    void leaveDosMode();
    void showStartPage();
    void notice(const QString& text, std::chrono::milliseconds duration);
    std::optional<QRect> toolBoxTileRect() const;
    // The parts of the shell this kind of window has, each wired to the state by its hooks.
    void createParts(HomeShellEnvironment environment);
    void createWindowProcesses(const HomeShellEnvironment& environment);
    void createWindowModes(platform::PreferenceStore& preferences);
    void createLevel3Apps();
    void createDosMode(std::function<QCoro::Task<QList<DosBatchEntry>>(QString projectFolder)> loadEntries);
    void createCleanBackgroundSync(platform::PreferenceStore& preferences);
    void createHotKeysMenu(platform::PreferenceStore& preferences);
    void createToolBoxPage();
    // Hooks for the parts: whether the shell is still mounted, and a notice (for the standard
    // time in the short form), safe to call after the state has gone.
    std::function<bool()> mountedHook();
    std::function<void(const QString&, std::chrono::milliseconds)> noticeHook();
    std::function<void(const QString&)> shortNoticeHook();
    QCoro::Task<> launcherAfterFirstFrame();
    void styleTile(QToolButton* tile, int page) const;

    // ==== Calls into the window processes, the window modes, the ToolBox page, DOS mode,
    // the Clean Background sync and the Hot Keys.
    // Brings forward or starts the window of a page; -1: the ToolBox window.
    QCoro::Task<bool> openFirstLevelWindow(int page);
    QCoro::Task<> emergencyRestoreWindow();
    QCoro::Task<> rememberCurrentWindowModeState();
    QCoro::Task<bool> showCompactWindow();
    QCoro::Task<> showVerticalDestination(int page);
    QCoro::Task<> showVerticalLogoDestination();
    QCoro::Task<> preserveVerticalMenuPosition(std::function<void()> action);
    QWidget* layoutToggle(QWidget* parent);
    QWidget* compactVerticalHeader(QWidget* parent);
    QWidget* verticalNavigationPanel(QWidget* parent, QSize constraints);
    QWidget* verticalDestination(int page, QWidget* parent);
    QWidget* toolBoxPage(QWidget* parent);
    QWidget* dosModePage(QWidget* parent);
    QWidget* dosCommandGuidePage(QWidget* parent);
    QWidget* hotKeysButton(QWidget* parent, bool verticalFirstRow = false);
    // ==== End of the calls.

    HomePageArgs m_args;
    HomeWindowKind m_kind;
    platform::Clock* m_clock;
    PeriodicTimerFactory m_timerFactory;
    QPointer<QWidget> m_host;

    int m_currentPage = 0;
    // Whether the page bar marks m_currentPage: a page window always, the launcher once a tile
    // fell back to in-place navigation.
    bool m_pageMarked = true;
    QList<int> m_backPages;
    QList<int> m_forwardPages;
    QString m_helpSection = kTopSection;
    std::optional<int> m_helpReturnPage;
    int m_helpVisitCount = 0;
    std::optional<int> m_aboutReturnPage;
    QList<std::pair<int, QString>> m_destinationKeys;
    QMap<int, std::function<void()>> m_destinationActions;
    QHash<int, QPointer<QToolButton>> m_tiles;
    QHash<int, bool> m_verticalTiles;
    QPointer<QToolButton> m_backButton;
    QPointer<QToolButton> m_forwardButton;
    QPointer<ChatCenterPageState> m_chatCenter;
    int m_chatCenterKey = 0;
    bool m_communicationSchedulingEnabled = false;

    WindowPresentationService m_windowPresentation;
    DosBatchService m_dosBatch;

    // What the environment left empty; declared before the parts, which borrow them.
    std::unique_ptr<WindowProcessLauncher> m_ownLauncher;
    std::unique_ptr<CascadeDesktop> m_ownDesktop;
    // The parts, ended before what they borrow.
    std::unique_ptr<WindowProcesses> m_processes;
    std::unique_ptr<WindowModes> m_modes;
    std::unique_ptr<Level3Apps> m_level3Apps;
    std::unique_ptr<DosMode> m_dos;
    std::unique_ptr<CleanBackgroundSync> m_cleanBackground;
    std::unique_ptr<HotKeysMenu> m_hotKeys;
    std::unique_ptr<ToolBoxPage> m_toolBox;

    bool m_mounted = true;
    bool m_initialised = false;
    QMetaObject::Connection m_lifecycle;
};

}  // namespace vexa::app
