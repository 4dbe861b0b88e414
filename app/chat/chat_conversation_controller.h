#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/workspace/conversation_turn.h"
#include "app/workspace/saved_turn.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace vexa::app {

// The open turns and their records: thread and tag navigation, the Bridge workbook and the
// note editor's saving.
class ChatConversationController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    // A prompt or response longer than this makes a poor workbook cell.
    static constexpr int kLongExcelText = 20000;
    static constexpr int kNewBridgeFileDialogWidth = 610;
    static inline const QString kFallbackTag = QStringLiteral("New-Chat");

    using ChatCenterController::ChatCenterController;

    // At screen start the open turn takes the workbook's next free thread number, so that its
    // first send adds a row instead of replacing an earlier turn's.
    void takeNextThreadNumber();
    // The same once the workbook is read on a worker (at once when it is known). Until then the
    // open turn has no number, so a send meanwhile numbers its turn itself.
    QCoro::Task<> takeNextThreadNumberWhenRead();
    // Renews what this window holds of the Bridge workbook on the file-work queue (a look at its
    // stamp, a read when another window changed it), so that the look-ups that follow (numbers,
    // tags, turns) touch no file on the GUI thread: they answer from that last read. A workbook
    // that cannot be read is left to those look-ups to report.
    QCoro::Task<> readWorkbook();

    // Copies the chat input, the response text, the provider and the Tag field into the
    // current turn.
    void storeCurrentChat();
    // Gives the turn a thread number when it has none and a tag unique in the workbook (as last
    // read) and among the open turns. Throws the workbook's errors.
    void assignIdentity(ConversationTurn& turn);
    // Appends "-2", "-3", ... to the turn's tag until no other record or open turn uses it.
    // Throws the workbook's errors.
    void ensureUniqueTag(ConversationTurn& turn);
    // The first two words of the text that are not stop words, joined by "-"; "New-Chat"
    // when there are none.
    static QString baseTag(const QString& text);
    // The chat input without its \Note command, trimmed.
    QString noteText() const;
    // Shows open turn `index` and restores its draft.
    QCoro::Task<> openChat(int index);
    // Replaces the current open turn by a workbook row and shows it.
    QCoro::Task<> loadSavedChat(SavedTurn row);

    // Every change of the Tag field becomes the current turn's tag from here on.
    void listenToTagField();
    void handleChatTagChanged(const QString& text);

    QCoro::Task<> findThread(QString text);
    QCoro::Task<> findTag(QString text);
    QCoro::Task<> saveDisplayedTag();
    QCoro::Task<> previousChat();
    QCoro::Task<> nextChat();
    QCoro::Task<> startNewBridgeFile();
    // The open confirmation of startNewBridgeFile, while it is shown.
    QDialog* newBridgeFileDialog() const { return m_newBridgeFileDialog; }

    void startNote();
    // Save Note to Excel.
    QCoro::Task<> save();
    // The "More…" of the command row: Help at the commands topic.
    void openCommandsHelp();

    // Developer toggle TT2: the complete-session saving row.
    void toggleChatQaSaving();

private:
    ConversationTurn* currentTurn();
    QCoro::Task<> moveChat(int step);
    // Puts the turn into the chat input, the response text and the two record fields.
    void showTurn(const ConversationTurn& turn);
    // After a change of thread: the shown thread's own draft, if any, comes back.
    QCoro::Task<> restoreDraftOfShownTurn();
    // Lower-cased, trimmed, non-empty tags of the workbook rows whose number is not in
    // `ownNumbers`.
    QSet<QString> workbookTagsExcept(const QSet<qint64>& ownNumbers);
    // The next free thread number of the workbook; none when it cannot be read.
    std::optional<qint64> nextFreeThreadNumber();
    // `input`: the text left in the chat input (what the user typed while a save waited).
    void startFreshTurn(const QString& input);
    QCoro::Task<bool> confirmNewBridgeFile();

    QPointer<QDialog> m_newBridgeFileDialog;
    // The open turn waits for its number from the screen's first read of the workbook.
    bool m_numberingOpenTurn = false;

signals:
    // A turn came into the chat input, with its number (none for a turn not recorded) and the
    // answers it holds.
    void turnShown(const vexa::app::ConversationTurn& turn);
};

}  // namespace vexa::app
