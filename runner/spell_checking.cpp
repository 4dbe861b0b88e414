#include "runner/spell_checking.h"

#include "runner/runner_utils.h"
#include "runner/runner_window.h"
#include "runner/channel_methods.h"

#include <QStringView>

namespace vexa::runner {

using engine::EncodableList;
using engine::EncodableMap;
using engine::MethodCall;
using engine::MethodResult;

CapitalsRule CapitalsRuleFor(const QString& word) {
    int upper = 0, lower = 0;
    bool firstLetterSeen = false, firstUpper = false, firstLower = false;
    // By code point, so that letters beyond the first plane count as letters.
    for (const char32_t c : QStringView(word).toUcs4()) {
        if (!QChar::isLetter(c))
            continue;
        const bool isUpper = QChar::isUpper(c);
        if (!firstLetterSeen) {
            firstLetterSeen = true;
            firstUpper = isUpper;
            firstLower = QChar::isLower(c);
        }
        upper += isUpper ? 1 : 0;
        lower += QChar::isLower(c) ? 1 : 0;
    }
    if (word.size() >= 4 && upper >= 1 && lower == 0)
        return CapitalsRule::AllCapitals;
    if (firstUpper && upper >= 2 && lower >= 1)
        return CapitalsRule::MixedCase;
    if (firstLetterSeen && firstLower && upper >= 1)
        return CapitalsRule::MixedCase;
    return CapitalsRule::AsIs;
}

void CheckSpellingNative(EncodableMap& reply, platform::SpellChecker& spelling, const std::string& word,
                         const std::string& language) {
    reply[QStringLiteral("supported")] = false;
    reply[QStringLiteral("misspelled")] = false;
    EncodableList suggestions;

    const QString tag = Utf8ToWide(language);
    if (spelling.supports(tag)) {
        reply[QStringLiteral("supported")] = true;
        const QString text = Utf8ToWide(word);
        const CapitalsRule rule = CapitalsRuleFor(text);
        if (rule != CapitalsRule::MixedCase) {
            // Full case mapping: "ESPAÑA" is checked as "españa", "straße" comes back as "STRASSE".
            const QString checked = rule == CapitalsRule::AllCapitals ? text.toLower() : text;
            const std::optional<platform::SpellCheck> result = spelling.check(tag, checked);
            if (result && result->misspelled) {
                reply[QStringLiteral("misspelled")] = true;
                for (const QString& suggestion : result->suggestions) {
                    if (suggestions.size() >= kMaxSpellingSuggestions)
                        break;
                    suggestions.emplace_back(rule == CapitalsRule::AllCapitals ? suggestion.toUpper()
                                                                               : suggestion);
                }
            }
        }
    }
    reply[QStringLiteral("suggestions")] = std::move(suggestions);
}

void RegisterSpellingWindowMethods(ChannelMethodTable& table) {
    table.add(QStringLiteral("checkSpelling"),
              {[](RunnerWindow& window, const MethodCall& call, std::unique_ptr<MethodResult> result) {
                   const EncodableMap& args = MapArgumentsOrEmpty(call);
                   QString language = StringArg(&args, QStringLiteral("language"));
                   if (language.isEmpty())
                       language = QStringLiteral("en-US");
                   EncodableMap reply;
                   CheckSpellingNative(reply, window.Desktop().spelling,
                                       WideToUtf8(StringArg(&args, QStringLiteral("word"))),
                                       WideToUtf8(language));
                   result->success(std::move(reply));
               },
               engine::ServeOn::GuiThread});
}

}  // namespace vexa::runner
