#include "app/chat/chat_commands_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_conversation_controller.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_text_dialog.h"
#include "app/chat/vexa_command.h"
#include "app/kit/service_error.h"
#include "app/ui/dialog_finish.h"
#include "app/workspace/selected_files_store.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <utility>

namespace vexa::app {

namespace {

const QString kClose = QStringLiteral("Close");
const QString kSavedTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QList<SavedTurn> byThreadNumber(QList<SavedTurn> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SavedTurn& a, const SavedTurn& b) { return a.threadNumber < b.threadNumber; });
    return rows;
}

bool containsFolded(const QString& text, const QString& filter) {
    return text.toLower().contains(filter.toLower());
}

// A provider's saved documents are named "<Provider>_...": the provider, or none.
std::optional<QString> providerOfDocument(const QString& fileName) {
    const QString lower = fileName.toLower();
    for (const QString& provider :
         {QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude")})
        if (lower.startsWith(provider.toLower() + u'_'))
            return provider;
    return std::nullopt;
}

}  // namespace

QCoro::Task<bool> ChatCommandsController::handleVexaCommand() {
    const SmartTextEditingController* input = context().chatInputController();
    const VexaCommand command = VexaCommand::parse(input ? input->text() : QString());
    switch (command.kind) {
    case VexaCommand::Kind::none:
        co_return false;
    case VexaCommand::Kind::note:
        co_await executeNoteCommand();
        break;
    case VexaCommand::Kind::show:
        co_await showSavedNotes(command.line);
        break;
    case VexaCommand::Kind::tags:
        co_await showSavedTags(command.line);
        break;
    case VexaCommand::Kind::view:
        co_await viewSavedAiSession();
        break;
    case VexaCommand::Kind::attach:
        co_await attachFiles();
        break;
    case VexaCommand::Kind::instruction:
        context().notice(QStringLiteral("\\instruction is reserved for reusable project or AI instructions."),
                         kNoticeDuration);
        break;
    case VexaCommand::Kind::help:
        co_await showCommandList();
        break;
    case VexaCommand::Kind::unknown:
        context().notice(command.unknownMessage, kNoticeDuration);
        break;
    }
    co_return true;
}

// ---- \note

QCoro::Task<> ChatCommandsController::executeNoteCommand() {
    const QString text = VexaCommand::noteCommandText(context().chatInputController()->text());
    if (text.isEmpty()) {
        context().notice(QStringLiteral("Enter note text after \\Note."), kNoticeDuration);
        co_return;
    }
    const QPointer<ChatCommandsController> self(this);
    // The unique tag is looked up in the workbook as this window keeps it, read on the queue first.
    co_await context().conversationController().readWorkbook();
    if (!self || !context().mounted())
        co_return;
    ConversationTurn turn(
        text, QString(), QString(),
        {.chatTag = ChatConversationController::baseTag(text), .recordType = ConversationTurn::kNote});
    context().conversationController().ensureUniqueTag(turn);
    ChatCenterServices& services = context().services();
    const ExcelRepository::Target target = services.excelRepository.target();
    using Saved = std::pair<QString, ConversationTurn>;
    QCoro::Task<Saved> saving =
        runFileWork(target.path, services.fileWork,
                    [target, turn, attachment = SelectedFilesStore::paths.join(u'\n'),
                     id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                     clock = &services.fileWorkClock()]() mutable {
                        QString path = ExcelRepository::appendNewNoteTo(target, attachment, turn, id, *clock);
                        return Saved{std::move(path), turn};
                    });
    const Saved saved = co_await std::move(saving);
    if (!self || !context().mounted())
        co_return;
    const QString& path = saved.first;
    turn = saved.second;
    clearChatInput();
    context().responseController()->clear();
    {
        // The fields show the saved note; the open turns stay as they were.
        const QSignalBlocker quietTag(context().chatTagController());
        const QSignalBlocker quietNumber(context().chatNumberController());
        context().chatTagController()->setText(turn.chatTag);
        context().chatNumberController()->setText(turn.threadNumber ? QString::number(*turn.threadNumber)
                                                                    : QString());
    }
    context().chatInputController()->setFocus();
    context().rebuild();
    context().notice(QStringLiteral("Note# %1 saved \u2014 Tag: %2 \u2014 %3")
                         .arg(turn.threadNumber.value_or(0))
                         .arg(turn.chatTag, path),
                     kNoticeDuration);
    co_return;
}

// ---- \show and \tags

void ChatCommandsController::showQuotedFilterMessage() {
    context().notice(kQuotedFilterMessage, kNoticeDuration);
}

void ChatCommandsController::clearChatInput() { context().draftsController().replaceEditorText(QString()); }

QCoro::Task<std::optional<QList<SavedTurn>>> ChatCommandsController::readRecords(QString errorTitle) {
    const QPointer<ChatCommandsController> self(this);
    co_await context().conversationController().readWorkbook();
    if (!self || !context().mounted())
        co_return std::nullopt;
    QString why;
    try {
        co_return context().services().excelRepository.lastView()->visible;
    } catch (const std::exception& error) {
        why = serviceErrorText(error);
    }
    clearChatInput();
    QCoro::Task<int> shown = showChatTextDialog(
        context().chatInputController(),
        {.name = kReadErrorDialog,
         .title = errorTitle,
         .text = QStringLiteral("VexaAI could not read the current Bridge workbook.\n\n") + why,
         .buttons = {{kClose}}});
    co_await std::move(shown);
    co_return std::nullopt;
}

QCoro::Task<std::optional<ChatCommandsController::Listing>>
ChatCommandsController::readListing(QString line, QString commandWord, QString errorTitle) {
    const std::optional<QString> filter = VexaCommand::quotedFilter(line, commandWord);
    if (!filter) {
        showQuotedFilterMessage();
        co_return std::nullopt;
    }
    QPointer<ChatCommandsController> self(this);
    QCoro::Task<std::optional<QList<SavedTurn>>> reading = readRecords(std::move(errorTitle));
    const std::optional<QList<SavedTurn>> rows = co_await std::move(reading);
    if (!rows || !self || !context().mounted())
        co_return std::nullopt;
    co_return Listing{*filter, byThreadNumber(*rows)};
}

QCoro::Task<> ChatCommandsController::showListing(QString name, QString title, QString text, int width) {
    QPointer<ChatCommandsController> self(this);
    QCoro::Task<int> shown =
        showChatTextDialog(context().chatInputController(), {.name = name,
                                                             .title = title,
                                                             .text = text,
                                                             .buttons = {{kClose}},
                                                             .width = width,
                                                             .maxTextHeight = kListMaxHeight});
    co_await std::move(shown);
    if (self && context().mounted())
        context().chatInputController()->setFocus();
}

QCoro::Task<> ChatCommandsController::showSavedTags(QString line) {
    const QPointer<ChatCommandsController> self(this);
    QCoro::Task<std::optional<Listing>> reading =
        readListing(line, VexaCommand::kWords[2], QStringLiteral("Could Not Read Chat Names"));
    const std::optional<Listing> listing = co_await std::move(reading);
    if (!listing || !self || !context().mounted())
        co_return;
    const QString filter = listing->filter;

    QStringList lines;
    for (const SavedTurn& row : listing->rows) {
        const QString tag = row.chatTag.trimmed();
        if (!tag.isEmpty() && (filter.isEmpty() || containsFolded(tag, filter)))
            lines << QStringLiteral("Chat# %1  \u2014  %2").arg(row.threadNumber).arg(tag);
    }
    clearChatInput();
    QString text = lines.join(u'\n');
    if (lines.isEmpty())
        text = filter.isEmpty()
                   ? QStringLiteral("No saved Chat Names were found in the current Bridge workbook.")
                   : QStringLiteral("No Chat Names contain \u201C%1\u201D.").arg(filter);
    const QString title =
        filter.isEmpty()
            ? QStringLiteral("Saved Chat Names (%1)").arg(lines.size())
            : QStringLiteral("Chat Names Containing \u201C%1\u201D (%2)").arg(filter).arg(lines.size());
    co_await showListing(kTagsDialog, title, text, kTagsDialogWidth);
}

QCoro::Task<> ChatCommandsController::showSavedNotes(QString line) {
    const QPointer<ChatCommandsController> self(this);
    QCoro::Task<std::optional<Listing>> reading =
        readListing(line, VexaCommand::kWords[1], QStringLiteral("Could Not Read Saved Notes"));
    const std::optional<Listing> listing = co_await std::move(reading);
    if (!listing || !self || !context().mounted())
        co_return;
    const QString filter = listing->filter;

    QStringList entries;
    for (const SavedTurn& row : listing->rows) {
        if (row.recordType.trimmed().toLower() != QStringLiteral("note"))
            continue;
        if (!filter.isEmpty() && !containsFolded(row.chatTag, filter) && !containsFolded(row.prompt, filter))
            continue;
        const QString tag =
            row.chatTag.trimmed().isEmpty() ? QStringLiteral("Untitled Note") : row.chatTag.trimmed();
        const QString saved =
            row.savedAt.isValid() ? row.savedAt.toLocalTime().toString(kSavedTimeFormat) : QString();
        entries << QStringLiteral("Chat# %1  |  %2  |  %3\n%4")
                       .arg(row.threadNumber)
                       .arg(tag, saved, row.prompt.trimmed());
    }
    clearChatInput();
    QString text = entries.join(QStringLiteral("\n\n") + QString(64, QChar(0x2500)) + QStringLiteral("\n\n"));
    if (entries.isEmpty())
        text = filter.isEmpty() ? QStringLiteral("No notes were found in the current Bridge workbook.")
                                : QStringLiteral("No notes contain \u201C%1\u201D.").arg(filter);
    const QString title =
        filter.isEmpty()
            ? QStringLiteral("Saved Notes (%1)").arg(entries.size())
            : QStringLiteral("Notes Containing \u201C%1\u201D (%2)").arg(filter).arg(entries.size());
    co_await showListing(kNotesDialog, title, text, kNotesDialogWidth);
}

// ---- \view

QCoro::Task<> ChatCommandsController::viewSavedAiSession() {
    QPointer<ChatCommandsController> self(this);
    QCoro::Task<std::optional<QString>> choosing =
        chooseExistingFile(context().chatInputController(), kViewFileTitle,
                           QStringLiteral("Word documents (*.docx)"), context().args().projectDirectory);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path || !self || !context().mounted())
        co_return;

    // Names written on Windows may reach us: either separator ends the folder part.
    const QString name = path->mid(std::max(path->lastIndexOf(u'\\'), path->lastIndexOf(u'/')) + 1);
    const std::optional<QString> provider = providerOfDocument(name);
    if (!provider) {
        context().notice(
            QStringLiteral("Choose a DOCX whose filename begins with ChatGPT_, Gemini_, or Claude_."),
            kNoticeDuration);
        co_return;
    }
    QString text;
    try {
        // The whole document is read on the file's queue: a large one never holds the window.
        QCoro::Task<QString> reading = runFileWork(*path, context().services().fileWork, [file = *path] {
            return AiSessionDocumentService::readDocumentText(file);
        });
        text = co_await std::move(reading);
    } catch (const std::exception& error) {
        if (self && context().mounted())
            context().notice(QStringLiteral("Could not view the saved conversation: ") +
                                 serviceErrorText(error),
                             kNoticeDuration);
        co_return;
    }
    if (!self || !context().mounted())
        co_return;
    static const QRegularExpression chatNumber(QStringLiteral("Chat #: (\\d+)"));
    const QRegularExpressionMatch number = chatNumber.match(text);
    // "<Provider>_<name>.docx": the name part, its underscores read as spaces.
    QString tag = name.mid(provider->size() + 1);
    tag.chop(5);
    tag.replace(u'_', u' ');

    context().conversationController().storeCurrentChat();
    {
        const QSignalBlocker quietTag(context().chatTagController());
        const QSignalBlocker quietNumber(context().chatNumberController());
        if (number.hasMatch())
            context().chatNumberController()->setText(number.captured(1));
        context().chatTagController()->setText(tag);
    }
    context().rebuild();
    platform::Shell* shell = context().services().shell;
    const QString document = *path;
    ChatCenterContext* screen = &context();
    const auto openInWord = [shell, document, screen] {
        const platform::Outcome opened =
            shell ? shell->openPath(document)
                  : platform::Outcome::failure(QStringLiteral("No desktop shell."));
        if (!opened)
            screen->notice(QStringLiteral("Could not open the document: ") + opened.error, kNoticeDuration);
    };
    QCoro::Task<int> shown =
        showChatTextDialog(context().chatInputController(),
                           {.name = kViewDialog,
                            .title = QStringLiteral("Viewing ") + name,
                            .text = text,
                            .buttons = {{QStringLiteral("Open in Word Processor"), true, openInWord},
                                        {QStringLiteral("Close View")}},
                            .width = kViewDialogWidth,
                            .maxTextHeight = kViewMaxHeight});
    co_await std::move(shown);
}

