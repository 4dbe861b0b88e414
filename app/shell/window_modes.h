#pragma once

#include "app/kit/periodic_timer.h"
#include "app/kit/preference_keys.h"
#include "app/kit/vexa_window_bounds.h"
#include "app/kit/window_presentation_service.h"
#include "app/shell/home_kinds.h"
#include "platform/clock.h"
#include "platform/preference_store.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vexa::app {

// What the window modes need of the home shell.
struct WindowModesHooks {
    // The window is still shown (the shell is mounted).
    std::function<bool()> mounted;
    // The shell's font scale (the window's text scale).
    std::function<double()> fontScale;
    // The UI language name.
    std::function<QString()> language;
    // The page bar's label of a destination in the UI language; -1: the ToolBox tile.
    std::function<QString(int page)> destinationLabel;
    // Brings forward or starts the window of a page, or with `toolBox` the ToolBox window.
    std::function<QCoro::Task<bool>(int page, bool toolBox)> openFirstLevelWindow;
    // The form changed: the shell rebuilds (the page bar or the vertical header, the panel).
    std::function<void()> rebuild;
    // A page-bar tile in its vertical form whose action is showVerticalDestination(page);
    // page -1: the ToolBox tile, whose action is showVerticalToolBoxWindow().
    std::function<QWidget*(int page, QWidget* parent)> verticalDestination;
    // The Hot Keys button in its vertical first-row form.
    std::function<QWidget*(QWidget* parent)> hotKeysButton;
    // Runs `work` after the next frame (empty: on the next turn of the event loop).
    std::function<void(std::function<void()> work)> afterNextFrame;
    // The one-line width of a label at font size 14 with the text scale (empty: measured
    // with the application font).
    std::function<double(const QString& label)> labelWidth;
    // The rendered vertical panel: its rectangle in the window's content area, none while it
    // has not been laid out (empty: read from the panel this object built).
    std::function<std::optional<QRectF>()> renderedPanel;
};

// The launcher's two forms and where windows are kept. The launcher shows either a wide,
// low horizontal bar across the top of the work area or a narrow vertical window with the
// same destinations; the H/V switch changes between them. Positions and sizes go to the
// preference store (and again every second while the launcher runs) and are used at the
// next start or switch. Every window but a ToolBox app also has the emergency restore.
//
// All sizes and positions are logical pixels.
class WindowModes final : public QObject {
    Q_OBJECT
public:
    static inline const QString kLauncherXKey = QStringLiteral("developerHorizontalLauncherX");
    static inline const QString kLauncherYKey = QStringLiteral("developerHorizontalLauncherY");
    static inline const QString kLauncherWidthKey = QStringLiteral("developerHorizontalLauncherWidth");
    static inline const QString kLauncherHeightKey = QStringLiteral("developerHorizontalLauncherHeight");
    static inline const QString kFullXKey = QStringLiteral("developerFullWindowX");
    static inline const QString kFullYKey = QStringLiteral("developerFullWindowY");
    static inline const QString kFullWidthKey = QStringLiteral("developerFullWindowWidth");
    static inline const QString kFullHeightKey = QStringLiteral("developerFullWindowHeight");
    static inline const QString kCompactXKey = QStringLiteral("developerCompactWindowX");
    static inline const QString kCompactYKey = QStringLiteral("developerCompactWindowY");
    static inline const QString kPanelAnchorXKey = QStringLiteral("developerVerticalDesktopPanelX");
    static inline const QString kPanelAnchorYKey = QStringLiteral("developerVerticalDesktopPanelY");
    static inline const QString kNavigationXKey = QStringLiteral("developerVerticalNavigationX");
    static inline const QString kNavigationYKey = QStringLiteral("developerVerticalNavigationY");
    static inline const QString kTopLeftAppliedKey = QStringLiteral("horizontalTopLeftDefaultRc326Applied");
    static inline const QString kUpperLeftKey = QStringLiteral("launcherUpperLeftRC335");
    static inline const QString kLeftKey = QStringLiteral("launcherLeftRC343");
    static inline const QString& kSizingTraceKey = preference_keys::kLauncherSizingTrace;

    static constexpr double kBarHeight = 82;
    static constexpr double kDefaultBarWidth = 1500;
    static constexpr double kBarClientHeight = 52;
    static inline const QPointF kDefaultNavigationOffset{18, 18};

    // `presentation`, `preferences` and `clock` are borrowed and must outlive this object.
    WindowModes(HomeWindowKind kind, WindowModesHooks hooks, WindowPresentationService& presentation,
                platform::PreferenceStore& preferences, platform::Clock& clock,
                PeriodicTimerFactory timers = {}, QObject* parent = nullptr);
    ~WindowModes() override;

