#include "platform/sim/sim_spell_checker.h"

namespace vexa::platform::sim {

namespace {

// One insertion, deletion, substitution or swap of neighbours turns a into b.
bool oneEditApart(const QString& a, const QString& b) {
    if (a == b)
        return false;
    const qsizetype la = a.size(), lb = b.size();
    if (la == lb) {
        qsizetype first = 0;
        while (a.at(first) == b.at(first))
            ++first;
        if (a.mid(first + 1) == b.mid(first + 1))
            return true;
        return first + 1 < la && a.at(first) == b.at(first + 1) && a.at(first + 1) == b.at(first) &&
               a.mid(first + 2) == b.mid(first + 2);
    }
    if (qAbs(la - lb) != 1)
        return false;
    const QString& shorter = la < lb ? a : b;
    const QString& longer = la < lb ? b : a;
    qsizetype i = 0;
    while (i < shorter.size() && shorter.at(i) == longer.at(i))
        ++i;
    return shorter.mid(i) == longer.mid(i + 1);
}

}  // namespace

SimSpellChecker::SimSpellChecker() {
    addWords(QStringLiteral("en-US"),
             {"a",    "an",      "and",  "are",    "ask",    "chat",  "hello", "help",  "is",
              "it",   "message", "of",   "please", "prompt", "send",  "the",   "there", "these",
              "this", "to",      "what", "where",  "word",   "words", "world", "write", "you"});
}

void SimSpellChecker::addWords(const QString& language, const QStringList& words) {
    m_words[language].append(words);
}

bool SimSpellChecker::supports(const QString& language) { return m_words.contains(language); }

std::optional<SpellCheck> SimSpellChecker::check(const QString& language, const QString& word) {
    const auto it = m_words.constFind(language);
    if (it == m_words.constEnd())
        return std::nullopt;
    m_checked.append(word);
    const QStringList& words = *it;
    const QString lower = word.toLower();
    const bool capitalised = !word.isEmpty() && word.at(0).isUpper() && word.mid(1) == lower.mid(1);
    if (word.isEmpty() || words.contains(word) || (capitalised && words.contains(lower)))
        return SpellCheck{};
    SpellCheck result{true, {}};
    for (const QString& candidate : words)
        if (oneEditApart(lower, candidate))
            result.suggestions.append(candidate);
    return result;
}

}  // namespace vexa::platform::sim
