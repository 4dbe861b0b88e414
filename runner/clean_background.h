#pragma once

#include "engine/encodable_value.h"
#include "platform/platform.h"
#include "runner/instances.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace vexa::runner {

class ChannelMethodTable;
class RunnerWindow;

inline const QString kCleanBackgroundTitle = QStringLiteral("VexaAI - Clean Background");
// Every instance recognises a Clean Background window by kCleanBackgroundProperty (value 1).

// `errorCode` values of syncCleanBackground; 0 means no error.
inline constexpr qint64 kCleanBackgroundCreateFailed = 1;   // the window could not be created
inline constexpr qint64 kCleanBackgroundRestackFailed = 2;  // the window system refused the z-order

// ---- Pure rules (physical pixels, a DPI of 96 being a scale of 1.0) -----------------------

// The fill colour for the application's appearance (exact, case-sensitive names).
QColor CleanBackgroundColor(const QString& appearance);
// The smallest size the user can give the window: 160 x 80 at 96 DPI.
QSize CleanBackgroundMinimumSize(int dpi);
// The frame assumed before the window manager has framed the window: a 32-pixel title
// bar and an 8-pixel lower border at 96 DPI.
QMargins CleanBackgroundFallbackFrame(int dpi);

// What the rectangle depends on, read from the desktop by the caller.
struct CleanBackgroundRectInput {
    std::optional<QRect> workArea;     // of the monitor nearest to the owner
    std::optional<QRect> ownerRect;    // the owner main window's whole rectangle
    int dpi = 96;                      // of the owner
    QMargins frame;                    // the Clean Background window's frame (upper = top, lower = bottom)
    double requestedHeight = 0;        // logical pixels; below 1 physical pixel means "a fifth of the space"
    std::optional<int> currentHeight;  // the existing window's outer height, when it is to be kept
};

// The Clean Background window's whole rectangle: just under the owner's lower edge (its
// title bar tucked beneath the owner), a little wider than the owner, inside the work area.
QRect ComputeCleanBackgroundRect(const CleanBackgroundRectInput& input);

// ---- The window -------------------------------------------------------------------------

// The plain window filled with one colour. Closing it only hides it until the
// application asks for it again.
class CleanBackgroundWindow : public QWidget {
    Q_OBJECT
public:
    explicit CleanBackgroundWindow(const platform::Platform& desktop);
    ~CleanBackgroundWindow() override;

    platform::WindowSystem& Windows() const { return m_desktop.windows; }
    platform::Clock& Clock() const { return m_desktop.clock; }
    // Its id on the desktop (the native window).
    platform::WindowId DesktopId() const;
    int Dpi() const;

    // Physical pixels, frame included.
    QRect PhysicalFrameRect() const;
    // The frame the window manager gave it, or the one assumed until it does.
    QMargins PhysicalFrame() const;
    // Moves and sizes the whole window without activating it or changing its z-order.
    void PlaceAt(const QRect& physicalRect);
    void UpdateMinimumSize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double PixelRatio() const;

    platform::Platform m_desktop;
    QMargins m_assumedFrame;
    // The end of a move or resize by the user: the window manager does not report it,
    // so a quiet moment after the last move stands for it.
    QTimer m_sizeMoveSettled;
};

// The process's one Clean Background window and its settings; GUI thread only.
struct CleanBackgroundState {
    QPointer<CleanBackgroundWindow> window;
    QPointer<RunnerWindow> owner;  // the main window the window was created for
    bool temporarilyClosed = false;
    double requestedHeight = 0;  // logical pixels
    QColor colour = QColor(25, 28, 31);

    static CleanBackgroundState& Process();
};

// ---- Steps ------------------------------------------------------------------------------

// Makes sure the window exists (hidden, at `physicalRect`), marked for other instances.
bool CreateCleanBackgroundWindow(RunnerWindow& owner, const QRect& physicalRect);
// The rectangle for `owner` with the state's requested height.
QRect ComputeCleanBackgroundRect(RunnerWindow& owner, bool ignoreCurrentHeight);
// The lowest visible, non-minimised, non-topmost window of this executable other than
// `cleanBackground` and other Clean Background windows; 0 when there is none.
platform::WindowId CleanBackgroundInsertAfter(const platform::WindowSystem& windows,
                                              platform::WindowId cleanBackground);
// Shows the window directly below the program's lowest window (at the top when every
// window of the program is minimised). Unless forced, nothing happens while the
// window itself, a minimised window or another program is in the foreground.
bool KeepCleanBackgroundBelowApp(CleanBackgroundWindow& window, bool forced);
// Asks the topmost Clean Background window of this executable (any instance's) to
// restore itself; false when there is none.
bool PostCleanBackgroundRestore(platform::WindowSystem& windows);

// The method bodies, on the GUI thread: the reply maps.
engine::EncodableMap SyncCleanBackground(RunnerWindow& window, const engine::EncodableMap& args);
engine::EncodableMap RestoreCleanBackground(RunnerWindow& window);

// Another instance asked this process's Clean Background window to show and place
// itself again. The window installs it as the instances' restore handler while it lives.
void RestoreCleanBackgroundFromMessage();
// The main window is going away: the Clean Background window it owns goes with it.
void DestroyOwnedCleanBackground(RunnerWindow& owner);

// syncCleanBackground and restoreCleanBackground. Both create, show or restack windows,
// so they queue on the worker in order with the other placement calls; their widget
// work runs on the GUI thread.
void RegisterCleanBackgroundWindowMethods(ChannelMethodTable& table);

}  // namespace vexa::runner
