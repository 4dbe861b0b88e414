#pragma once

#include <optional>

#include <QString>

namespace vexa::app {

// What a window process is, decided from its window switches. Each kind builds
// only what belongs to it.
enum class HomeWindowKind { launcher, pageWindow, toolBoxWindow, toolBoxApp };

// Page numbers, the same in the window switch, the home shell and the window processes.
namespace HomePages {
inline constexpr int chatCenter = 0;
inline constexpr int communicationCenter = 1;
inline constexpr int settings = 2;
inline constexpr int files = 3;
inline constexpr int exploreAi = 4;
inline constexpr int help = 5;
inline constexpr int aiSelection = 6;
inline constexpr int about = 7;
inline constexpr int count = 8;
// Where a number names a window process: the ToolBox window.
inline constexpr int toolBoxWindow = -1;
}  // namespace HomePages

// The ToolBox apps that run as window processes of their own.
namespace ToolBoxApps {
inline const QString draft = QStringLiteral("vdraft");
inline const QString markup = QStringLiteral("vmarkup");
inline const QString dos = QStringLiteral("dos");
}  // namespace ToolBoxApps

// The toolbox-child switch is checked first; then a window that is not a child is the
// launcher; a child with the ToolBox switch is the ToolBox window; any other child shows pages.
inline HomeWindowKind homeWindowKindFor(bool isChildWindow, bool openToolbox,
                                        const std::optional<QString>& toolboxChild) {
    if (toolboxChild)
        return HomeWindowKind::toolBoxApp;
    if (!isChildWindow)
        return HomeWindowKind::launcher;
    return openToolbox ? HomeWindowKind::toolBoxWindow : HomeWindowKind::pageWindow;
}

// The window's start page: the switch's page clamped to the pages that exist.
inline int clampedStartPage(int contentPage) {
    return contentPage < 0 ? 0 : (contentPage >= HomePages::count ? HomePages::count - 1 : contentPage);
}

}  // namespace vexa::app
