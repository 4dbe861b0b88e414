#include "app/writing/smart_writing_engine.h"

#include "app/writing/general_vocabulary_service.h"
#include "app/writing/script_text.h"
#include "app/writing/vsmart_input_service.h"

#include <QSet>

#include <algorithm>

namespace vexa::app {

namespace {

namespace st = script_text;

// Spells out \s as the script-language white-space class.
QRegularExpression rulePattern(const char* pattern) {
    QString text = QString::fromLatin1(pattern);
    text.replace(QStringLiteral("\\s"), st::whiteSpaceClass());
    return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression& plainEnglishWordAtEnd() {
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z]+$"));
    return pattern;
}

TextRange rangeOf(const QRegularExpressionMatch& match) {
    return TextRange{int(match.capturedStart()), int(match.capturedEnd())};
}

int clampOffset(int offset, qsizetype length) { return int(std::clamp<qsizetype>(offset, 0, length)); }

// How a review rule builds its replacement from the match.
enum class Build { groupOnePlus, firstWordPlus, groupOneAlone };

struct ReviewRule {
    QRegularExpression pattern;
    Build build;
    QString suffix;
    QString message;
};

const QList<ReviewRule>& reviewRules() {
    static const QList<ReviewRule> rules{
        {rulePattern("\\b(he|she|it)\\s+have\\b"), Build::groupOnePlus, QStringLiteral(" has"),
         QStringLiteral("Subject/verb agreement: use \u201Chas\u201D with he, she, or it.")},
        {rulePattern("\\b(he|she|it)\\s+go\\b"), Build::groupOnePlus, QStringLiteral(" goes"),
         QStringLiteral("Subject/verb agreement: use \u201Cgoes\u201D with he, she, or it.")},
        {rulePattern("\\b(he|she|it)\\s+are\\b"), Build::groupOnePlus, QStringLiteral(" is"),
         QStringLiteral("Subject/verb agreement: use \u201Cis\u201D with he, she, or it.")},
        {rulePattern("\\b(they|we|you)\\s+is\\b"), Build::groupOnePlus, QStringLiteral(" are"),
         QStringLiteral("Subject/verb agreement: use \u201Care\u201D with they, we, or you.")},
        {rulePattern("\\b(they|we|you)\\s+has\\b"), Build::groupOnePlus, QStringLiteral(" have"),
         QStringLiteral("Subject/verb agreement: use \u201Chave\u201D with they, we, or you.")},
        {rulePattern("\\bI\\s+(?:is|are)\\b"), Build::firstWordPlus, QStringLiteral(" am"),
         QStringLiteral("Subject/verb agreement: use \u201Cam\u201D with I.")},
        {rulePattern("\\b((?:the\\s+)?results)\\s+is\\b"), Build::groupOnePlus, QStringLiteral(" are"),
         QStringLiteral("Number agreement: plural \u201Cresults\u201D takes \u201Care\u201D.")},
        {rulePattern("\\b(these|those)\\s+is\\b"), Build::groupOnePlus, QStringLiteral(" are"),
         QStringLiteral("Number agreement: these/those takes \u201Care\u201D.")},
        {rulePattern("\\bthis\\s+are\\b"), Build::firstWordPlus, QStringLiteral(" is"),
         QStringLiteral("Number agreement: \u201Cthis\u201D takes \u201Cis\u201D.")},
        {rulePattern("\\b(the|and|to|of|a|an|is|are)\\s+\\1\\b"), Build::groupOneAlone, QString(),
         QStringLiteral("Possible accidental repeated word.")},
    };
    return rules;
}

QString firstWordOf(const QString& match) {
    qsizetype i = 0;
    while (i < match.size() && !st::isWhiteSpace(match.at(i)))
        ++i;
    return match.left(i);
}

bool isInsertionPunctuation(QChar c) {
    static const QString marks = QStringLiteral(".,!?;:\"'`()[]{}<>/\\|@#%^&*+=~");
    return marks.contains(c);
}

}  // namespace

const QRegularExpression& SmartWritingEngine::englishWordPattern() {
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z]+(?:['\u2019][A-Za-z]+)?"));
    return pattern;
}

std::optional<TextRange> SmartWritingEngine::wordRangeAtCursor(const QString& text, int offset) {
    if (text.isEmpty())
        return std::nullopt;
    const int caret = clampOffset(offset, text.size());
    for (auto it = englishWordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > caret)
            break;
        if (match.capturedEnd() >= caret)
            return rangeOf(match);
    }
    return std::nullopt;
}

std::optional<TrailingWord> SmartWritingEngine::trailingPredictionWord(const QString& text, int caret) {
    const QString before = text.left(clampOffset(caret, text.size()));
    const QRegularExpressionMatch match = plainEnglishWordAtEnd().match(before);
    if (!match.hasMatch() || match.capturedLength() < 2)
        return std::nullopt;
    return TrailingWord{match.captured(), rangeOf(match)};
}

QStringList SmartWritingEngine::generalPredictionCandidates(const QString& word,
                                                            const GeneralVocabularyService& vocabulary,
                                                            int limit) {
    static const QRegularExpression lettersOnly(QStringLiteral("^[A-Za-z]+$"));
    if (word.size() < 2 || !lettersOnly.match(word).hasMatch())
        return {};
    const QString lower = word.toLower();
    QStringList result;
    for (const QString& suggestion : vocabulary.suggest(lower, limit)) {
        const QString candidate = suggestion.toLower();
        if (candidate.size() > lower.size() && candidate.startsWith(lower))
            result.append(candidate);
    }
    return result;
}

QStringList SmartWritingEngine::mergePredictionCandidates(const QStringList& personal,
                                                          const QStringList& general, const QString& prefix) {
    const QString lowerPrefix = prefix.toLower();
    QStringList result;
    QSet<QString> taken;
    for (const QStringList* source : {&personal, &general}) {
        for (const QString& offered : *source) {
            const QString candidate = st::trimmed(offered);
            const QString lower = candidate.toLower();
            if (candidate.size() <= prefix.size() || !lower.startsWith(lowerPrefix) || taken.contains(lower))
                continue;
            taken.insert(lower);
            result.append(candidate);
            if (result.size() == kMaxMergedCandidates)
                return result;
        }
    }
    return result;
}

QStringList SmartWritingEngine::generalPhraseCompletions(const QString& uiLanguage, const QString& text) {
    static const QRegularExpression runs(st::whiteSpaceClass() + QLatin1Char('+'));
    const QString lowerText = text.toLower();
    QStringList result;
    for (const QString& phrase : VSmartInputService::generalPhrases(uiLanguage)) {
        const QStringList words = phrase.split(runs);
        for (qsizetype j = 1; j <= 4 && j < words.size(); ++j) {
            const QString start = words.mid(0, j).join(QLatin1Char(' ')).toLower();
            if (!lowerText.endsWith(start))
                continue;
            const QString remainder = st::trimmed(words.mid(j).join(QLatin1Char(' ')));
            if (!remainder.isEmpty() && !result.contains(remainder))
                result.append(remainder);
            break;
        }
        if (result.size() >= kMaxPhraseCompletions)
            break;
    }
    return result.mid(0, kMaxPhraseCompletions);
}

QList<BasicGrammarIssue> SmartWritingEngine::basicGrammarIssues(const QString& text) {
    static const QList<QPair<QRegularExpression, QString>> rules{
        {rulePattern("\\ba\\s+different\\s+types\\b"), QStringLiteral("different types")},
        {rulePattern("\\bthis\\s+statements\\b"), QStringLiteral("these statements")},
        {rulePattern("\\bthese\\s+statement\\b"), QStringLiteral("this statement")},
    };
    QList<BasicGrammarIssue> issues;
    for (const auto& [pattern, replacement] : rules) {
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            issues.append(BasicGrammarIssue{rangeOf(it.next()), replacement});
    }
    return issues;
}

QList<ReviewGrammarIssue> SmartWritingEngine::reviewGrammarIssues(const QString& text) {
    QList<ReviewGrammarIssue> issues;
    for (const ReviewRule& rule : reviewRules()) {
        for (auto it = rule.pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            QString replacement;
            switch (rule.build) {
            case Build::groupOnePlus:
                replacement = match.captured(1) + rule.suffix;
                break;
            case Build::firstWordPlus:
                replacement = firstWordOf(match.captured()) + rule.suffix;
                break;
            case Build::groupOneAlone:
                replacement = match.captured(1);
                break;
            }
            issues.append(ReviewGrammarIssue{rule.message, rangeOf(match), replacement});
        }
    }
    return issues;
}

bool SmartWritingEngine::hasAccidentalMixedCase(const QString& word) {
    if (word.size() < 2)
        return false;
    bool lower = false;
    bool capital = false;
    bool laterCapital = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (!st::isAsciiLetter(c))
            return false;
        const bool isCapital = c.unicode() <= 'Z';
        capital = capital || isCapital;
        lower = lower || !isCapital;
        laterCapital = laterCapital || (isCapital && i > 0);
    }
    return lower && capital && laterCapital;
}

