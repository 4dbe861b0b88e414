#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::platform {

struct SpellCheck {
    bool misspelled = false;
    QStringList suggestions;  // replacements in the checker's order; empty unless misspelled
};

// Spell checking per language tag ("en-US", "es-ES" ...). A backend creates one
// checker per language on first use and keeps it.
class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    virtual bool supports(const QString& language) = 0;
    // Checks one word as it is (the caller decides about capitals and mixed case);
    // nullopt when the language has no checker.
    virtual std::optional<SpellCheck> check(const QString& language, const QString& word) = 0;
    // Whether the word is misspelled, without looking for suggestions (a checker's slow part);
    // nullopt when the language has no checker.
    virtual std::optional<bool> isMisspelled(const QString& language, const QString& word) {
        const std::optional<SpellCheck> result = check(language, word);
        return result ? std::optional<bool>(result->misspelled) : std::nullopt;
    }
};

}  // namespace vexa::platform
