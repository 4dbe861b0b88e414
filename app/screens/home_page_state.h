#pragma once

#include "app/main/periodic_timer.h"
#include "app/models/dos_batch_entry.h"
#include "app/screens/chat_center_page.h"
#include "app/services/dos_batch_service.h"
#include "app/services/session_profile_service.h"
#include "app/services/window_presentation_service.h"
#include "app/shell/home_kinds.h"
#include "platform/clock.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDialog;
class QToolButton;
class QWidget;

namespace vexa::app {

class ChatCenterPageState;
class HomePage;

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
    std::function<void(const QString&)> onHomePathChanged;
    int contentPage = 0;
    bool isChildWindow = false;
    bool openToolbox = false;
    std::optional<QString> toolboxChild;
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
    static constexpr std::chrono::milliseconds kDosRefreshInterval{1000};

    // Runs a modal dialog and answers its result code (QDialog::exec by default).
    using DialogRunner = std::function<int(QDialog& dialog)>;
    // Brings forward or starts the window process of a page (-1: the ToolBox window);
    // answers whether that handled the request.
    using FirstLevelWindowOpener = std::function<QCoro::Task<bool>(int page)>;

    HomePageState(HomePageArgs args, platform::Clock& clock, PeriodicTimerFactory timerFactory,
                  QObject* parent = nullptr);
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
    bool dosMode() const { return m_dosMode; }
    bool dosGuide() const { return m_dosGuide; }
    const QList<DosBatchEntry>& dosEntries() const { return m_dosEntries; }
    bool dosRefreshRunning() const { return m_dosRefreshTimer && m_dosRefreshTimer->isActive(); }
    bool verticalForm() const { return m_verticalForm; }
    QPointF verticalPanelPosition() const { return m_verticalPanelPosition; }
    bool mounted() const { return m_mounted; }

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
    QCoro::Task<> chooseProfile();
    void openShareNowFromCommunicationCenter();
    void openSchedulesFromCommunicationCenter();
    QCoro::Task<> showHorizontalDestination(int page);
    void showHorizontalToolBoxWindow();
    // The logo: About in place in a child window, the About window from the launcher.
    void activateLogo();
    void setCommunicationSchedulingEnabled(bool enabled);

    // ---- Page-bar parts.
    // A page tile, keyed by its page; `vertical` for the vertical panel's tiles.
    QToolButton* topDestination(int page, QWidget* parent, bool vertical = false);
    // The ToolBox tile: never selected, no destination action; pressing it runs `action`.
    QToolButton* topActionDestination(std::function<void()> action, QWidget* parent);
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
    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    // Replaces the window-process start of the destinations (tests); empty restores it.
    void setFirstLevelWindowOpener(FirstLevelWindowOpener opener) {
        m_openFirstLevelWindow = std::move(opener);
    }
    // Any widget of the window, for dialogs.
    void setHost(QWidget* host) { m_host = host; }

signals:
    void changed();

private:
    friend class HomePage;

    void rebuild() { emit changed(); }
    void didUpdateWidget(const HomePageArgs& oldArgs);
    void clearChatCenterMessage();
    void attachChatCenter(ChatCenterPageState* state) { m_chatCenter = state; }
    void stopDosRefresh();
    void startDosRefresh();
    QCoro::Task<> launcherAfterFirstFrame();
    QCoro::Task<> dosAppAfterFirstFrame();
    void styleTile(QToolButton* tile, int page) const;
    std::optional<QString> runProfileDialog(const QStringList& names);

    // ==== Calls out to the window processes, the window modes, the ToolBox page, DOS mode,
    // the Clean Background sync and the Hot Keys. Until those components are wired in they do
    // the least: nothing is started, builders give a plain placeholder or nothing.
    QCoro::Task<bool> openFirstLevelWindow(int page);  // answers "not handled"
    void restoreToolBoxMenu();
    void loadExperimentalNavigation();
    QCoro::Task<bool> showHorizontalLauncherWindow();
    void startWindowPositionTracking();
    QCoro::Task<> emergencyRestoreWindow();
    QCoro::Task<> rememberCurrentWindowModeState();
    QCoro::Task<bool> showCompactWindow();
    QCoro::Task<> showVerticalDestination(int page);
    QCoro::Task<> showVerticalLogoDestination();
    QCoro::Task<> preserveVerticalMenuPosition(std::function<void()> action);
    QWidget* layoutToggle(QWidget* parent);
    QWidget* compactVerticalHeader(QWidget* parent);
    QWidget* verticalNavigationPanel(QWidget* parent, QSize constraints);
    QWidget* toolBoxPage(QWidget* parent);
    QCoro::Task<> loadDosList(bool silent = false);
    QWidget* dosModePage(QWidget* parent);
    QWidget* dosCommandGuidePage(QWidget* parent);
    void refreshDosList();  // the DOS refresh timer's tick
    QCoro::Task<> initializeCleanBackground();
    QWidget* hotKeysButton(QWidget* parent);
    void stopWindowPositionTracking();
    void stopCleanBackground();
    void endStartedToolBoxApps();
    // ==== End of the calls out.

    HomePageArgs m_args;
    HomeWindowKind m_kind;
    platform::Clock* m_clock;
    PeriodicTimerFactory m_timerFactory;
    DialogRunner m_runDialog;
    FirstLevelWindowOpener m_openFirstLevelWindow;
    QPointer<QWidget> m_host;

    int m_currentPage = 0;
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

    SessionProfileService m_profiles;
    WindowPresentationService m_windowPresentation;
    DosBatchService m_dosBatch;

    // Kept for DOS mode and the window modes.
    bool m_dosMode = false;
    bool m_dosGuide = false;
    QList<DosBatchEntry> m_dosEntries;
    std::unique_ptr<PeriodicTimer> m_dosRefreshTimer;
    bool m_verticalForm = false;
    QPointF m_verticalPanelPosition{18, 18};

    bool m_mounted = true;
    bool m_initialised = false;
    QMetaObject::Connection m_lifecycle;
};

}  // namespace vexa::app
