#pragma once

#include "platform/spell_checker.h"

#include <QHash>
#include <QStringList>

namespace vexa::platform::sim {

// A checker per language over a small word list. A word is correct when the list
// holds it, or holds its lower-case form and the word is only capitalised.
// Suggestions are the listed words one edit away, in list order.
class SimSpellChecker final : public SpellChecker {
public:
    SimSpellChecker();

    // Adds a language (or words to one).
    void addWords(const QString& language, const QStringList& words);

    // Every word handed to check(), in order.
    const QStringList& checkedWords() const { return m_checked; }

    bool supports(const QString& language) override;
    std::optional<SpellCheck> check(const QString& language, const QString& word) override;

private:
    QHash<QString, QStringList> m_words;
    QStringList m_checked;
};

}  // namespace vexa::platform::sim
