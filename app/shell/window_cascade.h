#pragma once

#include "platform/clock.h"
#include "platform/window_system.h"

#include <QMargins>
#include <QRect>
#include <QSize>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexa::app {

// Where a newly started window goes: below the window that asked for it, each further
// window of the same starter one step to the right (seven steps, then round again),
// inside the work area. Rectangles are screen pixels as the window system reports them.
//
// `starter` and `child` are the two windows' outer rectangles, `workArea` that of the
// monitor nearest the starter; `ordinal` counts the windows the starter had started before.
QRect cascadeGeometry(const QRect& starter, const QRect& child, const QRect& workArea, int ordinal);

// What the placement reads and changes on the desktop, by process id.
class CascadeDesktop {
public:
    virtual ~CascadeDesktop() = default;
    virtual bool processExists(qint64 pid) const = 0;
    // The outer rectangle of the process's main window; none while it has none.
    virtual std::optional<QRect> mainWindowRect(qint64 pid) const = 0;
    // The work area of the monitor nearest `rect`.
    virtual std::optional<QRect> workAreaNear(const QRect& rect) const = 0;
    // Moves and sizes the main window without activating it or changing the z-order.
    virtual bool moveMainWindow(qint64 pid, const QRect& rect) = 0;
    // The frame the window manager draws around the process's main window; none when it has
    // no window or no frame.
    virtual QMargins mainWindowFrame(qint64 /*pid*/) const { return {}; }
};

// Where a window about to be started by `starter` will go, worked out before it starts so that
// it can show there from its first frame: cascadeGeometry for a window of `clientSize` (screen
// pixels) framed as the starter's own window is. None while the starter has no window or no
// work area.
std::optional<QRect> plannedCascade(const CascadeDesktop& desktop, qint64 starter, const QSize& clientSize,
                                    int ordinal);

// Places the main window of process `child` below that of `starter`: waits for the child's
// window (100 ms polls). A child started with `planned` (plannedCascade) shows its window
// there itself: it is left alone when one look shows it there, and placed as any other when
// the window manager put it elsewhere. Any other child waits until its rectangle has stayed
// the same for three samples 120 ms apart (at most 30 samples), then is moved to
// cascadeGeometry. `windowSeen` runs once the child has a window (or the wait gave up).
// `stillWanted` is asked after every wait; when it answers false the placement stops.
// Answers whether the window was moved; every failure simply leaves it where it is.
QCoro::Task<bool> placeBelowStarter(CascadeDesktop& desktop, platform::Clock& clock, qint64 child,
                                    qint64 starter, int ordinal, std::function<bool()> stillWanted,
                                    std::function<void()> windowSeen = {},
                                    std::optional<QRect> planned = std::nullopt);

// The desktop of the window system (EWMH on X11). A process's main window is its first
// visible top-level window of the program's main-window class that is not a Clean
// Background window.
class WindowSystemCascadeDesktop final : public CascadeDesktop {
public:
    explicit WindowSystemCascadeDesktop(platform::WindowSystem& windows) : m_windows(windows) {}
    bool processExists(qint64 pid) const override;
    std::optional<QRect> mainWindowRect(qint64 pid) const override;
    std::optional<QRect> workAreaNear(const QRect& rect) const override;
    bool moveMainWindow(qint64 pid, const QRect& rect) override;
    QMargins mainWindowFrame(qint64 pid) const override;

private:
    platform::WindowId mainWindow(qint64 pid) const;
    platform::WindowSystem& m_windows;
};

}  // namespace vexa::app
