#include "platform/linux/xtest_input.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringView>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vexa::platform::linux_backend {

namespace {

// X keysyms of the keys we inject.
constexpr xcb_keysym_t kNoSymbol = 0;
constexpr xcb_keysym_t kShiftL = 0xffe1;

xcb_keysym_t keysymFor(Key key) {
    const auto code = quint16(key);
    if (code >= 0x30 && code <= 0x39)
        return code;  // digits
    if (code >= 0x41 && code <= 0x5A)
        return code + 0x20;  // letters: the key's unshifted (lower-case) symbol
    switch (key) {
    case Key::Backspace:
        return 0xff08;
    case Key::Tab:
        return 0xff09;
    case Key::Return:
        return 0xff0d;
    case Key::Shift:
        return kShiftL;
    case Key::Control:
        return 0xffe3;
    case Key::Alt:
        return 0xffe9;
    case Key::Escape:
        return 0xff1b;
    case Key::Space:
        return 0x20;
    case Key::PageUp:
        return 0xff55;  // Prior
    case Key::PageDown:
        return 0xff56;  // Next
    case Key::End:
        return 0xff57;
    case Key::Home:
        return 0xff50;
    case Key::Left:
        return 0xff51;
    case Key::Up:
        return 0xff52;
    case Key::Right:
        return 0xff53;
    case Key::Down:
        return 0xff54;
    case Key::PrintScreen:
        return 0xff61;
    case Key::Delete:
        return 0xffff;
    case Key::Meta:
        return 0xffeb;  // Super_L
    default:
        return kNoSymbol;
    }
}

// The keysym that types one character: Latin-1 maps to itself, the rest of Unicode to
// 0x01000000 + code point.
xcb_keysym_t keysymForCharacter(char32_t c) {
    if (c == U'\n' || c == U'\r')
        return 0xff0d;
    if (c == U'\t')
        return 0xff09;
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return c;
    return 0x01000000 | c;
}

// The server's keyboard map at the time of the call.
class Keymap {
public:
    explicit Keymap(xcb_connection_t* c) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        m_min = setup->min_keycode;
        const auto cookie = xcb_get_keyboard_mapping(c, setup->min_keycode,
                                                     uint8_t(setup->max_keycode - setup->min_keycode + 1));
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(c, cookie, nullptr);
        if (!reply)
            return;
        m_perCode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        m_syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }

    // The key that carries `sym` in column `column` (0 plain, 1 with Shift); 0 when none.
    xcb_keycode_t find(xcb_keysym_t sym, int column) const {
        if (sym == kNoSymbol || column >= m_perCode)
            return 0;
        for (size_t i = size_t(column); i < m_syms.size(); i += size_t(m_perCode))
            if (m_syms[i] == sym)
                return xcb_keycode_t(m_min + i / size_t(m_perCode));
        return 0;
    }
    // Any key that carries `sym`, plain first.
    xcb_keycode_t findAny(xcb_keysym_t sym) const {
        for (int column = 0; column < m_perCode; ++column)
            if (xcb_keycode_t code = find(sym, column))
                return code;
        return 0;
    }

private:
    xcb_keycode_t m_min = 0;
    int m_perCode = 0;
    std::vector<xcb_keysym_t> m_syms;
};

struct FakeKey {
    uint8_t type;  // XCB_KEY_PRESS or XCB_KEY_RELEASE
    xcb_keycode_t code;
};

