#pragma once

#include "app/kit/text_range.h"
#include "app/providers/ai_provider.h"
#include "app/providers/my_ai_profile.h"
#include "app/workspace/conversation_turn.h"
#include "app/writing/spelling_service.h"
#include "app/writing/vsmart_input_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace vexa::app {

// One entry of the "Session Q&A:" list: the saved document, what the list shows of it, and
// its last change (the list is newest first).
struct SavedSessionChoice {
    QString path;
    QString label;
    QDateTime modified;

    bool operator==(const SavedSessionChoice&) const = default;
};

// The open turns, which of them the controls show, and the saved complete sessions.
struct ChatConversationFields {
    static inline const QString kInitialTag = QStringLiteral("Use VexaAI");

    QList<ConversationTurn> turns{
        ConversationTurn(QString(), QString(), QString(), {.threadNumber = 1, .chatTag = kInitialTag})};
    int currentTurnIndex = 0;

    std::optional<QString> sessionSaveMessage{};
    bool sessionSaveFailed = false;
    QList<SavedSessionChoice> savedSessionChoices{};
    std::optional<QString> selectedSavedSession{};
};

// Who a prompt goes to, and the AI left in front.
struct ChatRecipientFields {
    QString currentProviderName{};
    std::optional<QString> foregroundAiName{};
    QString myWebUrl{};
    QString specialAiUrl{};
    bool specialAiActive = false;
    bool myWebActive = false;
    QSet<QString> selectedProviderNames{};
    // The one AI that the prompt now in the input goes to, in place of the selection ("Compare
    // in..."). It belongs to that prompt alone: the input emptied (as a delivery does) or given
    // another text drops it, and the selection and the mark stay the user's throughout.
    std::optional<QString> sendAloneTo{};
    QList<AiProvider> primaryProviders = AiProvider::builtInProviders();
    QList<AiProvider> customProviders{};
    QList<MyAiProfile> myAiProfiles = MyAiProfile::emptySlots();
    // Last verified browser window per AI.
    QHash<QString, qint64> lastWindowHandles{};
};

// The activity trace, the per-recipient outcome lines and the inline message bar.
struct ChatTraceFields {
    QStringList statusLines{};
    QStringList compactSendResults{};
    // None hides the message bar.
    std::optional<QString> userMessage{};
};

// Working drafts and the prompt-file buttons.
struct ChatDraftFields {
    static constexpr int kPromptFileSlots = 4;

    bool draftRestored = false;
    std::array<std::optional<QString>, kPromptFileSlots> promptFilePaths{};
};

// A spell checker's answer as the screen keeps it. A word checked among many in a scan has no
// suggestions yet: they are asked for when a menu or the chips show them.
struct CachedSpelling {
    SpellingResult result;
    bool withSuggestions = true;  // false: misspelled, its suggestions not asked for yet
};

// Writing assistance of the chat input.
struct ChatWritingFields {
    VSmartInputMode smartInputMode = VSmartInputMode::generalPersonal;
    bool windowsSpellerAvailable = true;
    // Ranked suggestions per lower-case word of the last scan.
    QHash<QString, QStringList> spellingSuggestions{};
    // Replacement per grammar finding, keyed "start:end", in the order the scan found them:
    // a click inside overlapping findings takes the first.
    QList<std::pair<QString, QString>> grammarReplacements{};
    // Spell-check results keyed "locale:word".
    QHash<QString, CachedSpelling> spellingCache{};
    std::optional<TextRange> focusedWordRange{};
    // Ignore All words, lower case.
    QSet<QString> ignoredWords{};
    int spellingGeneration = 0;
    int predictionGeneration = 0;
    QStringList smartSuggestions{};
    std::optional<TextRange> suggestionRange{};
    QString suggestionWord{};
    bool phraseMode = false;
    int selectedSuggestionIndex = -1;  // -1: no chip chosen by Tab
    bool enterHandled = false;
    bool skipInlineOnce = false;
    QString lastVocabularyBoundary{};
    QString inlineCompletion{};
    std::optional<TextRange> inlineCompletionRange{};
};

// What the screen is doing and the developer toggles TT1 and TT2 (TT3 belongs to the shell).
struct ChatFlagFields {
    bool readingViewWritingAssist = false;
    bool chatQaSavingEnabled = false;
    bool checkingSchedules = false;
    bool showWelcomeHint = true;
    bool isSending = false;
};

// The plain values of a live Chat Center, one group per concern, each with the value it has
// when the screen is constructed. The controllers read and write them directly; the screen
// shows them after each rebuild. Services, text controls and timers live beside these.
struct ChatCenterFields {
    ChatConversationFields conversation{};
    ChatRecipientFields recipients{};
    ChatTraceFields trace{};
    ChatDraftFields drafts{};
    ChatWritingFields writing{};
    ChatFlagFields flags{};
};

}  // namespace vexa::app
