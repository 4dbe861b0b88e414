#include "runner/instances.h"

#include "runner/channel_methods.h"
#include "runner/runner_utils.h"
#include "runner/runner_window.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

// Off unless asked for (QT_LOGGING_RULES="vexa.runner.instances.info=true"): says when
// another instance's message arrived and which window the new line would go to.
Q_LOGGING_CATEGORY(lcInstances, "vexa.runner.instances", QtWarningMsg)

namespace vexa::runner {

using engine::EncodableMap;
using platform::InstanceMessage;
using platform::WindowId;

namespace {

std::atomic<WindowId> g_previousWindow{0};

std::mutex g_restoreMutex;
std::function<void()>& restoreHandler() {
    static std::function<void()> handler;
    return handler;
}

bool isCleanBackground(const platform::WindowSystem& windows, WindowId window) {
    return windows.windowProperty(window, kCleanBackgroundProperty).has_value();
}

// X11 activation is asynchronous: the window manager answers a request a moment later.
bool waitForForeground(const platform::Platform& desktop, WindowId window, std::chrono::milliseconds limit) {
    const qint64 deadline = desktop.clock.elapsedMs() + limit.count();
    for (;;) {
        if (desktop.windows.foregroundWindow() == window)
            return true;
        if (desktop.clock.elapsedMs() >= deadline)
            return false;
        desktop.clock.sleep(std::chrono::milliseconds(10));
    }
}

}  // namespace

WindowId PreviousWindow() { return g_previousWindow.load(); }

void SetPreviousWindow(WindowId window) {
    if (g_previousWindow.exchange(window) != window)
        qCDebug(lcInstances, "previous window: 0x%llx", static_cast<unsigned long long>(window));
}

bool IsOwnInstanceWindow(const platform::WindowSystem& windows, WindowId window) {
    const auto info = windows.windowInfo(window);
    if (!info || info->processId <= 0)
        return false;
    if (info->processId == windows.currentProcessId())
        return true;
    const QString image = windows.processImagePath(info->processId);
    // Compared exactly: on Linux two paths that differ only in case are two programs.
    return !image.isEmpty() && image == windows.currentImagePath() &&
           platform::sameSession(windows.currentSession(), windows.processSession(info->processId));
}

WindowId FindInstanceWindow(const platform::WindowSystem& windows, platform::ProcessId processId) {
    for (WindowId window : windows.topLevelWindows()) {
        const auto info = windows.windowInfo(window);
        if (!info || info->processId != processId || !info->visible || isCleanBackground(windows, window))
            continue;
        if (info->className == kRunnerWindowClass && info->resourceName == kRunnerWindowResource)
            return window;
    }
    return 0;
}

void SetCleanBackgroundRestoreHandler(std::function<void()> handler) {
    std::lock_guard lock(g_restoreMutex);
    restoreHandler() = std::move(handler);
}

InstanceEvents::InstanceEvents(RunnerWindow& window) : m_window(window) {
    platform::WindowSystem& windows = window.Desktop().windows;
    m_lastForeground = windows.foregroundWindow();
    windows.addObserver(this);
}

InstanceEvents::~InstanceEvents() { m_window.Desktop().windows.removeObserver(this); }

void InstanceEvents::foregroundChanged(WindowId window) {
    const platform::WindowSystem& windows = m_window.Desktop().windows;
    const WindowId mainWindow = WindowId(m_window.WindowHandle());
    // A moment without an active window (the window manager passing the focus on) is
    // not a window that loses activation.
    if (window == 0)
        return;
    const WindowId losing = m_lastForeground;
    m_lastForeground = window;
    if (window == mainWindow) {
        // The window that lost activation to us, whatever program it belongs to.
        if (losing != 0 && losing != mainWindow && windows.isWindow(losing))
            SetPreviousWindow(losing);
        return;
    }
    if (!windows.isWindow(window))
        return;
    // Another program's window came forward; our own windows and those of other
    // instances do not count, nor does any Clean Background window.
    const WindowId root = windows.rootWindow(window);
    if (root != 0 && !IsOwnInstanceWindow(windows, root) && !isCleanBackground(windows, root))
        SetPreviousWindow(root);
}

void InstanceEvents::instanceMessageReceived(WindowId target, InstanceMessage message) {
    const platform::WindowSystem& windows = m_window.Desktop().windows;
    if (message == InstanceMessage::ShowToolBoxMenu) {
        if (target != WindowId(m_window.WindowHandle()))
            return;
        qCInfo(lcInstances, "another instance asked for the ToolBox menu");
        // Observers may hear of it on the worker; the channel belongs to the GUI thread.
        QPointer<RunnerWindow> window(&m_window);
        QMetaObject::invokeMethod(
            &m_window,
            [window] {
                if (window)
                    window->RequestToolBoxMenu();
            },
            Qt::AutoConnection);
        return;
    }
    const auto info = windows.windowInfo(target);
    if (!info || info->processId != windows.currentProcessId())
        return;
    qCInfo(lcInstances, "another instance asked to restore the Clean Background window");
    std::function<void()> handler;
    {
        std::lock_guard lock(g_restoreMutex);
        handler = restoreHandler();
    }
    if (handler)
        QMetaObject::invokeMethod(&m_window, handler, Qt::AutoConnection);
}

EncodableMap ActivateContentProcess(const platform::Platform& desktop, const EncodableMap* args) {
    // The id is the number's low 32 bits, as a process id travels on Windows.
    const double number = NumberArg(args, QStringLiteral("processId"), 0);
    const qint64 whole = std::isfinite(number) && std::fabs(number) < 9.0e18 ? qint64(number) : 0;
    const platform::ProcessId processId = platform::ProcessId(quint32(quint64(whole) & 0xFFFFFFFFu));
    if (processId == 0)
        return SuccessReply(false);
    platform::WindowSystem& windows = desktop.windows;
    const WindowId found = FindInstanceWindow(windows, processId);
    if (found == 0 || !IsOwnInstanceWindow(windows, found))
        return SuccessReply(false);
    // Posted before the window comes forward, so the menu opens over it once it does.
    if (FlagArg(args, QStringLiteral("showToolBoxMenu"), false))
        windows.postInstanceMessage(found, InstanceMessage::ShowToolBoxMenu);
    if (const auto info = windows.windowInfo(found); info && info->minimized)
        windows.show(found, platform::ShowCommand::Restore);
    windows.activate(found, {.forceInput = true, .raise = true, .setActive = true});
    return SuccessReply(waitForForeground(desktop, found, std::chrono::milliseconds(500)));
}

EncodableMap SendNewLineToPreviousWindow(const platform::Platform& desktop, WindowId mainWindow) {
    platform::WindowSystem& windows = desktop.windows;
    const WindowId previous = PreviousWindow();
    if (previous == 0 || previous == mainWindow || !windows.isWindow(previous))
        return SuccessReply(false);
    if (const auto info = windows.windowInfo(previous); info && info->minimized)
        windows.show(previous, platform::ShowCommand::Restore);
    windows.activate(previous, {.forceInput = true, .raise = true, .setActive = true, .setFocus = true});
    // Give the window time to take the input before the keys go out.
    desktop.clock.sleep(std::chrono::milliseconds(150));
    if (windows.rootWindow(windows.foregroundWindow()) != previous) {
        qCInfo(lcInstances, "the previous window did not come forward; no new line sent");
        return SuccessReply(false);
    }
    const QList<platform::KeyEvent> chord =
        platform::chordEvents({platform::Key::Shift, platform::Key::Return});
    return SuccessReply(desktop.input.sendKeys(chord) == chord.size());
}

}  // namespace vexa::runner
