#include "platform/linux/enchant_spell_checker.h"

namespace vexa::platform::linux_backend {

bool EnchantSpellChecker::supports(const QString&) { return false; }

std::optional<SpellCheck> EnchantSpellChecker::check(const QString&, const QString&) { return std::nullopt; }

}  // namespace vexa::platform::linux_backend
