#include "runner/clean_background.h"

#include "runner/channel_methods.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"
#include "runner/window_placement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QtMath>

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace vexa::runner {

using engine::EncodableMap;
using engine::EncodableValue;
using platform::WindowId;
using platform::WindowSystem;

namespace {

int DpiOrDefault(int dpi) { return dpi > 0 ? dpi : 96; }

constexpr qint64 kManageWaitMs = 1000;
constexpr qint64 kRestackWaitMs = 300;

// The toolkit talks to the X server on a connection of its own: before the window
// system restacks a window the toolkit has just mapped, the map request must have
// reached the server (and so the window manager) first.
void FlushToolkitRequests() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A window manager takes a moment to take on a window that was just shown or restored
// (and raises it while doing so); it restacks only the windows it manages. Restacking
// before then would be undone.
void WaitUntilShownOnDesktop(CleanBackgroundWindow& window) {
    FlushToolkitRequests();
    const WindowSystem& windows = window.Windows();
    const WindowId self = window.DesktopId();
    const auto shown = [&] {
        if (!windows.topLevelWindows().contains(self))
            return false;
        const auto info = windows.windowInfo(self);
        return info && info->visible && !info->minimized;
    };
    const qint64 deadline = window.Clock().elapsedMs() + kManageWaitMs;
    while (!shown() && window.Clock().elapsedMs() < deadline)
        window.Clock().sleep(std::chrono::milliseconds(10));
}

bool IsCleanBackgroundWindow(const WindowSystem& windows, WindowId window) {
    return windows.windowProperty(window, kCleanBackgroundProperty).has_value();
}

WindowId OwnerId(RunnerWindow& owner) { return WindowId(owner.WindowHandle()); }

}  // namespace

// ---- Pure rules -----------------------------------------------------------------------------

QColor CleanBackgroundColor(const QString& appearance) {
    if (appearance == QLatin1String("Deep Green"))
        return QColor(3, 20, 15);
    if (appearance == QLatin1String("Deep Blue"))
        return QColor(6, 20, 38);
    if (appearance == QLatin1String("White"))
        return QColor(255, 255, 255);
    return QColor(25, 28, 31);
}

QSize CleanBackgroundMinimumSize(int dpi) { return {MulDiv(160, dpi, 96), MulDiv(80, dpi, 96)}; }

QMargins CleanBackgroundFallbackFrame(int dpi) {
    const int border = MulDiv(8, dpi, 96);
    return {border, MulDiv(32, dpi, 96), border, border};
}

QRect ComputeCleanBackgroundRect(const CleanBackgroundRectInput& input) {
    if (!input.workArea || !input.ownerRect)
        return QRect(8, 8, 800, 200);
    const QRect& work = *input.workArea;
    const QRect& owner = *input.ownerRect;
    const int dpi = input.dpi;
    // Edges as the desktop counts them: right and bottom lie just outside.
    const int workRight = work.x() + work.width();
    const int workBottom = work.y() + work.height();
    const int ownerBottom = owner.y() + owner.height();
    const int upperFrame = input.frame.top();
    const int lowerFrame = input.frame.bottom();

    int height = ToPhysical(input.requestedHeight, dpi / 96.0);
    if (input.currentHeight)
        height = *input.currentHeight;

    int x = owner.x();
    if (x > workRight - 1)
        x = workRight - 1;
    else if (x < work.x())
        x = work.x();

    int width = owner.width() + MulDiv(12, dpi, 96);
    width = std::min(width, workRight - x);

    if (height < 1) {
        const int space = std::max(1, workBottom - ownerBottom);
        height = std::max(1, 20 * space / 100) + upperFrame + lowerFrame;
    }
    height = std::min(height, work.height());

    int y = ownerBottom - 2 * lowerFrame - upperFrame;
    if (y > workBottom - height)
        y = workBottom - height;
    else if (y < work.y())
        y = work.y();
    return QRect(x, y, width, height);
}

// ---- The window -----------------------------------------------------------------------------

CleanBackgroundWindow::CleanBackgroundWindow(const platform::Platform& desktop)
    : QWidget(nullptr, Qt::Window), m_desktop(desktop) {
    setWindowTitle(kCleanBackgroundTitle);
    setObjectName(QStringLiteral("vexa-clean-background"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    m_sizeMoveSettled.setSingleShot(true);
    m_sizeMoveSettled.setInterval(300);
    connect(&m_sizeMoveSettled, &QTimer::timeout, this, [this] {
        if (isVisible())
            KeepCleanBackgroundBelowApp(*this, false);
    });
    winId();  // the native window exists from here on, still hidden
    m_assumedFrame = CleanBackgroundFallbackFrame(Dpi());
    SetCleanBackgroundRestoreHandler([] { RestoreCleanBackgroundFromMessage(); });
}

CleanBackgroundWindow::~CleanBackgroundWindow() {
    SetCleanBackgroundRestoreHandler({});
    m_desktop.windows.removeWindowProperty(DesktopId(), kCleanBackgroundProperty);
    CleanBackgroundState& state = CleanBackgroundState::Process();
    if (state.window == this)
        state.window = nullptr;
}

WindowId CleanBackgroundWindow::DesktopId() const { return WindowId(internalWinId()); }

int CleanBackgroundWindow::Dpi() const {
    if (const int dpi = m_desktop.windows.dpi(DesktopId()); dpi > 0)
        return dpi;
    if (RunnerWindow* owner = CleanBackgroundState::Process().owner)
        return DpiOrDefault(m_desktop.windows.dpi(OwnerId(*owner)));
    return 96;
}

double CleanBackgroundWindow::PixelRatio() const {
    const double ratio = devicePixelRatioF();
    return ratio > 0 ? ratio : 1.0;
}

QMargins CleanBackgroundWindow::PhysicalFrame() const {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins managed(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    if (managed.isNull())
        return m_assumedFrame;
    const double r = PixelRatio();
    return QMargins(qRound(managed.left() * r), qRound(managed.top() * r), qRound(managed.right() * r),
                    qRound(managed.bottom() * r));
}

QRect CleanBackgroundWindow::PhysicalFrameRect() const {
    const double r = PixelRatio();
    const QRect client = geometry();
    const QRect physical(qRound(client.x() * r), qRound(client.y() * r), qRound(client.width() * r),
                         qRound(client.height() * r));
    return physical.marginsAdded(PhysicalFrame());
}

void CleanBackgroundWindow::PlaceAt(const QRect& physicalRect) {
    const QMargins frame = PhysicalFrame();
    const QRect client = physicalRect.marginsRemoved(frame);
    const double r = PixelRatio();
    UpdateMinimumSize();
    // The client area, placed exactly: the frame then lies around it where it was asked for.
    setGeometry(qRound(client.x() / r), qRound(client.y() / r), std::max(1, qRound(client.width() / r)),
                std::max(1, qRound(client.height() / r)));
}

void CleanBackgroundWindow::UpdateMinimumSize() {
    // The smallest size is that of the whole window; the toolkit limits the client area.
    const QSize minimum = CleanBackgroundMinimumSize(Dpi());
    const QMargins frame = PhysicalFrame();
    const double r = PixelRatio();
    setMinimumSize(std::max(1, qCeil((minimum.width() - frame.left() - frame.right()) / r)),
                   std::max(1, qCeil((minimum.height() - frame.top() - frame.bottom()) / r)));
}

void CleanBackgroundWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CleanBackgroundState::Process().colour);
}

void CleanBackgroundWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the window until the application asks for it again.
    event->ignore();
    CleanBackgroundState::Process().temporarilyClosed = true;
    hide();
}

void CleanBackgroundWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible())
        m_sizeMoveSettled.start();
}

void CleanBackgroundWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible())
        m_sizeMoveSettled.start();
}

void CleanBackgroundWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal) {
        UpdateMinimumSize();
        update();
    }
}

CleanBackgroundState& CleanBackgroundState::Process() {
    static CleanBackgroundState state;
    return state;
}

// ---- Steps ----------------------------------------------------------------------------------

bool CreateCleanBackgroundWindow(RunnerWindow& owner, const QRect& physicalRect) {
    CleanBackgroundState& state = CleanBackgroundState::Process();
    if (state.window)
        return true;
    state.owner = &owner;
    auto* window = new CleanBackgroundWindow(owner.Desktop());
    if (!window->DesktopId()) {
        delete window;
        return false;
    }
    state.window = window;
    window->PlaceAt(physicalRect);
    window->Windows().setWindowProperty(window->DesktopId(), kCleanBackgroundProperty, 1);
    return true;
}

QRect ComputeCleanBackgroundRect(RunnerWindow& owner, bool ignoreCurrentHeight) {
    const CleanBackgroundState& state = CleanBackgroundState::Process();
    const WindowSystem& windows = owner.Desktop().windows;
    const WindowId ownerId = OwnerId(owner);
    CleanBackgroundRectInput input;
    input.dpi = DpiOrDefault(windows.dpi(ownerId));
    if (const auto info = windows.windowInfo(ownerId)) {
        input.ownerRect = info->rect;
        input.workArea = windows.workArea(info->rect);
    }
    input.requestedHeight = state.requestedHeight;
    input.frame = CleanBackgroundFallbackFrame(input.dpi);
    if (CleanBackgroundWindow* window = state.window) {
        input.frame = window->PhysicalFrame();
        if (!ignoreCurrentHeight && !window->isMinimized())
            input.currentHeight = window->PhysicalFrameRect().height();
    }
    return ComputeCleanBackgroundRect(input);
}

