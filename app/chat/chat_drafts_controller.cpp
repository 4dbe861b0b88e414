#include "app/chat/chat_drafts_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/prompt_library_dialog.h"
#include "app/chat/vdraft_writing_assist.h"
#include "app/chat/vexa_command.h"
#include "app/draft/reading_view_dialog.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/kit/worker_task.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/reading_view_route.h"
#include "app/workspace/recovery_store.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vexa::app {

namespace {

// Drafts are saved on workers, and two saves may overlap (an autosave and the save before a change
// of thread): every draft write of this process waits in the queue of the latest draft's file,
// which each save writes, so the save started last is the one the files keep.
QString draftQueue() { return RecoveryStore::textFile(ChatDraftsController::kLatestRecoveryKey); }

qint64 millisecondsOf(const platform::Clock& clock) { return clock.now().toMSecsSinceEpoch(); }

// A draft's copy in the preference file: its text at `key`, with its caret and stamp beside.
PreferenceDraftKeys preferenceKeys(const QString& key) {
    return {key, key + ChatDraftsController::kCaretSuffix, key + ChatDraftsController::kStampSuffix};
}

}  // namespace

ChatDraftsController::ChatDraftsController(ChatCenterContext& context, QObject* parent)
    : ChatCenterController(context, parent), m_welcomeTimer(addTimer()), m_draftTimer(addTimer()) {}

void ChatDraftsController::startWelcomeHint() {
    m_welcomeTimer.startOnce(kWelcomeHintDuration, [this] {
        if (fields().flags.showWelcomeHint) {
            fields().flags.showWelcomeHint = false;
            context().rebuild();
        }
    });
}

void ChatDraftsController::listenToInput() {
    SmartTextEditingController* input = context().chatInputController();
    listen(connect(input, &QPlainTextEdit::textChanged, this, [this] {
        // The time of the change, which the draft's stamp takes once its text is seen to differ.
        if (fields().drafts.draftRestored)
            m_changedAt = millisecondsOf(context().clock());
        scheduleDraftAutosave();
        onChatInputTextChanged();
    }));
    listen(connect(input, &QPlainTextEdit::cursorPositionChanged, this,
                   &ChatDraftsController::scheduleDraftAutosave));
}

void ChatDraftsController::onChatInputTextChanged() {
    // An emptied input holds no compare any more: the next prompt goes to the selection.
    if (context().chatInputController()->text().isEmpty())
        fields().recipients.sendAloneTo.reset();
    // The welcome hint goes at the first change and never comes back.
    handleChatInputChanged();
    if (fields().flags.showWelcomeHint) {
        m_welcomeTimer.cancel();
        fields().flags.showWelcomeHint = false;
    }
    // Note mode and the title row's Clear follow the text.
    context().rebuild();
}

QString ChatDraftsController::firstCommand() const {
    const SmartTextEditingController* input = context().chatInputController();
    return input ? VexaCommand::firstCommand(input->text()) : QString();
}

bool ChatDraftsController::isNoteMode() const {
    const SmartTextEditingController* input = context().chatInputController();
    return input && VexaCommand::isNoteMode(input->text());
}

qint64 ChatDraftsController::threadNumber() const {
    if (const QLineEdit* field = context().chatNumberController()) {
        bool whole = false;
        const qint64 number = field->text().trimmed().toLongLong(&whole, 10);
        if (whole)
            return number;
    }
    return fields().conversation.currentTurnIndex + 1;
}

QString ChatDraftsController::draftKey() const { return kThreadDraftKey + QString::number(threadNumber()); }

ChatDraftsController::DraftWrite ChatDraftsController::currentDraft() {
    const SmartTextEditingController* input = context().chatInputController();
    const QString text = input->text();
    if (text != m_seenText) {
        m_seenText = text;
        m_stamp = m_changedAt.value_or(millisecondsOf(context().clock()));
    }
    const qint64 caret = std::clamp<qint64>(input->textCursor().position(), 0, text.size());
    return DraftWrite{text, caret, threadNumber(), m_stamp};
}

