#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/kit/file_work_queue.h"
#include "app/workspace/draft_saves.h"
#include "app/workspace/prompt_template.h"
#include "platform/shared_file.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace vexa::platform {
class Clock;
class PreferenceStore;
}  // namespace vexa::platform

namespace vexa::app {

// The chat input as a text being written: the welcome hint, the working draft and its
// autosave, the prompt files, the reading view, and the editing actions of the buttons and
// the Hot Keys.
class ChatDraftsController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kWelcomeHintDuration{5000};
    static constexpr std::chrono::milliseconds kDraftAutosaveDelay{180};
    static constexpr std::chrono::milliseconds kFindNoticeDuration{4000};
    static constexpr std::chrono::milliseconds kPromptFileNoticeDuration{4000};
    // A failed draft save's notice names a reason and where the draft is: longer to read.
    static constexpr std::chrono::milliseconds kSaveFailedNoticeDuration{8000};

    // Recovery-store keys: the last working text of any thread, and the text of one thread
    // (followed by its number).
    static inline const QString kLatestRecoveryKey = QStringLiteral("vwrite_latest");
    static inline const QString kThreadRecoveryKey = QStringLiteral("vwrite_thread_");
    // Preference keys, where drafts were kept before they moved to the recovery store and
    // where one still goes while the recovery store cannot be written: one thread's text
    // (followed by its number) and the last working text; each caret lies under the same key
    // followed by kCaretSuffix, and the time the text was changed under kStampSuffix.
    static inline const QString kThreadDraftKey = QStringLiteral("vexaAiDraftThread_");
    static inline const QString kLastWorkingKey = QStringLiteral("vexaAiLastWorkingChatInput");
    static inline const QString kCaretSuffix = QStringLiteral("_cursor");
    static inline const QString kStampSuffix = QStringLiteral("_stamp");
    // The longest draft that goes to the preference keys: the preference file stays small.
    static constexpr qsizetype kMaxPreferenceDraftLength = 64 * 1024;

    static inline const QString kFindTitle = QStringLiteral("Find in VexaAI Editor");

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

    // The thread a draft belongs to: the "Chat/Note#" field read as a whole decimal number,
    // else the current turn's position counted from 1.
    qint64 threadNumber() const;
    // The preference key of the working draft of the shown thread.
    QString draftKey() const;
    // Writes the input's text and caret to the recovery store under the thread's key and as
    // the latest draft, each stamped with the time the text was changed here; an empty input
    // removes them. Writes nothing before the first restore, and nothing this Chat Center did
    // not change since it restored or saved the draft: every window process has a Chat Center,
    // mostly hidden, that would otherwise write back the draft as it was when the window
    // started. A stored draft changed later elsewhere stays. When the recovery store cannot be
    // written, the draft goes to the preference keys; once saved, it leaves them. The first
    // failure after a save that got through is told in the Chat Center, the later ones of the
    // same run are not. Saves wait in one queue, a thread's newest text alone: a newer save of the
    // thread takes the place of one still waiting there (and completes at once), one that it follows
    // once started is skipped, and while an earlier save still waits (another window hangs on the
    // draft's lock) the newer text goes to the preference keys at once. A closing screen's newest text is
    // kept, written or in the preference keys, when this returns, within the close wait.
    QCoro::Task<> saveWorkingDraft();
    // Shows the stored working draft. The first restore (screen start) first moves the drafts
    // left in the preference file to the recovery store, and prefers the latest draft of any
    // thread, so text typed before a crash comes back whatever the thread. Every later one
    // follows a change of thread and reads only that thread's own draft: the input then keeps
    // what the opened turn showed unless that thread was being edited.
    QCoro::Task<> restoreWorkingDraft();
    // A Chat Center shown again takes the thread's draft as other windows left it: this one's own
    // change is saved first (in the same queue), so the draft read is never older than what it
    // shows. Nothing before the first restore, which reads the draft anyway.
    QCoro::Task<> followWorkingDraft();
    // Completes once a follow under way has shown the draft (at once when none is).
    QCoro::Task<> draftFollowed();
    // Listener of the chat input: a save follows kDraftAutosaveDelay after the last change.
    void scheduleDraftAutosave();
    // The chat input's change handler; the typing work hooks in here.
    void handleChatInputChanged();
    // The chat input gets `text` with a collapsed caret after its last character, in one change.
    void replaceEditorText(const QString& text);
    // A prompt went out: the input empties for the next one, and its Undo starts afresh, so that
    // it never brings the sent prompt back. What the user typed while `sent` was being sent stays:
    // the words after it when they wrote on at its end, else the whole input.
    void startNextPrompt(const QString& sent);

