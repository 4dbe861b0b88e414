#pragma once

#include "platform/input.h"
#include "platform/platform_types.h"

#include <QList>
#include <QString>

namespace vexa::runner {

class ChannelMethodTable;
class RunnerWindow;

// Chords go out as one batch: keys pressed in list order, released in reverse
// (Ctrl, A gives Ctrl down, A down, A up, Ctrl up). When the desktop stops part-way,
// the keys that went down are released again, so none stays held; the result is
// false then. An empty chord sends nothing and is false.
bool SendKeyChord(platform::Input& input, const QList<platform::Key>& keys);
bool SendEnter(platform::Input& input);
bool SendSelectAll(platform::Input& input);
bool SendPaste(platform::Input& input);
// One event on its own: a press, or a release when `release` is set.
bool SendVirtualKey(platform::Input& input, platform::Key key, bool release);

// One Windows shortcut that the Hot Keys menu offers, by the name the menu sends.
struct NamedHotKey {
    QString name;  // "Win+D": compared exactly, with case
    platform::DesktopShortcut shortcut;
};
// "Win+Shift+R", "Win+Alt+R", "Alt+PrtSc", "Win+PrtSc", "Win+D", "Win+E", "Win+H", "Win+V".
const QList<NamedHotKey>& NamedHotKeys();

// Does what the named Windows shortcut is for, the way this desktop does it (the
// desktop shown, the file manager, a screenshot tool); fails with a plain reason for
// an unknown name or where the desktop has nothing that does it.
platform::Outcome SendNamedHotKey(platform::Input& input, const QString& name);
// The same for the main window's desktop, for callers outside the channel (the Hot
// Keys menu). May be called on the GUI thread or the worker.
bool RunNamedHotKey(RunnerWindow& window, const QString& action);

// sendWindowsHotKey sends keys, so it queues on the worker.
void RegisterHotKeyWindowMethods(ChannelMethodTable& table);

}  // namespace vexa::runner