QCoro::Task<> ChatDraftsController::saveWorkingDraft() {
    // Until the stored draft is back, the input's text is no draft: saving it would overwrite one.
    if (!fields().drafts.draftRestored || !context().chatInputController())
        co_return;
    const DraftWrite draft = currentDraft();
    if (m_ownDraft == draft)
        co_return;
    m_ownDraft = draft;

    // Drafts live in the recovery store alone: a copy in the preference file made every window's
    // settings file as large as the longest draft, read and rewritten on every autosave. Each
    // file is synced to disk before it replaces the old one, which can take long while other
    // files are written: that waits on a worker, fallback included, so it needs no event loop.
    // Held by the save: a queued save never uses a store that was let go meanwhile.
    const std::shared_ptr<platform::PreferenceStore> preferences = AppPreferences::shared();
    // The clock outlives the screen (the page's environment or the system's): a save still
    // waiting for another window's lock when the screen is gone compares with it when it runs.
    platform::Clock* clock = &context().clock();
    // The text waits in the queue as its thread's one copy: a save of the thread still waiting there
    // writes this newer text instead of its own. A closing screen goes once its newest text is kept,
    // written or in the preference keys (another window holding the draft's lock must not freeze it).
    const QueuedDraftSave<DraftWrite> queued = queueDraftSave(
        m_saves, draft.thread, draft, draftQueue(), context().services().fileWork,
        context().disposed() ? std::optional(m_closeWait) : std::nullopt,
        [clock, preferences](const DraftWrite& write, quint64 save, DraftSaves& saves) {
            return writeDraft(write, save, saves, *clock, *preferences);
        },
        [preferences](const DraftWrite& keep, quint64 save, DraftSaves& saves) {
            keepDraft(keep, save, saves, *preferences);
        },
        "Chat Center: a draft save still waits for its file as the screen closes.");
    // A save that joined one waiting in the queue: that one tells how it went.
    if (!queued.writing || (context().disposed() && !queued.writing->isFinished()))
        co_return;
    const std::shared_ptr<std::optional<DraftWrite>> took = queued.took;
    QPointer<ChatDraftsController> self(this);
    bool written = false;
    try {
        written = co_await *queued.writing;
    } catch (const std::exception& error) {
        if (self) {
            // Written again at the next save, whatever changed meanwhile.
            const DraftWrite& failed = took->value_or(draft);
            if (self->m_ownDraft == failed)
                self->m_ownDraft.reset();
            self->tellSaveFailed(error, failed);
        }
        throw;
    } catch (...) {
        if (self && self->m_ownDraft == took->value_or(draft))
            self->m_ownDraft.reset();
        throw;
    }
    // A save skipped for a newer one says nothing: the newer one tells how it went.
    if (self && written)
        self->m_saveFailures.succeeded();
}

void ChatDraftsController::tellSaveFailed(const std::exception& error, const DraftWrite& draft) {
    if (const std::optional<QString> notice =
            m_saveFailures.failed(serviceErrorText(error), !context().disposed() && context().mounted(),
                                  draft.text.size() <= kMaxPreferenceDraftLength))
        context().notice(*notice, kSaveFailedNoticeDuration);
}

