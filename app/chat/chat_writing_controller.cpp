#include "app/chat/chat_writing_controller.h"

#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QApplication>

namespace vexa::app {

ChatWritingController::ChatWritingController(ChatCenterContext& context, QObject* parent)
    : ChatCenterController(context, parent), m_smartInputTimer(addTimer()), m_spellingTimer(addTimer()),
      m_predictionOverlay(new PredictionOverlayController(this)) {}

void ChatWritingController::listenToInput() {
    SmartTextEditingController* input = context().chatInputController();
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

void ChatWritingController::dispose() {
    ChatCenterController::dispose();
    m_predictionOverlay->dispose();
    if (m_focusedWordOverlay) {
        m_focusedWordOverlay->hide();
        m_focusedWordOverlay->deleteLater();
    }
    m_focusedWordOverlay = nullptr;
}

}  // namespace vexa::app