QString SmartWritingEngine::normalizedMixedCaseWord(TextRange range, const QString& text) {
    const int start = clampOffset(range.start, text.size());
    const int end = std::max(start, clampOffset(range.end, text.size()));
    QString word = text.mid(start, end - start).toLower();
    if (!word.isEmpty() && isSentenceStart(text, start))
        word[0] = word.at(0).toUpper();
    return word;
}

bool SmartWritingEngine::isSentenceStart(const QString& text, int offset) {
    if (offset <= 0)
        return true;
    qsizetype i = std::min<qsizetype>(offset, text.size()) - 1;
    while (i >= 0 && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        --i;
    if (i < 0)
        return true;
    const QChar c = text.at(i);
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') ||
           c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QString SmartWritingEngine::replacementWithPreservedSpacing(const QString& uiLanguage, TextRange range,
                                                            const QString& replacement, const QString& text) {
    if (range.start < 0 || range.end < 0 || range.end > text.size() || range.start > range.end)
        return replacement;
    const QString covered = text.mid(range.start, range.end - range.start);
    QString result = replacement;
    if (!replacement.isEmpty()) {
        const QString trailingSpace = covered.mid(st::trimmedEnd(covered).size());
        const QString leadingSpace = covered.left(covered.size() - st::trimmedStart(covered).size());
        if (!leadingSpace.isEmpty() && !st::isWhiteSpace(replacement.front()))
            result.prepend(leadingSpace);
        if (!trailingSpace.isEmpty() && !st::isWhiteSpace(replacement.back()))
            result.append(trailingSpace);
    }
    if (!range.isEmpty() || replacement.isEmpty())
        return result;

    // An insertion at the caret.
    if (st::isWhiteSpace(replacement.front()) || range.start == 0 ||
        st::isWhiteSpace(text.at(range.start - 1)) || uiLanguage == QStringLiteral("简体中文") ||
        uiLanguage == QStringLiteral("繁體中文")) {
        return result;
    }
    if (isInsertionPunctuation(replacement.front()))
        return result;
    return QLatin1Char(' ') + result;
}

}  // namespace vexa::app
