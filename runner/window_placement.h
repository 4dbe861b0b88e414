#pragma once

#include "engine/encodable_value.h"
#include "platform/platform.h"

#include <QMargins>
#include <QRect>

#include <functional>
#include <optional>

namespace vexa::runner {

class RunnerWindow;

inline const QString kCompactTitle = QStringLiteral("VexaAI");

// Fixed physical sizes of the placement rules (not scaled).
inline constexpr int kMinimumPlacedWidth = 160;
inline constexpr int kMinimumLooseHeight = 240;
inline constexpr int kLooseMargin = 48;
// Requests up to these logical sizes are small windows: a narrow width makes the
// window compact, a low height fits it wholly inside the work area.
inline constexpr double kCompactMaxWidth = 300;
inline constexpr double kSmallMaxHeight = 120;
// The window an emergency restore makes, logical pixels.
inline constexpr int kEmergencyWidth = 1100;
inline constexpr int kEmergencyHeight = 720;

enum class FitMode {
    Fit,    // the whole window inside the work area
    Loose,  // may hang over the edges; 48 pixels and the top edge stay reachable
};

// Physical pixels per logical pixel: the DPI over 96, and 1.0 when the DPI is unknown (0).
double ScaleForDpi(int dpi);
// A logical value in physical pixels, truncated toward zero (absurd values are held
// to +/-2^24 so that rectangle arithmetic cannot overflow).
int ToPhysical(double logical, double scale);

// Fits `requested` into `workArea` (physical pixels). Without a work area the request
// stands unchanged.
QRect ClampRectToArea(const QRect& requested, const std::optional<QRect>& workArea, int minimumHeight,
                      FitMode mode);
// The same with the work area of the monitor nearest to `requested`.
QRect ClampRectToWorkArea(const platform::WindowSystem& windows, const QRect& requested, int minimumHeight,
                          FitMode mode);

// What `setBounds` makes of its arguments: the mode, and the rectangle asked for before
// and after fitting, in physical pixels. `currentFrame` is the frame the window has
// before the call (added to `clientHeight`); nullopt when it cannot be read.
// `workAreaNear` gives the work area of the monitor nearest to a rectangle.
struct BoundsRequest {
    double logicalWidth = 200;
    double logicalHeight = 470;
    bool compact = true;
    QRect requested;
    QRect fitted;
};
using WorkAreaLookup = std::function<std::optional<QRect>(const QRect&)>;
BoundsRequest PlanBounds(const engine::EncodableMap* args, double scale,
                         const std::optional<QMargins>& currentFrame, const WorkAreaLookup& workAreaNear);

// The window an emergency restore gives, centred in the work area.
QRect EmergencyRect(const QRect& workArea, double scale);

// Room kept for the window manager's frame around a window the program places before it has one
// (logical pixels): its borders at the sides and bottom, its title bar above.
inline constexpr QMargins kFrameAllowance{8, 40, 8, 8};
// The first window: a client of `size` whose frame starts at `origin` (logical pixels), made to
// fit `available` (the screen's work area) with its frame: smaller where the screen is, and moved
// in from the edges, so that its title bar and close button are on the screen. The frame's
// top-left corner and the client's size come back.
QRect FirstWindowRect(const QRect& available, const QPoint& origin, const QSize& size);

// A rectangle of physical pixels as the reply keys `x`, `y`, `width`, `height` in
// logical pixels.
void PutLogicalRect(engine::EncodableMap& reply, const QRect& rect, double scale);

// The window-channel methods. `mainWindow` and `scale` come from the dispatcher.
engine::EncodableMap GetBounds(const platform::WindowSystem& windows, platform::WindowId mainWindow,
                               double scale);
engine::EncodableMap GetWorkArea(const platform::WindowSystem& windows, platform::WindowId mainWindow,
                                 double scale);
// The placement of setBounds and emergencyRestore on any window: `applyMode` is told
// the mode (compact or not) before the frame, place and z-order change.
using ModeChange = std::function<void(bool compact)>;
engine::EncodableMap PlaceWindow(platform::WindowSystem& windows, platform::WindowId target, double scale,
                                 const engine::EncodableMap* args, const ModeChange& applyMode);
engine::EncodableMap RestoreWindow(platform::WindowSystem& windows, platform::WindowId target, double scale,
                                   const ModeChange& applyMode);
// On the main window: its title, mode and visibility change on the GUI thread, so these
// may be called from the worker.
engine::EncodableMap SetBounds(RunnerWindow& window, platform::WindowId mainWindow, double scale,
                               const engine::EncodableMap* args);
engine::EncodableMap EmergencyRestore(RunnerWindow& window, platform::WindowId mainWindow, double scale);

}  // namespace vexa::runner