// Sends the events in one flush and returns how many the server took before the
// first it refused.
int sendFakeKeys(xcb_connection_t* c, const std::vector<FakeKey>& keys) {
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(keys.size());
    for (const FakeKey& key : keys)
        cookies.push_back(
            xcb_test_fake_input_checked(c, key.type, key.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    xcb_flush(c);
    int accepted = 0;
    bool failed = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            std::free(error);
            failed = true;
        } else if (!failed) {
            ++accepted;
        }
    }
    return accepted;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The 32-bit values of a root window property.
std::vector<uint32_t> rootProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property,
                                   xcb_atom_t type) {
    const auto cookie = xcb_get_property(c, 0, root, property, type, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::vector<uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

QString shortcutDescription(DesktopShortcut shortcut) {
    switch (shortcut) {
    case DesktopShortcut::ScreenRecording:
        return QStringLiteral("Screen recording");
    case DesktopShortcut::RecordActiveApp:
        return QStringLiteral("Recording the current app");
    case DesktopShortcut::ActiveWindowScreenshot:
        return QStringLiteral("A screenshot of the active window");
    case DesktopShortcut::ScreenshotToFile:
        return QStringLiteral("A screenshot saved to a file");
    case DesktopShortcut::ShowDesktop:
        return QStringLiteral("Showing the desktop");
    case DesktopShortcut::FileManager:
        return QStringLiteral("The file manager");
    case DesktopShortcut::VoiceTyping:
        return QStringLiteral("Voice typing");
    case DesktopShortcut::ClipboardHistory:
        return QStringLiteral("Clipboard history");
    }
    return {};
}

bool installedInPath(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

}  // namespace

QList<ShortcutCommand> shortcutCommands(DesktopShortcut shortcut) {
    using L = QStringList;
    switch (shortcut) {
    case DesktopShortcut::ScreenRecording:
        return {{QStringLiteral("kooha"), {}},
                {QStringLiteral("peek"), {}},
                {QStringLiteral("simplescreenrecorder"), {}}};
    case DesktopShortcut::ActiveWindowScreenshot:
        // The active window onto the clipboard, as Alt+PrtSc does.
        return {{QStringLiteral("gnome-screenshot"), L{"-w", "-c"}},
                {QStringLiteral("spectacle"), L{"-a", "-b", "-c", "-n"}},
                {QStringLiteral("xfce4-screenshooter"), L{"-w", "-c"}}};
    case DesktopShortcut::ScreenshotToFile: {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        return {{QStringLiteral("gnome-screenshot"), {}},
                {QStringLiteral("spectacle"), L{"-f", "-b", "-n"}},
                {QStringLiteral("xfce4-screenshooter"), L{"-f", "-s", pictures}},
                {QStringLiteral("flameshot"), L{"full", "-p", pictures}}};
    }
    case DesktopShortcut::FileManager:
        return {{QStringLiteral("xdg-open"), L{QDir::homePath()}}};
    case DesktopShortcut::RecordActiveApp:
    case DesktopShortcut::ShowDesktop:
    case DesktopShortcut::VoiceTyping:
    case DesktopShortcut::ClipboardHistory:
        break;
    }
    return {};
}

std::optional<ShortcutCommand> resolveShortcut(DesktopShortcut shortcut,
                                               const std::function<bool(const QString&)>& isInstalled) {
    for (const ShortcutCommand& command : shortcutCommands(shortcut))
        if (isInstalled(command.program))
            return command;
    return std::nullopt;
}

struct XTestInput::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    bool xtest = false;

    ~Connection() {
        if (c)
            xcb_disconnect(c);
    }
};

XTestInput::XTestInput(const QString& display) : m_display(display) {}

XTestInput::~XTestInput() = default;

XTestInput::Connection* XTestInput::connection() const {
    if (m_x && xcb_connection_has_error(m_x->c))
        m_x.reset();  // the server went away; try a fresh connection
    if (!m_x) {
        auto x = std::make_unique<Connection>();
        int screen = 0;
        x->c = xcb_connect(m_display.isEmpty() ? nullptr : m_display.toLocal8Bit().constData(), &screen);
        if (xcb_connection_has_error(x->c))
            return nullptr;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->c));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        x->root = it.data ? it.data->root : 0;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x->c, &xcb_test_id);
        x->xtest = extension && extension->present;
        m_x = std::move(x);
    }
    return m_x->xtest ? m_x.get() : nullptr;
}

int XTestInput::sendKeys(const QList<KeyEvent>& events) {
    std::lock_guard lock(m_mutex);
    Connection* x = connection();
    if (!x || events.isEmpty())
        return 0;
    const Keymap keymap(x->c);
    std::vector<FakeKey> keys;
    for (const KeyEvent& event : events) {
        const xcb_keycode_t code = keymap.findAny(keysymFor(event.key));
        if (!code)
            break;  // a key this keyboard does not have: the batch ends before it
        keys.push_back({uint8_t(event.release ? XCB_KEY_RELEASE : XCB_KEY_PRESS), code});
    }
    return keys.empty() ? 0 : sendFakeKeys(x->c, keys);
}

