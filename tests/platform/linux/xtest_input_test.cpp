#include "platform/linux/xtest_input.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace vexa::platform::linux_backend {
namespace {

using vexa::test::waitUntil;

struct SeenKey {
    bool press;
    xcb_keysym_t sym;  // the key's symbol in the column its Shift state selects
    uint16_t state;

    friend bool operator==(const SeenKey& a, const SeenKey& b) {
        return a.press == b.press && a.sym == b.sym;
    }
};

std::ostream& operator<<(std::ostream& out, const SeenKey& key) {
    return out << (key.press ? "down " : "up ") << std::hex << key.sym << std::dec;
}

constexpr xcb_keysym_t kControlL = 0xffe3, kShiftL = 0xffe1, kReturn = 0xff0d;

// Another program's window with the keyboard focus, recording the keys it receives.
class KeyWindow {
public:
    explicit KeyWindow(const QString& display) {
        c = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        window = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS |
                                                            XCB_EVENT_MASK_KEY_RELEASE |
                                                            XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window);
        xcb_flush(c);
        loadKeymap();
    }
    ~KeyWindow() { xcb_disconnect(c); }

    bool focus() {
        const bool viewable = waitUntil([&] {
            xcb_get_window_attributes_reply_t* reply =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
            const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            return result;
        });
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
        return viewable;
    }

    // Waits for `count` key events and returns every key event seen so far.
    std::vector<SeenKey> keys(size_t count) {
        waitUntil([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                    const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                    seen.push_back({type == XCB_KEY_PRESS,
                                    symbol(key->detail, key->state & XCB_MOD_MASK_SHIFT), key->state});
                }
                std::free(event);
            }
            return seen.size() >= count;
        });
        return seen;
    }

    // The characters typed, read from the presses of non-modifier keys.
    QString typed(size_t count) {
        QString text;
        for (const SeenKey& key : keys(count))
            if (key.press && key.sym < 0xff00)
                text.append(QChar(char16_t(key.sym)));
        return text;
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0, window = 0;
    std::vector<SeenKey> seen;

private:
    void loadKeymap() {
        const xcb_setup_t* setup = xcb_get_setup(c);
        min = setup->min_keycode;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, min, uint8_t(setup->max_keycode - min + 1)), nullptr);
        perCode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        keymap.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }
    xcb_keysym_t symbol(xcb_keycode_t code, bool shifted) const {
        const size_t at = size_t(code - min) * perCode + (shifted ? 1 : 0);
        return at < keymap.size() ? keymap[at] : 0;
    }

    xcb_keycode_t min = 0;
    int perCode = 1;
    std::vector<xcb_keysym_t> keymap;
};

uint32_t showingDesktop(xcb_connection_t* c, xcb_window_t root) {
    const char name[] = "_NET_SHOWING_DESKTOP";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t value = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    std::free(atom);
    return value;
}

// One server for the suite; `withWindowManager` decides whether openbox runs on it.
template <bool withWindowManager> class XTestSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new test::XvfbSession;
        if (!server->start(withWindowManager))
            startError = server->error();
        else
            target = new KeyWindow(server->display());
    }
    static void TearDownTestSuite() {
        delete target;
        target = nullptr;
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is needed for key injection";
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        input = std::make_unique<XTestInput>(server->display());
        target->keys(0);
        target->seen.clear();
    }

    static inline test::XvfbSession* server = nullptr;
    // One window (and connection) for the suite: a new connection could be handed the
    // window ids of a closed one before the server let go of them.
    static inline KeyWindow* target = nullptr;
    static inline QString startError;
    std::unique_ptr<XTestInput> input;
};

using XTestInputTest = XTestSuite<false>;
using XTestShowDesktopTest = XTestSuite<true>;

TEST_F(XTestInputTest, ChordsArriveInOrderWithTheirModifiers) {
    ASSERT_TRUE(target->focus());

    EXPECT_EQ(input->sendKeys(chordEvents({Key::Control, Key::A})), 4);
    EXPECT_EQ(input->sendKeys(chordEvents({Key::Return})), 2);
    const std::vector<SeenKey> seen = target->keys(6);
    const std::vector<SeenKey> expected{{true, kControlL, 0},  {true, 'a', 0},     {false, 'a', 0},
                                        {false, kControlL, 0}, {true, kReturn, 0}, {false, kReturn, 0}};
    EXPECT_EQ(seen, expected);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen[1].state & XCB_MOD_MASK_CONTROL) << "the A went down while Control was held";
}

