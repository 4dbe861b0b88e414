#include "app/writing/spelling_marks.h"

#include "app/writing/general_vocabulary_service.h"
#include "app/writing/smart_writing_engine.h"

#include <QLatin1Char>

namespace vexa::app {

QString SpellingMarks::wordToCheck(const QString& word, bool special) {
    if (SmartWritingEngine::hasAccidentalMixedCase(word) && !kMixedCaseExceptions.contains(word) && !special)
        return word.toLower();
    return word;
}

std::optional<QString> SpellingMarks::mixedCaseSuggestion(const QString& word, TextRange range,
                                                          const QString& text,
                                                          const GeneralVocabularyService& vocabulary,
                                                          bool special) {
    if (special || !SmartWritingEngine::hasAccidentalMixedCase(word) ||
        !vocabulary.containsExact(word.toLower()))
        return std::nullopt;
    return SmartWritingEngine::normalizedMixedCaseWord(range, text);
}

QString SpellingMarks::rangeKey(TextRange range) {
    return QStringLiteral("%1:%2").arg(range.start).arg(range.end);
}

std::optional<TextRange> SpellingMarks::rangeOfKey(const QString& key) {
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    bool okStart = false;
    bool okEnd = false;
    const int start = QStringView(key).left(colon).toInt(&okStart);
    const int end = QStringView(key).mid(colon + 1).toInt(&okEnd);
    if (!okStart || !okEnd)
        return std::nullopt;
    return TextRange{start, end};
}

std::optional<TextRange> SpellingMarks::keyedRangeAt(const QStringList& keys, int offset) {
    for (const QString& key : keys) {
        const std::optional<TextRange> range = rangeOfKey(key);
        if (range && range->start <= offset && offset <= range->end)
            return range;
    }
    return std::nullopt;
}

QStringList SpellingMarks::menuSuggestions(const QStringList& stored, const QString& word, TextRange range,
                                           const QString& text, bool special, int limit) {
    QStringList suggestions = stored;
    if (SmartWritingEngine::hasAccidentalMixedCase(word) && !special) {
        const QString normalised = SmartWritingEngine::normalizedMixedCaseWord(range, text);
        suggestions.removeAll(normalised);
        suggestions.prepend(normalised);
    }
    suggestions.removeDuplicates();
    return suggestions.mid(0, limit);
}

}  // namespace vexa::app
