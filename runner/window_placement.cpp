#include "runner/window_placement.h"

#include "runner/channel_methods.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"

#include <algorithm>
#include <cmath>

namespace vexa::runner {

using engine::EncodableMap;
using platform::WindowId;

double ScaleForDpi(int dpi) { return dpi == 0 ? 1.0 : dpi / 96.0; }

int ToPhysical(double logical, double scale) {
    constexpr double kLimit = double(1 << 24);
    const double value = logical * scale;
    if (std::isnan(value))
        return 0;
    return int(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

QRect ClampRectToArea(const QRect& requested, const std::optional<QRect>& workArea, int minimumHeight,
                      FitMode mode) {
    if (!workArea)
        return requested;
    const QRect& work = *workArea;
    const int workRight = work.x() + work.width();
    const int workBottom = work.y() + work.height();
    const int width = std::min(std::max(kMinimumPlacedWidth, requested.width()), work.width());
    const int height = std::min(std::max(minimumHeight, requested.height()), work.height());

    const int minX = mode == FitMode::Fit ? work.x() : work.x() - width + kLooseMargin;
    const int maxX = mode == FitMode::Fit ? workRight - width : workRight - kLooseMargin;
    const int minY = work.y();
    const int maxY = mode == FitMode::Fit ? workBottom - height : workBottom - kLooseMargin;
    // The largest value is tested first.
    const auto place = [](int value, int smallest, int largest) {
        if (value > largest)
            return largest;
        if (value < smallest)
            return smallest;
        return value;
    };
    return QRect(place(requested.x(), minX, maxX), place(requested.y(), minY, maxY), width, height);
}

QRect ClampRectToWorkArea(const platform::WindowSystem& windows, const QRect& requested, int minimumHeight,
                          FitMode mode) {
    return ClampRectToArea(requested, windows.workArea(requested), minimumHeight, mode);
}

BoundsRequest PlanBounds(const EncodableMap* args, double scale, const std::optional<QMargins>& currentFrame,
                         const WorkAreaLookup& workAreaNear) {
    BoundsRequest plan;
    plan.logicalWidth = NumberArg(args, QStringLiteral("width"), 200);
    plan.logicalHeight = NumberArg(args, QStringLiteral("height"), 470);
    const int x = ToPhysical(NumberArg(args, QStringLiteral("x"), 20), scale);
    const int y = ToPhysical(NumberArg(args, QStringLiteral("y"), 20), scale);
    const int width = ToPhysical(plan.logicalWidth, scale);
    int height = ToPhysical(plan.logicalHeight, scale);
    // A client height gets the frame the window has now, before this call changes its mode.
    const double clientHeight = NumberArg(args, QStringLiteral("clientHeight"), 0);
    if (clientHeight > 0 && currentFrame)
        height = ToPhysical(clientHeight, scale) + currentFrame->top() + currentFrame->bottom();

    plan.requested = QRect(x, y, width, height);
    const std::optional<QRect> work = workAreaNear(plan.requested);
    if (plan.logicalHeight <= kSmallMaxHeight)
        plan.fitted = ClampRectToArea(plan.requested, work, height, FitMode::Fit);
    else
        plan.fitted = ClampRectToArea(plan.requested, work, kMinimumLooseHeight, FitMode::Loose);
    plan.compact = plan.logicalWidth <= kCompactMaxWidth;
    return plan;
}

QRect EmergencyRect(const QRect& workArea, double scale) {
    const int width = std::min(workArea.width(), ToPhysical(kEmergencyWidth, scale));
    const int height = std::min(workArea.height(), ToPhysical(kEmergencyHeight, scale));
    return QRect(workArea.x() + (workArea.width() - width) / 2,
                 workArea.y() + (workArea.height() - height) / 2, width, height);
}

QRect FirstWindowRect(const QRect& available, const QPoint& origin, const QSize& size) {
    const QSize frame(kFrameAllowance.left() + kFrameAllowance.right(),
                      kFrameAllowance.top() + kFrameAllowance.bottom());
    const QSize room = available.size() - frame;
    if (room.width() < 1 || room.height() < 1)
        return QRect(origin, size);
    const QSize fitted = size.boundedTo(room);
    const int x = std::clamp(origin.x(), available.left(), available.left() + room.width() - fitted.width());
    const int y = std::clamp(origin.y(), available.top(), available.top() + room.height() - fitted.height());
    return QRect(QPoint(x, y), fitted);
}

void PutLogicalRect(EncodableMap& reply, const QRect& rect, double scale) {
    reply[QStringLiteral("x")] = rect.x() / scale;
    reply[QStringLiteral("y")] = rect.y() / scale;
    reply[QStringLiteral("width")] = rect.width() / scale;
    reply[QStringLiteral("height")] = rect.height() / scale;
}

EncodableMap GetBounds(const platform::WindowSystem& windows, WindowId mainWindow, double scale) {
    const auto info = windows.windowInfo(mainWindow);
    if (!info)
        return SuccessReply(false);
    EncodableMap reply = SuccessReply(true);
    PutLogicalRect(reply, info->rect, scale);
    return reply;
}

EncodableMap GetWorkArea(const platform::WindowSystem& windows, WindowId mainWindow, double scale) {
    const auto info = windows.windowInfo(mainWindow);
    const std::optional<QRect> work = info ? windows.workArea(info->rect) : std::nullopt;
    if (!work)
        return SuccessReply(false);
    EncodableMap reply = SuccessReply(true);
    PutLogicalRect(reply, *work, scale);
    return reply;
}

namespace {

// Title, mode and visibility belong to the toolkit's window; the frame, place and
// z-order go through the window system like any other window's.
void ApplyMode(RunnerWindow& window, bool compact) {
    RunOnGuiThread(&window, [&window, compact] {
        window.setWindowTitle(compact ? kCompactTitle : kRunnerTitle);
        window.setCompactMode(compact);
        // Restored from the task bar (or shown, before its first frame) like any restore.
        if (window.isMinimized() || !window.isVisible())
            window.Show();
    });
}

bool PlaceInFront(platform::WindowSystem& windows, WindowId mainWindow, const QRect& rect) {
    windows.show(mainWindow, platform::ShowCommand::Restore);
    const bool placed = windows.setGeometry(mainWindow, rect);
    windows.raise(mainWindow);
    if (placed)
        windows.activate(mainWindow, {.forceInput = true, .raise = true, .setActive = true});
    return placed;
}

}  // namespace

EncodableMap PlaceWindow(platform::WindowSystem& windows, WindowId target, double scale,
                         const EncodableMap* args, const ModeChange& applyMode) {
    const auto info = windows.windowInfo(target);
    const BoundsRequest plan =
        PlanBounds(args, scale, info ? std::optional<QMargins>(info->frameExtents) : std::nullopt,
                   [&windows](const QRect& area) { return windows.workArea(area); });
    applyMode(plan.compact);
    windows.setFrameStyle(target, plan.compact ? platform::FrameStyle::Compact : platform::FrameStyle::Full);
    return SuccessReply(PlaceInFront(windows, target, plan.fitted));
}

EncodableMap RestoreWindow(platform::WindowSystem& windows, WindowId target, double scale,
                           const ModeChange& applyMode) {
    const auto info = windows.windowInfo(target);
    const std::optional<QRect> work = info ? windows.workArea(info->rect) : std::nullopt;
    if (!work)
        return SuccessReply(false);
    // A compact window gets its title bar back with the rest of the frame: after an
    // emergency restore the user can always move, resize and close the window.
    applyMode(false);
    windows.setFrameStyle(target, platform::FrameStyle::Full);
    return SuccessReply(PlaceInFront(windows, target, EmergencyRect(*work, scale)));
}

EncodableMap SetBounds(RunnerWindow& window, WindowId mainWindow, double scale, const EncodableMap* args) {
    return PlaceWindow(window.Desktop().windows, mainWindow, scale, args,
                       [&window](bool compact) { ApplyMode(window, compact); });
}

EncodableMap EmergencyRestore(RunnerWindow& window, WindowId mainWindow, double scale) {
    return RestoreWindow(window.Desktop().windows, mainWindow, scale,
                         [&window](bool compact) { ApplyMode(window, compact); });
}

}  // namespace vexa::runner