bool ChatDraftsController::writeDraft(const DraftWrite& draft, quint64 save, DraftSaves& saves,
                                      platform::Clock& clock, platform::PreferenceStore& preferences) {
    // A lock found taken costs a wait: the text is in the preference keys before it starts.
    const auto keep = [&] { keepDraft(draft, save, saves, preferences); };
    const QString thread = QString::number(draft.thread);
    const auto write = [&] {
        std::exception_ptr failure;
        for (const QString& key : {kLatestRecoveryKey, kThreadRecoveryKey + thread}) {
            try {
                RecoveryStore::writeTextIfNewer(key, draft.text, draft.caret, draft.stamp, clock, keep);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        // A draft of ordinary length goes to the preference keys meanwhile, an empty one too (so the
        // older text does not come back).
        if (failure)
            std::rethrow_exception(failure);
    };
    // What a failed recovery write left there goes once a draft as new is saved; only what is
    // there is removed, so an autosave costs no preference write.
    return writeDraftRecords(save, saves, preferences, write, keep, [&](bool latest) {
        QList<PreferenceCopy> copies;
        for (const QString& key : {kThreadDraftKey + thread, kLastWorkingKey}) {
            if (key == kLastWorkingKey && !latest)
                continue;
            if (const PreferenceCopy copy =
                    preferenceDraftCopy(preferences, preferenceKeys(key), draft.stamp);
                !copy.isEmpty())
                copies.append(copy);
        }
        return copies;
    });
}

bool ChatDraftsController::keepDraft(const DraftWrite& draft, quint64 save, DraftSaves& saves,
                                     platform::PreferenceStore& preferences) {
    if (draft.text.size() > kMaxPreferenceDraftLength)
        return false;
    // A failed preference write stays pending in the store and goes with its next write.
    return saves.keep(save, [&](bool latest) {
        for (const QString& key : {kThreadDraftKey + QString::number(draft.thread), kLastWorkingKey}) {
            if (key == kLastWorkingKey && !latest)
                continue;
            keepPreferenceDraft(preferences, preferenceKeys(key), draft.text, draft.caret, draft.stamp);
        }
        return true;
    });
}

QCoro::Task<> ChatDraftsController::moveDraftsOutOfPreferences() {
    // A draft lies in the preference file because its recovery write failed (or an earlier
    // version kept every draft there as well), so where the two differ the preference copy is
    // the newer one, unless its stamp says otherwise. Each comes to the recovery store and then
    // leaves the preference file; a draft that cannot be moved stays where it is. The file is read
    // as it is now, by the job: another window may have kept a draft there since this one read it.
    // Queued even with nothing to move: the draft is then read after the saves this process
    // queued before (the Chat Center that a change of project replaced).
    platform::Clock* clock = &context().clock();
    QFuture<void> moving = queueFileJob(draftQueue(), context().services().fileWork, [clock] {
        AppPreferences::reload();
        const std::shared_ptr<platform::PreferenceStore> preferences = AppPreferences::shared();
        for (const QString& key : preferences->keys()) {
            if (key == kLastWorkingKey) {
                movePreferenceDraft(key, kLatestRecoveryKey, *clock, *preferences);
            } else if (key.startsWith(kThreadDraftKey) && !key.endsWith(kCaretSuffix) &&
                       !key.endsWith(kStampSuffix)) {
                bool number = false;
                const qint64 thread = key.mid(kThreadDraftKey.size()).toLongLong(&number, 10);
                if (number)
                    movePreferenceDraft(key, kThreadRecoveryKey + QString::number(thread), *clock,
                                        *preferences);
            }
        }
    });
    co_await moving;
}

void ChatDraftsController::movePreferenceDraft(const QString& key, const QString& recoveryKey,
                                               platform::Clock& clock,
                                               platform::PreferenceStore& preferences) {
    const QString text = preferences.getString(key).value_or(QString());
    try {
        if (RecoveryStore::readText(recoveryKey).value_or(QString()) != text)
            RecoveryStore::writeTextIfNewer(
                recoveryKey, text, preferences.getInt(key + kCaretSuffix),
                preferences.getInt(key + kStampSuffix).value_or(millisecondsOf(clock)), clock);
    } catch (const std::exception& error) {
        qWarning().noquote() << "A draft stays in the preferences:" << error.what();
        return;
    }
    for (const QString& stored : {key, key + kCaretSuffix, key + kStampSuffix})
        preferences.removeIfUnchanged(stored);
}

QCoro::Task<> ChatDraftsController::restoreWorkingDraft() {
    bool& restored = fields().drafts.draftRestored;
    // Only the screen's first restore runs before any draft was restored; every later one
    // follows a change of thread.
    const bool afterThreadChange = restored;
    restored = false;
    // The input as the restore found it: what the user types while the drafts are read stays.
    const SmartTextEditingController* shown = context().chatInputController();
    const QString before = shown ? shown->text() : QString();
    // The drafts left in the preference file move first, then the draft is read: both as file
    // work, queued at once one after the other in the drafts' queue, so the read follows the move.
    const QPointer<ChatDraftsController> self(this);
    std::optional<QCoro::Task<>> moving;
    if (!afterThreadChange)
        moving.emplace(moveDraftsOutOfPreferences());
    const qint64 thread = threadNumber();
    QCoro::Task<std::optional<WorkingDraft>> finding =
        runFileWork(draftQueue(), context().services().fileWork,
                    [afterThreadChange, thread] { return findWorkingDraft(afterThreadChange, thread); });
    if (moving) {
        // A move that fails leaves the drafts where they are; autosave must still come back on.
        try {
            co_await std::move(*moving);
        } catch (const std::exception& error) {
            qWarning().noquote() << "Chat drafts stay in the preferences:" << error.what();
        }
        if (!self)
            co_return;
    }
    std::optional<WorkingDraft> draft;
    try {
        draft = co_await finding;
    } catch (const std::exception& error) {
        qWarning().noquote() << "The chat draft could not be read:" << error.what();
    }
    if (!self)
        co_return;
    // Autosave works again afterwards whatever happens here.
    const struct RestoredOnExit {
        bool& flag;
        ~RestoredOnExit() { flag = true; }
    } restoredOnExit{fields().drafts.draftRestored};
    const SmartTextEditingController* input = context().chatInputController();
    // Typed meanwhile: the user's text stays, and the draft found stays in its store.
    const bool typed = input && input->text() != before;
    if (draft && !typed && context().mounted())
        showWorkingDraft(*draft);
    // What the input now shows is the stored draft, not a change of this Chat Center's: saved
    // only once changed here.
    m_changedAt.reset();
    m_stamp = draft && !typed ? draft->stamp : 0;
    if (input) {
        m_seenText = input->text();
        m_ownDraft = currentDraft();
    }
}

std::optional<ChatDraftsController::WorkingDraft>
ChatDraftsController::findWorkingDraft(bool afterThreadChange, qint64 thread) {
    const QString threadKey = kThreadRecoveryKey + QString::number(thread);
    const PreferenceDraftKeys threadCopy = preferenceKeys(kThreadDraftKey + QString::number(thread));
    const StoredDraft newest = afterThreadChange ? newestDraft({threadKey}, {threadCopy})
                                                 : newestDraft({kLatestRecoveryKey, threadKey},
                                                               {preferenceKeys(kLastWorkingKey), threadCopy});
    if (newest.text.isEmpty())
        return std::nullopt;
    return newest;
}

QCoro::Task<> ChatDraftsController::followWorkingDraft() {
    if (!fields().drafts.draftRestored || !context().mounted())
        co_return;
    const QPointer<ChatDraftsController> self(this);
    // Ends with this follow whatever happens; a hot key waits for it before it acts.
    const auto following = std::make_shared<QPromise<void>>();
    following->start();
    m_following = following->future();
    const struct FinishOnExit {
        QPromise<void>& promise;
        ~FinishOnExit() { promise.finish(); }
    } finishOnExit{*following};
    m_draftTimer.cancel();
    QCoro::Task<> saving = saveWorkingDraft();
    try {
        co_await saving;
    } catch (const std::exception& error) {
        qWarning().noquote() << "The chat draft could not be saved before it was read again:" << error.what();
    }
    if (!self || !fields().drafts.draftRestored || !context().mounted())
        co_return;
    QCoro::Task<> restoring = restoreWorkingDraft();
    co_await restoring;
}

QCoro::Task<> ChatDraftsController::draftFollowed() {
    const QFuture<void> following = m_following;
    if (following.isRunning())
        co_await following;
}

void ChatDraftsController::showWorkingDraft(const WorkingDraft& draft) {
    // The same text again (a Chat Center shown again that nobody changed) keeps its caret and
    // selection, and costs no undo step.
    if (const SmartTextEditingController* input = context().chatInputController();
        input && input->text() == draft.text)
        return;
    const qint64 length = draft.text.size();
    setInputText(draft.text, int(std::clamp<qint64>(draft.caret.value_or(length), 0, length)));
    context().rebuild();
    context().scheduleSmartInputCheck();
    context().scheduleSpellingScan();
}

void ChatDraftsController::scheduleDraftAutosave() {
    if (!fields().drafts.draftRestored)
        return;
    m_draftTimer.startOnce(kDraftAutosaveDelay, [this] { startWithoutWaiting(saveWorkingDraft()); });
}

void ChatDraftsController::handleChatInputChanged() { context().handleChatInputChanged(); }

void ChatDraftsController::replaceEditorText(const QString& text) { setInputText(text, std::nullopt); }

void ChatDraftsController::startNextPrompt(const QString& sent) {
    const SmartTextEditingController* input = context().chatInputController();
    const QString now = input ? input->text() : QString();
    replaceEditorText(now.startsWith(sent) ? now.mid(sent.size()) : now);
    if (SmartTextEditingController* input = context().chatInputController())
        input->document()->clearUndoRedoStacks();
}

void ChatDraftsController::setInputText(const QString& text, std::optional<int> caret) {
    SmartTextEditingController* input = context().chatInputController();
    if (!input)
        return;
    // Another prompt put in (a turn shown, a library prompt, another window's draft, the input
    // emptied after a delivery) drops the compare's one AI.
    if (text != input->text())
        fields().recipients.sendAloneTo.reset();
    // One edit block: listeners hear of one change, and Undo brings the previous text back.
    QTextCursor cursor(input->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    if (caret)
        cursor.setPosition(*caret);
    input->setTextCursor(cursor);
}

void ChatDraftsController::replaceInputRange(int start, int end, const QString& text) {
    SmartTextEditingController* input = context().chatInputController();
    const int length = int(input->text().size());
    QTextCursor cursor(input->document());
    cursor.setPosition(std::clamp(start, 0, length));
    cursor.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
    cursor.insertText(text);
    input->setTextCursor(cursor);
    input->setFocus();
}

QCoro::Task<> ChatDraftsController::loadPromptFiles() {
    const QString project = context().args().projectDirectory.trimmed();
    if (project.isEmpty())
        co_return;
    QPointer<ChatDraftsController> self(this);
    PromptFileService& prompts = context().services().promptFileService;
    QList<std::optional<QString>> paths;
    try {
        // Made under its lock in the file-work queue: another window holding it never holds the turn.
        QCoro::Task<QString> ensuring =
            runFileWork(context().services().fileWork,
                        [service = prompts]() mutable { return service.ensureStandardFile(); });
        const QString standard = co_await std::move(ensuring);
        if (!self)
            co_return;
        paths = prompts.paths(project);
        if (!paths.value(0)) {
            prompts.setPath(project, 1, standard);
            paths = prompts.paths(project);
        }
    } catch (const std::exception&) {
        // The slots keep what they showed; the next press of a button tries again.
        co_return;
    }
    if (!context().mounted())
        co_return;
    for (int i = 0; i < ChatDraftFields::kPromptFileSlots; ++i)
        fields().drafts.promptFilePaths[i] = paths.value(i);
    context().rebuild();
}

QCoro::Task<> ChatDraftsController::openPromptFile(int slot) {
    const QString project = context().args().projectDirectory.trimmed();
    if (project.isEmpty()) {
        context().notice(QStringLiteral("Select a project before using Prompt Files."),
                         kPromptFileNoticeDuration);
        co_return;
    }
    if (slot < 1 || slot > ChatDraftFields::kPromptFileSlots)
        co_return;
    QPointer<ChatDraftsController> self(this);
    std::optional<QString> path = fields().drafts.promptFilePaths[slot - 1];
    if (!path) {
        QCoro::Task<std::optional<QString>> choosing = chooseExistingFile(
            context().chatInputController(), QStringLiteral("Select Prompt File %1").arg(slot),
            QStringLiteral("Excel workbooks (*.xlsx)"), context().args().projectDirectory);
        path = co_await std::move(choosing);
        if (!path || !self || context().disposed())
            co_return;
        *path = path->trimmed();
        try {
            context().services().promptFileService.setPath(project, slot, path);
        } catch (const std::exception& error) {
            context().notice(QStringLiteral("Prompt File %1 could not be opened: ").arg(slot) +
                                 serviceErrorText(error),
                             kPromptFileNoticeDuration);
            co_return;
        }
        co_await loadPromptFiles();
        if (!self)
            co_return;
    }
    QList<PromptTemplate> prompts;
    std::optional<QString> problem;
    try {
        // The whole workbook is read in its file's queue: a large one, or one on a slow share,
        // never holds the click.
        const PromptFileService service = context().services().promptFileService;
        QCoro::Task<QList<PromptTemplate>> reading = runFileWork(
            *path, context().services().fileWork, [service, file = *path] { return service.read(file); });
        prompts = co_await std::move(reading);
    } catch (const std::exception& error) {
        problem = QStringLiteral("Prompt File %1 could not be opened: ").arg(slot) + serviceErrorText(error);
    }
    if (!self || !context().mounted())
        co_return;
    if (problem)
        context().notice(*problem, kPromptFileNoticeDuration);
    // An unreadable workbook still opens the library, empty, so that the slot can be changed
    // to another file there.
    co_await showPromptLibrary(slot, *path, prompts, problem);
}

QCoro::Task<> ChatDraftsController::showPromptLibrary(int slot, QString path, QList<PromptTemplate> prompts,
                                                      std::optional<QString> problem) {
    QPointer<ChatDraftsController> self(this);
    QPointer<PromptLibraryDialog> dialog = new PromptLibraryDialog(context().chatInputController(), slot,
                                                                   std::move(prompts), std::move(problem));
    platform::Shell* shell = context().services().shell;
    connect(dialog, &PromptLibraryDialog::openInExcelRequested, this, [this, shell, path, slot] {
        // The workbook itself, in whatever the desktop opens spreadsheets with.
        const platform::Outcome shown =
            shell ? shell->openPath(path) : platform::Outcome::failure(QStringLiteral("No desktop shell."));
        if (!shown)
            context().notice(QStringLiteral("Prompt File %1 could not be opened: ").arg(slot) + shown.error,
                             kPromptFileNoticeDuration);
    });
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    const QString text = dialog ? dialog->editText().trimmed() : QString();
    delete dialog.data();
    if (!self || !context().mounted())
        co_return;
    if (result == QDialog::Accepted && !text.isEmpty()) {
        replaceEditorText(text);
        context().chatInputController()->setFocus();
        context().rebuild();
    } else if (result == PromptLibraryDialog::kChangeFile) {
        try {
            context().services().promptFileService.setPath(context().args().projectDirectory.trimmed(), slot,
                                                           std::nullopt);
        } catch (const std::exception& error) {
            context().notice(QStringLiteral("Prompt File %1 could not be opened: ").arg(slot) +
                                 serviceErrorText(error),
                             kPromptFileNoticeDuration);
            co_return;
        }
        fields().drafts.promptFilePaths[slot - 1].reset();
        co_await loadPromptFiles();
    }
}

QCoro::Task<> ChatDraftsController::showReadingView() {
    SmartTextEditingController* input = context().chatInputController();
    if (!input || !context().mounted())
        co_return;
    // What is shown keeps its blanks; only the choice of source looks past them.
    ReadingViewDialogArgs args;
    args.text = input->text();
    if (args.text.trimmed().isEmpty())
        args.text = context().responseController()->toPlainText();
    if (args.text.trimmed().isEmpty())
        args.text = ReadingViewDialogState::kNothingToDisplay;
    args.language = context().args().language;
    args.writingAssist = fields().flags.readingViewWritingAssist;
    if (!context().args().projectDirectory.isEmpty())
        args.homePath = context().args().projectDirectory;
    // The shell's route decides whether the editor opens (one app per menu); nothing here
    // waits on its outcome. Named, not a temporary of the awaited call: g++ 12 destroys such
    // temporaries twice.
    // The editor's spelling goes through this screen's channel and clock.
    const VDraftWritingAssistEnvironment writing{context().services().spellingService.channel(),
                                                 &context().clock(), &context().services().generalVocabulary};
    ReadingViewRoute::Builder builder = [args, writing](QWidget* parent) {
        ReadingViewDialogEnvironment environment = ReadingViewDialogEnvironment::standard();
        addWritingAssistHooks(environment.hooks, writing);
        return new ReadingViewDialog(args, parent, std::move(environment));
    };
    QCoro::Task<> route = showReadingViewRoute(std::move(builder), input);
    co_await std::move(route);
}

void ChatDraftsController::clearChatInput() {
    SmartTextEditingController* input = context().chatInputController();
    if (!input || input->text().isEmpty())
        return;
    replaceEditorText(QString());
    context().rebuild();
    input->setFocus();
}

namespace {

// The Find dialog: the query, or none when it was cancelled.
QCoro::Task<std::optional<QString>> askFindQuery(QWidget* parent) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Find"), content);
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("find-in-editor-field"));
    field->setFixedWidth(360);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("find-in-editor-cancel"));
    auto* find = new QPushButton(QStringLiteral("Find"));
    find->setObjectName(QStringLiteral("find-in-editor-find"));
    // Enter belongs to the field alone, so the dialog closes once.
    cancel->setAutoDefault(false);
    find->setAutoDefault(false);

    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(ChatDraftsController::kFindTitle);
    options.content = content;
    options.actions = {cancel, find};
    QPointer<DraggableDialog> dialog = new DraggableDialog(parent, options);
    dialog->setObjectName(QStringLiteral("find-in-editor-dialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(find, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    dialog->open();
    field->setFocus();

    const int result = co_await dialogFinished(dialog);
    std::optional<QString> query;
    if (dialog && result == QDialog::Accepted)
        query = field->text();
    delete dialog.data();
    co_return query;
}

}  // namespace

QCoro::Task<> ChatDraftsController::findFromHotKeys() {
    SmartTextEditingController* input = context().chatInputController();
    if (!input || !context().mounted())
        co_return;
    QPointer<ChatDraftsController> self(this);
    QPointer<SmartTextEditingController> field(input);
    const std::optional<QString> query = co_await askFindQuery(input);
    if (!self || !field || !context().mounted() || !query || query->isEmpty())
        co_return;

    // Case-insensitive search on the text itself: lower-casing may change lengths and offsets.
    const QString text = field->text();
    QTextCursor cursor = field->textCursor();
    qsizetype found = text.indexOf(*query, cursor.selectionEnd(), Qt::CaseInsensitive);
    if (found < 0)
        found = text.indexOf(*query, 0, Qt::CaseInsensitive);
    if (found < 0) {
        context().notice(QStringLiteral("\u201C%1\u201D was not found in the VexaAI Editor.").arg(*query),
                         kFindNoticeDuration);
        co_return;
    }
    cursor.setPosition(int(found));
    cursor.setPosition(int(found + query->size()), QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    field->setFocus();
}

void ChatDraftsController::selectAllFromHotKeys() {
    SmartTextEditingController* input = context().chatInputController();
    input->selectAll();
    input->setFocus();
}

QCoro::Task<> ChatDraftsController::copyFromHotKeys() {
    SmartTextEditingController* input = context().chatInputController();
    const QTextCursor cursor = input->textCursor();
    if (cursor.hasSelection()) {
        // Taken from the text as typed: no-break spaces stay and line breaks are plain LF.
        QApplication::clipboard()->setText(
            input->text().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()));
        input->setFocus();
    }
    co_return;
}

QCoro::Task<> ChatDraftsController::pasteFromHotKeys() {
    SmartTextEditingController* input = context().chatInputController();
    QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        co_return;
    // Text from other programs may end its lines in CR LF or CR; the input keeps LF only.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QTextCursor cursor = input->textCursor();
    replaceInputRange(cursor.selectionStart(), cursor.selectionEnd(), text);
}

void ChatDraftsController::insertNewLineFromHotKeys() {
    const QTextCursor cursor = context().chatInputController()->textCursor();
    replaceInputRange(cursor.selectionStart(), cursor.selectionEnd(), QStringLiteral("\n"));
}

}  // namespace vexa::app
