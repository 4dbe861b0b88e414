#include "app/chat/chat_drafts_controller.h"

#include "app/writing/smart_text_editing_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QTextCursor>

namespace vexa::app {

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
        scheduleDraftAutosave();
        onChatInputTextChanged();
    }));
    listen(connect(input, &QPlainTextEdit::cursorPositionChanged, this,
                   &ChatDraftsController::scheduleDraftAutosave));
}

void ChatDraftsController::onChatInputTextChanged() {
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
    if (!input)
        return QString();
    const QStringList lines = input->toPlainText().split(u'\n');
    for (const QString& line : lines) {
        // A CR before the LF belongs to the line break; trimming drops it with the rest.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

bool ChatDraftsController::isNoteMode() const {
    const QString line = firstCommand();
    if (line.isEmpty())
        return false;
    const QString word = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
    return word.toLower() == QStringLiteral("\\note");
}

QCoro::Task<> ChatDraftsController::saveWorkingDraft() {
    return announced(QStringLiteral("saveWorkingDraft"));
}

QCoro::Task<> ChatDraftsController::restoreWorkingDraft() {
    return announced(QStringLiteral("restoreWorkingDraft"));
}

void ChatDraftsController::scheduleDraftAutosave() {}
void ChatDraftsController::handleChatInputChanged() {}

QCoro::Task<> ChatDraftsController::loadPromptFiles() { return announced(QStringLiteral("loadPromptFiles")); }

QCoro::Task<> ChatDraftsController::openPromptFile(int slot) {
    Q_UNUSED(slot);
    return announced(QStringLiteral("openPromptFile"));
}

QCoro::Task<> ChatDraftsController::showReadingView() { return announced(QStringLiteral("showReadingView")); }

void ChatDraftsController::clearChatInput() { context().announce(QStringLiteral("clearChatInput")); }

QCoro::Task<> ChatDraftsController::findFromHotKeys() { return announced(QStringLiteral("findFromHotKeys")); }

void ChatDraftsController::selectAllFromHotKeys() {
    SmartTextEditingController* input = context().chatInputController();
    input->selectAll();
    input->setFocus();
}

QCoro::Task<> ChatDraftsController::copyFromHotKeys() {
    SmartTextEditingController* input = context().chatInputController();
    const QTextCursor cursor = input->textCursor();
    if (cursor.hasSelection()) {
        // The editor's paragraph separators become plain line breaks on the clipboard.
        QString text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        QApplication::clipboard()->setText(text);
        input->setFocus();
    }
    co_return;
}

QCoro::Task<> ChatDraftsController::pasteFromHotKeys() {
    SmartTextEditingController* input = context().chatInputController();
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) {
        QTextCursor cursor = input->textCursor();
        if (!cursor.hasSelection())
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        input->setTextCursor(cursor);
        input->setFocus();
    }
    co_return;
}

void ChatDraftsController::insertNewLineFromHotKeys() {
    SmartTextEditingController* input = context().chatInputController();
    QTextCursor cursor = input->textCursor();
    cursor.insertText(QStringLiteral("\n"));
    input->setTextCursor(cursor);
    input->setFocus();
}

}  // namespace vexa::app
