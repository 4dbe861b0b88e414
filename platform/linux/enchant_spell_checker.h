#pragma once

#include "platform/spell_checker.h"

namespace vexa::platform::linux_backend {

// Spell checking through Enchant with its Hunspell provider. Not wired up yet: no
// language is supported.
class EnchantSpellChecker final : public SpellChecker {
public:
    bool supports(const QString& language) override;
    std::optional<SpellCheck> check(const QString& language, const QString& word) override;
};

}  // namespace vexa::platform::linux_backend