// ---- \attach and \help

QCoro::Task<> ChatCommandsController::attachFiles() {
    QPointer<ChatCommandsController> self(this);
    QCoro::Task<std::optional<QStringList>> choosing =
        chooseExistingFiles(context().chatInputController(), QString(), context().args().projectDirectory);
    const std::optional<QStringList> chosen = co_await std::move(choosing);
    if (!chosen || !self || context().disposed())
        co_return;
    SelectedFilesStore::paths = *chosen;
    context().rebuild();
}

QCoro::Task<> ChatCommandsController::showCommandList() {
    const QString text =
        QStringList{
            QStringLiteral(
                "\\Note [your note] \u2014 Save a private note locally. VexaAI assigns the next Note# and "
                "creates an editable NoteTag."),
            QStringLiteral("\\Show \u2014 Display all private notes."),
            QStringLiteral("\\Show \"word or phrase\" \u2014 Display matching NoteTags or note text."),
            QStringLiteral("\\Tags \u2014 Display all saved Chat/Note Tags."),
            QStringLiteral("\\Tags \"word or phrase\" \u2014 Display matching tags."),
            QStringLiteral("\\View \u2014 Select and view a complete saved ChatGPT, Gemini, or Claude DOCX."),
        }
            .join(u'\n');
    QCoro::Task<int> shown =
        showChatTextDialog(context().chatInputController(), {.name = kCommandsDialog,
                                                             .title = QStringLiteral("VexaAI Commands"),
                                                             .text = text,
                                                             .buttons = {{QStringLiteral("OK")}}});
    co_await std::move(shown);
}

}  // namespace vexa::app
