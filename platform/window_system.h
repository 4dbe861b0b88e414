#pragma once

#include "platform/platform_types.h"
#include "platform/process_session.h"

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>

namespace vexa::platform {

// What the runner reads of one window. Rectangles are in physical pixels of the
// whole desktop (the runner converts to logical pixels with the window's DPI).
struct WindowInfo {
    WindowId id = 0;
    QString title;
    QString className;     // the window's class as its toolkit registered it (WM_CLASS on X11)
    QString resourceName;  // the instance part of WM_CLASS on X11 (the program's name); may be empty
    ProcessId processId = 0;
    bool visible = false;    // shown on the desktop; a minimised window still counts as visible
    bool minimized = false;  // iconic: in the task bar only
    bool topmost = false;    // kept above ordinary windows
    // The whole window with its frame and title bar, as the user sees it placed.
    QRect rect;
    // From the outer edge of `rect` in to the client area (the frame the window
    // manager draws). Zero margins for a window without decorations.
    QMargins frameExtents;

    QRect clientRect() const { return rect.marginsRemoved(frameExtents); }
};

// How the window system should show a window.
enum class ShowCommand {
    Show,            // make it visible; activates it when it was hidden
    ShowNoActivate,  // make it visible without taking the foreground
    Hide,
    Minimize,
    Restore,  // un-minimise to its normal size and position, and activate it
};

// The steps with which a caller pushes a window to the front against the
// desktop's focus-stealing rules. Each is a request; only foregroundWindow()
// afterwards says whether it worked.
struct ActivationSteps {
    bool forceInput = false;  // borrow the input of the current foreground window's owner first
    bool raise = false;       // put the window at the top of the z-order as well
    bool setActive = false;   // make it the active window of its program
    bool setFocus = false;    // give it the keyboard focus (its focused child, when it has one)
};

// The frame a window manager draws around one of our own windows.
enum class FrameStyle {
    Full,     // frame with title bar, window menu, minimise, maximise and close
    Compact,  // a resizable border without a title bar
};

// The two messages one running VexaAI window process sends another.
enum class InstanceMessage {
    ShowToolBoxMenu,         // ask the other instance's main window to show its ToolBox menu
    RestoreCleanBackground,  // ask a Clean Background window to show and place itself again
};

// Told about changes on the desktop. Calls arrive on the thread that created the
// window system (the GUI thread).
class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    // A window of any program (ours included) became the foreground window.
    virtual void foregroundChanged(WindowId window) = 0;
    // Another instance sent `message` to our window `target`.
    virtual void instanceMessageReceived(WindowId target, InstanceMessage message) = 0;
};

// The desktop's top-level windows: reading them, placing them and bringing one to
// the front. A call about a window that no longer exists fails (false, nullopt, 0).
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Whether `window` still names a window.
    virtual bool isWindow(WindowId window) const = 0;
    // Every top-level window of every program, in z-order from the top.
    virtual QList<WindowId> topLevelWindows() const = 0;
    // A snapshot of one window; nullopt when it is gone.
    virtual std::optional<WindowInfo> windowInfo(WindowId window) const = 0;
    // The top-level window that contains `window` (itself for a top-level window); 0 when gone.
    virtual WindowId rootWindow(WindowId window) const = 0;

    // The window that has the user's input now; 0 when none.
    virtual WindowId foregroundWindow() const = 0;
    // Asks for `window` to become the foreground window. True when the window
    // system accepted the request.
    virtual bool activate(WindowId window, ActivationSteps steps = {}) = 0;

    // Z-order. `raise` puts the window at the top of its band (topmost windows stay
    // above ordinary ones); `placeBelow` puts it directly under `sibling`.
    virtual bool raise(WindowId window) = 0;
    virtual bool placeBelow(WindowId window, WindowId sibling) = 0;
    // Moves and sizes the whole window (frame included, as WindowInfo::rect) without
    // changing its z-order or activating it.
    virtual bool setGeometry(WindowId window, const QRect& rect) = 0;
    virtual bool show(WindowId window, ShowCommand command) = 0;
    // Changes the frame of one of our own windows. Returns once the new frame is in
    // place (WindowInfo::frameExtents reads it), or after a short bounded wait when the
    // window manager is slow; false when the window is gone.
    virtual bool setFrameStyle(WindowId window, FrameStyle style) = 0;
    // Asks the window to close, as its close button would.
    virtual bool close(WindowId window) = 0;

    // The usable area (without panels and docks) of the monitor nearest to `area`;
    // nullopt when the monitors cannot be read.
    virtual std::optional<QRect> workArea(const QRect& area) const = 0;
    // Dots per inch of the window's monitor (96 is a scale of 1.0); 0 when unknown.
    virtual int dpi(WindowId window) const = 0;

    // Named integer properties that our own windows carry so that other instances
    // can recognise them (a Clean Background window carries "VexaAI.CleanBackground" = 1).
    virtual std::optional<qint64> windowProperty(WindowId window, const QString& name) const = 0;
    virtual bool setWindowProperty(WindowId window, const QString& name, qint64 value) = 0;
    virtual bool removeWindowProperty(WindowId window, const QString& name) = 0;

    // Posts `message` to a window of another instance (or our own); true when it was
    // queued. The target's process hears of it through its observers.
    virtual bool postInstanceMessage(WindowId target, InstanceMessage message) = 0;

    // Full path of a process's executable; empty when it cannot be read (another
    // user's process, a process that has ended).
    virtual QString processImagePath(ProcessId process) const = 0;
    // This process, and the full path of its own executable.
    virtual ProcessId currentProcessId() const = 0;
    virtual QString currentImagePath() const = 0;
    // Where a process runs and keeps its files; none for another user's process (whose
    // environment is never read) or one that has ended. And this process's own.
    virtual std::optional<ProcessSession> processSession(ProcessId process) const = 0;
    virtual ProcessSession currentSession() const = 0;

    // Observers are not owned; remove one before destroying it.
    virtual void addObserver(WindowObserver* observer) = 0;
    virtual void removeObserver(WindowObserver* observer) = 0;
};

}  // namespace vexa::platform
