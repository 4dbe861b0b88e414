#include "app/draft/vdraft_recovery.h"

#include "app/draft/vdraft_clipboard.h"
#include "app/draft/vdraft_html_export.h"
#include "app/draft/vdraft_image_layers.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/recovery_store.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>

namespace vexa::app {

namespace keys = vdraft_recovery_keys;

namespace {

// The caret: the selection's extent within the text, 0 without a selection.
int caretOffset(const VviewRichTextController& controller) {
    const VviewTextSelection& selection = controller.selection();
    if (!selection.isValid())
        return 0;
    return std::clamp(selection.extentOffset, 0, int(controller.text().size()));
}

// Where the text goes while the recovery store cannot be written.
const PreferenceDraftKeys kPreferenceDraft{keys::kText, keys::kCursor, keys::kStamp};

// Every editor's saves and reads of the draft wait in the queue of the draft's text file, so a
// read follows the saves queued before it.
QString draftQueue() { return RecoveryStore::textFile(keys::kLatest); }

// The draft as the last editor left it.
struct FoundDraft {
    std::optional<QString> rich;
    StoredDraft draft;  // an empty text: none
    QString images;
};

// Reads whole records and the preference file, so it runs as file work.
FoundDraft findDraft() {
    FoundDraft found;
    found.rich = RecoveryStore::readText(keys::kRichHtml);
    found.draft = newestDraft({keys::kLatest}, {kPreferenceDraft});
    // The preference file as newestDraft read it again.
    found.images = AppPreferences::instance().getString(keys::kImageState).value_or(QString());
    return found;
}

// Puts a text into the editor as no step of the history.
void applyText(ReadingViewDialogState& state, const QString& text, int caret) {
    state.setApplyingHistory(true);
    state.controller().setValue({text, VviewTextSelection::collapsed(caret), {-1, -1}});
    state.setApplyingHistory(false);
    state.markHistory();
}

}  // namespace

VDraftRecovery::VDraftRecovery(ReadingViewDialogState& state)
    : QObject(&state), m_state(state), m_saves(std::make_shared<DraftSaves>()) {
    setObjectName(QStringLiteral("vdraft-recovery"));
}

VDraftRecovery& VDraftRecovery::of(ReadingViewDialogState& state) {
    if (auto* recovery = state.findChild<VDraftRecovery*>(QString(), Qt::FindDirectChildrenOnly))
        return *recovery;
    return *new VDraftRecovery(state);
}

bool VDraftRecovery::savePending() const { return m_timer && m_timer->isActive(); }

void VDraftRecovery::scheduleVDraftRecoverySave() {
    if (!m_ready || !m_state.isShown())
        return;
    // Every change of the editor lands here: its time is the stamp of the text it leaves.
    m_changedAt = m_state.clock().now().toMSecsSinceEpoch();
    if (!m_timer)
        m_timer = m_state.makeTimer();
    const QPointer<VDraftRecovery> self(this);
    startOnce(*m_timer, kSaveDelay, [self] {
        if (!self || !self->m_state.isShown())
            return;
        try {
            self->saveVDraftRecovery();
        } catch (const std::exception& error) {
            qWarning("Draft editor: recovery not saved: %s", error.what());
        }
    });
}

VDraftRecovery::Content VDraftRecovery::current() const {
    const VDraftImageLayers* layers = VDraftImageLayers::find(m_state);
    return Content{m_state.controller().text(), caretOffset(m_state.controller()),
                   m_state.tableMode() ? m_state.tableHtml() : std::nullopt,
                   layers ? layers->imageStateJson() : QString()};
}

void VDraftRecovery::saveVDraftRecovery() {
    if (!m_ready)
        return;
    // Whatever was pending is written now.
    if (m_timer)
        m_timer->stop();
    // Closing or leaving the foreground saves too: without a change of this editor's, what it
    // would write is what it loaded, and another window may have saved a newer draft since.
    const Content content = current();
    if (m_saved == content) {
        emit saved();
        return;
    }
    if (!m_saved || m_saved->text != content.text || m_saved->table != content.table ||
        m_saved->images != content.images)
        m_stamp = m_changedAt.value_or(m_state.clock().now().toMSecsSinceEpoch());
    m_saved = content;

    // Held by the save: a queued save never uses a store that was let go meanwhile.
    const std::shared_ptr<platform::PreferenceStore> preferences = AppPreferences::shared();
    // The editor's clock outlives it (the environment's, or the system's): a save still waiting
    // for another window's lock when the editor is gone compares with it when it runs.
    platform::Clock* clock = &m_state.clock();
    // The draft waits in the queue as one copy, its newest: a save still waiting there writes this
    // newer one instead of its own.
    const QueuedDraftSave<Stamped> queued = queueDraftSave(
        m_saves, 0, Stamped{content, m_stamp}, draftQueue(), m_state.fileWork(),
        m_state.isClosing() ? std::optional(kFileWorkCloseWait) : std::nullopt,
        [clock, preferences](const Stamped& draft, quint64 save, DraftSaves& saves) {
            return writeDraft(draft.first, draft.second, save, saves, *clock, *preferences);
        },
        [preferences](const Stamped& draft, quint64 save, DraftSaves& saves) {
            keepDraft(draft.first, draft.second, save, saves, *preferences);
        },
        "Draft editor: a draft save still waits for its file as the editor closes.");
    // A save that joined one waiting in the queue hears of nothing: that one tells how it went.
    if (!queued.writing || (m_state.isClosing() && !queued.writing->isFinished()))
        return;
    QFuture<bool> writing = *queued.writing;
    // Asked once: a save the worker ends meanwhile is still told as one that ran there.
    const bool later = !writing.isFinished();
    // Its outcome comes back now when the save ran at once, else in a later turn.
    whenSaved(writing, queued.took, later);
    // A save that ran at once (file work on the caller's thread) also throws its failure.
    if (!later)
        writing.waitForFinished();
}

QCoro::Task<> VDraftRecovery::whenSaved(QFuture<bool> writing,
                                        std::shared_ptr<const std::optional<Stamped>> took, bool later) {
    const QPointer<VDraftRecovery> self(this);
    std::optional<QString> failure;
    bool written = false;
    try {
        written = co_await writing;
    } catch (...) {
        failure = fileWorkFailureText(std::current_exception());
        // The log says it as a save on the GUI thread does (whose caller logs what it throws),
        // whether the editor is still there or not.
        if (later)
            qWarning("Draft editor: recovery not saved: %s", qUtf8Printable(*failure));
    }
    if (!self)
        co_return;
    if (failure) {
        // Written again at the next save, whatever changed meanwhile. (No value_or: clang does not
        // see the nested Content as default-constructible inside its pair.)
        if (m_saved == (*took ? (*took)->first : Content{}))
            m_saved.reset();
        if (const std::optional<QString> notice = m_failures.failed(*failure, m_state.isShown()))
            m_state.showUrlMessage(*notice);
    } else if (written) {
        // A save skipped for a newer one says nothing: the newer one tells how it went.
        m_failures.succeeded();
        emit saved();
    }
}

bool VDraftRecovery::writeDraft(const Content& content, qint64 stamp, quint64 save, DraftSaves& saves,
                                platform::Clock& clock, platform::PreferenceStore& preferences) {
    const auto keep = [&] { keepDraft(content, stamp, save, saves, preferences); };
    const auto write = [&] {
        // The text first, and the preference file keeps it before a wait for the lock: a window
        // that cannot write the text writes nothing else of the draft.
        RecoveryStore::writeTextIfNewer(keys::kLatest, content.text, content.caret, stamp, clock, keep);
        RecoveryStore::writeTextIfNewer(keys::kRichHtml, content.table.value_or(QString()), std::nullopt,
                                        stamp, clock);
    };
    return writeDraftRecords(save, saves, preferences, write, keep, [&](bool) {
        const QList<PreferenceCopy> copies{preferenceDraftCopy(preferences, kPreferenceDraft, stamp)};
        keepImages(content, preferences);
        return copies;
    });
}

bool VDraftRecovery::keepDraft(const Content& content, qint64 stamp, quint64 save, DraftSaves& saves,
                               platform::PreferenceStore& preferences) {
    return saves.keep(save, [&](bool) {
        keepPreferenceDraft(preferences, kPreferenceDraft, content.text, content.caret, stamp);
        keepImages(content, preferences);
        return true;
    });
}

void VDraftRecovery::keepImages(const Content& content, platform::PreferenceStore& preferences) {
    if (content.images.isEmpty())
        preferences.remove(keys::kImageState);
    else
        preferences.setString(keys::kImageState, content.images);
}

QCoro::Task<std::optional<QString>> VDraftRecovery::askAppendOrReplace(QWidget* parent) {
    auto* append = new QPushButton(QStringLiteral("Append"));
    append->setObjectName(QStringLiteral("vdraft-recovery-append"));
    auto* replace = new QPushButton(QStringLiteral("Replace"));
    replace->setObjectName(QStringLiteral("vdraft-recovery-replace"));
    markFilledButton(replace);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(kQuestionTitle);
    options.content = DraggableDialog::textContent(kQuestionText);
    options.actions = {append, replace};
    auto* dialog = new DraggableDialog(parent, options);
    dialog->setObjectName(QStringLiteral("vdraft-recovery-question"));
    dialog->setWindowTitle(kQuestionTitle);
    QCoro::Task<std::optional<int>> asked = askAction(dialog, options.actions);
    const std::optional<int> chosen = co_await std::move(asked);
    if (!chosen)
        co_return std::nullopt;
    co_return *chosen == 0 ? QStringLiteral("append") : QStringLiteral("replace");
}

QCoro::Task<> VDraftRecovery::restoreVDraftRecovery(VDraftRecoveryQuestion question) {
    QPointer<VDraftRecovery> self(this);
    m_ready = false;
    std::optional<QString> choice;
    QString shownDraft;
    // The editor as the read starts: what the user types while the draft is read stays.
    const QString before = m_state.controller().text();
    try {
        // After the saves queued before it, so that an editor opened again reads what the last
        // one saved as it closed.
        QCoro::Task<FoundDraft> finding =
            runFileWork(draftQueue(), m_state.fileWork(), [] { return findDraft(); });
        const FoundDraft found = co_await std::move(finding);
        if (!self)
            co_return;
        const bool typed = m_state.controller().text() != before;
        const std::optional<QString>& rich = found.rich;
        const bool hasTable = !typed && rich && VDraftClipboard::containsTable(*rich, QString());
        if (hasTable && m_state.isShown())
            m_state.setTableHtml(*rich);

        m_stamp = found.draft.stamp;
        const QString draft = typed ? QString() : found.draft.text;
        shownDraft = found.draft.text;
        const QString& opening = m_state.args().text;
        const QString incoming = opening == ReadingViewDialogState::kNothingToDisplay ? QString() : opening;

        if (m_state.isShown() && !incoming.isEmpty() && !draft.isEmpty() && incoming != draft) {
            // The editor shows its opening text first; the question comes over it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self || !m_state.isShown()) {
                if (self)
                    m_ready = true;
                co_return;
            }
            // Owned by the editor, so that closing the editor ends the question with it.
            QWidget* parent = m_state.editorArea();
            QCoro::Task<std::optional<QString>> asked =
                question ? question(parent) : askAppendOrReplace(parent);
            choice = co_await std::move(asked);
            if (!self)
                co_return;
        }

        platform::PreferenceStore& preferences = AppPreferences::instance();
        if (m_state.isShown() && !typed) {
            if (!choice) {
                if (!draft.isEmpty()) {
                    const int length = int(draft.size());
                    const int caret =
                        found.draft.caret ? int(std::clamp<qint64>(*found.draft.caret, 0, length)) : length;
                    applyText(m_state, draft, caret);
                }
            } else {
                const bool append = *choice == QLatin1String("append");
                const QString text = append
                                         ? draft +
                                               (draft.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n")
                                                                                  : QStringLiteral("\n\n")) +
                                               incoming
                                         : incoming;
                applyText(m_state, text, int(text.size()));
                if (hasTable) {
                    const QString escaped =
                        VDraftHtmlExport::escape(incoming).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
                    const QString html = append
                                             ? *rich + QStringLiteral("<div><br></div><div>") + escaped +
                                                   QStringLiteral("</div>")
                                             : QStringLiteral("<div>") + escaped + QStringLiteral("</div>");
                    m_state.setTableBaselineHtml(rich);
                    m_state.setTableHtml(html);
                }
            }
            if (choice == QStringLiteral("replace"))
                preferences.remove(keys::kImageState);
            else
                VDraftImageLayers::of(m_state).restoreImageState(found.images);
            emit m_state.changed();
        }
    } catch (const std::exception& error) {
        qWarning("Draft editor: recovery not restored: %s", error.what());
    }
    if (!self)
        co_return;
    // Also after a failure, so that later changes are kept. What the editor now shows is the
    // loaded draft, unless it opened with a text of its own, the user chose or typed meanwhile:
    // that is a change of this editor's, saved with the time it came.
    m_ready = true;
    m_changedAt.reset();
    m_saved = current();
    if (m_saved->text != shownDraft) {
        m_saved.reset();
        m_changedAt = m_state.clock().now().toMSecsSinceEpoch();
    }
    if (choice && m_state.isShown()) {
        try {
            saveVDraftRecovery();
        } catch (const std::exception& error) {
            qWarning("Draft editor: recovery not saved: %s", error.what());
        }
    }
}

void addRecoveryHooks(ReadingViewDialogHooks& hooks, VDraftRecoveryQuestion question) {
    hooks.scheduleVDraftRecoverySave = [](ReadingViewDialogState& state) {
        VDraftRecovery::of(state).scheduleVDraftRecoverySave();
    };
    hooks.saveVDraftRecovery = [](ReadingViewDialogState& state) {
        VDraftRecovery::of(state).saveVDraftRecovery();
    };
    hooks.restoreVDraftRecovery = [question](ReadingViewDialogState& state) {
        // The layers come with the editor, so that drops reach them from the start.
        VDraftImageLayers::of(state);
        VDraftRecovery::of(state).restoreVDraftRecovery(question);
    };
}

}  // namespace vexa::app
