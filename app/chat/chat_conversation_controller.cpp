#include "app/chat/chat_conversation_controller.h"

#include "app/ui/placeholder_page.h"

#include <QLineEdit>

namespace vexa::app {

void ChatConversationController::listenToTagField() {
    listen(connect(context().chatTagController(), &QLineEdit::textChanged, this,
                   &ChatConversationController::handleChatTagChanged));
}

void ChatConversationController::handleChatTagChanged(const QString& text) {
    ChatConversationFields& conversation = fields().conversation;
    if (conversation.currentTurnIndex >= 0 && conversation.currentTurnIndex < conversation.turns.size())
        conversation.turns[conversation.currentTurnIndex].chatTag = text;
}

QCoro::Task<> ChatConversationController::findThread(QString text) {
    Q_UNUSED(text);
    return announced(QStringLiteral("findThread"));
}

QCoro::Task<> ChatConversationController::findTag(QString text) {
    Q_UNUSED(text);
    return announced(QStringLiteral("findTag"));
}

QCoro::Task<> ChatConversationController::saveDisplayedTag() {
    return announced(QStringLiteral("saveDisplayedTag"));
}
QCoro::Task<> ChatConversationController::previousChat() { return announced(QStringLiteral("previousChat")); }
QCoro::Task<> ChatConversationController::nextChat() { return announced(QStringLiteral("nextChat")); }

QCoro::Task<> ChatConversationController::startNewBridgeFile() {
    return announced(QStringLiteral("startNewBridgeFile"));
}

void ChatConversationController::startNote() { context().announce(QStringLiteral("startNote")); }

QCoro::Task<> ChatConversationController::showSavedNotes(QString line) {
    Q_UNUSED(line);
    return announced(QStringLiteral("showSavedNotes"));
}

QCoro::Task<> ChatConversationController::showSavedTags(QString line) {
    Q_UNUSED(line);
    return announced(QStringLiteral("showSavedTags"));
}

QCoro::Task<> ChatConversationController::save() { return announced(QStringLiteral("save")); }

void ChatConversationController::openCommandsHelp() {
    runCallback(context().args().onOpenHelp, QStringLiteral("commands"));
}

QCoro::Task<> ChatConversationController::loadSavedSessionChoices() {
    return announced(QStringLiteral("loadSavedSessionChoices"));
}

QCoro::Task<> ChatConversationController::openSavedSessionChoice(QString value) {
    Q_UNUSED(value);
    return announced(QStringLiteral("openSavedSessionChoice"));
}

QCoro::Task<> ChatConversationController::viewSavedAiSession() {
    return announced(QStringLiteral("viewSavedAiSession"));
}

QCoro::Task<> ChatConversationController::saveCompleteAiSession(bool saveAs) {
    Q_UNUSED(saveAs);
    return announced(QStringLiteral("saveCompleteAiSession"));
}

void ChatConversationController::toggleChatQaSaving() {
    fields().flags.chatQaSavingEnabled = !fields().flags.chatQaSavingEnabled;
    context().rebuild();
}

}  // namespace vexa::app
