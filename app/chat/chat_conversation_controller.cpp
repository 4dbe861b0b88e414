#include "app/chat/chat_conversation_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/service_error.h"
#include "app/kit/worker_task.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/ui/placeholder_page.h"
#include "app/workspace/selected_files_store.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace vexa::app {

namespace {

const QString kNoteCommand = QStringLiteral("\\note");

// Words that say nothing about a prompt's subject, compared in lower case.
const QSet<QString>& stopWords() {
    static const QSet<QString> words{
        QStringLiteral("a"),     QStringLiteral("an"),     QStringLiteral("the"),   QStringLiteral("is"),
        QStringLiteral("are"),   QStringLiteral("was"),    QStringLiteral("were"),  QStringLiteral("do"),
        QStringLiteral("does"),  QStringLiteral("did"),    QStringLiteral("how"),   QStringLiteral("what"),
        QStringLiteral("why"),   QStringLiteral("when"),   QStringLiteral("where"), QStringLiteral("can"),
        QStringLiteral("could"), QStringLiteral("should"), QStringLiteral("would"), QStringLiteral("to"),
        QStringLiteral("of"),    QStringLiteral("for"),    QStringLiteral("with"),  QStringLiteral("and"),
        QStringLiteral("or"),    QStringLiteral("in"),     QStringLiteral("on"),    QStringLiteral("at"),
        QStringLiteral("please")};
    return words;
}

bool isNoteType(const QString& recordType) {
    return recordType.trimmed().compare(ConversationTurn::kNote, Qt::CaseInsensitive) == 0;
}

bool isNote(const ConversationTurn& turn) { return isNoteType(turn.recordType); }

// `base`, or base-2, base-3, ... : the first form `taken` says is free.
template <typename Taken> QString uniqueTag(const QString& base, const Taken& taken) {
    QString candidate = base;
    for (int k = 2; taken(candidate); ++k)
        candidate = base + u'-' + QString::number(k);
    return candidate;
}

std::optional<qint64> parseNumber(const QString& text) {
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

QString newSessionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

// ---- The open turns.

ConversationTurn* ChatConversationController::currentTurn() {
    ChatConversationFields& conversation = fields().conversation;
    if (conversation.currentTurnIndex < 0 || conversation.currentTurnIndex >= conversation.turns.size())
        return nullptr;
    return &conversation.turns[conversation.currentTurnIndex];
}

std::optional<qint64> ChatConversationController::nextFreeThreadNumber() {
    try {
        return context().services().excelRepository.lastView()->nextThreadNumber();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ChatConversationController::takeNextThreadNumber() {
    ConversationTurn* turn = currentTurn();
    if (!turn)
        return;
    try {
        turn->threadNumber = context().services().excelRepository.lastView()->nextThreadNumber();
    } catch (const StateError&) {
        // Without a project there is nothing a number could collide with.
        return;
    } catch (const std::exception&) {
        // An unreadable workbook: the first send numbers the turn once it can read it, rather
        // than guessing a number that may belong to an earlier turn.
        turn->threadNumber.reset();
    }
    context().chatNumberController()->setText(turn->threadNumber ? QString::number(*turn->threadNumber)
                                                                 : QString());
}

QCoro::Task<> ChatConversationController::readWorkbook() {
    const QPointer<ChatConversationController> self(this);
    std::shared_ptr<const BridgeView> view;
    QString path;
    try {
        // Whether another window wrote the file is looked at by the queued job too: this thread
        // touches neither the file nor its stamp.
        const ExcelRepository::Target target = context().services().excelRepository.target();
        path = target.path;
        QCoro::Task<std::shared_ptr<const BridgeView>> reading = runFileWork(
            target.path, context().services().fileWork, [target] { return ExcelRepository::viewAt(target); });
        view = co_await std::move(reading);
    } catch (const std::exception&) {
        // The look-up that needs the workbook reports why it cannot be read.
        co_return;
    }
    if (self)
        context().services().excelRepository.hold(path, std::move(view));
}

QCoro::Task<> ChatConversationController::takeNextThreadNumberWhenRead() {
    const QPointer<ChatConversationController> self(this);
    if (!context().services().excelRepository.isKnown()) {
        if (ConversationTurn* turn = currentTurn(); turn && turn->threadNumber) {
            turn->threadNumber.reset();
            context().chatNumberController()->setText(QString());
        }
        m_numberingOpenTurn = true;
        QCoro::Task<> reading = readWorkbook();
        co_await reading;
        if (!self)
            co_return;
        m_numberingOpenTurn = false;
        if (!context().mounted())
            co_return;
        // A send, or a turn opened from the workbook, has numbered the open turn meanwhile.
        if (const ConversationTurn* turn = currentTurn(); !turn || turn->threadNumber)
            co_return;
    }
    takeNextThreadNumber();
}

void ChatConversationController::storeCurrentChat() {
    ConversationTurn* turn = currentTurn();
    if (!turn)
        return;
    turn->prompt = context().chatInputController()->text();
    if (context().draftsController().isNoteMode()) {
        turn->response.clear();
        turn->provider.clear();
        turn->recordType = ConversationTurn::kNote;
    } else {
        turn->response = context().responseController()->toPlainText();
        turn->provider = fields().recipients.currentProviderName;
        turn->recordType = ConversationTurn::kAiChat;
    }
    turn->chatTag = context().chatTagController()->text().trimmed();
}

void ChatConversationController::assignIdentity(ConversationTurn& turn) {
    if (!turn.threadNumber) {
        const qint64 nextInWorkbook = context().services().excelRepository.lastView()->nextThreadNumber();
        qint64 nextAmongOpen = 1;
        for (const ConversationTurn& open : std::as_const(fields().conversation.turns))
            if (open.threadNumber)
                nextAmongOpen = std::max(nextAmongOpen, *open.threadNumber + 1);
        turn.threadNumber = std::max(nextInWorkbook, nextAmongOpen);
    }
    const QString source = isNote(turn) ? noteText() : turn.prompt;
    const QString tag = turn.chatTag.trimmed();
    if (tag.isEmpty() || tag.compare(ChatConversationFields::kInitialTag, Qt::CaseInsensitive) == 0)
        turn.chatTag = baseTag(source);
    ensureUniqueTag(turn);
}

QSet<QString> ChatConversationController::workbookTagsExcept(const QSet<qint64>& ownNumbers) {
    QSet<QString> taken;
    for (const SavedTurn& row : context().services().excelRepository.lastView()->visible) {
        const QString tag = row.chatTag.trimmed().toLower();
        if (!tag.isEmpty() && !ownNumbers.contains(row.threadNumber))
            taken.insert(tag);
    }
    return taken;
}

void ChatConversationController::ensureUniqueTag(ConversationTurn& turn) {
    // The turn's own rows do not count: re-saving a thread keeps its tag.
    QSet<qint64> own;
    if (turn.threadNumber)
        own.insert(*turn.threadNumber);
    QSet<QString> openTags;
    for (const ConversationTurn& open : std::as_const(fields().conversation.turns)) {
        const QString tag = open.chatTag.trimmed();
        if (&open != &turn && !tag.isEmpty())
            openTags.insert(tag.toLower());
    }
    // The workbook's tags are looked up in its index, not gathered from every turn.
    const auto takenInWorkbook = context().services().excelRepository.lastView()->tagTest(own);
    turn.chatTag = uniqueTag(turn.chatTag.trimmed(), [&](const QString& candidate) {
        return openTags.contains(candidate.toLower()) || takenInWorkbook(candidate);
    });
}

QString ChatConversationController::baseTag(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]+(?:'[A-Za-z0-9]+)?"));
    QStringList kept;
    for (auto it = word.globalMatch(text); it.hasNext() && kept.size() < 2;) {
        const QString found = it.next().captured();
        if (!stopWords().contains(found.toLower()))
            kept << found;
    }
    return kept.isEmpty() ? kFallbackTag : kept.join(u'-');
}

QString ChatConversationController::noteText() const {
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    static const QRegularExpression commandWord(QStringLiteral("^\\s*\\\\note(?:\\s+|$)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QStringList lines = context().chatInputController()->text().split(lineBreak);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().toLower() == kNoteCommand) {
            lines.removeAt(i);
            return lines.join(u'\n').trimmed();
        }
    }
    // "\Note text" on one line, as the \Note button leaves it: the command word is not part
    // of the note.
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const QString& line) { return !line.trimmed().isEmpty(); });
    if (first != lines.end())
        first->remove(commandWord);
    return lines.join(u'\n').trimmed();
}

// ---- Showing a turn.

void ChatConversationController::showTurn(const ConversationTurn& turn) {
    context().draftsController().replaceEditorText(isNote(turn) ? QStringLiteral("\\Note\n") + turn.prompt
                                                                : turn.prompt);
    context().responseController()->setPlainText(turn.response);
    context().chatNumberController()->setText(turn.threadNumber ? QString::number(*turn.threadNumber)
                                                                : QString());
    context().chatTagController()->setText(turn.chatTag);
    emit turnShown(turn);
}

QCoro::Task<> ChatConversationController::restoreDraftOfShownTurn() {
    QPointer<ChatConversationController> self(this);
    try {
        co_await context().draftsController().restoreWorkingDraft();
    } catch (const std::exception&) {
        // A draft that cannot be read leaves the opened turn's own text in the input.
    }
    if (self && context().mounted())
        context().rebuild();
}

QCoro::Task<> ChatConversationController::openChat(int index) {
    ChatConversationFields& conversation = fields().conversation;
    if (index < 0 || index >= conversation.turns.size())
        co_return;
    storeCurrentChat();
    conversation.currentTurnIndex = index;
    const ConversationTurn turn = conversation.turns[index];
    fields().recipients.currentProviderName = turn.provider;
    showTurn(turn);
    co_await restoreDraftOfShownTurn();
}

QCoro::Task<> ChatConversationController::loadSavedChat(SavedTurn row) {
    ConversationTurn* current = currentTurn();
    if (!current)
        co_return;
    *current = ConversationTurn(row.prompt, row.provider, row.response,
                                {.threadNumber = row.threadNumber,
                                 .chatTag = row.chatTag,
                                 .recordType = row.recordType,
                                 .sessionFileName = row.sessionFileName,
                                 .sessionFilePath = row.sessionFilePath});
    // A send from it is a follow-up: a turn of its own that names this one.
    current->continues = ContinuedTurn{row.threadNumber, row.sessionId, row.prompt};
    showTurn(*current);
    co_await restoreDraftOfShownTurn();
}

// ---- Moving and looking up.

QCoro::Task<> ChatConversationController::previousChat() { return moveChat(-1); }
QCoro::Task<> ChatConversationController::nextChat() { return moveChat(+1); }

QCoro::Task<> ChatConversationController::moveChat(int step) {
    QPointer<ChatConversationController> self(this);
    try {
        co_await context().draftsController().saveWorkingDraft();
    } catch (const std::exception&) {
        // Moving on would lose the text in the input: the move ends here.
        co_return;
    }
    if (!self || !context().mounted())
        co_return;
    context().traceController().clearUserMessage();
    storeCurrentChat();
    const ConversationTurn* current = currentTurn();
    if (current && !current->threadNumber && m_numberingOpenTurn) {
        // Pressed as the screen opens, before its first read of the workbook returned: the move
        // starts from the number the open turn is about to take, not from the open turns alone
        // (which would find no saved chat).
        co_await readWorkbook();
        if (!self || !context().mounted())
            co_return;
        current = currentTurn();
        if (current && !current->threadNumber)
            takeNextThreadNumber();
    }
    if (!current)
        co_return;
    if (current->threadNumber) {
        const qint64 number = *current->threadNumber;
        co_await readWorkbook();
        if (!self || !context().mounted())
            co_return;
        std::optional<SavedTurn> row;
        try {
            row = context().services().excelRepository.lastView()->findAdjacent(number, step);
        } catch (const std::exception&) {
            co_return;
        }
        if (row) {
            co_await loadSavedChat(*row);
            co_return;
        }
    }
    const int target = fields().conversation.currentTurnIndex + step;
    if (target >= 0 && target < fields().conversation.turns.size()) {
        co_await openChat(target);
        co_return;
    }
    context().notice(step < 0 ? QStringLiteral("This is the oldest saved chat.")
                              : QStringLiteral("This is the newest saved chat."),
                     kNoticeDuration);
}

QCoro::Task<> ChatConversationController::findThread(QString text) {
    const QPointer<ChatConversationController> self(this);
    const std::optional<qint64> number = parseNumber(text);
    if (!number)
        co_return;
    co_await readWorkbook();
    if (!self || !context().mounted())
        co_return;
    std::optional<SavedTurn> row;
    try {
        row = context().services().excelRepository.lastView()->findByThreadNumber(*number);
    } catch (const std::exception&) {
        co_return;
    }
    if (row)
        co_await loadSavedChat(*row);
    else
        context().notice(QStringLiteral("Chat# %1 was not found.").arg(*number), kNoticeDuration);
}

QCoro::Task<> ChatConversationController::findTag(QString text) {
    const QString tag = text.trimmed();
    if (tag.isEmpty())
        co_return;
    const QPointer<ChatConversationController> self(this);
    co_await readWorkbook();
    if (!self || !context().mounted())
        co_return;
    std::optional<SavedTurn> row;
    try {
        row = context().services().excelRepository.lastView()->findByChatTag(tag);
    } catch (const std::exception&) {
        co_return;
    }
    if (row)
        co_await loadSavedChat(*row);
    else
        context().notice(QStringLiteral("ChatTag \u201C%1\u201D was not found.").arg(tag), kNoticeDuration);
}

// ---- Saving.

QCoro::Task<> ChatConversationController::saveDisplayedTag() {
    const QPointer<ChatConversationController> self(this);
    const std::optional<qint64> number = parseNumber(context().chatNumberController()->text());
    const QString tag = context().chatTagController()->text().trimmed();
    if (!number || tag.isEmpty()) {
        context().notice(QStringLiteral("Enter a Chat/Note# and Tag first."), kNoticeDuration);
        co_return;
    }
    bool saved = false;
    try {
        const ChatCenterServices& services = context().services();
        const ExcelRepository::Target target = context().services().excelRepository.target();
        QCoro::Task<bool> saving =
            runFileWork(target.path, services.fileWork,
                        [target, number = *number, tag, clock = &services.fileWorkClock()] {
                            return ExcelRepository::updateTagIn(target, number, tag, *clock);
                        });
        saved = co_await std::move(saving);
    } catch (const std::exception& error) {
        if (self && context().mounted())
            context().notice(QStringLiteral("Could not save the tag: ") + serviceErrorText(error),
                             kNoticeDuration);
        co_return;
    }
    if (!self || !context().mounted())
        co_return;
    if (!saved) {
        context().notice(QStringLiteral("Chat/Note# %1 has not been saved yet.").arg(*number),
                         kNoticeDuration);
        co_return;
    }
    ConversationTurn* current = currentTurn();
    if (current && current->threadNumber == number)
        current->chatTag = tag;
    context().notice(QStringLiteral("Tag saved for Chat/Note# %1.").arg(*number), kNoticeDuration);
}

QCoro::Task<> ChatConversationController::save() {
    const QPointer<ChatConversationController> self(this);
    storeCurrentChat();
    // What the user types while the save waits for the workbook is theirs, not the saved turn's.
    const QString savedInput = context().chatInputController()->text();
    if (!currentTurn())
        co_return;
    // The look-ups below (the opened turn's row, the tags taken) read the workbook as this window
    // keeps it: read on the file-work queue first when another window changed it.
    co_await readWorkbook();
    if (!self || !context().mounted())
        co_return;
    ConversationTurn* current = currentTurn();
    if (!current)
        co_return;
    const bool note = isNote(*current);
    try {
        if (note) {
            const QString text = noteText();
            if (text.isEmpty())
                co_return;
            // A note written over an opened AI chat is a new record: saving it under the chat's
            // number would replace the chat's row. An opened note is edited in place.
            if (current->threadNumber) {
                const std::optional<SavedTurn> row =
                    context().services().excelRepository.lastView()->findByThreadNumber(
                        *current->threadNumber);
                if (row && !isNoteType(row->recordType)) {
                    current->threadNumber.reset();
                    current->chatTag.clear();
                }
            }
            current->prompt = text;
            current->response.clear();
            current->provider.clear();
            assignIdentity(*current);
        }

        QList<ConversationTurn> savable;
        QSet<qint64> numbers;
        for (const ConversationTurn& turn : std::as_const(fields().conversation.turns)) {
            if (turn.threadNumber && !turn.isEmpty()) {
                savable << turn;
                numbers.insert(*turn.threadNumber);
            }
        }
        if (savable.isEmpty()) {
            context().notice(QStringLiteral("Use Load Chat before saving an AI chat."), kNoticeDuration);
            co_return;
        }
        const bool long_ = std::any_of(savable.cbegin(), savable.cend(), [](const ConversationTurn& turn) {
            return turn.prompt.size() > kLongExcelText || turn.response.size() > kLongExcelText;
        });

        QSet<QString> taken = workbookTagsExcept(numbers);
        for (ConversationTurn& turn : savable) {
            const QString base =
                turn.chatTag.trimmed().isEmpty() ? baseTag(turn.prompt) : turn.chatTag.trimmed();
            turn.chatTag = uniqueTag(
                base, [&](const QString& candidate) { return taken.contains(candidate.toLower()); });
            taken.insert(turn.chatTag.toLower());
        }
        const ChatCenterServices& services = context().services();
        const ExcelRepository::Target target = context().services().excelRepository.target();
        QCoro::Task<QString> saving =
            runFileWork(target.path, services.fileWork,
                        [target, attachment = SelectedFilesStore::paths.join(u'\n'), id = newSessionId(),
                         savable, clock = &services.fileWorkClock()] {
                            return ExcelRepository::saveSessionTo(target, attachment, id,
                                                                  ExcelRepository::kClipboardBridgeSource,
                                                                  savable, *clock);
                        });
        const QString path = co_await std::move(saving);
        if (!self || !context().mounted())
            co_return;
        const QString input = context().chatInputController()->text();
        startFreshTurn(input == savedInput ? QString() : input);

        QString done =
            (note ? QStringLiteral("Note") : QStringLiteral("Session")) + QStringLiteral(" saved to ") + path;
        if (long_)
            done += QStringLiteral(" \u2014 Long Excel text is not recommended; consider a shorter summary.");
        context().notice(done, kNoticeDuration);
    } catch (const std::exception& error) {
        if (self && context().mounted())
            context().notice(QStringLiteral("Could not save: ") + serviceErrorText(error), kNoticeDuration);
    }
}

// A fresh turn takes the next free number, as at screen start, so that its draft and its first send
// never land on a saved thread.
void ChatConversationController::startFreshTurn(const QString& input) {
    ConversationTurn fresh(QString(), fields().recipients.currentProviderName, QString());
    fresh.threadNumber = nextFreeThreadNumber();
    fields().conversation.turns = {fresh};
    fields().conversation.currentTurnIndex = 0;
    context().draftsController().replaceEditorText(input);
    context().responseController()->clear();
    context().chatNumberController()->setText(fresh.threadNumber ? QString::number(*fresh.threadNumber)
                                                                 : QString());
    context().chatTagController()->clear();
    context().rebuild();
}

void ChatConversationController::startNote() {
    if (context().draftsController().isNoteMode())
        return;
    context().draftsController().replaceEditorText(QStringLiteral("\\Note ") +
                                                   context().chatInputController()->text().trimmed());
}

// ---- A new Bridge file.

QCoro::Task<bool> ChatConversationController::confirmNewBridgeFile() {
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("new-bridge-file-cancel"));
    auto* start = new QPushButton(QStringLiteral("Start New Bridge File"));
    start->setObjectName(QStringLiteral("new-bridge-file-start"));
    cancel->setAutoDefault(false);
    start->setAutoDefault(false);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(QStringLiteral("Start New Bridge File?"));
    options.content = DraggableDialog::textContent(
        QStringLiteral("VexaAI will save the current file as the next numbered backup (for example, "
                       "Bridge_Backup1.xlsx), then create a new, empty Bridge.xlsx. No chat records will be "
                       "deleted."));
    options.actions = {cancel, start};
    QPointer<DraggableDialog> dialog = new DraggableDialog(context().chatInputController(), options);
    dialog->setObjectName(QStringLiteral("new-bridge-file-dialog"));
    dialog->setFixedWidth(kNewBridgeFileDialogWidth);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(start, &QPushButton::clicked, dialog, &QDialog::accept);
    m_newBridgeFileDialog = dialog;
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    co_return result == QDialog::Accepted;
}

QCoro::Task<> ChatConversationController::startNewBridgeFile() {
    QPointer<ChatConversationController> self(this);
    const bool confirmed = co_await confirmNewBridgeFile();
    if (!confirmed || !self || context().disposed())
        co_return;
    std::optional<QString> backup;
    try {
        ChatCenterServices& services = context().services();
        const ExcelRepository::Target target = services.excelRepository.target();
        QCoro::Task<std::optional<QString>> starting =
            runFileWork(target.path, services.fileWork, [target, clock = &services.fileWorkClock()] {
                return ExcelRepository::startNewBridgeFileAt(target, *clock);
            });
        backup = co_await std::move(starting);
    } catch (const std::exception& error) {
        if (self && !context().disposed())
            context().notice(QStringLiteral("Could not start a new Bridge file: ") + serviceErrorText(error),
                             kNoticeDuration);
        co_return;
    }
    if (!self || context().disposed())
        co_return;
    if (context().mounted()) {
        fields().conversation.turns = {
            ConversationTurn(QString(), QString(), QString(),
                             {.threadNumber = 1, .chatTag = ChatConversationFields::kInitialTag})};
        fields().conversation.currentTurnIndex = 0;
        fields().recipients.currentProviderName.clear();
        fields().flags.showWelcomeHint = false;
        context().draftsController().welcomeTimer().cancel();
        context().draftsController().replaceEditorText(QString());
        context().responseController()->clear();
        context().chatNumberController()->setText(QStringLiteral("1"));
        context().chatTagController()->setText(ChatConversationFields::kInitialTag);
        context().chatInputController()->setFocus();
        context().rebuild();
    }
    context().notice(backup ? QStringLiteral("The previous Bridge file was archived as %1.").arg(*backup)
                            : QStringLiteral("A new Bridge.xlsx has been created."),
                     kNoticeDuration);
}

// ---- The Tag field.

void ChatConversationController::listenToTagField() {
    listen(connect(context().chatTagController(), &QLineEdit::textChanged, this,
                   &ChatConversationController::handleChatTagChanged));
}

void ChatConversationController::handleChatTagChanged(const QString& text) {
    if (ConversationTurn* turn = currentTurn())
        turn->chatTag = text;
}

void ChatConversationController::openCommandsHelp() {
    runCallback(context().args().onOpenHelp, QStringLiteral("commands"));
}

void ChatConversationController::toggleChatQaSaving() {
    const bool enabled = !fields().flags.chatQaSavingEnabled;
    fields().flags.chatQaSavingEnabled = enabled;
    context().rebuild();
    // Every other window process follows.
    runCallback(context().args().onChatQaSavingChanged, enabled);
}

}  // namespace vexa::app
