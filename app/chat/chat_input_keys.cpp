#include "app/chat/chat_input_keys.h"

namespace vexa::app {

namespace {

constexpr ChatInputKeyDecision consume(ChatInputKeyAction action) { return {true, action, false}; }
constexpr ChatInputKeyDecision holdEnter(ChatInputKeyAction action) { return {true, action, true}; }
constexpr ChatInputKeyDecision passOn() { return {false, ChatInputKeyAction::none, false}; }

ChatInputKeyDecision decideTab(bool backwards, const ChatInputKeyScene& scene) {
    if (scene.smartInputOn && scene.popupShown)
        return consume(backwards ? ChatInputKeyAction::popupPrevious : ChatInputKeyAction::acceptPopupWord);
    if (scene.smartInputOn && scene.hasChips)
        return consume(backwards ? ChatInputKeyAction::chipPrevious : ChatInputKeyAction::chipNext);
    return consume(backwards ? ChatInputKeyAction::focusPrevious : ChatInputKeyAction::focusNext);
}

}  // namespace

ChatInputKeyDecision decideChatInputKey(const ChatInputKeyPress& press, const ChatInputKeyScene& scene) {
    const bool enter = press.key == Qt::Key_Return || press.key == Qt::Key_Enter;
    // The Enter that accepted a suggestion is used up: neither its repeats nor its release may
    // reach the text or start a send.
    if (enter && scene.enterHandled) {
        if (press.release && !press.autoRepeat)
            return consume(ChatInputKeyAction::releaseHeldEnter);
        return consume(ChatInputKeyAction::none);
    }
    if (press.release)
        return passOn();

    // Tab and Shift+Tab (Qt reports the latter as Backtab), repeats included, never with Ctrl,
    // Alt or Meta.
    const Qt::KeyboardModifiers chordKeys = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((press.key == Qt::Key_Tab || press.key == Qt::Key_Backtab) && !(press.modifiers & chordKeys)) {
        const bool backwards = press.key == Qt::Key_Backtab || (press.modifiers & Qt::ShiftModifier);
        return decideTab(backwards, scene);
    }
    if (press.autoRepeat && !enter)
        return passOn();

    if (press.key == Qt::Key_Escape) {
        if (scene.smartInputOn && (scene.hasSuggestions || scene.hasInlineCompletion || scene.popupShown))
            return consume(ChatInputKeyAction::dismissSuggestions);
        return passOn();
    }
    if (!enter)
        return passOn();
    if (press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier))
        return consume(ChatInputKeyAction::insertLineBreak);
    // A held Enter sends once: its repeats neither send again nor break the sent prompt's lines.
    if (press.autoRepeat)
        return consume(ChatInputKeyAction::none);
    if (scene.smartInputOn && scene.popupShown)
        return holdEnter(ChatInputKeyAction::acceptPopupWord);
    if (scene.smartInputOn && scene.hasChips)
        return holdEnter(ChatInputKeyAction::acceptChip);
    return consume(ChatInputKeyAction::send);
}

}  // namespace vexa::app
