#include "app/chat/chat_prediction_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_spelling_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/chat/vexa_command.h"
#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_text_editing_controller.h"
#include "app/writing/smart_writing_engine.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextCursor>

#include <exception>

namespace vexa::app {

namespace {

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isAsciiLetters(const QString& word) {
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), isAsciiLetter);
}

}  // namespace

ChatPredictionController::ChatPredictionController(ChatCenterContext& context,
                                                   ChatSpellingController& spelling, QObject* parent)
    : ChatCenterController(context, parent), m_spelling(spelling),
      m_overlay(new PredictionOverlayController(this)) {}

bool ChatPredictionController::english() const {
    return context().args().language == QStringLiteral("English");
}

bool ChatPredictionController::smartInputOn() const {
    return fields().writing.smartInputMode != VSmartInputMode::off;
}

void ChatPredictionController::trace(const QString& line) { context().traceController().addStatusLine(line); }

std::optional<std::pair<TextRange, QString>>
ChatPredictionController::immediateInlineCandidateFromText(const QString& text) const {
    if (!smartInputOn() || !english())
        return std::nullopt;
    const std::optional<TrailingWord> trailing =
        SmartWritingEngine::trailingPredictionWord(text, int(text.size()));
    if (!trailing || VexaCommand::touchesCommandWord(text, trailing->range))
        return std::nullopt;
    const QStringList candidates = SmartWritingEngine::generalPredictionCandidates(
        trailing->word, context().services().generalVocabulary, kInlineCandidates);
    if (candidates.isEmpty())
        return std::nullopt;
    return std::pair{trailing->range, candidates.first().mid(trailing->word.size())};
}

QStringList ChatPredictionController::predictionCandidatesFromText(const QString& text) const {
    if (!smartInputOn() || !english())
        return {};
    const std::optional<TrailingWord> trailing =
        SmartWritingEngine::trailingPredictionWord(text, int(text.size()));
    if (!trailing || VexaCommand::touchesCommandWord(text, trailing->range))
        return {};
    return SmartWritingEngine::generalPredictionCandidates(
        trailing->word, context().services().generalVocabulary, kPopupCandidates);
}

void ChatPredictionController::predictForChange(const QString& text) {
    ChatWritingFields& writing = fields().writing;
    ++writing.predictionGeneration;
    // The personal refresh below applies only while no closing came between.
    const int popupGeneration = m_overlay->generation();
    const auto completion = immediateInlineCandidateFromText(text);
    const QStringList candidates = predictionCandidatesFromText(text);
    writing.inlineCompletion = completion ? completion->second : QString();
    writing.inlineCompletionRange = completion ? std::optional(completion->first) : std::nullopt;
    if (candidates.isEmpty() || !completion)
        dismissPredictionPopup();
    else
        showPredictionPopup(candidates);
    refreshPredictionPopupWithPersonal(text, popupGeneration);
}

void ChatPredictionController::showPredictionPopup(const QStringList& candidates) {
    SmartTextEditingController* input = context().chatInputController();
    const QTextCursor cursor = input ? input->textCursor() : QTextCursor();
    if (!context().mounted() || candidates.isEmpty() || !input || cursor.hasSelection()) {
        dismissPredictionPopup();
        return;
    }
    const QPointer<ChatPredictionController> self(this);
    m_overlay->showAtCaret(input, input->cursorRect(cursor), candidates, [self](const QString& word) {
        if (self)
            self->acceptPredictionWord(word);
    });
}

void ChatPredictionController::dismissPredictionPopup() { m_overlay->dismiss(); }