    // Reads the project's prompt-file slots into the screen, slot 1 falling back to the
    // project's standard prompt workbook. Without a project nothing is read.
    QCoro::Task<> loadPromptFiles();
    // Prompt File 1 or 2: the slot's workbook in the prompt library (asking for a workbook
    // first when the slot has none). Completes when the library has closed.
    QCoro::Task<> openPromptFile(int slot);
    // The library of slot `slot`; `problem` says why the workbook could not be read.
    QCoro::Task<> showPromptLibrary(int slot, QString path, QList<PromptTemplate> prompts,
                                    std::optional<QString> problem = std::nullopt);
    // Opens the draft editor over the shell with the input's text (else the response, else a
    // placeholder).
    QCoro::Task<> showReadingView();
    // The title row's Clear: empties a non-empty input.
    void clearChatInput();

    // Asks for a text and selects its next occurrence in the input, ignoring case.
    QCoro::Task<> findFromHotKeys();
    // Selects the whole chat input and focuses it.
    void selectAllFromHotKeys();
    // Puts a non-empty selection of the chat input on the clipboard as plain text.
    QCoro::Task<> copyFromHotKeys();
    // Replaces the selection with the clipboard's plain text, caret after it.
    QCoro::Task<> pasteFromHotKeys();
    // Replaces the selection with a line break, caret after it.
    void insertNewLineFromHotKeys();

    // How long a closing screen waits for its last draft save (the file-work queue's bound).
    void setCloseWait(std::chrono::milliseconds wait) { m_closeWait = wait; }

private:
    // When its text was changed, in milliseconds since the epoch; 0 when not known.
    using WorkingDraft = StoredDraft;
    // What a save writes, and for which thread.
    struct DraftWrite {
        QString text;
        qint64 caret = 0;
        qint64 thread = 0;
        qint64 stamp = 0;
        bool operator==(const DraftWrite&) const = default;
    };

    void onChatInputTextChanged();
    // The newest stored draft of `thread`: reads whole records and the preference file, so it
    // runs as file work.
    static std::optional<WorkingDraft> findWorkingDraft(bool afterThreadChange, qint64 thread);
    // The draft as the input now holds it, its stamp the time of its text's last change here.
    DraftWrite currentDraft();
    // Writes a draft to both recovery keys. The preference keys keep it as soon as a lock is found
    // taken, and when the write fails, which is then thrown; once it got through, the copies there no
    // newer than it go. Touches only files and the preference store, so it runs on a worker.
    static bool writeDraft(const DraftWrite& draft, quint64 save, DraftSaves& saves, platform::Clock& clock,
                           platform::PreferenceStore& preferences);
    // Keeps the draft of `save` in the preference keys, unless a newer one is kept there already
    // (the last working key only while no newer draft of another thread is). A draft too long for
    // the preference file is not kept.
    static bool keepDraft(const DraftWrite& draft, quint64 save, DraftSaves& saves,
                          platform::PreferenceStore& preferences);
    // Moves the drafts left in the preference file to the recovery store, in the drafts' queue.
    QCoro::Task<> moveDraftsOutOfPreferences();
    static void movePreferenceDraft(const QString& key, const QString& recoveryKey, platform::Clock& clock,
                                    platform::PreferenceStore& preferences);
    void showWorkingDraft(const WorkingDraft& draft);
    // Tells the user of a failed save, once for each run of failures.
    void tellSaveFailed(const std::exception& error, const DraftWrite& draft);
    // Sets the whole text as one undoable edit; the caret goes to `caret`, or to the end.
    void setInputText(const QString& text, std::optional<int> caret);
    // Replaces [start, end) (clamped to the text) by `text`, caret after it, input focused.
    void replaceInputRange(int start, int end, const QString& text);

    // Finished when no follow of the working draft is under way.
    QFuture<void> m_following;
    ChatTimer& m_welcomeTimer;
    ChatTimer& m_draftTimer;
    // The draft as this Chat Center last restored or saved it (none: write at the next save).
    std::optional<DraftWrite> m_ownDraft;
    // The input's text when last looked at, the time of the last change the listener heard of
    // since, and the stamp of that text.
    QString m_seenText;
    std::optional<qint64> m_changedAt;
    qint64 m_stamp = 0;
    std::chrono::milliseconds m_closeWait = kFileWorkCloseWait;
    DraftSaveFailures m_saveFailures;
    // The saves this Chat Center queued, shared with them.
    std::shared_ptr<DraftSaves> m_saves = std::make_shared<DraftSaves>();
};

}  // namespace vexa::app
