#pragma once

#include <Qt>

namespace vexa::app {

// One key event of the chat input as the key handler sees it.
struct ChatInputKeyPress {
    int key = 0;  // Qt::Key
    Qt::KeyboardModifiers modifiers{};
    bool autoRepeat = false;
    bool release = false;  // a key-up
};

// What the chat input shows and holds when the key arrives.
struct ChatInputKeyScene {
    bool smartInputOn = false;
    bool popupShown = false;           // the prediction popup
    bool hasChips = false;             // suggestions that Enter and Tab choose among
    bool hasSuggestions = false;       // suggestions are offered for the word or phrase
    bool hasInlineCompletion = false;  // a completion prepared for the word being typed
    bool enterHandled = false;         // an Enter that accepted something is still held
};

enum class ChatInputKeyAction {
    none,
    releaseHeldEnter,    // the held Enter ended
    dismissSuggestions,  // drop the completion, close the popup, dismiss the chips
    insertLineBreak,
    acceptPopupWord,
    acceptChip,
    send,
    popupPrevious,
    chipNext,
    chipPrevious,
    focusNext,
    focusPrevious,
};

struct ChatInputKeyDecision {
    bool consumed = false;
    ChatInputKeyAction action = ChatInputKeyAction::none;
    // An Enter accepted something: its repeats and release are swallowed until it is let go.
    bool holdEnter = false;
    bool operator==(const ChatInputKeyDecision&) const = default;
};

// The chat input's keys, decided without touching anything: Enter, Shift/Ctrl+Enter, Esc, Tab
// and Shift+Tab. Everything it does not consume goes on to the text field and the window.
ChatInputKeyDecision decideChatInputKey(const ChatInputKeyPress& press, const ChatInputKeyScene& scene);

}  // namespace vexa::app
