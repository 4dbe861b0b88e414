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

void VDraftRecovery::saveVDraftRecovery() {
    if (!m_ready)
        return;
    // Whatever was pending is written now.
    if (m_timer)
        m_timer->stop();
    const QString text = m_state.controller().text();
    const int caret = caretOffset(m_state.controller());
    if (m_state.tableMode())
        RecoveryStore::writeText(keys::kRichHtml, *m_state.tableHtml());
    else
        RecoveryStore::clear(keys::kRichHtml);
    if (!text.isEmpty())
        RecoveryStore::writeText(keys::kLatest, text, caret);
    else
        RecoveryStore::clear(keys::kLatest);
    platform::PreferenceStore& preferences = AppPreferences::instance();
    if (!text.isEmpty()) {
        // The store keeps its values: a copy of its own, so that the editor's text stays the
        // editor's alone and the next keystroke edits it in place instead of copying it.
        QString kept = text;
        kept.detach();
        preferences.setString(keys::kText, kept);
        preferences.setInt(keys::kCursor, caret);
    } else {
        preferences.remove(keys::kText);
        preferences.remove(keys::kCursor);
    }
    const VDraftImageLayers* layers = VDraftImageLayers::find(m_state);
    const QString images = layers ? layers->imageStateJson() : QString();
    if (images.isEmpty())
        preferences.remove(keys::kImageState);
    else
        preferences.setString(keys::kImageState, images);
    emit saved();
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
    try {
        const std::optional<QString> rich = RecoveryStore::readText(keys::kRichHtml);
        const bool hasTable = rich && holdsTable(*rich);
        if (hasTable && m_state.isShown())
            m_state.setTableHtml(*rich);

        std::optional<QString> recovered = RecoveryStore::readText(keys::kLatest);
        std::optional<qint64> cursor = RecoveryStore::readCursor(keys::kLatest);
        // Another window process may have saved since this one read the store.
        AppPreferences::reload();
        platform::PreferenceStore& preferences = AppPreferences::instance();
        if (!recovered || recovered->isEmpty()) {
            recovered = preferences.getString(keys::kText);
            cursor = preferences.getInt(keys::kCursor);
        }
        const QString draft = recovered.value_or(QString());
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
    // Also after a failure, so that later changes are kept.
    m_ready = true;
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
