#include "app/shell/window_modes.h"

#include "app/kit/app_language.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vexa::app {

using std::chrono::milliseconds;

namespace {

// The work area assumed when the runner cannot read it.
constexpr double kFallbackWorkWidth = 1516;
// The destinations of the vertical panel, top to bottom; -1 is the ToolBox.
constexpr int kVerticalOrder[] = {HomePages::chatCenter, HomePages::settings,  HomePages::communicationCenter,
                                  HomePages::files,      HomePages::exploreAi, HomePages::toolBoxWindow,
                                  HomePages::help};

// Pulled below `high` first and then up to `low`: a range that a small screen leaves empty
// ends at `low` instead of being undefined.
double keepWithin(double value, double low, double high) { return std::max(low, std::min(value, high)); }

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

WindowModes::WindowModes(HomeWindowKind kind, WindowModesHooks hooks, WindowPresentationService& presentation,
                         platform::PreferenceStore& preferences, platform::Clock& clock,
                         PeriodicTimerFactory timers, QObject* parent)
    : QObject(parent), m_kind(kind), m_hooks(std::move(hooks)), m_presentation(presentation),
      m_preferences(preferences), m_clock(clock), m_timers(std::move(timers)) {
    if (!m_timers)
        m_timers = [] { return std::make_unique<QtPeriodicTimer>(); };
}

WindowModes::~WindowModes() { stopWindowPositionTracking(); }

double WindowModes::fontScale() const { return m_hooks.fontScale ? m_hooks.fontScale() : 1.0; }

void WindowModes::rebuild() {
    if (m_hooks.rebuild)
        m_hooks.rebuild();
}

std::optional<double> WindowModes::number(const QString& key) const { return m_preferences.getDouble(key); }

void WindowModes::writeNumber(const QString& key, double value) { m_preferences.setDouble(key, value); }

void WindowModes::runLater(std::function<void()> work) {
    if (m_hooks.afterNextFrame) {
        m_hooks.afterNextFrame(std::move(work));
        return;
    }
    QTimer::singleShot(0, this, std::move(work));
}

// ---- Start and end

void WindowModes::loadExperimentalNavigation() {
    m_verticalNavigation = false;
    if (!isLauncher())
        return;
    m_verticalNavigationOffset = QPointF(number(kNavigationXKey).value_or(kDefaultNavigationOffset.x()),
                                         number(kNavigationYKey).value_or(kDefaultNavigationOffset.y()));
}

void WindowModes::stopWindowPositionTracking() {
    if (m_positionTrackingTimer)
        m_positionTrackingTimer->stop();
    m_positionTrackingTimer.reset();
}

// ---- Horizontal bar and saved bounds

QCoro::Task<bool> WindowModes::showHorizontalLauncherWindow(bool defaultPlacement) {
    if (!isLauncher())
        co_return true;
    QPointer<WindowModes> self(this);
    const std::optional<VexaWindowBounds> before = co_await m_presentation.bounds();
    if (!self)
        co_return false;
    const VexaWindowBounds saved = savedHorizontalLauncherBounds();
    const std::optional<VexaWindowBounds> work = co_await m_presentation.workArea();
    if (!self)
        co_return false;

    const bool firstPlacement = defaultPlacement || m_preferences.getBool(kTopLeftAppliedKey) != true;
    const bool upperLeftPending = m_preferences.getBool(kUpperLeftKey) != true;
    const bool leftPending = m_preferences.getBool(kLeftKey) != true;

    const double workX = work ? work->x : 0;
    const double workY = work ? work->y : 0;
    const double workWidth = work ? work->width : kFallbackWorkWidth;

    // A bar narrower than 900 is a leftover of the vertical form or of a broken save.
    double width = defaultPlacement || saved.width < 900 ? kDefaultBarWidth : saved.width;
    width = keepWithin(width, 160, workWidth - 16);
    const double x = (firstPlacement || upperLeftPending || leftPending)
                         ? workX
                         : keepWithin(saved.x, workX, workX + workWidth - width);
    const double y = (firstPlacement || upperLeftPending) ? workY + 4 : saved.y;

    const bool success = co_await m_presentation.setBounds({x, y, width, kBarHeight}, kBarClientHeight);
    if (!self)
        co_return success;
    const std::optional<VexaWindowBounds> after = co_await m_presentation.bounds();
    if (!self)
        co_return success;
    if (success && after) {
        co_await saveHorizontalLauncherBounds();
        if (!self)
            co_return success;
        m_preferences.setBool(kUpperLeftKey, true);
        m_preferences.setBool(kLeftKey, true);
        if (firstPlacement)
            m_preferences.setBool(kTopLeftAppliedKey, true);
    }

    QString line =
        m_clock.now().toString(Qt::ISODateWithMs) + QStringLiteral(" | RC298 Launcher Trace | before=");
    line += before ? oneDecimal(before->width) + QLatin1Char('x') + oneDecimal(before->height)
                   : QStringLiteral("unavailable");
    line += QStringLiteral(" | requested=") + oneDecimal(width) + QLatin1Char('x') + oneDecimal(kBarHeight) +
            QStringLiteral(" @ ") + oneDecimal(x) + QLatin1Char(',') + oneDecimal(y);
    line += QStringLiteral(" | actual=");
    line += after ? oneDecimal(after->width) + QStringLiteral(" x ") + oneDecimal(after->height) +
                        QStringLiteral(" @ ") + oneDecimal(after->x) + QLatin1Char(',') + oneDecimal(after->y)
                  : QStringLiteral("unavailable");
    line += QStringLiteral(" | success=") + (success ? QStringLiteral("true") : QStringLiteral("false"));
    storeTrace(line);
    co_return success;
}

void WindowModes::storeTrace(const QString& line) {
    // The trace is only a diagnosis; failing to keep it changes nothing.
    try {
        m_preferences.setString(kSizingTraceKey, line);
    } catch (const std::exception&) {
    }
}

VexaWindowBounds WindowModes::savedHorizontalLauncherBounds() const {
    const VexaWindowBounds full = savedFullBounds();
    return {number(kLauncherXKey).value_or(full.x), number(kLauncherYKey).value_or(full.y),
            number(kLauncherWidthKey).value_or(full.width < 900 ? kDefaultBarWidth : full.width),
            number(kLauncherHeightKey).value_or(kBarHeight)};
}

QCoro::Task<> WindowModes::saveHorizontalLauncherBounds() {
    if (!isLauncher() || m_verticalNavigation)
        co_return;
    QPointer<WindowModes> self(this);
    const std::optional<VexaWindowBounds> current = co_await m_presentation.bounds();
    // Checked again: a switch may have turned the form vertical meanwhile.
    if (!self || !current || m_verticalNavigation || current->width < 500 || current->height < 50)
        co_return;
    writeNumber(kLauncherXKey, current->x);
    writeNumber(kLauncherYKey, current->y);
    writeNumber(kLauncherWidthKey, current->width);
    writeNumber(kLauncherHeightKey, current->height);
}

VexaWindowBounds WindowModes::savedFullBounds() const {
    return {number(kFullXKey).value_or(40), number(kFullYKey).value_or(40),
            number(kFullWidthKey).value_or(1280), number(kFullHeightKey).value_or(820)};
}

QCoro::Task<> WindowModes::saveCurrentBounds(bool full) {
    QPointer<WindowModes> self(this);
    const std::optional<VexaWindowBounds> current = co_await m_presentation.bounds();
    if (!self || !current)
        co_return;
    if (full) {
        if (current->width < 500 || current->height < 400)
            co_return;
        writeNumber(kFullXKey, current->x);
        writeNumber(kFullYKey, current->y);
        writeNumber(kFullWidthKey, current->width);
        writeNumber(kFullHeightKey, current->height);
        co_return;
    }
    writeNumber(kCompactXKey, current->x);
    writeNumber(kCompactYKey, current->y);
}

QCoro::Task<bool> WindowModes::restoreFullWindow() { return m_presentation.setBounds(savedFullBounds()); }

// ---- Vertical window

QCoro::Task<bool> WindowModes::showCompactWindow() {
    QPointer<WindowModes> self(this);
    const std::optional<QPointF> anchor = savedVerticalDesktopPanelAnchor();
    const double width = compactWindowWidth();
    const double height = verticalPanelHeight() + 94;
    const double inset = compactPanelInset();
    const double dy = m_verticalNavigationOffset.y();

    bool success = false;
    if (anchor) {
        success = co_await m_presentation.setBounds({anchor->x() - inset, anchor->y() - dy, width, height});
    } else {
        const std::optional<VexaWindowBounds> work = co_await m_presentation.workArea();
        if (!self)
            co_return false;
        double x = (work ? work->x : 0) + 8;
        double y = (work ? work->y : 0) + 8;
        const std::optional<double> compactX = number(kCompactXKey);
        const std::optional<double> compactY = number(kCompactYKey);
        const std::optional<double> fullX = number(kFullXKey);
        const std::optional<double> fullY = number(kFullYKey);
        // A compact position on top of the full window's is a leftover of a failed switch.
        const bool onFullPosition = compactX && compactY && fullX && fullY &&
                                    std::abs(*compactX - *fullX) < 8 && std::abs(*compactY - *fullY) < 8;
        if (!onFullPosition) {
            x = compactX.value_or(x);
            y = compactY.value_or(y);
        }
        success = co_await m_presentation.setBounds({x, y, width, height});
        if (!self)
            co_return success;
        if (success)
            saveVerticalDesktopPanelAnchor(QPointF(x + inset, y + dy));
    }
    if (!self)
        co_return success;
    if (success)
        scheduleCompactFitToRenderedPanel();
    co_return success;
}

void WindowModes::scheduleCompactFitToRenderedPanel() {
    QPointer<WindowModes> self(this);
    runLater([self] {
        if (self) [[maybe_unused]]
            QCoro::Task<> fitting = self->fitCompactWindowToRenderedPanel();
    });
}

std::optional<QRectF> WindowModes::panelRect() const {
    if (m_hooks.renderedPanel)
        return m_hooks.renderedPanel();
    if (!m_panel || !m_panel->isVisible() || m_panel->width() <= 0 || m_panel->height() <= 0)
        return std::nullopt;
    const QPoint topLeft = m_panel->mapTo(m_panel->window(), QPoint(0, 0));
    return QRectF(topLeft, QSizeF(m_panel->size()));
}

QCoro::Task<> WindowModes::fitCompactWindowToRenderedPanel() {
    if (!isMounted() || !m_verticalNavigation)
        co_return;
    const std::optional<QRectF> panel = panelRect();
    if (!panel)
        co_return;
    QPointer<WindowModes> self(this);
    const std::optional<VexaWindowBounds> current = co_await m_presentation.bounds();
    if (!self || !current || !m_verticalNavigation)
        co_return;
    const double width =
        std::max(panel->width() + compactHorizontalMarginTotal(), compactMinimumWindowWidth());
    const double clientHeight = panel->top() + panel->height() + 8;
    co_await m_presentation.setBounds({current->x, current->y, width, clientHeight}, clientHeight);
}

// ---- Geometry

QStringList WindowModes::verticalNavigationLabels() const {
    QStringList labels;
    for (const int page : kVerticalOrder)
        labels << (m_hooks.destinationLabel ? m_hooks.destinationLabel(page) : QString());
    return labels;
}

double WindowModes::panelWidthFor(double widestLabel) { return std::clamp(widestLabel + 40, 112.0, 210.0); }

double WindowModes::panelHeightFor(double scale) { return 170 * std::clamp(scale, 0.85, 1.2); }

double WindowModes::marginTotalFor(double scale) {
    if (scale <= 0.85)
        return 24;
    if (scale <= 0.9)
        return 48 * (1 - 0.45);
    if (scale <= 1.0)
        return 48 * (1 - 0.35);
    if (scale <= 1.1)
        return 48 * (1 - 0.175);
    return 48 * (1 - 0.15);
}

double WindowModes::minimumWidthFor(double scale) {
    if (scale <= 0.85)
        return 150;
    if (scale <= 0.9)
        return 155;
    if (scale <= 1.0)
        return 165;
    return 180;
}

double WindowModes::verticalPanelWidth() const {
    double widest = 0;
    const double scale = fontScale();
    for (const QString& label : verticalNavigationLabels()) {
        double width = 0;
        if (m_hooks.labelWidth) {
            width = m_hooks.labelWidth(label);
        } else {
            QFont font;
            font.setPixelSize(14);
            width = QFontMetricsF(font).horizontalAdvance(label) * scale;
        }
        widest = std::max(widest, width);
    }
    return panelWidthFor(widest);
}

double WindowModes::verticalPanelHeight() const { return panelHeightFor(fontScale()); }

double WindowModes::compactHorizontalMarginTotal() const { return marginTotalFor(fontScale()); }

double WindowModes::compactMinimumWindowWidth() const { return minimumWidthFor(fontScale()); }

double WindowModes::compactWindowWidth() const {
    return std::max(verticalPanelWidth() + compactHorizontalMarginTotal(), compactMinimumWindowWidth());
}

double WindowModes::compactPanelInset() const {
    return std::max(0.0, (compactWindowWidth() - verticalPanelWidth()) / 2);
}

// ---- Anchor and position memory

QCoro::Task<std::optional<QPointF>> WindowModes::captureVerticalPanelScreenPosition() {
    if (!m_verticalNavigation)
        co_return std::nullopt;
    QPointer<WindowModes> self(this);
    const std::optional<VexaWindowBounds> current = co_await m_presentation.bounds();
    if (!self || !current)
        co_return std::nullopt;
    const QPointF anchor(current->x + std::max(0.0, (current->width - verticalPanelWidth()) / 2),
                         current->y + m_verticalNavigationOffset.y());
    saveVerticalDesktopPanelAnchor(anchor);
    co_return anchor;
}

void WindowModes::saveVerticalDesktopPanelAnchor(QPointF point) {
    writeNumber(kPanelAnchorXKey, point.x());
    writeNumber(kPanelAnchorYKey, point.y());
}

std::optional<QPointF> WindowModes::savedVerticalDesktopPanelAnchor() const {
    const std::optional<double> x = number(kPanelAnchorXKey);
    const std::optional<double> y = number(kPanelAnchorYKey);
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

void WindowModes::rememberVerticalNavigationPosition() {
    writeNumber(kNavigationXKey, m_verticalNavigationOffset.x());
    writeNumber(kNavigationYKey, m_verticalNavigationOffset.y());
}

QCoro::Task<> WindowModes::rememberCurrentVerticalPosition() {
    if (!m_verticalNavigation || m_navigationSwitchInProgress)
        co_return;
    QPointer<WindowModes> self(this);
    rememberVerticalNavigationPosition();
    co_await captureVerticalPanelScreenPosition();
    if (!self)
        co_return;
    co_await saveCurrentBounds(false);
}

QCoro::Task<> WindowModes::rememberCurrentWindowModeState() {
    if (m_navigationSwitchInProgress)
        co_return;
    if (m_verticalNavigation)
        co_await rememberCurrentVerticalPosition();
    else
        co_await saveHorizontalLauncherBounds();
}

std::function<void()> WindowModes::trackingTick() {
    QPointer<WindowModes> self(this);
    return [self] {
        if (!self)
            return;
        // Not awaited: a slow tick does not hold up the next one.
        if (self->m_verticalNavigation) [[maybe_unused]]
            QCoro::Task<> saving = self->rememberCurrentVerticalPosition();
        else [[maybe_unused]]
            QCoro::Task<> saving = self->saveHorizontalLauncherBounds();
    };
}

void WindowModes::startWindowPositionTracking() {
    if (!isLauncher())
        return;
    stopWindowPositionTracking();
    m_positionTrackingTimer = m_timers();
    m_positionTrackingTimer->start(milliseconds(1000), trackingTick());
}

// ---- Switching the form

QCoro::Task<> WindowModes::setVerticalNavigation(bool on) {
    if (m_navigationSwitchInProgress) {
        m_pendingNavigationRequest = on;
        co_return;
    }
    if (on == m_verticalNavigation)
        co_return;
    QPointer<WindowModes> self(this);
    m_navigationSwitchInProgress = true;
    // An error inside a switch still ends it, so later requests are not blocked.
    try {
        if (m_verticalNavigation)
            co_await saveCurrentBounds(false);
        else
            co_await saveHorizontalLauncherBounds();
        if (!self)
            co_return;
        if (isMounted()) {
            m_verticalNavigation = on;
            rebuild();
            bool success = false;
            if (on) {
                success = co_await showCompactWindow();
            } else {
                success = co_await restoreFullWindow();
                if (self && success)
                    success = co_await showHorizontalLauncherWindow();
            }
            if (!self)
                co_return;
            if (success) {
                startWindowPositionTracking();
            } else {
                if (isMounted()) {
                    m_verticalNavigation = false;
                    rebuild();
                    co_await m_presentation.emergencyRestore();
                    if (!self)
                        co_return;
                }
                stopWindowPositionTracking();
            }
        }
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    m_navigationSwitchInProgress = false;
    const std::optional<bool> pending = m_pendingNavigationRequest;
    m_pendingNavigationRequest.reset();
    if (pending && *pending != m_verticalNavigation)
        co_await setVerticalNavigation(*pending);
}

QCoro::Task<> WindowModes::emergencyRestoreWindow() {
    QPointer<WindowModes> self(this);
    co_await m_presentation.emergencyRestore();
    if (!self || !isMounted())
        co_return;
    m_verticalNavigation = false;
    m_verticalNavigationOffset = kDefaultNavigationOffset;
    rebuild();
    if (isLauncher()) {
        // The runner restores a large window, which the launcher never is: it goes back to
        // its bar at the default place and width, since its saved bounds may be what lost it.
        co_await showHorizontalLauncherWindow(true);
        co_return;
    }
    co_await saveCurrentBounds(true);
}

QCoro::Task<> WindowModes::preserveVerticalMenuPosition(std::function<void()> action) {
    if (!m_verticalNavigation) {
        if (action)
            action();
        co_return;
    }
    QPointer<WindowModes> self(this);
    co_await captureVerticalPanelScreenPosition();
    if (!self)
        co_return;
    if (action)
        action();
    // The rebuild after the action may move the window; the pauses let it settle first.
    co_await m_clock.delay(milliseconds(150));
    if (!self || !isMounted() || !m_verticalNavigation)
        co_return;
    co_await m_clock.delay(milliseconds(500));
}

// ---- Destinations of the vertical panel

QCoro::Task<> WindowModes::showVerticalDestination(int page) {
    QPointer<WindowModes> self(this);
    co_await captureVerticalPanelScreenPosition();
    if (!self)
        co_return;
    co_await openDetachedVerticalContentWindow(page);
}

QCoro::Task<> WindowModes::showVerticalToolBoxWindow() {
    co_await openDetachedVerticalContentWindow(HomePages::chatCenter, true);
}

QCoro::Task<> WindowModes::openDetachedVerticalContentWindow(int page, bool toolBox) {
    if (!m_hooks.openFirstLevelWindow)
        co_return;
    co_await m_hooks.openFirstLevelWindow(page, toolBox);
}

QCoro::Task<> WindowModes::showVerticalLogoDestination() {
    co_await showVerticalDestination(HomePages::about);
}

// ---- Texts

QString WindowModes::layoutToggleText(const QString& language, bool verticalShown) {
    if (verticalShown)
        return AppLanguage::t(
            language, QStringLiteral("Switch to Horizontal navigation"), QStringLiteral("切換至水平導覽"),
            QStringLiteral("切换到水平导航"), QStringLiteral("Cambiar a navegación horizontal"),
            QStringLiteral("क्षैतिज नेविगेशन पर जाएँ"), QStringLiteral("التبديل إلى التنقل الأفقي"),
            QStringLiteral("افقی نیویگیشن پر جائیں"));
    return AppLanguage::t(language, QStringLiteral("Switch to Vertical navigation"),
                          QStringLiteral("切換至垂直導覽"), QStringLiteral("切换到垂直导航"),
                          QStringLiteral("Cambiar a navegación vertical"),
                          QStringLiteral("लंबवत नेविगेशन पर जाएँ"), QStringLiteral("التبديل إلى التنقل العمودي"),
                          QStringLiteral("عمودی نیویگیشن پر جائیں"));
}

}  // namespace vexa::app