WindowId CleanBackgroundInsertAfter(const WindowSystem& windows, WindowId cleanBackground) {
    WindowId lowest = 0;
    for (const WindowId id : windows.topLevelWindows()) {
        if (id == cleanBackground)
            continue;
        const auto info = windows.windowInfo(id);
        if (!info || !info->visible || info->minimized || info->topmost)
            continue;
        if (IsCleanBackgroundWindow(windows, id) || !IsOwnInstanceWindow(windows, id))
            continue;
        lowest = id;
    }
    return lowest;
}

bool KeepCleanBackgroundBelowApp(CleanBackgroundWindow& window, bool forced) {
    WindowSystem& windows = window.Windows();
    const WindowId self = window.DesktopId();
    if (!forced) {
        const WindowId foreground = windows.foregroundWindow();
        if (foreground == self || window.isMinimized() || !IsOwnInstanceWindow(windows, foreground))
            return true;
    }
    if (!window.isVisible()) {
        window.show();
        WaitUntilShownOnDesktop(window);
    }
    const WindowId after = CleanBackgroundInsertAfter(windows, self);
    if (!after)
        return windows.raise(self);
    if (windows.placeBelow(self, after))
        return true;
    // A window manager may carry a restack out a moment after it was asked: what
    // counts is where the window ends up.
    const auto placed = [&] {
        const QList<WindowId> order = windows.topLevelWindows();
        const qsizetype at = order.indexOf(after);
        return at >= 0 && order.value(at + 1) == self;
    };
    const qint64 deadline = window.Clock().elapsedMs() + kRestackWaitMs;
    while (!placed() && window.Clock().elapsedMs() < deadline)
        window.Clock().sleep(std::chrono::milliseconds(10));
    return placed();
}

bool PostCleanBackgroundRestore(WindowSystem& windows) {
    for (const WindowId id : windows.topLevelWindows()) {
        if (!IsCleanBackgroundWindow(windows, id) || !IsOwnInstanceWindow(windows, id))
            continue;
        return windows.postInstanceMessage(id, platform::InstanceMessage::RestoreCleanBackground);
    }
    return false;
}

