#pragma once

#include "engine/encodable_value.h"
#include "engine/method_channel.h"
#include "platform/spell_checker.h"

#include <QString>
#include <QStringList>

#include <memory>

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

// Fills `reply` with `supported` and `misspelled`, a list of one flag per word in order (empty
// when the language has no checker), by the same capitals rules as one word, without asking
// for suggestions.
void CheckSpellingBatchNative(engine::EncodableMap& reply, platform::SpellChecker& spelling,
                              const QStringList& words, const QString& language);

// Answers `checkSpelling` {word, language} or `checkSpellingBatch` {words, language} (an empty
// `language` means "en-US") on the spelling thread: one thread of its own, so a long list or a
// slow suggestion never holds up the GUI thread, and the checker is used by one thread at a time,
// in arrival order. Any other method answers "not implemented".
void AnswerSpellingCall(platform::SpellChecker& spelling, const engine::MethodCall& call,
                        std::unique_ptr<engine::MethodResult> result);
// Blocks until every spelling call handed over so far has been answered.
void WaitForSpellingCalls();

void RegisterSpellingWindowMethods(ChannelMethodTable& table);

}  // namespace vexa::runner