bool XTestInput::typeText(const QString& text) {
    std::lock_guard lock(m_mutex);
    Connection* x = connection();
    if (!x)
        return false;
    const Keymap keymap(x->c);
    const xcb_keycode_t shift = keymap.findAny(kShiftL);
    std::vector<FakeKey> keys;
    for (const char32_t c : QStringView(text).toUcs4()) {
        const xcb_keysym_t sym = keysymForCharacter(c);
        bool shifted = false;
        xcb_keycode_t code = keymap.find(sym, 0);
        if (!code && shift) {
            code = keymap.find(sym, 1);
            shifted = code != 0;
        }
        if (!code)
            return false;
        if (shifted)
            keys.push_back({XCB_KEY_PRESS, shift});
        keys.push_back({XCB_KEY_PRESS, code});
        keys.push_back({XCB_KEY_RELEASE, code});
        if (shifted)
            keys.push_back({XCB_KEY_RELEASE, shift});
    }
    return keys.empty() || sendFakeKeys(x->c, keys) == int(keys.size());
}

Qt::KeyboardModifiers XTestInput::modifiers() const {
    std::lock_guard lock(m_mutex);
    Connection* x = connection();
    if (!x)
        return Qt::NoModifier;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(x->c, xcb_query_pointer(x->c, x->root), nullptr);
    if (!reply)
        return Qt::NoModifier;
    const uint16_t mask = reply->mask;
    std::free(reply);
    Qt::KeyboardModifiers result;
    if (mask & XCB_MOD_MASK_SHIFT)
        result |= Qt::ShiftModifier;
    if (mask & XCB_MOD_MASK_CONTROL)
        result |= Qt::ControlModifier;
    if (mask & XCB_MOD_MASK_1)
        result |= Qt::AltModifier;
    if (mask & XCB_MOD_MASK_4)
        result |= Qt::MetaModifier;
    return result;
}

Outcome XTestInput::toggleShowingDesktop() {
    std::lock_guard lock(m_mutex);
    if (m_x && xcb_connection_has_error(m_x->c))
        m_x.reset();
    connection();  // the window manager is asked even where XTest is missing
    if (!m_x)
        return Outcome::failure(QStringLiteral("There is no X display to show the desktop on."));
    xcb_connection_t* c = m_x->c;
    const xcb_atom_t showing = internAtom(c, "_NET_SHOWING_DESKTOP");
    const std::vector<uint32_t> supported =
        rootProperty(c, m_x->root, internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (showing == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), showing) == supported.end())
        return Outcome::failure(QStringLiteral("The window manager cannot show the desktop."));
    const std::vector<uint32_t> now = rootProperty(c, m_x->root, showing, XCB_ATOM_CARDINAL);
    const bool shown = !now.empty() && now.front() != 0;

    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_x->root;
    event.type = showing;
    event.data.data32[0] = shown ? 0 : 1;
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        c, 0, m_x->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&event));
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        std::free(error);
        return Outcome::failure(
            QStringLiteral("The window manager did not take the request to show the desktop."));
    }
    return Outcome::success();
}

Outcome XTestInput::runDesktopShortcut(DesktopShortcut shortcut) {
    if (shortcut == DesktopShortcut::ShowDesktop)
        return toggleShowingDesktop();
    const QList<ShortcutCommand> commands = shortcutCommands(shortcut);
    if (commands.isEmpty())
        return Outcome::failure(shortcutDescription(shortcut) +
                                QStringLiteral(" has no counterpart on this desktop."));
    const std::optional<ShortcutCommand> command = resolveShortcut(shortcut, installedInPath);
    if (!command) {
        QStringList names;
        for (const ShortcutCommand& candidate : commands)
            names.append(candidate.program);
        return Outcome::failure(shortcutDescription(shortcut) +
                                QStringLiteral(" needs one of these programs: ") +
                                names.join(QStringLiteral(", ")) + QStringLiteral("; none is installed."));
    }
    if (!QProcess::startDetached(command->program, command->arguments))
        return Outcome::failure(QStringLiteral("%1 could not be started.").arg(command->program));
    return Outcome::success();
}

}  // namespace vexa::platform::linux_backend
