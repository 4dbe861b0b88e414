#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/kit/text_range.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vexa::app {

class ChatSpellingController;
class PredictionOverlayController;

// Word prediction of the chat input: the popup of completions near the caret (general words,
// in General + Personal merged with the project's personal words), the completion prepared
// for the word being typed, their acceptance, and the learning of the words typed.
class ChatPredictionController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr int kPopupCandidates = 5;
    static constexpr int kInlineCandidates = 8;

    // `spelling` tells which typed words are worth learning.
    ChatPredictionController(ChatCenterContext& context, ChatSpellingController& spelling,
                             QObject* parent = nullptr);

    PredictionOverlayController* overlay() const { return m_overlay; }

    // The prediction part of the input's change handler: completion, popup and personal
    // refresh for the text as it is now.
    void predictForChange(const QString& text);

    std::optional<std::pair<TextRange, QString>> immediateInlineCandidateFromText(const QString& text) const;
    QStringList predictionCandidatesFromText(const QString& text) const;
    void showPredictionPopup(const QStringList& candidates);
    void dismissPredictionPopup();
    void refreshPredictionPopupWithPersonal(const QString& text, int popupGeneration);
    // Prepares a completion for the word at the caret; true when there is one.
    bool showInlineWordCompletion(const QString& text, int caret, TextRange wordRange);
    void acceptPredictionWord(const QString& word);
    void acceptInlineCompletion();
    // Drops the prepared completion (Esc, a check that found none).
    void clearInlineCompletion();

    // Listeners of the chat input.
    void handlePredictionSelectionChange();
    void handlePredictionFocusChange(bool hasFocus);

    // Counts a word the user finished typing, once per boundary.
    QCoro::Task<> recordPersonalVocabularyAtBoundary();
    static bool isLearningBoundary(QChar c);
    static bool isLearningWordCharacter(QChar c);

    void dispose() override;

private:
    bool english() const;
    bool smartInputOn() const;
    void trace(const QString& line);

    ChatSpellingController& m_spelling;
    PredictionOverlayController* m_overlay;
};

}  // namespace vexa::app
