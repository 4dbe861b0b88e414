#pragma once

#include "app/kit/text_range.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::app {

class GeneralVocabularyService;

// A finding of the basic grammar rules: replace `range` with `replacement`.
struct BasicGrammarIssue {
    TextRange range;
    QString replacement;
    bool operator==(const BasicGrammarIssue&) const = default;
};

// A finding of the review grammar rules, with the message shown to the user.
struct ReviewGrammarIssue {
    QString message;
    TextRange range;
    QString replacement;
    bool operator==(const ReviewGrammarIssue&) const = default;
};

// The letters-only word that ends at the caret.
struct TrailingWord {
    QString word;
    TextRange range;
    bool operator==(const TrailingWord&) const = default;
};

// Stateless text rules of the writing assistance: English words and the word at the caret,
// word and phrase completions, fixed grammar rules, accidental mixed case, and how a
// replacement keeps the spacing around it. Nothing here changes text; every operation
// answers ranges, candidates or replacement strings for the caller to apply.
//
// Offsets and lengths are UTF-16 code units; a range's end is exclusive. \b in the rules is
// an ASCII word boundary, white space includes the Unicode spaces (U+00A0, U+2028 ...).
class SmartWritingEngine {
public:
    SmartWritingEngine() = delete;

    // "[A-Za-z]+(?:['’][A-Za-z]+)?": ASCII letters, optionally one straight or typographic
    // apostrophe and more letters. Case-sensitive; created once.
    static const QRegularExpression& englishWordPattern();

    // The English word that contains the offset, both ends inclusive (a caret right after
    // or right before a word finds it); none in an empty text or between words.
    static std::optional<TextRange> wordRangeAtCursor(const QString& text, int offset);

    // The run of 2 or more ASCII letters that ends exactly at the caret; none otherwise.
    static std::optional<TrailingWord> trailingPredictionWord(const QString& text, int caret);

    // Completions of an ASCII word of 2 or more letters from the general vocabulary, lower
    // case, longer than the word, in the vocabulary's order (best first).
    static QStringList generalPredictionCandidates(const QString& word,
                                                   const GeneralVocabularyService& vocabulary, int limit);

    // Personal completions, then general ones: trimmed, longer than the prefix, starting with
    // it regardless of case, each lower-case form once (the personal spelling wins); at most 5.
    static QStringList mergePredictionCandidates(const QStringList& personal, const QStringList& general,
                                                 const QString& prefix);

    // At most 2 remainders of the built-in phrases of the UI language whose first 1 to 4
    // words the text ends with.
    static QStringList generalPhraseCompletions(const QString& uiLanguage, const QString& text);

    // Three fixed rewrites ("a different types" -> "different types", ...), rule by rule.
    static QList<BasicGrammarIssue> basicGrammarIssues(const QString& text);
    // Ten agreement and repeated-word rules with their messages, rule by rule, each in text order.
    static QList<ReviewGrammarIssue> reviewGrammarIssues(const QString& text);

    // An ASCII word of 2 or more letters with a capital after its first letter and a
    // lower-case letter somewhere ("HEllo", "iPhone"; not "Hello" or "HELLO").
    static bool hasAccidentalMixedCase(const QString& word);
    // The word in the range in lower case, capitalised at a sentence start. The range is
    // clamped to the text.
    static QString normalizedMixedCaseWord(TextRange range, const QString& text);
    // True at the start of the text or after ".", "!", "?", LF or CR followed only by
    // spaces and tabs.
    static bool isSentenceStart(const QString& text, int offset);

    // The text to put in place of `range` so the spacing around it stays: white space the
    // range covers at its ends is kept around the replacement, and an insertion at a caret
    // right after a non-space gets one space in front (not for the Chinese UI languages,
    // nor before punctuation). An invalid range answers the replacement unchanged.
    static QString replacementWithPreservedSpacing(const QString& uiLanguage, TextRange range,
                                                   const QString& replacement, const QString& text);

    static constexpr int kMaxMergedCandidates = 5;
    static constexpr int kMaxPhraseCompletions = 2;
};

}  // namespace vexa::app
