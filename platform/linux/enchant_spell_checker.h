#pragma once

#include "platform/spell_checker.h"

#include <QString>

#include <map>
#include <mutex>

struct str_enchant_broker;
struct str_enchant_dict;

namespace vexa::platform::linux_backend {

// Spell checking through Enchant with its Hunspell provider only, so results do not
// depend on which other providers happen to be installed. The broker is created on
// first use (a failure is tried again on the next call); each language's dictionary is
// created on its first successful use and kept until the checker is destroyed. An
// unsupported language is not remembered, so a dictionary installed later is found. Enchant is
// not thread-safe: every call holds one lock.
class EnchantSpellChecker final : public SpellChecker {
public:
    EnchantSpellChecker() = default;
    ~EnchantSpellChecker() override;
    EnchantSpellChecker(const EnchantSpellChecker&) = delete;
    EnchantSpellChecker& operator=(const EnchantSpellChecker&) = delete;

    bool supports(const QString& language) override;
    std::optional<SpellCheck> check(const QString& language, const QString& word) override;
    std::optional<bool> isMisspelled(const QString& language, const QString& word) override;

private:
    str_enchant_dict* dictionaryFor(const QString& language);

    std::mutex m_mutex;
    str_enchant_broker* m_broker = nullptr;
    std::map<QString, str_enchant_dict*> m_dictionaries;
};

}  // namespace vexa::platform::linux_backend
