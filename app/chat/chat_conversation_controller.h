#pragma once

#include "app/chat/chat_center_controller.h"

namespace vexa::app {

// The open turns and their records: thread and tag navigation, the Bridge workbook, the note
// commands of the command row and the saved complete sessions.
class ChatConversationController : public ChatCenterController {
    Q_OBJECT
public:
    using ChatCenterController::ChatCenterController;

    // Every change of the Tag field becomes the current turn's tag from here on.
    void listenToTagField();
    void handleChatTagChanged(const QString& text);

    QCoro::Task<> findThread(QString text);
    QCoro::Task<> findTag(QString text);
    QCoro::Task<> saveDisplayedTag();
    QCoro::Task<> previousChat();
    QCoro::Task<> nextChat();
    QCoro::Task<> startNewBridgeFile();

    void startNote();
    QCoro::Task<> showSavedNotes(QString line);
    QCoro::Task<> showSavedTags(QString line);
    // Save Note to Excel.
    QCoro::Task<> save();
    // The "More…" of the command row: Help at the commands topic.
    void openCommandsHelp();

    QCoro::Task<> loadSavedSessionChoices();
    QCoro::Task<> openSavedSessionChoice(QString value);
    QCoro::Task<> viewSavedAiSession();
    QCoro::Task<> saveCompleteAiSession(bool saveAs = false);
    // Developer toggle TT2: the complete-session saving row.
    void toggleChatQaSaving();
};

}  // namespace vexa::app
