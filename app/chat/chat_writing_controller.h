#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/chat/chat_input_keys.h"
#include "app/chat/chat_prediction_controller.h"
#include "app/chat/chat_spelling_controller.h"
#include "app/kit/text_range.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;

namespace vexa::app {

class PredictionOverlayController;

// Writing assistance of the chat input: the Smart Input mode, the caret check and its
// suggestion chips, and the input's keys; the spelling scan with its word menus and the word
// prediction are its two helpers.
class ChatWritingController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCheckDelay{120};
    static constexpr std::chrono::milliseconds kTapCheckDelay{80};
    static constexpr int kMaxPhraseSuggestions = 2;
    static inline const QString kSpellOffText = QStringLiteral("Available in General / General + Personal");
    static inline const QString kPhraseIdleText = QStringLiteral("Suggest phrase");

    explicit ChatWritingController(ChatCenterContext& context, QObject* parent = nullptr);
    ~ChatWritingController() override;

    ChatSpellingController& spelling() const { return *m_spelling; }
    ChatPredictionController& prediction() const { return *m_prediction; }
    ChatTimer& smartInputTimer() const { return m_smartInputTimer; }
    ChatTimer& spellingTimer() const { return m_spelling->spellingTimer(); }
    PredictionOverlayController* predictionOverlay() const { return m_prediction->overlay(); }
    // The focused-word menu while one is shown.
    QWidget* focusedWordOverlay() const { return m_spelling->focusedWordOverlay(); }
    void setFocusedWordOverlay(QWidget* overlay) { m_spelling->setFocusedWordOverlay(overlay); }
    bool smartInputEnabled() const { return fields().writing.smartInputMode != VSmartInputMode::off; }
    static QString modeLabel(VSmartInputMode mode);

    void listenToInput();
    void setSmartInputMode(VSmartInputMode mode);
    // Reads the stored mode (one-time move of an old "general" to General + Personal) and
    // starts the assistance.
    QCoro::Task<> loadSmartInputPreference();
    QCoro::Task<> reviewChatInput() { return m_spelling->reviewChatInput(); }
    // Developer toggle TT1.
    void toggleReadingViewWritingAssist();

    // The chat input's change handler: edits by the user, not the screen's own (below).
    void handleChatInputChanged();
    // The screen's own edit of the chat input: `text` in place of the range (clamped), caret
    // after it. The change handler does not run for it; the caller schedules what follows.
    void replaceInputRange(TextRange range, const QString& text);
    void handleChatInputTap();
    void handlePredictionFocusChange();
    void handlePredictionSelectionChange();

    void scheduleSmartInputCheck(std::chrono::milliseconds delay = kCheckDelay);
    QCoro::Task<> runSmartInputCheck();

    // A key of the chat input; true when it was consumed.
    bool handleChatInputKey(QKeyEvent* event);
    ChatInputKeyScene keyScene() const;
    // Tab and Shift+Tab: the popup's selection, else the chips, else the focus.
    void handleVwriteTabShortcut(bool backwards);
    // The suggestions Enter and Tab choose among: every phrase completion, else the three
    // spelling alternatives that follow the first five suggestions.
    QList<int> chipIndices() const;
    void acceptSmartSuggestion(const QString& suggestion);
    void dismissSmartSuggestions();
    // Empties the suggestion state and the current mark, without a rebuild.
    void clearSuggestions();

    QStringList selectedPhraseAlternatives(const QString& selection) const;
    std::optional<std::pair<TextRange, QStringList>> phraseCompletions(const QString& text, int caret);
    bool showPhraseSuggestions(const QString& text, int caret);
    // The English context rules for a word: the one suggestion, or empty.
    static QString contextSuggestion(const QString& text, TextRange range);

    void dispose() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startAssistance(bool announceVocabulary);
    void perform(ChatInputKeyAction action);
    void trace(const QString& line);
    bool english() const;

    ChatTimer& m_smartInputTimer;
    bool m_ownEdit = false;
    std::unique_ptr<ChatSpellingController> m_spelling;
    std::unique_ptr<ChatPredictionController> m_prediction;
};

}  // namespace vexa::app
