#pragma once

#include "app/chat/chat_center_controller.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace vexa::app {

class PredictionOverlayController;

// Writing assistance of the chat input: the Smart Input mode, spelling and grammar, the
// prediction overlay and the focused-word menu.
class ChatWritingController : public ChatCenterController {
    Q_OBJECT
public:
    explicit ChatWritingController(ChatCenterContext& context, QObject* parent = nullptr);

    ChatTimer& smartInputTimer() const { return m_smartInputTimer; }
    ChatTimer& spellingTimer() const { return m_spellingTimer; }
    PredictionOverlayController* predictionOverlay() const { return m_predictionOverlay; }
    // The focused-word menu while one is shown.
    QWidget* focusedWordOverlay() const { return m_focusedWordOverlay; }
    void setFocusedWordOverlay(QWidget* overlay) { m_focusedWordOverlay = overlay; }
    bool smartInputEnabled() const { return fields().writing.smartInputMode != VSmartInputMode::off; }

    void listenToInput();
    void setSmartInputMode(VSmartInputMode mode);
    QCoro::Task<> loadSmartInputPreference();
    QCoro::Task<> reviewChatInput();
    // Developer toggle TT1.
    void toggleReadingViewWritingAssist();
    // Listeners of the chat input; the prediction work hooks in here.
    void handlePredictionFocusChange();
    void handlePredictionSelectionChange();

    // A key of the chat input; true when it was consumed. Enter accepts the suggestion that is
    // waiting, else sends the prompt; Shift+Enter and Ctrl+Enter insert a line break.
    bool handleChatInputKey(QKeyEvent* event);
    // The suggestions Enter and Tab choose among: every phrase completion, else the three
    // spelling alternatives that follow the first five suggestions.
    QList<int> chipIndices() const;
    void acceptSmartSuggestion(const QString& suggestion);

    void dispose() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChatTimer& m_smartInputTimer;
    ChatTimer& m_spellingTimer;
    PredictionOverlayController* m_predictionOverlay;
    QPointer<QWidget> m_focusedWordOverlay;
};

}  // namespace vexa::app
