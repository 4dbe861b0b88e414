#include "platform/sim/sim_input.h"
#include "runner/hot_keys.h"
#include "tests/runner/window_method_harness.h"

#include <gtest/gtest.h>

using namespace vexa::runner;
using vexa::engine::EncodableMap;
using vexa::platform::DesktopShortcut;
using vexa::platform::Key;
using vexa::platform::KeyEvent;

namespace {

class HotKeys : public ::testing::Test {
protected:
    vexa::test::WindowMethodHarness h;
    vexa::platform::sim::SimInput& input = h.desktop.input();

    QList<KeyEvent> events() const {
        QList<KeyEvent> out;
        for (const auto& record : input.records())
            out.append(record.event);
        return out;
    }
};

KeyEvent down(Key key) { return {key, false}; }
KeyEvent up(Key key) { return {key, true}; }

}  // namespace

TEST_F(HotKeys, ChordPressesInOrderAndReleasesInReverse) {
    EXPECT_TRUE(SendKeyChord(input, {Key::Control, Key::Shift, Key::A}));
    EXPECT_EQ(events(), (QList<KeyEvent>{down(Key::Control), down(Key::Shift), down(Key::A), up(Key::A),
                                         up(Key::Shift), up(Key::Control)}));
    input.clearRecords();
    EXPECT_TRUE(SendKeyChord(input, {Key::Escape}));
    EXPECT_EQ(events(), (QList<KeyEvent>{down(Key::Escape), up(Key::Escape)}));
    input.clearRecords();
    EXPECT_FALSE(SendKeyChord(input, {}));
    EXPECT_TRUE(input.records().isEmpty());
}

TEST_F(HotKeys, FixedChords) {
    EXPECT_TRUE(SendEnter(input));
    EXPECT_TRUE(SendSelectAll(input));
    EXPECT_TRUE(SendPaste(input));
    EXPECT_EQ(events(), (QList<KeyEvent>{down(Key::Return), up(Key::Return), down(Key::Control), down(Key::A),
                                         up(Key::A), up(Key::Control), down(Key::Control), down(Key::V),
                                         up(Key::V), up(Key::Control)}));
}

TEST_F(HotKeys, ChordStoppedPartWayReleasesWhatWentDown) {
    const struct {
        int delivered;
        QList<KeyEvent> expected;
    } cases[] = {
        {2, {down(Key::Control), down(Key::Shift), up(Key::Shift), up(Key::Control)}},
        {4,
         {down(Key::Control), down(Key::Shift), down(Key::A), up(Key::A), up(Key::Shift), up(Key::Control)}},
        {5,
         {down(Key::Control), down(Key::Shift), down(Key::A), up(Key::A), up(Key::Shift), up(Key::Control)}},
        {0, {}},
    };
    for (const auto& c : cases) {
        input.clearRecords();
        input.limitNextBatch(c.delivered);
        EXPECT_FALSE(SendKeyChord(input, {Key::Control, Key::Shift, Key::A})) << c.delivered;
        EXPECT_EQ(events(), c.expected) << c.delivered;
        EXPECT_EQ(input.modifiers(), Qt::NoModifier) << c.delivered;
    }
    input.setRefusingInput(true);
    EXPECT_FALSE(SendPaste(input));
}

TEST_F(HotKeys, SingleEventsStayPressedUntilReleased) {
    EXPECT_TRUE(SendVirtualKey(input, Key::Shift, false));
    EXPECT_EQ(input.modifiers(), Qt::ShiftModifier);
    EXPECT_TRUE(SendVirtualKey(input, Key::Shift, true));
    EXPECT_EQ(input.modifiers(), Qt::NoModifier);
    EXPECT_EQ(events(), (QList<KeyEvent>{down(Key::Shift), up(Key::Shift)}));
    input.setRefusingInput(true);
    EXPECT_FALSE(SendVirtualKey(input, Key::Escape, false));
}

TEST_F(HotKeys, NamedHotKeysRunTheirDesktopShortcut) {
    const QList<std::pair<QString, DesktopShortcut>> expected{
        {"Win+Shift+R", DesktopShortcut::ScreenRecording},
        {"Win+Alt+R", DesktopShortcut::RecordActiveApp},
        {"Alt+PrtSc", DesktopShortcut::ActiveWindowScreenshot},
        {"Win+PrtSc", DesktopShortcut::ScreenshotToFile},
        {"Win+D", DesktopShortcut::ShowDesktop},
        {"Win+E", DesktopShortcut::FileManager},
        {"Win+H", DesktopShortcut::VoiceTyping},
        {"Win+V", DesktopShortcut::ClipboardHistory},
    };
    for (const auto& [name, shortcut] : expected) {
        EXPECT_TRUE(SendNamedHotKey(input, name).ok) << name.toStdString();
        EXPECT_EQ(input.shortcutsRun().last(), shortcut) << name.toStdString();
    }
    EXPECT_EQ(NamedHotKeys().size(), expected.size());
}

TEST_F(HotKeys, UnknownNamesAndMissingMeaningsFail) {
    for (const char* name : {"win+d", "Win+ D", "", "Win+X"}) {
        const vexa::platform::Outcome outcome = SendNamedHotKey(input, name);
        EXPECT_FALSE(outcome.ok) << name;
        EXPECT_FALSE(outcome.error.isEmpty()) << name;
    }
    EXPECT_TRUE(input.shortcutsRun().isEmpty());
    EXPECT_TRUE(input.records().isEmpty());

    input.setShortcutAvailable(DesktopShortcut::VoiceTyping, false);
    EXPECT_FALSE(SendNamedHotKey(input, "Win+H").ok);
}

TEST_F(HotKeys, SendWindowsHotKeyQueuesOnTheWorkerAndAnswersSuccess) {
    RegisterHotKeyWindowMethods(h.table);
    EXPECT_EQ(h.table.placement("sendWindowsHotKey", vexa::engine::ServeOn::GuiThread),
              vexa::engine::ServeOn::Worker);
    EXPECT_EQ(h.callMap("sendWindowsHotKey", EncodableMap{{"keys", "Win+D"}}),
              (EncodableMap{{"success", true}}));
    EXPECT_EQ(input.shortcutsRun(), QList<DesktopShortcut>{DesktopShortcut::ShowDesktop});
    EXPECT_EQ(h.callMap("sendWindowsHotKey"),
              (EncodableMap{{"success", false}, {"message", "There is no hot key named \"\"."}}));
    // The desktop's reason goes along, for the notice.
    input.setShortcutAvailable(DesktopShortcut::ClipboardHistory, false);
    EXPECT_EQ(h.callMap("sendWindowsHotKey", EncodableMap{{"keys", "Win+V"}}),
              (EncodableMap{{"success", false}, {"message", "The simulated desktop has no such shortcut"}}));

    EXPECT_TRUE(RunNamedHotKey(h.window, "Win+E"));
    EXPECT_EQ(input.shortcutsRun().last(), DesktopShortcut::FileManager);

    // Queued behind other work, it finds the main window gone and does nothing.
    h.loseMainWindow();
    EXPECT_EQ(h.callMap("sendWindowsHotKey", EncodableMap{{"keys", "Win+D"}}),
              (EncodableMap{{"success", false}}));
    EXPECT_EQ(input.shortcutsRun().size(), 2);
}
