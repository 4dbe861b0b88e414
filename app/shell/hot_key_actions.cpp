#include "app/shell/hot_key_actions.h"

namespace vexa::app {

namespace {

struct ActionName {
    HotKeyAction action;
    const char* name;
};

constexpr ActionName kActionNames[] = {
    {HotKeyAction::commandPrompt, "commandPrompt"},
    {HotKeyAction::commandWindow, "commandWindow"},
    {HotKeyAction::newLine, "newLine"},
    {HotKeyAction::screenCapture, "screenCapture"},
    {HotKeyAction::screenRecording, "screenRecording"},
    {HotKeyAction::currentAppRecording, "currentAppRecording"},
    {HotKeyAction::activeScreenshot, "activeScreenshot"},
    {HotKeyAction::fullScreenshot, "fullScreenshot"},
    {HotKeyAction::showDesktop, "showDesktop"},
    {HotKeyAction::fileExplorer, "fileExplorer"},
    {HotKeyAction::voiceTyping, "voiceTyping"},
    {HotKeyAction::clipboardHistory, "clipboardHistory"},
    {HotKeyAction::find, "find"},
    {HotKeyAction::selectAll, "selectAll"},
    {HotKeyAction::copy, "copy"},
    {HotKeyAction::paste, "paste"},
    {HotKeyAction::taskManager, "taskManager"},
    {HotKeyAction::more, "more"},
};

struct KeyName {
    HotKeyAction action;
    const char* keys;
};

// The named Windows shortcuts; the runner does what each is for on this desktop.
constexpr KeyName kWindowsHotKeys[] = {
    {HotKeyAction::screenRecording, "Win+Shift+R"}, {HotKeyAction::currentAppRecording, "Win+Alt+R"},
    {HotKeyAction::activeScreenshot, "Alt+PrtSc"},  {HotKeyAction::fullScreenshot, "Win+PrtSc"},
    {HotKeyAction::showDesktop, "Win+D"},           {HotKeyAction::fileExplorer, "Win+E"},
    {HotKeyAction::voiceTyping, "Win+H"},           {HotKeyAction::clipboardHistory, "Win+V"},
};

// The reference rows that run something; every other row is for reading only.
constexpr KeyName kReferenceActions[] = {
    {HotKeyAction::newLine, "Shift+Enter"},
    {HotKeyAction::screenCapture, "Alt+Super+S"},
    {HotKeyAction::screenRecording, "Win+Shift+R"},
    {HotKeyAction::currentAppRecording, "Win+Alt+R"},
    {HotKeyAction::activeScreenshot, "Alt+PrtSc"},
    {HotKeyAction::fullScreenshot, "Win+PrtSc"},
    {HotKeyAction::showDesktop, "Win+D"},
    {HotKeyAction::fileExplorer, "Win+E"},
    {HotKeyAction::voiceTyping, "Win+H"},
    {HotKeyAction::clipboardHistory, "Win+V"},
    {HotKeyAction::find, "Ctrl+F"},
    {HotKeyAction::selectAll, "Ctrl+A"},
    {HotKeyAction::copy, "Ctrl+C"},
    {HotKeyAction::paste, "Ctrl+V"},
    {HotKeyAction::taskManager, "Ctrl+Shift+Esc"},
};

}  // namespace

QString hotKeyActionName(HotKeyAction action) {
    for (const ActionName& entry : kActionNames)
        if (entry.action == action)
            return QString::fromLatin1(entry.name);
    return {};
}

std::optional<QString> windowsHotKeyOf(HotKeyAction action) {
    for (const KeyName& entry : kWindowsHotKeys)
        if (entry.action == action)
            return QString::fromLatin1(entry.keys);
    return std::nullopt;
}

std::optional<HotKeyAction> referenceHotKeyAction(const QString& hotKey) {
    for (const KeyName& entry : kReferenceActions)
        if (hotKey == QLatin1String(entry.keys))
            return entry.action;
    return std::nullopt;
}

}  // namespace vexa::app
