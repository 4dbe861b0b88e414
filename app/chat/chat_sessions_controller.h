#pragma once

#include "app/chat/chat_center_controller.h"

#include <QString>

#include <chrono>
#include <optional>

namespace vexa::app {

// Complete sessions with one Primary AI kept as documents in the project's SessionQ&A folder:
// "Save" (to the document last saved for that AI, after asking before it is replaced),
// "Save As…", and the "Session Q&A:" list of the saved documents, newest first.
class ChatSessionsController : public ChatCenterController {
    Q_OBJECT
public:
    static inline const QString kTargetKeyPrefix = QStringLiteral("vexaAiCompleteSessionTarget");
    static constexpr int kReplaceDialogWidth = 620;

    // Object names of the dialogs; their actions are "<name>-<index>", left to right.
    static inline const QString kConfirmDialog = QStringLiteral("confirm-session-ai-dialog");
    static inline const QString kReplaceDialog = QStringLiteral("replace-saved-session-dialog");

    using ChatCenterController::ChatCenterController;

    // The Primary AI a save would be for: the AI in front, else the provider of new turns.
    std::optional<QString> currentSavableAi() const;
    // The preference that remembers the document last saved for `provider`.
    static QString saveTargetPreferenceKey(const QString& provider);

    // Writes the open turns as the complete session of the current Primary AI; the outcome
    // shows in the result box under the buttons. Does nothing in note mode.
    QCoro::Task<> saveCompleteAiSession(bool saveAs = false);
    // Fills the list from the project's SessionQ&A folder; unreadable files are left out.
    QCoro::Task<> loadSavedSessionChoices();
    // Opens a listed document in its default program.
    QCoro::Task<> openSavedSessionChoice(QString path);

private:
    void showResult(const QString& message, bool failed);
    // Asks whether the session belongs to `ai`; true to go on.
    QCoro::Task<bool> confirmSessionAi(QString ai);
    // Asks whether `ai`'s session replaces the document at `target`: 0 Cancel, 1 Save As, 2 replace.
    QCoro::Task<int> askReplaceSession(QString ai, QString target);
};

}  // namespace vexa::app