void ChatPredictionController::refreshPredictionPopupWithPersonal(const QString& text, int popupGeneration) {
    if (!VSmartInputModeX::personalEnabled(fields().writing.smartInputMode) || !english())
        return;
    int start = int(text.size());
    while (start > 0 && isAsciiLetter(text.at(start - 1)))
        --start;
    const QString letters = text.mid(start);
    if (letters.size() < 2 || VexaCommand::touchesCommandWord(text, {start, int(text.size())}))
        return;
    ChatCenterServices& services = context().services();
    const QStringList personal =
        services.customWordService.personalPrefixCompletions(context().args().projectDirectory, letters);
    if (!context().mounted() || m_overlay->generation() != popupGeneration ||
        context().chatInputController()->text() != text || personal.isEmpty())
        return;
    QStringList general;
    for (const QString& word : services.generalVocabulary.suggest(letters.toLower(), kPopupCandidates))
        general.append(word.toLower());
    const QStringList merged = SmartWritingEngine::mergePredictionCandidates(personal, general, letters);
    if (merged.isEmpty())
        return;
    fields().writing.inlineCompletion = merged.first().mid(letters.size());
    fields().writing.inlineCompletionRange = TextRange{start, int(text.size())};
    context().rebuild();
    showPredictionPopup(merged);
}

void ChatPredictionController::clearInlineCompletion() {
    ChatWritingFields& writing = fields().writing;
    if (context().mounted() && (!writing.inlineCompletion.isEmpty() || writing.inlineCompletionRange)) {
        writing.inlineCompletion.clear();
        writing.inlineCompletionRange.reset();
        context().rebuild();
    }
}

bool ChatPredictionController::showInlineWordCompletion(const QString& text, int caret, TextRange wordRange) {
    ChatWritingFields& writing = fields().writing;
    const int generation = writing.predictionGeneration;
    const QString word =
        wordRange.fitsText(text.size()) ? text.mid(wordRange.start, wordRange.length()) : QString();
    if (!english() || caret != text.size() || wordRange.end != caret || word.size() < 2 ||
        !isAsciiLetters(word) || VexaCommand::touchesCommandWord(text, wordRange)) {
        clearInlineCompletion();
        return false;
    }
    try {
        ChatCenterServices& services = context().services();
        QStringList candidates;
        QSet<QString> seen;
        const auto take = [&](const QStringList& source) {
            for (const QString& candidate : source) {
                if (seen.contains(candidate.toLower()))
                    continue;
                seen.insert(candidate.toLower());
                candidates.append(candidate);
            }
        };
        try {
            take(services.customWordService.prefixCompletions(context().args().projectDirectory, word));
        } catch (const std::exception&) {
            trace(QStringLiteral("Smart Input | Personal prediction fallback to General"));
        }
        take(services.smartInputService.wordPrefixSuggestions(word, context().args().language));
        SmartTextEditingController* input = context().chatInputController();
        const QTextCursor cursor = input->textCursor();
        if (!context().mounted() || !smartInputOn() || generation != writing.predictionGeneration ||
            input->text() != text || cursor.hasSelection() || cursor.position() != caret)
            return false;
        const QString first = candidates.value(0);
        if (first.isEmpty() || !first.startsWith(word, Qt::CaseInsensitive) || first.size() <= word.size()) {
            clearInlineCompletion();
            return false;
        }
        writing.inlineCompletion = first.mid(word.size());
        writing.inlineCompletionRange = wordRange;
        context().rebuild();
        trace(QStringLiteral("Smart Input | Dynamic prediction ") + quoted(word + writing.inlineCompletion));
        return true;
    } catch (const std::exception&) {
        clearInlineCompletion();
        trace(QStringLiteral("Smart Input | Dynamic prediction unavailable; General fallback"));
        return false;
    }
}

void ChatPredictionController::acceptPredictionWord(const QString& word) {
    ChatWritingFields& writing = fields().writing;
    const QString text = context().chatInputController()->text();
    if (!writing.inlineCompletionRange || !writing.inlineCompletionRange->fitsText(text.size()))
        return;
    const TextRange range = *writing.inlineCompletionRange;
    const QString typed = text.mid(range.start, range.length());
    if (!word.startsWith(typed, Qt::CaseInsensitive))
        return;
    writing.inlineCompletion = word.mid(typed.size());
    context().rebuild();
    dismissPredictionPopup();
    acceptInlineCompletion();
}

