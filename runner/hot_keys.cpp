#include "runner/hot_keys.h"

#include "runner/runner_utils.h"
#include "runner/runner_window.h"
#include "runner/channel_methods.h"

namespace vexa::runner {

using engine::EncodableMap;
using engine::MethodCall;
using engine::MethodResult;
using platform::DesktopShortcut;
using platform::Key;
using platform::KeyEvent;

namespace {

// Releases, last first, the keys that the delivered part of a batch left pressed.
void ReleaseHeldKeys(platform::Input& input, const QList<KeyEvent>& delivered) {
    QList<Key> held;
    for (const KeyEvent& event : delivered) {
        if (event.release)
            held.removeAll(event.key);
        else if (!held.contains(event.key))
            held.append(event.key);
    }
    QList<KeyEvent> releases;
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        releases.append({*it, true});
    if (!releases.isEmpty())
        input.sendKeys(releases);
}

}  // namespace

bool SendKeyChord(platform::Input& input, const QList<Key>& keys) {
    if (keys.isEmpty())
        return false;
    const QList<KeyEvent> events = platform::chordEvents(keys);
    const int inserted = input.sendKeys(events);
    if (inserted >= events.size())
        return true;
    ReleaseHeldKeys(input, events.first(qBound(qsizetype(0), qsizetype(inserted), events.size())));
    return false;
}

bool SendEnter(platform::Input& input) { return SendKeyChord(input, {Key::Return}); }

bool SendSelectAll(platform::Input& input) { return SendKeyChord(input, {Key::Control, Key::A}); }

bool SendPaste(platform::Input& input) { return SendKeyChord(input, {Key::Control, Key::V}); }

bool SendVirtualKey(platform::Input& input, Key key, bool release) {
    return input.sendKeys({{key, release}}) == 1;
}

const QList<NamedHotKey>& NamedHotKeys() {
    static const QList<NamedHotKey> table{
        {QStringLiteral("Win+Shift+R"), DesktopShortcut::ScreenRecording},
        {QStringLiteral("Win+Alt+R"), DesktopShortcut::RecordActiveApp},
        {QStringLiteral("Alt+PrtSc"), DesktopShortcut::ActiveWindowScreenshot},
        {QStringLiteral("Win+PrtSc"), DesktopShortcut::ScreenshotToFile},
        {QStringLiteral("Win+D"), DesktopShortcut::ShowDesktop},
        {QStringLiteral("Win+E"), DesktopShortcut::FileManager},
        {QStringLiteral("Win+H"), DesktopShortcut::VoiceTyping},
        {QStringLiteral("Win+V"), DesktopShortcut::ClipboardHistory},
    };
    return table;
}

platform::Outcome SendNamedHotKey(platform::Input& input, const QString& name) {
    for (const NamedHotKey& hotKey : NamedHotKeys())
        if (hotKey.name == name)
            return input.runDesktopShortcut(hotKey.shortcut);
    return platform::Outcome::failure(QStringLiteral("There is no hot key named \"%1\".").arg(name));
}

bool RunNamedHotKey(RunnerWindow& window, const QString& action) {
    return SendNamedHotKey(window.Desktop().input, action).ok;
}

void RegisterHotKeyWindowMethods(ChannelMethodTable& table) {
    table.add(QStringLiteral("sendWindowsHotKey"),
              {[](RunnerWindow& window, const MethodCall& call, std::unique_ptr<MethodResult> result) {
                   // Queued: the main window may have gone in the meantime.
                   if (!ReadMainWindow(window)) {
                       result->success(SuccessReply(false));
                       return;
                   }
                   const EncodableMap& args = MapArgumentsOrEmpty(call);
                   const platform::Outcome outcome =
                       SendNamedHotKey(window.Desktop().input, StringArg(&args, QStringLiteral("keys")));
                   // The desktop's reason ("Clipboard history has no counterpart …") is what the
                   // user reads.
                   EncodableMap reply{{"success", outcome.ok}};
                   if (!outcome.ok && !outcome.error.isEmpty())
                       reply[QStringLiteral("message")] = outcome.error;
                   result->success(std::move(reply));
               },
               engine::ServeOn::Worker});
}

}  // namespace vexa::runner
