#include "app/chat/chat_writing_controller.h"

#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_send_controller.h"
#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QApplication>
#include <QKeyEvent>

namespace vexa::app {

ChatWritingController::ChatWritingController(ChatCenterContext& context, QObject* parent)
    : ChatCenterController(context, parent), m_smartInputTimer(addTimer()), m_spellingTimer(addTimer()),
      m_predictionOverlay(new PredictionOverlayController(this)) {}

void ChatWritingController::listenToInput() {
    SmartTextEditingController* input = context().chatInputController();
    input->installEventFilter(this);
    for (auto signal : {&QPlainTextEdit::textChanged, &QPlainTextEdit::cursorPositionChanged})
        listen(connect(input, signal, this, &ChatWritingController::handlePredictionSelectionChange));
    listen(connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        QWidget* input = context().chatInputController();
        if (before == input || now == input)
            handlePredictionFocusChange();
    }));
}

void ChatWritingController::setSmartInputMode(VSmartInputMode mode) {
    // Storing the choice and refreshing the suggestions come with the Smart Input work.
    fields().writing.smartInputMode = mode;
    context().announce(QStringLiteral("setSmartInputMode"));
    context().rebuild();
}

QCoro::Task<> ChatWritingController::loadSmartInputPreference() {
    return announced(QStringLiteral("loadSmartInputPreference"));
}

QCoro::Task<> ChatWritingController::reviewChatInput() {
    return announced(QStringLiteral("reviewChatInput"));
}

void ChatWritingController::toggleReadingViewWritingAssist() {
    fields().flags.readingViewWritingAssist = !fields().flags.readingViewWritingAssist;
    context().rebuild();
}

void ChatWritingController::handlePredictionFocusChange() {}
void ChatWritingController::handlePredictionSelectionChange() {}

bool ChatWritingController::eventFilter(QObject* watched, QEvent* event) {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (key && watched == context().chatInputController())
        return handleChatInputKey(static_cast<QKeyEvent*>(event));
    return ChatCenterController::eventFilter(watched, event);
}

bool ChatWritingController::handleChatInputKey(QKeyEvent* event) {
    ChatWritingFields& writing = fields().writing;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter that accepted a suggestion is used up: neither its repeats nor its release
    // may reach the text or start a send.
    if (enter && writing.enterHandled) {
        if (event->type() == QEvent::KeyRelease && !event->isAutoRepeat())
            writing.enterHandled = false;
        return true;
    }
    if (event->type() != QEvent::KeyPress || !enter)
        return false;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        context().draftsController().insertNewLineFromHotKeys();
        return true;
    }
    if (smartInputEnabled()) {
        if (m_predictionOverlay->isShown()) {
            writing.enterHandled = true;
            m_predictionOverlay->acceptSelected();
            return true;
        }
        const QList<int> chips = chipIndices();
        if (!chips.isEmpty()) {
            writing.enterHandled = true;
            const int chosen = chips.contains(writing.selectedSuggestionIndex)
                                   ? writing.selectedSuggestionIndex
                                   : chips.first();
            acceptSmartSuggestion(writing.smartSuggestions.at(chosen));
            return true;
        }
    }
    startWithoutWaiting(context().sendController().sendChatToAi());
    return true;
}

QList<int> ChatWritingController::chipIndices() const {
    const ChatWritingFields& writing = fields().writing;
    QList<int> indices;
    if (writing.phraseMode) {
        for (int i = 0; i < writing.smartSuggestions.size(); ++i)
            indices.append(i);
    } else if (writing.smartSuggestions.size() >= 8) {
        indices = {5, 6, 7};
    }
    return indices;
}

void ChatWritingController::acceptSmartSuggestion(const QString& suggestion) {
    Q_UNUSED(suggestion);
    context().announce(QStringLiteral("acceptSmartSuggestion"));
}

void ChatWritingController::dispose() {
    ChatCenterController::dispose();
    if (SmartTextEditingController* input = context().chatInputController())
        input->removeEventFilter(this);
    m_predictionOverlay->dispose();
    if (m_focusedWordOverlay) {
        m_focusedWordOverlay->hide();
        m_focusedWordOverlay->deleteLater();
    }
    m_focusedWordOverlay = nullptr;
}

}  // namespace vexa::app
