#include "app/draft/vdraft_recovery.h"

#include "app/draft/vdraft_html_export.h"
#include "app/draft/vdraft_image_layers.h"
#include "app/kit/app_preferences.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/recovery_store.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace vexa::app {

namespace keys = vdraft_recovery_keys;

namespace {

constexpr int kAppend = 1;
constexpr int kReplace = 2;

bool holdsTable(const QString& html) {
    static const QRegularExpression table(QStringLiteral("<table\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return table.match(html).hasMatch();
}

// The caret: the selection's extent within the text, 0 without a selection.
int caretOffset(const VviewRichTextController& controller) {
    const VviewTextSelection& selection = controller.selection();
    if (!selection.isValid())
        return 0;
    return std::clamp(selection.extentOffset, 0, int(controller.text().size()));
}

// Puts a text into the editor as no step of the history.
void applyText(ReadingViewDialogState& state, const QString& text, int caret) {
    state.setApplyingHistory(true);
    state.controller().setValue({text, VviewTextSelection::collapsed(caret), {-1, -1}});
    state.setApplyingHistory(false);
    state.markHistory();
}

}  // namespace

VDraftRecovery::VDraftRecovery(ReadingViewDialogState& state) : QObject(&state), m_state(state) {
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
    m_timer->stop();
    PeriodicTimer* timer = m_timer.get();
    QPointer<VDraftRecovery> self(this);
    timer->start(kSaveDelay, [self, timer] {
        // Stopping may drop this very callback: take what it needs first.
        const QPointer<VDraftRecovery> recovery = self;
        timer->stop();
        if (!recovery || !recovery->m_state.isShown())
            return;
        try {
            recovery->saveVDraftRecovery();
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
    if (m_saved != content) {
        if (!m_saved || m_saved->text != content.text || m_saved->table != content.table ||
            m_saved->images != content.images)
            m_stamp = m_changedAt.value_or(m_state.clock().now().toMSecsSinceEpoch());
        try {
            write(content);
        } catch (const std::exception& error) {
            // Every keystroke saves again: the user hears of a run of failures once, not each time.
            m_failures.failed(QString::fromUtf8(error.what()));
            if (const std::optional<QString> reason = m_failures.take())
                m_state.showUrlMessage(RecoveryStore::saveFailedNotice(*reason));
            throw;
        }
        m_failures.succeeded();
        m_saved = content;
    }
    emit saved();
}

void VDraftRecovery::write(const Content& content) {
    platform::Clock& clock = m_state.clock();
    platform::PreferenceStore& preferences = AppPreferences::instance();
    try {
        RecoveryStore::writeTextIfNewer(keys::kRichHtml, content.table.value_or(QString()), std::nullopt,
                                        m_stamp, clock);
        RecoveryStore::writeTextIfNewer(keys::kLatest, content.text, content.caret, m_stamp, clock);
    } catch (const std::exception&) {
        // A recovery folder that cannot be written (a full disk, something in the way) must not
        // cost the draft: the preference file keeps it, stamped, until a save gets through.
        // The store keeps its values: a copy of its own, so that the editor's text stays the
        // editor's alone and the next keystroke edits it in place instead of copying it.
        QString kept = content.text;
        kept.detach();
        preferences.setString(keys::kText, kept);
        preferences.setInt(keys::kCursor, content.caret);
        preferences.setInt(keys::kStamp, m_stamp);
        throw;
    }
    // A text in the preference file is read and rewritten by every window at each change of a
    // setting: it stays only while the recovery store cannot be written.
    if (preferences.containsKey(keys::kText) && preferences.getInt(keys::kStamp).value_or(0) <= m_stamp)
        for (const QString& key : {keys::kText, keys::kCursor, keys::kStamp})
            preferences.removeIfUnchanged(key);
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
    QPointer<DraggableDialog> dialog = new DraggableDialog(parent, options);
    dialog->setObjectName(QStringLiteral("vdraft-recovery-question"));
    dialog->setWindowTitle(kQuestionTitle);
    QObject::connect(append, &QPushButton::clicked, dialog, [d = dialog.data()] { d->done(kAppend); });
    QObject::connect(replace, &QPushButton::clicked, dialog, [d = dialog.data()] { d->done(kReplace); });
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    delete dialog.data();
    if (result == kAppend)
        co_return QStringLiteral("append");
    if (result == kReplace)
        co_return QStringLiteral("replace");
    co_return std::nullopt;
}

QCoro::Task<> VDraftRecovery::restoreVDraftRecovery(VDraftRecoveryQuestion question) {
    QPointer<VDraftRecovery> self(this);
    m_ready = false;
    std::optional<QString> choice;
    QString shownDraft;
    try {
        const std::optional<QString> rich = RecoveryStore::readText(keys::kRichHtml);
        const bool hasTable = rich && holdsTable(*rich);
        if (hasTable && m_state.isShown())
            m_state.setTableHtml(*rich);

        const std::optional<RecoveryStore::Record> record = RecoveryStore::readRecord(keys::kLatest);
        std::optional<QString> recovered = record ? std::optional(record->text) : std::nullopt;
        std::optional<qint64> cursor = record ? record->caret : std::nullopt;
        m_stamp = record ? record->stamp.value_or(0) : 0;
        // Another window process may have saved since this one read the store. A copy left in
        // the preference file by a save the recovery store refused counts when it is newer.
        AppPreferences::reload();
        platform::PreferenceStore& preferences = AppPreferences::instance();
        const std::optional<QString> copy = preferences.getString(keys::kText);
        const qint64 copyStamp = preferences.getInt(keys::kStamp).value_or(0);
        if (copy && !copy->isEmpty() && (!recovered || recovered->isEmpty() || copyStamp > m_stamp)) {
            recovered = copy;
            cursor = preferences.getInt(keys::kCursor);
            m_stamp = copyStamp;
        }
        const QString draft = recovered.value_or(QString());
        shownDraft = draft;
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

        if (m_state.isShown()) {
            if (!choice) {
                if (!draft.isEmpty()) {
                    const int length = int(draft.size());
                    const int caret = cursor ? int(std::clamp<qint64>(*cursor, 0, length)) : length;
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
                VDraftImageLayers::of(m_state).restoreImageState(
                    preferences.getString(keys::kImageState).value_or(QString()));
            emit m_state.changed();
        }
    } catch (const std::exception& error) {
        qWarning("Draft editor: recovery not restored: %s", error.what());
    }
    if (!self)
        co_return;
    // Also after a failure, so that later changes are kept. What the editor now shows is the
    // loaded draft, unless it opened with a text of its own (or the user chose): that is a
    // change of this editor's, saved with the time it came.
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
