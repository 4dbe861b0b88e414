#include "app/shell/window_cascade.h"

#include <algorithm>

namespace vexa::app {

namespace {

constexpr int kGap = 12;
constexpr int kStep = 38;
constexpr int kSlots = 7;
constexpr int kLowStep = 28;
constexpr int kLowOffset = 72;
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 240;
// A new window process starts its window off-screen and waits for us to place it, so a slow
// start (a loaded machine, a cold disk) must not leave it there: wait as long as it lives,
// up to a minute.
constexpr int kAppearancePolls = 600;

// A rectangle's right and bottom edges as the window system counts them: the first
// column and row outside it.
int rightOf(const QRect& r) { return r.x() + r.width(); }
int bottomOf(const QRect& r) { return r.y() + r.height(); }

// The value pulled back below `high` first and then up to `low`, so a range that is
// empty (a window larger than the work area) ends at `low`.
int keepWithin(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// The identity of our main windows and of Clean Background windows; the runner sets both.
const QString kMainWindowClass = QStringLiteral("VexaAI");
const QString kMainWindowResource = QStringLiteral("vexa_ai");
const QString kCleanBackgroundProperty = QStringLiteral("VexaAI.CleanBackground");

// Plain helpers: the coroutine below keeps lambdas out of its body.
void notifyOnce(std::function<void()>& callback) {
    if (callback) {
        std::function<void()> run = std::move(callback);
        callback = {};
        run();
    }
}

bool wanted(const std::function<bool()>& stillWanted) { return !stillWanted || stillWanted(); }

}  // namespace

QRect cascadeGeometry(const QRect& starter, const QRect& child, const QRect& workArea, int ordinal) {
    const int slot = ((ordinal % kSlots) + kSlots) % kSlots;
    const int workWidth = std::max(1, workArea.width());
    const int workHeight = std::max(1, workArea.height());
    const int workBottom = bottomOf(workArea);

    const int width = std::min(std::max(child.width(), kMinimumWidth), workWidth);
    int height = std::min(std::max(child.height(), kMinimumHeight), workHeight);

    int top = 0;
    const int spaceBelow = std::max(0, workBottom - (bottomOf(starter) + kGap));
    if (spaceBelow >= kMinimumHeight) {
        height = std::min(height, spaceBelow);
        top = bottomOf(starter) + kGap;
    } else {
        top = std::min(workBottom - height, starter.y() + kLowOffset + slot * kLowStep);
    }
    int left = starter.x() + slot * kStep;

    left = keepWithin(left, workArea.x(), rightOf(workArea) - width);
    top = keepWithin(top, workArea.y(), workBottom - height);
    return QRect(left, top, width, height);
}

std::optional<QRect> plannedCascade(const CascadeDesktop& desktop, qint64 starter, const QSize& clientSize,
                                    int ordinal) {
    const std::optional<QRect> starterRect = desktop.mainWindowRect(starter);
    if (!starterRect)
        return std::nullopt;
    const std::optional<QRect> workArea = desktop.workAreaNear(*starterRect);
    if (!workArea)
        return std::nullopt;
    const QRect child = QRect(QPoint(0, 0), clientSize).marginsAdded(desktop.mainWindowFrame(starter));
    return cascadeGeometry(*starterRect, child, *workArea, ordinal);
}

QCoro::Task<bool> placeBelowStarter(CascadeDesktop& desktop, platform::Clock& clock, qint64 child,
                                    qint64 starter, int ordinal, std::function<bool()> stillWanted,
                                    std::function<void()> windowSeen, std::optional<QRect> planned) {
    using std::chrono::milliseconds;
    if (!desktop.processExists(child) || !desktop.processExists(starter)) {
        notifyOnce(windowSeen);
        co_return false;
    }
    std::optional<QRect> childRect = desktop.mainWindowRect(child);
    for (int i = 0; i < kAppearancePolls && !childRect && desktop.processExists(child); ++i) {
        co_await clock.delay(milliseconds(100));
        if (!wanted(stillWanted)) {
            notifyOnce(windowSeen);
            co_return false;
        }
        childRect = desktop.mainWindowRect(child);
    }
    notifyOnce(windowSeen);
    const std::optional<QRect> starterRect = desktop.mainWindowRect(starter);
    if (!childRect || !starterRect || !desktop.processExists(child))
        co_return false;
    // Already where it was planned: the window manager kept the place the window asked for.
    if (planned && *childRect == *planned)
        co_return false;

    // A window manager may still be moving or decorating the new window: wait for it to settle
    // (a planned window that reaches its place on the way is left there).
    std::optional<QRect> previous;
    int unchanged = 0;
    for (int i = 0; i < 30 && unchanged < 3; ++i) {
        co_await clock.delay(milliseconds(120));
        if (!wanted(stillWanted))
            co_return false;
        const std::optional<QRect> sample = desktop.mainWindowRect(child);
        if (!sample || (planned && *sample == *planned))
            co_return false;
        unchanged = previous && *previous == *sample ? unchanged + 1 : 0;
        previous = sample;
    }
    const std::optional<QRect> workArea = desktop.workAreaNear(*starterRect);
    if (!workArea || !previous)
        co_return false;
    co_return desktop.moveMainWindow(child, cascadeGeometry(*starterRect, *previous, *workArea, ordinal));
}

platform::WindowId WindowSystemCascadeDesktop::mainWindow(qint64 pid) const {
    if (pid <= 0)
        return 0;
    for (const platform::WindowId window : m_windows.topLevelWindows()) {
        const auto info = m_windows.windowInfo(window);
        if (!info || info->processId != pid || !info->visible)
            continue;
        if (info->className != kMainWindowClass || info->resourceName != kMainWindowResource)
            continue;
        if (m_windows.windowProperty(window, kCleanBackgroundProperty))
            continue;
        return window;
    }
    return 0;
}

bool WindowSystemCascadeDesktop::processExists(qint64 pid) const {
    return pid > 0 && !m_windows.processImagePath(pid).isEmpty();
}

std::optional<QRect> WindowSystemCascadeDesktop::mainWindowRect(qint64 pid) const {
    const platform::WindowId window = mainWindow(pid);
    if (window == 0)
        return std::nullopt;
    const auto info = m_windows.windowInfo(window);
    return info ? std::optional<QRect>(info->rect) : std::nullopt;
}

std::optional<QRect> WindowSystemCascadeDesktop::workAreaNear(const QRect& rect) const {
    return m_windows.workArea(rect);
}

QMargins WindowSystemCascadeDesktop::mainWindowFrame(qint64 pid) const {
    const platform::WindowId window = mainWindow(pid);
    const auto info = window != 0 ? m_windows.windowInfo(window) : std::nullopt;
    return info ? info->frameExtents : QMargins();
}

bool WindowSystemCascadeDesktop::moveMainWindow(qint64 pid, const QRect& rect) {
    const platform::WindowId window = mainWindow(pid);
    return window != 0 && m_windows.setGeometry(window, rect);
}

}  // namespace vexa::app
