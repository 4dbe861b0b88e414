#pragma once

#include "app/draft/reading_view_dialog.h"
#include "app/workspace/draft_saves.h"

#include "platform/shared_file.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexa::app {

// Where every draft editor of the user keeps its draft; the last save wins and the next editor
// to open restores it.
namespace vdraft_recovery_keys {
inline const QString kLatest = QStringLiteral("vdraft_latest");       // recovery store: text and caret
inline const QString kRichHtml = QStringLiteral("vdraft_rich_html");  // recovery store: table document
inline const QString kText = QStringLiteral("vexaAiVDraftRecoveryText");
inline const QString kCursor = QStringLiteral("vexaAiVDraftRecoveryText_cursor");
inline const QString kStamp = QStringLiteral("vexaAiVDraftRecoveryText_stamp");
inline const QString kImageState = QStringLiteral("vexaAiVDraftImageStateV1");
}  // namespace vdraft_recovery_keys

// Asks whether the incoming text replaces the recovered draft or is appended to it: "replace",
// "append", or none when the question was closed without an answer.
using VDraftRecoveryQuestion = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;

// The draft recovery of one editor: saves the text with its caret, the table document and the
// image layers shortly after every change, and restores them when the editor opens. Nothing is
// saved until the restore has read what the last editor left, so an opening text cannot
// overwrite a draft before it was seen, and nothing this editor did not change since it loaded
// or saved the draft: another window's editor may have saved a newer one meanwhile. Each save is
// stamped with the time of the user's last change here, and a stored draft stamped later stays.
// The text goes to the recovery store alone; only while that cannot be written does it go to
// the preference file (with its stamp), and the newer of the two comes back. Saves and the
// restore's reads are file work, queued on the draft's file (the editor's environment says where
// it runs), newest first as DraftSaves keeps them: a newer save takes the place of one still
// waiting in the queue, a save that a newer one follows once started is skipped, and while another
// window hangs on the draft's lock the newest text is in the preference file at once. Lives as a child of the
// editor's state.
class VDraftRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDelay{180};
    static inline const QString kQuestionTitle = QStringLiteral("Vdraft already contains text");
    static inline const QString kQuestionText = QStringLiteral(
        "Text is being sent from Vwrite, but Vdraft already contains different text. Replace the existing "
        "Vdraft text or append the Vwrite text?");

    static VDraftRecovery& of(ReadingViewDialogState& state);

    bool recoveryReady() const { return m_ready; }
    // Restarts the save timer (180 ms); nothing before the restore has ended.
    void scheduleVDraftRecoverySave();
    bool savePending() const;
    // Saves the recovery now: queued as file work, its outcome handed back to this thread. The
    // first failure after a save that got through is told in the editor's window. When the save
    // ran at once (file work on the caller's thread), its failure is also thrown. A closing editor
    // returns once its newest text is kept, written or in the preference file, within
    // kFileWorkCloseWait, after which it keeps it there itself.
    void saveVDraftRecovery();
    // Reads the last draft into the editor, asking with `question` when the editor opened with
    // a different text. Completes when the restore (and a save after a choice) has ended. What
    // the user typed while the draft was read stays, and the draft found stays in its store.
    QCoro::Task<> restoreVDraftRecovery(VDraftRecoveryQuestion question);

    // The question as the editor asks it: a modal dialog over `parent` that a click outside
    // does not close, with "Append" and "Replace".
    static QCoro::Task<std::optional<QString>> askAppendOrReplace(QWidget* parent);

    // What a save writes, compared with what this editor last loaded or saved.
    struct Content {
        QString text;
        int caret = 0;
        std::optional<QString> table;
        QString images;
        bool operator==(const Content&) const = default;
    };
    // The write of a queued save, on a worker: the text with its caret to the recovery store, then
    // the table document, the image layers to the preference file. The preference file keeps the
    // text as soon as the draft's lock is found taken, and when the write fails, which is then thrown.
    static bool writeDraft(const Content& content, qint64 stamp, quint64 save, DraftSaves& saves,
                           platform::Clock& clock, platform::PreferenceStore& preferences);
    // Keeps the text of `save` in the preference file, unless a newer one is kept there already.
    static bool keepDraft(const Content& content, qint64 stamp, quint64 save, DraftSaves& saves,
                          platform::PreferenceStore& preferences);

signals:
    // A save has written everything.
    void saved();

private:
    explicit VDraftRecovery(ReadingViewDialogState& state);

    // What a save queues: the content with its stamp.
    using Stamped = std::pair<Content, qint64>;

    Content current() const;
    // Takes a queued save's outcome once it is back on this thread (at once when it is finished
    // already): written, skipped for a newer save (neither), or failed, with the content it wrote
    // (`took`, set by the save as it starts). `later`: it ran on a worker, so nothing throws its
    // failure to the caller and it is logged here.
    QCoro::Task<> whenSaved(QFuture<bool> writing, std::shared_ptr<const std::optional<Stamped>> took,
                            bool later);
    static void keepImages(const Content& content, platform::PreferenceStore& preferences);

    ReadingViewDialogState& m_state;
    bool m_ready = false;
    // None: write at the next save.
    std::optional<Content> m_saved;
    // The time of the last change heard of, and the stamp of the text as last loaded or saved.
    std::optional<qint64> m_changedAt;
    qint64 m_stamp = 0;
    std::unique_ptr<PeriodicTimer> m_timer;
    DraftSaveFailures m_failures;
    // The saves this editor queued, shared with them.
    std::shared_ptr<DraftSaves> m_saves;
};

// Adds the recovery's hooks (`question` empty: the editor's own dialog).
void addRecoveryHooks(ReadingViewDialogHooks& hooks, VDraftRecoveryQuestion question = {});

}  // namespace vexa::app
