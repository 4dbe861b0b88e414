#include "app/chat/chat_sessions_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_conversation_controller.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_text_dialog.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/ui/dialog_finish.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/selected_files_store.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace vexa::app {

namespace {

const QString kNotSaved = QStringLiteral("Not saved: ");

// The open turns a complete session holds.
QList<ConversationTurn> sessionTurns(const QList<ConversationTurn>& turns) {
    QList<ConversationTurn> kept;
    for (const ConversationTurn& turn : turns)
        if (!turn.isEmpty() && turn.recordType != ConversationTurn::kNote)
            kept << turn;
    return kept;
}

// The turns with the answers the Bridge keeps for them, read as file work; a workbook that cannot
// be read now leaves the document with the answers the turns hold.
QList<ConversationTurn> withBridgeAnswers(const QString& bridge, const QList<ConversationTurn>& turns) {
    try {
        return ExcelRepository::withKeptAnswers(bridge, turns);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Session document without the Bridge's answers:" << error.what();
        return turns;
    }
}

// One saved document as the list shows it; none when it is not a session document of a
// Primary AI or cannot be read.
std::optional<SavedSessionChoice> savedSessionChoice(const QFileInfo& file) {
    const QString lower = file.fileName().toLower();
    if (!lower.endsWith(QStringLiteral(".docx")) || lower.endsWith(QStringLiteral("_backup.docx")))
        return std::nullopt;
    QString provider;
    for (const QString& primary : AiSessionDocumentService::primaryAiNames)
        if (provider.isEmpty() && lower.startsWith(primary.toLower() + u'_'))
            provider = primary;
    if (provider.isEmpty())
        return std::nullopt;
    try {
        const QString text = AiSessionDocumentService::readDocumentText(file.absoluteFilePath());
        static const QRegularExpression chatNumber(QStringLiteral("Chat #: (\\d+)"));
        const QRegularExpressionMatch number = chatNumber.match(text);
        QString firstLine = QStringLiteral("Saved Session");
        for (const QString& line : text.split(u'\n')) {
            if (!line.trimmed().isEmpty()) {
                firstLine = line.trimmed();
                break;
            }
        }
        QStringList parts{provider};
        if (number.hasMatch())
            parts << u'#' + number.captured(1);
        parts << firstLine;
        return SavedSessionChoice{file.absoluteFilePath(), parts.join(QStringLiteral(" | ")),
                                  file.lastModified()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<QString> ChatSessionsController::currentSavableAi() const {
    const ChatRecipientFields& recipients = fields().recipients;
    if (recipients.foregroundAiName)
        if (std::optional<QString> ai =
                AiSessionDocumentService::canonicalProvider(*recipients.foregroundAiName))
            return ai;
    return AiSessionDocumentService::canonicalProvider(recipients.currentProviderName);
}

QString ChatSessionsController::saveTargetPreferenceKey(const QString& provider) {
    return kTargetKeyPrefix + provider.toLower();
}

void ChatSessionsController::showResult(const QString& message, bool failed) {
    fields().conversation.sessionSaveMessage = message;
    fields().conversation.sessionSaveFailed = failed;
    context().rebuild();
}

QCoro::Task<int> ChatSessionsController::askReplaceSession(QString ai, QString target) {
    const QFileInfo file(target);
    return showChatTextDialog(
        context().chatInputController(),
        {.name = kReplaceDialog,
         .title = QStringLiteral("Replace the complete saved session?"),
         .text = QStringLiteral(
                     "AI: %1\nFile: %2\nDirectory: %3\nFull path: %4\n\nThe previous DOCX contents "
                     "will be replaced by the entire current session. VexaAI will keep one Backup copy.")
                     .arg(ai, file.fileName(), QDir::toNativeSeparators(file.absolutePath()), target),
         .buttons = {{QStringLiteral("Cancel")},
                     {QStringLiteral("Save As\u2026")},
                     {QStringLiteral("Save and Replace")}},
         .width = kReplaceDialogWidth});
}

QCoro::Task<bool> ChatSessionsController::confirmSessionAi(QString ai) {
    const ChatRecipientFields& recipients = fields().recipients;
    const std::optional<QString> selected =
        AiSessionDocumentService::canonicalProvider(recipients.currentProviderName);
    const std::optional<QString> active =
        AiSessionDocumentService::canonicalProvider(recipients.foregroundAiName.value_or(QString()));
    const bool mismatch = selected && active && *selected != *active;
    const QString saveAs = QStringLiteral("Save as ") + ai;
    ChatTextDialogLayout layout;
    layout.name = kConfirmDialog;
    if (mismatch) {
        layout.title = QStringLiteral("Possible wrong AI provider");
        layout.text =
            QStringLiteral("This session would be saved as %1, but the selected AI and active AI do not "
                           "match.\n\nSelected AI: %2\nActive AI: %3\n\nChoose the correct AI before saving.")
                .arg(ai, *selected, *active);
        layout.buttons = {{QStringLiteral("Choose Different AI")}, {saveAs, false}};
    } else {
        layout.title = QStringLiteral("Confirm session AI");
        layout.text =
            QStringLiteral("Saving this complete session as: %1\n\nConfirm that this conversation belongs "
                           "to %1.")
                .arg(ai);
        layout.buttons = {{QStringLiteral("Cancel")}, {saveAs}};
    }
    QCoro::Task<int> shown = showChatTextDialog(context().chatInputController(), std::move(layout));
    const int answer = co_await std::move(shown);
    co_return answer == 1;
}

QCoro::Task<> ChatSessionsController::saveCompleteAiSession(bool saveAs) {
    if (context().draftsController().isNoteMode())
        co_return;
    ChatConversationController& conversation = context().conversationController();
    conversation.storeCurrentChat();

    const std::optional<QString> found = currentSavableAi();
    if (!found) {
        showResult(kNotSaved + QStringLiteral("Select ChatGPT, Gemini, or Claude first."), true);
        co_return;
    }
    const QString ai = *found;
    if (sessionTurns(fields().conversation.turns).isEmpty()) {
        showResult(kNotSaved + QStringLiteral("There is no Chat or Response to save."), true);
        co_return;
    }

    QPointer<ChatSessionsController> self(this);
    QCoro::Task<bool> asking = confirmSessionAi(ai);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !context().mounted())
        co_return;

    // The turn's number and tag come from the workbook, read on the file-work queue first.
    co_await conversation.readWorkbook();
    if (!self || !context().mounted())
        co_return;
    const QString failed = kNotSaved + QStringLiteral("Could not save the complete session. ");
    ChatConversationFields& open = fields().conversation;
    if (open.currentTurnIndex < 0 || open.currentTurnIndex >= open.turns.size())
        co_return;
    QString folder;
    std::optional<QString> target;
    const QString key = saveTargetPreferenceKey(ai);
    try {
        ConversationTurn& current = open.turns[open.currentTurnIndex];
        conversation.assignIdentity(current);
        context().chatNumberController()->setText(
            current.threadNumber ? QString::number(*current.threadNumber) : QString());
        context().chatTagController()->setText(current.chatTag);
        folder = VexaHomeService(context().clock()).migrateLegacyDirectory();
        AppPreferences::reload();
        target = AppPreferences::instance().getString(key);
    } catch (const std::exception& error) {
        showResult(failed + serviceErrorText(error), true);
        co_return;
    }
    // A document remembered from another project is not this project's session.
    const QString inFolder = QFileInfo(folder).absoluteFilePath().toLower() + u'/';
    if (target && (target->trimmed().isEmpty() ||
                   !QFileInfo(*target).absoluteFilePath().toLower().startsWith(inFolder)))
        target.reset();

    const ConversationTurn current = open.turns[open.currentTurnIndex];
    bool replacing = !saveAs && target && QFileInfo::exists(*target);
    if (!replacing && (saveAs || !target)) {
        const QString suggested = QDir(folder).filePath(
            context().services().sessionDocumentService.proposedFileName(ai, current.chatTag.trimmed()));
        QCoro::Task<std::optional<QString>> choosing = chooseSaveFile(
            context().chatInputController(), QStringLiteral("Save the complete %1 session as").arg(ai),
            suggested, QStringLiteral("Word documents (*.docx)"));
        const std::optional<QString> chosen = co_await std::move(choosing);
        if (!chosen || !self || !context().mounted())
            co_return;
        target = AiSessionDocumentService::normalizedTargetPath(*chosen, ai);
        // The dialog asked about the name chosen; the file named from it with the AI's prefix is
        // asked about here.
        const QFileInfo named(*target);
        replacing = named.absoluteFilePath() != QFileInfo(*chosen).absoluteFilePath() &&
                    (named.exists() || named.isSymLink());
    }
    if (replacing) {
        QCoro::Task<int> asking = askReplaceSession(ai, *target);
        const int answer = co_await std::move(asking);
        if (!self || !context().mounted())
            co_return;
        if (answer == 1) {
            co_await saveCompleteAiSession(true);
            co_return;
        }
        if (answer != 2)
            co_return;
    }

    try {
        // Written as file work on a copy of the service: the document and its index wait for
        // their locks away from the GUI thread.
        AiSessionDocumentService documents = context().services().sessionDocumentService;
        const QStringList attachments(SelectedFilesStore::paths);
        const QString tag = current.chatTag.trimmed();
        const auto thread = current.threadNumber;
        const QString path = *target;
        const QList<ConversationTurn> turns = sessionTurns(open.turns);
        const QString bridge = context().services().excelRepository.target().path;
        QCoro::Task<AiSessionSaveResult> saving =
            runFileWork(path, context().services().fileWork,
                        [documents, attachments, folder, tag, thread, ai, path, turns, bridge]() mutable {
                            return documents.save(attachments, folder, tag, thread, ai, path,
                                                  withBridgeAnswers(bridge, turns));
                        });
        const AiSessionSaveResult saved = co_await saving;
        // The document is written: the next save replaces it, even when this window closed meanwhile.
        AppPreferences::instance().setString(key, saved.docxPath);
        if (!self || !context().mounted())
            co_return;
        showResult(QStringLiteral("Saved with %1 at %2\nDOCX: %3\nSession Q&A Bridge: %4")
                       .arg(ai, saved.savedAt.toLocalTime().time().toString(QStringLiteral("h:mm AP")),
                            saved.docxPath, saved.indexPath),
                   false);
    } catch (const std::exception& error) {
        if (self && context().mounted())
            showResult(failed + serviceErrorText(error), true);
        co_return;
    }
    co_await loadSavedSessionChoices();
}

QCoro::Task<> ChatSessionsController::loadSavedSessionChoices() {
    const QString project = context().args().projectDirectory.trimmed();
    if (project.isEmpty())
        co_return;
    ChatConversationFields& conversation = fields().conversation;
    const QDir folder(QDir(project).filePath(QStringLiteral("VexaAI/SessionQ&A")));
    if (!folder.exists()) {
        if (!conversation.savedSessionChoices.isEmpty() || conversation.selectedSavedSession) {
            conversation.savedSessionChoices.clear();
            conversation.selectedSavedSession.reset();
            context().rebuild();
        }
        co_return;
    }
    // Every document is read whole to list it: on the file-work queue, never in a click's turn.
    const QPointer<ChatSessionsController> self(this);
    QCoro::Task<QList<SavedSessionChoice>> listing =
        runFileWork(context().services().fileWork, [path = folder.absolutePath()] {
            QList<SavedSessionChoice> found;
            for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden))
                if (std::optional<SavedSessionChoice> choice = savedSessionChoice(file))
                    found << *choice;
            std::stable_sort(found.begin(), found.end(),
                             [](const SavedSessionChoice& a, const SavedSessionChoice& b) {
                                 return a.modified > b.modified;
                             });
            return found;
        });
    const QList<SavedSessionChoice> choices = co_await std::move(listing);
    if (!self || !context().mounted())
        co_return;
    conversation.savedSessionChoices = choices;
    if (conversation.selectedSavedSession &&
        std::none_of(choices.cbegin(), choices.cend(), [&](const SavedSessionChoice& choice) {
            return choice.path == *conversation.selectedSavedSession;
        }))
        conversation.selectedSavedSession.reset();
    context().rebuild();
}

QCoro::Task<> ChatSessionsController::openSavedSessionChoice(QString path) {
    platform::Shell* shell = context().services().shell;
    const platform::Outcome opened =
        shell ? shell->openPath(path) : platform::Outcome::failure(QStringLiteral("No desktop shell."));
    if (!opened)
        context().traceController().showUserMessage(
            QStringLiteral("Could not open the selected Session Q&A file: ") + opened.error);
    co_return;
}

}  // namespace vexa::app