TEST_F(XTestInputTest, HeldModifiersAreReportedUntilReleased) {
    ASSERT_TRUE(target->focus());
    ASSERT_EQ(input->sendKeys({{Key::Shift, false}, {Key::Meta, false}}), 2);
    EXPECT_TRUE(waitUntil([&] { return input->modifiers() == (Qt::ShiftModifier | Qt::MetaModifier); }));
    ASSERT_EQ(input->sendKeys({{Key::Meta, true}, {Key::Shift, true}}), 2);
    EXPECT_TRUE(waitUntil([&] { return input->modifiers() == Qt::NoModifier; }));
}

TEST_F(XTestInputTest, TypesTextWithShiftWhereTheKeyboardNeedsIt) {
    ASSERT_TRUE(target->focus());
    ASSERT_TRUE(input->typeText(QStringLiteral("Hi 5!")));
    // H and ! each need Shift: 2 events per character plus 2 per Shift.
    EXPECT_EQ(target->typed(14), QStringLiteral("Hi 5!"));
    EXPECT_FALSE(input->typeText(QStringLiteral("日本"))) << "no key types these on a US keyboard";
}

TEST_F(XTestInputTest, ShowingTheDesktopNeedsAWindowManager) {
    const Outcome outcome = input->runDesktopShortcut(DesktopShortcut::ShowDesktop);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.toStdString(), "The window manager cannot show the desktop.");
}

TEST_F(XTestShowDesktopTest, ShowDesktopTogglesTheWindowManagersState) {
    KeyWindow& probe = *target;
    ASSERT_EQ(showingDesktop(probe.c, probe.root), 0u);
    // openbox announces itself before it handles requests; while the state still reads
    // 0, asking again asks for the same thing.
    EXPECT_TRUE(waitUntil([&] {
        const Outcome shown = input->runDesktopShortcut(DesktopShortcut::ShowDesktop);
        return shown.ok && waitUntil([&] { return showingDesktop(probe.c, probe.root) == 1; }, 200);
    }));
    ASSERT_TRUE(input->runDesktopShortcut(DesktopShortcut::ShowDesktop).ok);
    EXPECT_TRUE(waitUntil([&] { return showingDesktop(probe.c, probe.root) == 0; }));
}

TEST(DesktopShortcuts, FirstInstalledProgramOrAPlainFailure) {
    const auto only = [](QStringList installed) {
        return [installed](const QString& program) { return installed.contains(program); };
    };
    const auto windowShot =
        resolveShortcut(DesktopShortcut::ActiveWindowScreenshot, only({"spectacle", "flameshot"}));
    ASSERT_TRUE(windowShot);
    EXPECT_EQ(windowShot->program, QStringLiteral("spectacle"));
    EXPECT_EQ(windowShot->arguments, (QStringList{"-a", "-b", "-c", "-n"}));
    EXPECT_EQ(
        resolveShortcut(DesktopShortcut::ScreenshotToFile, only({"gnome-screenshot", "flameshot"}))->program,
        QStringLiteral("gnome-screenshot"));
    EXPECT_FALSE(resolveShortcut(DesktopShortcut::ScreenRecording, only({})));
    EXPECT_EQ(resolveShortcut(DesktopShortcut::FileManager, only({"xdg-open"}))->arguments,
              QStringList{QDir::homePath()});

    for (DesktopShortcut none : {DesktopShortcut::RecordActiveApp, DesktopShortcut::VoiceTyping,
                                 DesktopShortcut::ClipboardHistory}) {
        EXPECT_TRUE(shortcutCommands(none).isEmpty());
        const Outcome outcome = XTestInput(QStringLiteral(":none")).runDesktopShortcut(none);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.endsWith(QStringLiteral("has no counterpart on this desktop.")))
            << outcome.error.toStdString();
    }
}

}  // namespace
}  // namespace vexa::platform::linux_backend
