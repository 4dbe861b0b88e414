#pragma once

#include "platform/platform_types.h"

#include <QChar>
#include <QList>
#include <QString>
#include <Qt>

#include <optional>

namespace vexa::platform {

// Keys we inject. Letters and digits use their upper-case character code; the
// rest follow the usual virtual-key numbering so that a key prints the same
// number in every log.
enum class Key : quint16 {
    Backspace = 0x08,
    Tab = 0x09,
    Return = 0x0D,
    Shift = 0x10,
    Control = 0x11,
    Alt = 0x12,
    Escape = 0x1B,
    Space = 0x20,
    PageUp = 0x21,
    PageDown = 0x22,
    End = 0x23,
    Home = 0x24,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28,
    PrintScreen = 0x2C,
    Delete = 0x2E,
    Digit0 = 0x30,
    Digit9 = 0x39,
    A = 0x41,
    D = 0x44,
    E = 0x45,
    H = 0x48,
    R = 0x52,
    V = 0x56,
    Z = 0x5A,
    Meta = 0x5B,  // the "Windows" / "Super" key
};

// The key that types a letter or digit (case ignored); nullopt for other characters.
inline std::optional<Key> keyForCharacter(QChar c) {
    const char16_t u = c.toUpper().unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return Key(u);
    return std::nullopt;
}

struct KeyEvent {
    Key key = Key::Return;
    bool release = false;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// A chord: keys pressed in the order given and released in reverse order
// (Ctrl, A gives Ctrl down, A down, A up, Ctrl up). An empty list gives no events.
inline QList<KeyEvent> chordEvents(const QList<Key>& keys) {
    QList<KeyEvent> events;
    for (Key key : keys)
        events.append({key, false});
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        events.append({*it, true});
    return events;
}

// What the Windows key's shortcuts of the Hot Keys menu are for. Each desktop carries
// out the purpose its own way, where it has one.
enum class DesktopShortcut {
    ScreenRecording,         // Win+Shift+R: record an area of the screen
    RecordActiveApp,         // Win+Alt+R: start or stop recording the current app
    ActiveWindowScreenshot,  // Alt+PrtSc: the active window, onto the clipboard
    ScreenshotToFile,        // Win+PrtSc: the whole screen, saved as a file
    ShowDesktop,             // Win+D: show the desktop, or restore the windows
    FileManager,             // Win+E: the file manager
    VoiceTyping,             // Win+H: dictation into the focused field
    ClipboardHistory,        // Win+V: the clipboard history
};

// Synthetic keyboard input into whatever window has the keyboard focus; choosing
// and checking that window is the caller's business.
class Input {
public:
    virtual ~Input() = default;

    // Injects the events as one batch, so that no other input falls between them.
    // Returns how many were inserted (fewer than given when the desktop refused some).
    virtual int sendKeys(const QList<KeyEvent>& events) = 0;
    // Types text as the keyboard would, character by character.
    virtual bool typeText(const QString& text) = 0;
    // Modifier keys held down right now (ours or the user's).
    virtual Qt::KeyboardModifiers modifiers() const = 0;
    // Does what the shortcut is for; fails with a plain reason where this desktop has
    // no such thing or nothing installed that does it.
    virtual Outcome runDesktopShortcut(DesktopShortcut shortcut) = 0;
};

}  // namespace vexa::platform
