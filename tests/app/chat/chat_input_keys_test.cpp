#include "app/chat/chat_input_keys.h"

#include <gtest/gtest.h>

using namespace vexa::app;
using Action = ChatInputKeyAction;

namespace {

TEST(ChatInputKeysTest, DecidesEveryKeyOfTheChatInput) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // What is shown.
    const ChatInputKeyScene nothing{.smartInputOn = true};
    const ChatInputKeyScene off{};
    const ChatInputKeyScene popup{.smartInputOn = true, .popupShown = true, .hasInlineCompletion = true};
    const ChatInputKeyScene popupOff{.popupShown = true};
    const ChatInputKeyScene chips{.smartInputOn = true, .hasChips = true, .hasSuggestions = true};
    const ChatInputKeyScene chipsOff{.hasChips = true, .hasSuggestions = true};
    const ChatInputKeyScene wordOnly{.smartInputOn = true, .hasSuggestions = true};
    const ChatInputKeyScene completion{.smartInputOn = true, .hasInlineCompletion = true};
    const ChatInputKeyScene held{.smartInputOn = true, .popupShown = true, .enterHandled = true};

    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool release;
        ChatInputKeyScene scene;
        ChatInputKeyDecision expected;
    } cases[] = {
        // Enter.
        {"Enter, nothing shown: send", Qt::Key_Return, none, false, false, nothing, {true, Action::send}},
        {"keypad Enter sends too", Qt::Key_Enter, none, false, false, nothing, {true, Action::send}},
        {"Enter with the mode off sends", Qt::Key_Return, none, false, false, off, {true, Action::send}},
        {"Enter with the mode off sends even with a popup",
         Qt::Key_Return,
         none,
         false,
         false,
         popupOff,
         {true, Action::send}},
        {"Enter on the popup accepts and holds",
         Qt::Key_Return,
         none,
         false,
         false,
         popup,
         {true, Action::acceptPopupWord, true}},
        {"Enter on chips accepts and holds",
         Qt::Key_Return,
         none,
         false,
         false,
         chips,
         {true, Action::acceptChip, true}},
        {"Enter with chips but the mode off sends",
         Qt::Key_Return,
         none,
         false,
         false,
         chipsOff,
         {true, Action::send}},
        {"Enter with word suggestions but no chip sends",
         Qt::Key_Return,
         none,
         false,
         false,
         wordOnly,
         {true, Action::send}},
        {"Shift+Enter breaks the line over the popup",
         Qt::Key_Return,
         shift,
         false,
         false,
         popup,
         {true, Action::insertLineBreak}},
        {"Ctrl+Enter breaks the line over chips",
         Qt::Key_Return,
         ctrl,
         false,
         false,
         chips,
         {true, Action::insertLineBreak}},
        {"held Shift+Enter keeps breaking lines",
         Qt::Key_Return,
         shift,
         true,
         false,
         nothing,
         {true, Action::insertLineBreak}},
        {"held Enter does not send again", Qt::Key_Return, none, true, false, nothing, {true, Action::none}},
        {"Enter's release passes on", Qt::Key_Return, none, false, true, nothing, {false, Action::none}},
        // The Enter that accepted something.
        {"its repeat is swallowed", Qt::Key_Return, none, true, false, held, {true, Action::none}},
        {"a repeated release is swallowed", Qt::Key_Return, none, true, true, held, {true, Action::none}},
        {"its release ends it", Qt::Key_Return, none, false, true, held, {true, Action::releaseHeldEnter}},
        {"other keys are not held", Qt::Key_A, none, false, false, held, {false, Action::none}},
        // Esc.
        {"Esc on the popup", Qt::Key_Escape, none, false, false, popup, {true, Action::dismissSuggestions}},
        {"Esc on chips", Qt::Key_Escape, none, false, false, chips, {true, Action::dismissSuggestions}},
        {"Esc on a prepared completion",
         Qt::Key_Escape,
         none,
         false,
         false,
         completion,
         {true, Action::dismissSuggestions}},
        {"Esc with nothing passes on to the window",
         Qt::Key_Escape,
         none,
         false,
         false,
         nothing,
         {false, Action::none}},
        {"Esc with the mode off passes on",
         Qt::Key_Escape,
         none,
         false,
         false,
         chipsOff,
         {false, Action::none}},
        {"a repeated Esc passes on", Qt::Key_Escape, none, true, false, popup, {false, Action::none}},
        // Tab and Shift+Tab.
        {"Tab on the popup accepts, without holding",
         Qt::Key_Tab,
         none,
         false,
         false,
         popup,
         {true, Action::acceptPopupWord}},
        {"Shift+Tab on the popup goes up",
         Qt::Key_Backtab,
         shift,
         false,
         false,
         popup,
         {true, Action::popupPrevious}},
        {"Tab on chips chooses the next", Qt::Key_Tab, none, false, false, chips, {true, Action::chipNext}},
        {"Shift+Tab on chips chooses the previous",
         Qt::Key_Backtab,
         shift,
         false,
         false,
         chips,
         {true, Action::chipPrevious}},
        {"held Tab keeps choosing", Qt::Key_Tab, none, true, false, chips, {true, Action::chipNext}},
        {"Tab with nothing moves the focus",
         Qt::Key_Tab,
         none,
         false,
         false,
         nothing,
         {true, Action::focusNext}},
        {"Shift+Tab with nothing moves it back",
         Qt::Key_Backtab,
         shift,
         false,
         false,
         nothing,
         {true, Action::focusPrevious}},
        {"with the mode off Tab always moves the focus",
         Qt::Key_Tab,
         none,
         false,
         false,
         chipsOff,
         {true, Action::focusNext}},
        {"Ctrl+Tab is not ours", Qt::Key_Tab, ctrl, false, false, popup, {false, Action::none}},
        {"Tab's release passes on", Qt::Key_Tab, none, false, true, popup, {false, Action::none}},
        // Typing.
        {"a letter passes on", Qt::Key_A, none, false, false, popup, {false, Action::none}},
    };
    for (const auto& c : cases) {
        const ChatInputKeyDecision got =
            decideChatInputKey({c.key, c.modifiers, c.repeat, c.release}, c.scene);
        EXPECT_EQ(got.consumed, c.expected.consumed) << c.name;
        EXPECT_EQ(got.action, c.expected.action) << c.name;
        EXPECT_EQ(got.holdEnter, c.expected.holdEnter) << c.name;
    }
}

}  // namespace
