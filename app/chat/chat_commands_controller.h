#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/workspace/saved_turn.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace vexa::app {

// The backslash commands of the chat input, which run here in place of a send, and the
// command row's listings: private notes into the Bridge workbook, the saved notes and tags
// with an optional quoted search, a saved complete session opened read-only, the files that
// later records carry, and the command list.
class ChatCommandsController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    static constexpr int kTagsDialogWidth = 620;
    static constexpr int kNotesDialogWidth = 720;
    static constexpr int kListMaxHeight = 520;
    static constexpr int kViewDialogWidth = 820;
    static constexpr int kViewMaxHeight = 590;

    // Object names of the dialogs; their actions are "<name>-<index>", left to right.
    static inline const QString kReadErrorDialog = QStringLiteral("saved-records-read-error");
    static inline const QString kTagsDialog = QStringLiteral("saved-chat-names-dialog");
    static inline const QString kNotesDialog = QStringLiteral("saved-notes-dialog");
    static inline const QString kViewDialog = QStringLiteral("view-saved-session-dialog");
    static inline const QString kCommandsDialog = QStringLiteral("vexa-commands-dialog");

    static inline const QString kViewFileTitle =
        QStringLiteral("Select a saved ChatGPT, Gemini, or Claude DOCX");
    static inline const QString kQuotedFilterMessage =
        QStringLiteral("Please place the search word or phrase inside quotation marks.");

    using ChatCenterController::ChatCenterController;

    // Runs the chat input as a command when its first non-blank line begins with a backslash;
    // false (doing nothing) otherwise. Completes when the command has ended. A note that
    // cannot be saved throws the workbook's error, for the send to report.
    QCoro::Task<bool> handleVexaCommand();

    // \note: the text after the command and on the lines below becomes a new Note row.
    QCoro::Task<> executeNoteCommand();
    // \show and \tags with `line` as typed (the command, optionally a quoted search).
    QCoro::Task<> showSavedNotes(QString line);
    QCoro::Task<> showSavedTags(QString line);
    // \view: a saved ChatGPT, Gemini or Claude document, read-only.
    QCoro::Task<> viewSavedAiSession();
    // \attach: the chosen files become the selected files.
    QCoro::Task<> attachFiles();
    // \help.
    QCoro::Task<> showCommandList();
    void showQuotedFilterMessage();

private:
    // What a listing shows from: its search ("" for all) and the rows in number order.
    struct Listing {
        QString filter;
        QList<SavedTurn> rows;
    };
    // The search of `line` and the workbook's rows; none after the quotation-marks notice or
    // the read-error dialog.
    QCoro::Task<std::optional<Listing>> readListing(QString line, QString commandWord, QString errorTitle);
    // The workbook's rows, or none after the read-error dialog titled `errorTitle` was shown.
    QCoro::Task<std::optional<QList<SavedTurn>>> readRecords(QString errorTitle);
    QCoro::Task<> showListing(QString name, QString title, QString text, int width);
    void clearChatInput();
};

}  // namespace vexa::app
