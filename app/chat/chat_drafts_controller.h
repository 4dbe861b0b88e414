#pragma once

#include "app/chat/chat_center_controller.h"

#include <chrono>

namespace vexa::app {

// The chat input as a text being written: the welcome hint, the working draft and its
// autosave, the prompt files, the reading view, and the editing actions of the buttons and
// the Hot Keys.
class ChatDraftsController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kWelcomeHintDuration{5000};

    explicit ChatDraftsController(ChatCenterContext& context, QObject* parent = nullptr);

    ChatTimer& welcomeTimer() const { return m_welcomeTimer; }
    ChatTimer& draftTimer() const { return m_draftTimer; }

    // The welcome hint goes after kWelcomeHintDuration or at the input's first change.
    void startWelcomeHint();
    void listenToInput();

    // The first line of the chat input that is not blank, trimmed; "" when there is none.
    QString firstCommand() const;
    // The input's first line is a \Note command: the screen is a note editor.
    bool isNoteMode() const;

    QCoro::Task<> saveWorkingDraft();
    QCoro::Task<> restoreWorkingDraft();
    // Listeners of the chat input; the autosave and change work hooks in here.
    void scheduleDraftAutosave();
    void handleChatInputChanged();

    QCoro::Task<> loadPromptFiles();
    QCoro::Task<> openPromptFile(int slot);
    QCoro::Task<> showReadingView();
    void clearChatInput();

    QCoro::Task<> findFromHotKeys();
    // Selects the whole chat input and focuses it.
    void selectAllFromHotKeys();
    // Puts a non-empty selection of the chat input on the clipboard as plain text.
    QCoro::Task<> copyFromHotKeys();
    // Replaces the selection (or appends) with the clipboard's plain text, caret after it.
    QCoro::Task<> pasteFromHotKeys();
    void insertNewLineFromHotKeys();

private:
    void onChatInputTextChanged();

    ChatTimer& m_welcomeTimer;
    ChatTimer& m_draftTimer;
};

}  // namespace vexa::app
