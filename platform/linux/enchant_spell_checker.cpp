#include "platform/linux/enchant_spell_checker.h"

#include <enchant.h>

namespace vexa::platform::linux_backend {

EnchantSpellChecker::~EnchantSpellChecker() {
    for (auto& [language, dictionary] : m_dictionaries)
        enchant_broker_free_dict(m_broker, dictionary);
    m_dictionaries.clear();
    if (m_broker)
        enchant_broker_free(m_broker);
}

EnchantDict* EnchantSpellChecker::dictionaryFor(const QString& language) {
    if (const auto it = m_dictionaries.find(language); it != m_dictionaries.end())
        return it->second;
    if (!m_broker) {
        m_broker = enchant_broker_init();
        if (!m_broker)
            return nullptr;
        enchant_broker_set_ordering(m_broker, "*", "hunspell");
    }
    // Hunspell names its dictionaries "en_US".
    const QByteArray tag = QString(language).replace(QLatin1Char('-'), QLatin1Char('_')).toUtf8();
    if (tag.isEmpty() || !enchant_broker_dict_exists(m_broker, tag.constData()))
        return nullptr;
    EnchantDict* dictionary = enchant_broker_request_dict(m_broker, tag.constData());
    if (dictionary)
        m_dictionaries.emplace(language, dictionary);
    return dictionary;
}

bool EnchantSpellChecker::supports(const QString& language) {
    std::lock_guard lock(m_mutex);
    return dictionaryFor(language) != nullptr;
}

std::optional<bool> EnchantSpellChecker::isMisspelled(const QString& language, const QString& word) {
    std::lock_guard lock(m_mutex);
    EnchantDict* dictionary = dictionaryFor(language);
    if (!dictionary)
        return std::nullopt;
    const QByteArray utf8 = word.toUtf8();
    return !utf8.isEmpty() && enchant_dict_check(dictionary, utf8.constData(), utf8.size()) > 0;
}

std::optional<SpellCheck> EnchantSpellChecker::check(const QString& language, const QString& word) {
    std::lock_guard lock(m_mutex);
    EnchantDict* dictionary = dictionaryFor(language);
    if (!dictionary)
        return std::nullopt;
    SpellCheck result;
    const QByteArray utf8 = word.toUtf8();
    // 0 is a correct word, a negative value a failed check: neither is a misspelling.
    if (utf8.isEmpty() || enchant_dict_check(dictionary, utf8.constData(), utf8.size()) <= 0)
        return result;
    result.misspelled = true;
    size_t count = 0;
    if (char** suggestions = enchant_dict_suggest(dictionary, utf8.constData(), utf8.size(), &count)) {
        for (size_t i = 0; i < count; ++i)
            result.suggestions.append(QString::fromUtf8(suggestions[i]));
        enchant_dict_free_string_list(dictionary, suggestions);
    }
    return result;
}

}  // namespace vexa::platform::linux_backend
