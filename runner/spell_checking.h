#pragma once

#include "engine/encodable_value.h"
#include "platform/spell_checker.h"

#include <QString>

#include <string>

namespace vexa::runner {

class ChannelMethodTable;

// Suggestions handed back for one misspelled word, at most.
inline constexpr int kMaxSpellingSuggestions = 8;

// How a word's capitals decide the check.
enum class CapitalsRule {
    AsIs,         // checked as it is
    AllCapitals,  // checked lower-cased, suggestions returned in capitals
    MixedCase,    // never reported misspelled ("iPhone", "McDonald")
};
CapitalsRule CapitalsRuleFor(const QString& word);

// Fills `reply` with `supported`, `misspelled` and `suggestions` (all three always
// present) for one word in the language `language` ("en-US", ...). The checker of a
// language is created by the backend on first use and kept for the process.
void CheckSpellingNative(engine::EncodableMap& reply, platform::SpellChecker& spelling,
                         const std::string& word, const std::string& language);

// checkSpelling answers at once on the GUI thread; an empty `language` means "en-US".
void RegisterSpellingWindowMethods(ChannelMethodTable& table);

}  // namespace vexa::runner
