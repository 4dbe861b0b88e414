#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::app {

// The command-line switches that tell the window processes of one program apart.
// The window-process code writes the same switches when it starts a window.
inline const QString kContentPageSwitch = QStringLiteral("--vexa-content-page=");
inline const QString kOpenToolboxSwitch = QStringLiteral("--vexa-open-toolbox");
inline const QString kToolboxChildSwitch = QStringLiteral("--vexa-toolbox-child=");
// Where a started window shows from its first frame, chosen by the window that started it:
// "LEFT,TOP,WIDTH,HEIGHT", the frame's top-left corner and the client area's size in screen
// pixels. The runner reads it; the window then needs no move after it appears.
inline const QString kWindowGeometrySwitch = QStringLiteral("--vexa-window-geometry=");

struct WindowSwitches {
    // The page a page window starts on; 0 when the switch is absent or does not parse.
    // Not clamped here: the home shell clamps it to the page range.
    int contentPage = 0;
    // A page window, the ToolBox window or a ToolBox app window (not the launcher).
    bool isChildWindow = false;
    bool openToolbox = false;
    // The lower-case ToolBox app id; an empty id stays empty (the shell says it is unknown).
    std::optional<QString> toolboxChild;
};

// Reads the switches from the arguments after the executable's path. The first
// content-page and the first toolbox-child argument decide, even when they do not parse;
// every other argument is ignored.
WindowSwitches parseWindowSwitches(const QStringList& arguments);

}  // namespace vexa::app