void ChatPredictionController::acceptInlineCompletion() {
    ChatWritingFields& writing = fields().writing;
    SmartTextEditingController* input = context().chatInputController();
    const QTextCursor cursor = input->textCursor();
    if (!smartInputOn() || writing.inlineCompletion.isEmpty() || !writing.inlineCompletionRange ||
        writing.inlineCompletionRange->end != cursor.position() ||
        writing.inlineCompletionRange->end > input->text().size())
        return;
    const TextRange range = *writing.inlineCompletionRange;
    const QString completion = writing.inlineCompletion;
    const QString whole = input->text().mid(range.start, range.length()) + completion;
    writing.inlineCompletion.clear();
    writing.inlineCompletionRange.reset();
    context().replaceInputRange({range.end, range.end}, completion);
    dismissPredictionPopup();
    context().services().customWordService.recordUsage(context().args().projectDirectory, whole, true);
    trace(QStringLiteral("Smart Input | Dynamic prediction accepted: ") + quoted(whole));
    context().scheduleSmartInputCheck();
    m_spelling.scheduleSpellingScan();
    context().draftsController().scheduleDraftAutosave();
    input->setFocus();
}

void ChatPredictionController::handlePredictionSelectionChange() {
    if (!m_overlay->isShown())
        return;
    const SmartTextEditingController* input = context().chatInputController();
    const QTextCursor cursor = input->textCursor();
    if (!cursor.hasSelection() && cursor.position() == input->text().size())
        return;
    ++fields().writing.predictionGeneration;
    dismissPredictionPopup();
}

void ChatPredictionController::handlePredictionFocusChange(bool hasFocus) {
    if (hasFocus)
        return;
    ++fields().writing.predictionGeneration;
    dismissPredictionPopup();
}

// ---- Learning.

bool ChatPredictionController::isLearningBoundary(QChar c) {
    static const QString kBoundaries = QStringLiteral(".,!?;:\"'`()[]{}<>/\\|#%^&*+=~@");
    return c.isSpace() || kBoundaries.contains(c);
}

bool ChatPredictionController::isLearningWordCharacter(QChar c) {
    return isAsciiLetter(c) || c == u'\'' || c == u'\u2019';
}

QCoro::Task<> ChatPredictionController::recordPersonalVocabularyAtBoundary() {
    const QPointer<ChatPredictionController> self(this);
    ChatWritingFields& writing = fields().writing;
    SmartTextEditingController* input = context().chatInputController();
    if (!smartInputOn() || context().draftsController().isNoteMode())
        co_return;
    const QString text = input->text();
    const QTextCursor cursor = input->textCursor();
    if (cursor.position() <= 0)
        co_return;
    int i = std::min(cursor.position(), int(text.size())) - 1;
    if (i < 0 || !isLearningBoundary(text.at(i)))
        co_return;
    while (i > 0 && text.at(i).isSpace())
        --i;
    if (!isLearningWordCharacter(text.at(i)))
        co_return;
    int start = i;
    while (start > 0 && isLearningWordCharacter(text.at(start - 1)))
        --start;
    const QString word = text.mid(start, i - start + 1);
    if (word.size() < 2 || VexaCommand::touchesCommandWord(text, {start, i + 1}))
        co_return;
    const QString key = QStringLiteral("%1:%2:%3:%4").arg(start).arg(i + 1).arg(word).arg(text.size());
    if (key == writing.lastVocabularyBoundary)
        co_return;
    writing.lastVocabularyBoundary = key;

    const QString project = context().args().projectDirectory;
    if (!context().services().customWordService.contains(project, word)) {
        // Only whether it is spelled right matters here, not its suggestions.
        QCoro::Task<SpellingResult> checking = m_spelling.checkCached(word, false);
        const SpellingResult result = co_await checking;
        if (!self || context().disposed())
            co_return;
        if (!result.supported || result.misspelled ||
            !m_spelling.suspiciousCapitalizationSuggestions(word).isEmpty())
            co_return;
    }
    context().services().customWordService.recordUsage(project, word);
}

void ChatPredictionController::dispose() {
    ChatCenterController::dispose();
    m_overlay->dispose();
}

}  // namespace vexa::app
