#pragma once

#include <QString>

#include <optional>

namespace vexa::app {

// What a hot key does; the order is the members' index.
enum class HotKeyAction {
    commandPrompt,
    commandWindow,
    newLine,
    screenCapture,
    screenRecording,
    currentAppRecording,
    activeScreenshot,
    fullScreenshot,
    showDesktop,
    fileExplorer,
    voiceTyping,
    clipboardHistory,
    find,
    selectAll,
    copy,
    paste,
    taskManager,
    more,
};

// The member's name, as the menu items carry it ("commandPrompt", "newLine" …).
QString hotKeyActionName(HotKeyAction action);

// The named Windows shortcut that the runner carries out for `action`, or none.
std::optional<QString> windowsHotKeyOf(HotKeyAction action);
// The action of a reference row's hot key (compared exactly), or none: most rows are for
// reading only.
std::optional<HotKeyAction> referenceHotKeyAction(const QString& hotKey);

}  // namespace vexa::app