EncodableMap SyncCleanBackground(RunnerWindow& window, const EncodableMap& args) {
    CleanBackgroundState& state = CleanBackgroundState::Process();
    const bool enabled = FlagArg(&args, QStringLiteral("enabled"), true);
    const bool reopen = FlagArg(&args, QStringLiteral("reopen"), false);
    const bool resetHeight = FlagArg(&args, QStringLiteral("resetHeight"), false);
    if (reopen)
        state.temporarilyClosed = false;

    const QColor colour = CleanBackgroundColor(StringArg(&args, QStringLiteral("appearance")));
    const bool colourChanged = colour != state.colour;
    state.colour = colour;

    bool success = true;
    qint64 errorCode = 0;
    if (!enabled || state.temporarilyClosed) {
        if (state.window)
            state.window->hide();
    } else {
        state.requestedHeight = NumberArg(&args, QStringLiteral("height"), 0);
        if (!CreateCleanBackgroundWindow(window, ComputeCleanBackgroundRect(window, false))) {
            success = false;
            errorCode = kCleanBackgroundCreateFailed;
        } else {
            CleanBackgroundWindow& cb = *state.window;
            if (reopen || resetHeight) {
                if (reopen && cb.isMinimized()) {
                    cb.setWindowState(cb.windowState() & ~Qt::WindowMinimized);
                    if (cb.isVisible())
                        WaitUntilShownOnDesktop(cb);
                }
                cb.PlaceAt(ComputeCleanBackgroundRect(window, resetHeight));
            }
            const bool wasVisible = cb.isVisible();
            if (!KeepCleanBackgroundBelowApp(cb, !wasVisible || reopen)) {
                success = false;
                errorCode = kCleanBackgroundRestackFailed;
            }
            if (colourChanged || !wasVisible)
                cb.update();
        }
    }

    EncodableMap reply{{QStringLiteral("success"), success},
                       {QStringLiteral("errorCode"), std::int64_t(errorCode)},
                       {QStringLiteral("temporarilyClosed"), state.temporarilyClosed},
                       {QStringLiteral("visible"), bool(state.window && state.window->isVisible())}};
    if (CleanBackgroundWindow* cb = state.window) {
        const double scale = ScaleForDpi(window.Desktop().windows.dpi(OwnerId(window)));
        const QRect r = cb->PhysicalFrameRect();
        reply.emplace(QStringLiteral("x"), r.x() / scale);
        reply.emplace(QStringLiteral("y"), r.y() / scale);
        reply.emplace(QStringLiteral("width"), r.width() / scale);
        reply.emplace(QStringLiteral("height"), r.height() / scale);
    }
    return reply;
}

EncodableMap RestoreCleanBackground(RunnerWindow& window) {
    return {{QStringLiteral("success"), PostCleanBackgroundRestore(window.Desktop().windows)}};
}

void RestoreCleanBackgroundFromMessage() {
    CleanBackgroundState& state = CleanBackgroundState::Process();
    CleanBackgroundWindow* window = state.window;
    if (!window)
        return;
    state.temporarilyClosed = false;
    // Computed before the window is restored, so a minimised window gets the requested
    // height again.
    const QRect rect =
        state.owner ? ComputeCleanBackgroundRect(*state.owner, false) : window->PhysicalFrameRect();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    WaitUntilShownOnDesktop(*window);
    window->PlaceAt(rect);
    KeepCleanBackgroundBelowApp(*window, true);
}

void DestroyOwnedCleanBackground(RunnerWindow& owner) {
    CleanBackgroundState& state = CleanBackgroundState::Process();
    if (state.owner != &owner)
        return;
    delete state.window.data();
    state.window = nullptr;
    state.owner = nullptr;
}

namespace {

// Both run their widget work on the GUI thread, where the main window is checked again:
// a queued call may run after it has gone.
void HandleSyncCleanBackground(RunnerWindow& window, const engine::MethodCall& call,
                               std::unique_ptr<engine::MethodResult> result) {
    const EncodableMap args = MapArgumentsOrEmpty(call);
    EncodableMap reply = SuccessReply(false);
    RunOnGuiThread(&window, [&] {
        if (ReadMainWindow(window))
            reply = SyncCleanBackground(window, args);
    });
    result->success(std::move(reply));
}

void HandleRestoreCleanBackground(RunnerWindow& window, const engine::MethodCall&,
                                  std::unique_ptr<engine::MethodResult> result) {
    EncodableMap reply = SuccessReply(false);
    RunOnGuiThread(&window, [&] {
        if (ReadMainWindow(window))
            reply = RestoreCleanBackground(window);
    });
    result->success(std::move(reply));
}

}  // namespace

void RegisterCleanBackgroundWindowMethods(ChannelMethodTable& table) {
    table.add(QStringLiteral("syncCleanBackground"), {HandleSyncCleanBackground, engine::ServeOn::Worker});
    table.add(QStringLiteral("restoreCleanBackground"),
              {HandleRestoreCleanBackground, engine::ServeOn::Worker});
}

}  // namespace vexa::runner
