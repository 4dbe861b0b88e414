#pragma once

#include "app/kit/text_range.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexa::app {

class GeneralVocabularyService;

// One entry of a word menu or a context menu of the writing assistance.
struct SpellingMenuEntry {
    QString label;
    std::function<void()> run;
};

// What a spelling scan of the writing assistance marks, shared by the chat input and the draft
// editor: which form of a word the checker is asked about, the capitalisation suggestion of
// accidental mixed case, the keys under which marked ranges keep their suggestions, and the
// suggestions a word menu lists.
class SpellingMarks {
public:
    SpellingMarks() = delete;

    // Capitalised on purpose: brand names are checked exactly as written.
    static inline const QStringList kMixedCaseExceptions{
        QStringLiteral("VexaAI"),    QStringLiteral("Vdraft"), QStringLiteral("VWrite"),
        QStringLiteral("ChatGPT"),   QStringLiteral("iPhone"), QStringLiteral("YouTube"),
        QStringLiteral("PowerShell")};

    // The form of a word the checker is asked about: accidental mixed case ("HEllo")
    // lower-cased, unless the word is one of the exceptions or a Special word.
    static QString wordToCheck(const QString& word, bool special);
    // The suggestion for accidental mixed case whose lower case is a general word: the word
    // normalised in its place (capitalised at a sentence start). None for a Special word.
    static std::optional<QString> mixedCaseSuggestion(const QString& word, TextRange range,
                                                      const QString& text,
                                                      const GeneralVocabularyService& vocabulary,
                                                      bool special);

    // "start:end" in decimal.
    static QString rangeKey(TextRange range);
    // The range a key names; none unless it reads as two integers.
    static std::optional<TextRange> rangeOfKey(const QString& key);
    // The first key, in the given order, whose range holds the offset (ends included).
    static std::optional<TextRange> keyedRangeAt(const QStringList& keys, int offset);

    // A marked word's menu suggestions: the normalised form first for accidental mixed case
    // (not for a Special word), no duplicates, at most `limit`.
    static QStringList menuSuggestions(const QStringList& stored, const QString& word, TextRange range,
                                       const QString& text, bool special, int limit);
};

}  // namespace vexa::app
