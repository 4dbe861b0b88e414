#include "runner/spell_checking.h"

#include "runner/runner_utils.h"
#include "runner/runner_window.h"
#include "runner/channel_methods.h"

#include <QStringView>
#include <QThreadPool>

namespace vexa::runner {

using engine::EncodableList;
using engine::EncodableValue;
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

void CheckSpellingBatchNative(EncodableMap& reply, platform::SpellChecker& spelling, const QStringList& words,
                              const QString& language) {
    EncodableList flags;
    const bool supported = spelling.supports(language);
    if (supported) {
        flags.reserve(words.size());
        for (const QString& word : words) {
            const CapitalsRule rule = CapitalsRuleFor(word);
            bool misspelled = false;
            if (rule != CapitalsRule::MixedCase)
                misspelled = spelling.isMisspelled(language, rule == CapitalsRule::AllCapitals ? word.toLower() : word)
                                 .value_or(false);
            flags.emplace_back(misspelled);
        }
    }
    reply[QStringLiteral("supported")] = supported;
    reply[QStringLiteral("misspelled")] = std::move(flags);
}

namespace {

QThreadPool& SpellingThread() {
    static QThreadPool pool;
    static const bool single = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(single);
    return pool;
}

QString LanguageArg(const EncodableMap& args) {
    const QString language = StringArg(&args, QStringLiteral("language"));
    return language.isEmpty() ? QStringLiteral("en-US") : language;
}

EncodableMap Answer(platform::SpellChecker& spelling, const MethodCall& call) {
    const EncodableMap& args = MapArgumentsOrEmpty(call);
    EncodableMap reply;
    if (call.method == QLatin1String("checkSpelling")) {
        CheckSpellingNative(reply, spelling, WideToUtf8(StringArg(&args, QStringLiteral("word"))),
                            WideToUtf8(LanguageArg(args)));
        return reply;
    }
    // Items that are not text count as empty words, so the flags still line up with the list.
    QStringList words;
    const auto it = args.find(QStringLiteral("words"));
    if (const EncodableList* list = it == args.end() ? nullptr : it->second.asList()) {
        words.reserve(qsizetype(list->size()));
        for (const EncodableValue& item : *list)
            words.append(item.asString() ? *item.asString() : QString());
    }
    CheckSpellingBatchNative(reply, spelling, words, LanguageArg(args));
    return reply;
}

}  // namespace

void AnswerSpellingCall(platform::SpellChecker& spelling, const MethodCall& call,
                        std::unique_ptr<MethodResult> result) {
    if (call.method != QLatin1String("checkSpelling") && call.method != QLatin1String("checkSpellingBatch")) {
        result->notImplemented();
        return;
    }
    // Shared: the pool copies its work.
    std::shared_ptr<MethodResult> answer(std::move(result));
    SpellingThread().start([&spelling, call, answer] { answer->success(Answer(spelling, call)); });
}

void WaitForSpellingCalls() { SpellingThread().waitForDone(); }

void RegisterSpellingWindowMethods(ChannelMethodTable& table) {
    for (const QString& method : {QStringLiteral("checkSpelling"), QStringLiteral("checkSpellingBatch")})
        table.add(method, {[](RunnerWindow& window, const MethodCall& call, std::unique_ptr<MethodResult> result) {
                               AnswerSpellingCall(window.Desktop().spelling, call, std::move(result));
                           },
                           engine::ServeOn::GuiThread});
}

}  // namespace vexa::runner
