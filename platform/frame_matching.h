#pragma once

#include "platform/window_system.h"

#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexa::platform {

// Accessibility layers outside Windows do not say which top-level window a tree
// belongs to: a program's trees (its frames) are matched to its windows by what both
// show. Two windows of one browser can show the same title, so the title alone may
// name two frames; then the frame's place on screen decides, and after that the
// frame's active state. When two frames stay equally likely the answer is "ambiguous":
// reading the wrong window's tree would let a check pass on one page while keys go to
// another.

// What a frame shows beyond its name. Read only for frames whose names do not settle
// the match.
struct FrameLayout {
    std::optional<QRect> extents;  // on screen, in desktop pixels; nullopt when unreadable
    std::optional<bool> active;    // the frame of the window that has the user's input
};

// Where the desktop's input is, seen from the window being matched.
enum class ForegroundIs {
    ThisWindow,
    TwinWindow,  // another window of the same program with the same title
    Elsewhere,
};

struct FrameChoice {
    enum class Outcome { Chosen, NoMatch, Ambiguous };
    Outcome outcome = Outcome::NoMatch;
    int index = -1;  // into the frames given, when chosen
    // Only the active state told the frames apart. A program reports a change of the
    // active window a moment after the desktop does: the caller reads the frames again
    // a little later and trusts the choice only when it comes out the same.
    bool byActiveState = false;

    bool chosen() const { return outcome == Outcome::Chosen; }
};

// 3: the frame is named by the window's title; 2: its name begins with the title; 1: the
// title begins with its name; 0: neither (and for an unnamed frame, which never stands
// for a window).
int FrameTitleRank(const QString& windowTitle, const QString& frameName);

// The frame of `names` (the program's frames, in the order the layer lists them) that
// stands for `window`. The frames of the best title rank are the candidates; when no
// name matches the title (a page that has just renamed its window), the named frames
// that cover most of the window are. More than one candidate: the one whose extents
// match the window's rectangle (whole or client area) best, then the active one.
// `measure` is called with an index into `names`.
FrameChoice ChooseFrame(const WindowInfo& window, ForegroundIs foreground, const QStringList& names,
                        const std::function<FrameLayout(int)>& measure);

}  // namespace vexa::platform