    // ---- State
    bool verticalNavigation() const { return m_verticalNavigation; }
    bool navigationSwitchInProgress() const { return m_navigationSwitchInProgress; }
    std::optional<bool> pendingNavigationRequest() const { return m_pendingNavigationRequest; }
    QPointF verticalNavigationOffset() const { return m_verticalNavigationOffset; }
    bool positionTrackingActive() const {
        return m_positionTrackingTimer && m_positionTrackingTimer->isActive();
    }
    static inline const QString verticalPanelKey = QStringLiteral("experimental-vertical-navigation");

    // ---- Start and end of the shell
    // Every window starts horizontal; the launcher also reads the panel offset.
    void loadExperimentalNavigation();
    // Cancels the tracking timer (dispose of the shell).
    void stopWindowPositionTracking();

    // ---- Horizontal bar and saved bounds
    // Sizes and places the launcher bar; outside the launcher answers true at once. The
    // default placement (top left of the work area, default width) ignores the saved bounds.
    QCoro::Task<bool> showHorizontalLauncherWindow(bool defaultPlacement = false);
    VexaWindowBounds savedHorizontalLauncherBounds() const;
    QCoro::Task<> saveHorizontalLauncherBounds();
    VexaWindowBounds savedFullBounds() const;
    QCoro::Task<> saveCurrentBounds(bool full);
    QCoro::Task<bool> restoreFullWindow();

    // ---- Vertical window
    QCoro::Task<bool> showCompactWindow();
    void scheduleCompactFitToRenderedPanel();
    QCoro::Task<> fitCompactWindowToRenderedPanel();

    // ---- Geometry of the vertical form, at the shell's font scale
    QStringList verticalNavigationLabels() const;
    double verticalPanelWidth() const;
    double verticalPanelHeight() const;
    double compactHorizontalMarginTotal() const;
    double compactMinimumWindowWidth() const;
    double compactWindowWidth() const;
    double compactPanelInset() const;
    // The same from plain numbers.
    static double panelWidthFor(double widestLabel);
    static double panelHeightFor(double fontScale);
    static double marginTotalFor(double fontScale);
    static double minimumWidthFor(double fontScale);

    // ---- Anchor and position memory
    QCoro::Task<std::optional<QPointF>> captureVerticalPanelScreenPosition();
    void saveVerticalDesktopPanelAnchor(QPointF point);
    std::optional<QPointF> savedVerticalDesktopPanelAnchor() const;
    void rememberVerticalNavigationPosition();
    QCoro::Task<> rememberCurrentVerticalPosition();
    // When the application becomes inactive, paused or detached.
    QCoro::Task<> rememberCurrentWindowModeState();
    // A 1 s timer that saves where the launcher is (launcher only).
    void startWindowPositionTracking();

    // ---- Switching the form
    QCoro::Task<> setVerticalNavigation(bool on);
    // Ctrl+Shift+R.
    QCoro::Task<> emergencyRestoreWindow();
    // Runs `action` so that the vertical panel keeps its place on the desktop.
    QCoro::Task<> preserveVerticalMenuPosition(std::function<void()> action);

    // ---- Destinations of the vertical panel
    QCoro::Task<> showVerticalDestination(int page);
    QCoro::Task<> showVerticalToolBoxWindow();
    QCoro::Task<> openDetachedVerticalContentWindow(int page, bool toolBox = false);
    QCoro::Task<> showVerticalLogoDestination();

    // ---- Controls (built anew by every build of the shell)
    // The H/V switch (launcher only; null elsewhere).
    QWidget* layoutToggle(QWidget* parent);
    QWidget* layoutToggleLetter(const QString& letter, bool selected, QWidget* parent) const;
    // The header of the vertical form, in place of the page bar.
    QWidget* compactVerticalHeader(QWidget* parent);
    // The vertical panel over a content area of `constraints`.
    QWidget* verticalNavigationPanel(QWidget* parent, QSize constraints);

    // Texts of the H/V switch: tooltip and accessible label name the other form.
    static QString layoutToggleText(const QString& language, bool verticalShown);

private:
    bool isLauncher() const { return m_kind == HomeWindowKind::launcher; }
    bool isMounted() const { return !m_hooks.mounted || m_hooks.mounted(); }
    double fontScale() const;
    void rebuild();
    std::optional<double> number(const QString& key) const;
    void writeNumber(const QString& key, double value);
    void storeTrace(const QString& line);
    std::optional<QRectF> panelRect() const;
    std::function<void()> trackingTick();
    void runLater(std::function<void()> work);

    const HomeWindowKind m_kind;
    WindowModesHooks m_hooks;
    WindowPresentationService& m_presentation;
    platform::PreferenceStore& m_preferences;
    platform::Clock& m_clock;
    PeriodicTimerFactory m_timers;

    bool m_verticalNavigation = false;
    bool m_navigationSwitchInProgress = false;
    std::optional<bool> m_pendingNavigationRequest;
    QPointF m_verticalNavigationOffset = kDefaultNavigationOffset;
    std::unique_ptr<PeriodicTimer> m_positionTrackingTimer;
    QPointer<QWidget> m_panel;
};

}  // namespace vexa::app
