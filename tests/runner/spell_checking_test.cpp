#include "platform/sim/sim_spell_checker.h"
#include "runner/spell_checking.h"
#include "tests/runner/window_method_harness.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace vexa::runner;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::sim::SimSpellChecker;

namespace {

EncodableMap check(SimSpellChecker& spelling, const QString& word, const QString& language = "en-US") {
    EncodableMap reply;
    CheckSpellingNative(reply, spelling, word.toStdString(), language.toStdString());
    return reply;
}

EncodableMap answer(bool supported, bool misspelled, QStringList suggestions = {}) {
    EncodableList list;
    for (const QString& s : suggestions)
        list.emplace_back(s);
    return {{"supported", supported}, {"misspelled", misspelled}, {"suggestions", list}};
}

}  // namespace

TEST(SpellingCapitals, RuleByLettersAndLength) {
    const struct {
        const char* word;
        CapitalsRule rule;
    } cases[] = {
        {"HELO", CapitalsRule::AllCapitals},
        {"HEL", CapitalsRule::AsIs},  // three units: checked as it is
        {"ESPAÑA", CapitalsRule::AllCapitals},
        {"A1B-", CapitalsRule::AllCapitals},  // every unit counts toward the length
        {"1234", CapitalsRule::AsIs},
        {"hello", CapitalsRule::AsIs},
        {"Hello", CapitalsRule::AsIs},
        {"iPhone", CapitalsRule::MixedCase},
        {"McDonald", CapitalsRule::MixedCase},
        {"éCole", CapitalsRule::MixedCase},
        {"3dB", CapitalsRule::MixedCase},  // the first letter is what counts, not the first unit
        {"Ünited", CapitalsRule::AsIs},
        {"ÜNITED", CapitalsRule::AllCapitals},
        {"", CapitalsRule::AsIs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CapitalsRuleFor(QString::fromUtf8(c.word)), c.rule) << c.word;
}

TEST(CheckSpelling, MisspelledWordGetsSuggestions) {
    SimSpellChecker spelling;
    EXPECT_EQ(check(spelling, "helo"), answer(true, true, {"hello", "help"}));
    EXPECT_EQ(check(spelling, "hello"), answer(true, false));
    check(spelling, "1234");
    EXPECT_EQ(spelling.checkedWords().last(), "1234") << "a word without letters is checked as it is";
}

TEST(CheckSpelling, AllCapitalsAreCheckedLoweredAndAnsweredInCapitals) {
    SimSpellChecker spelling;
    spelling.addWords("es-ES", {"españa"});
    spelling.addWords("de-DE", {"straße"});

    EXPECT_EQ(check(spelling, "HELO"), answer(true, true, {"HELLO", "HELP"}));
    EXPECT_EQ(check(spelling, "ESPAÑA", "es-ES"), answer(true, false));
    // Full case mapping both ways: ß comes back as SS.
    EXPECT_EQ(check(spelling, "STRAE", "de-DE"), answer(true, true, {"STRASSE"}));
    EXPECT_EQ(check(spelling, "HEL"), answer(true, true, {"help"})) << "three units: checked as it is";
    EXPECT_EQ(spelling.checkedWords(), (QStringList{"helo", "españa", "strae", "HEL"}));
}

TEST(CheckSpelling, MixedCaseIsNeverReportedOrChecked) {
    SimSpellChecker spelling;
    EXPECT_EQ(check(spelling, "iPhoen"), answer(true, false));
    EXPECT_EQ(check(spelling, "HeLlo"), answer(true, false));
    EXPECT_TRUE(spelling.checkedWords().isEmpty());
}

TEST(CheckSpelling, UnsupportedLanguageAnswersAllThreeKeys) {
    SimSpellChecker spelling;
    EXPECT_EQ(check(spelling, "helo", "xx-XX"), answer(false, false));
    EXPECT_EQ(check(spelling, "helo", "en-us"), answer(false, false)) << "tags compare exactly";
}

TEST(CheckSpelling, AtMostEightSuggestionsInTheCheckersOrder) {
    SimSpellChecker spelling;
    spelling.addWords(
        "xx", {"bat", "cab", "can", "cap", "car", "cart", "cast", "chat", "coat", "cut", "eat", "fat"});
    EXPECT_EQ(check(spelling, "cat", "xx"),
              answer(true, true, {"bat", "cab", "can", "cap", "car", "cart", "cast", "chat"}));
}

TEST(CheckSpellingBatch, OneFlagPerWordByTheRulesOfOneWordWithoutSuggestions) {
    SimSpellChecker spelling;
    EncodableMap reply;
    CheckSpellingBatchNative(reply, spelling, {"hello", "helo", "HELO", "HELP", "iPhoen", "Hello", "wrod", ""},
                             "en-US");
    EXPECT_EQ(reply, (EncodableMap{{"supported", true},
                                   {"misspelled", EncodableList{false, true, true, false, false, false, true, false}}}));
    EXPECT_FALSE(spelling.checkedWords().contains("iPhoen")) << "mixed case is never checked";
    EXPECT_TRUE(spelling.checkedWords().contains("helo")) << "capitals are checked lowered";

    reply.clear();
    CheckSpellingBatchNative(reply, spelling, {"helo"}, "xx-XX");
    EXPECT_EQ(reply, (EncodableMap{{"supported", false}, {"misspelled", EncodableList{}}}));
}

TEST(CheckSpellingMethod, BothFormsAnswerFromTheSpellingThreadInArrivalOrder) {
    vexa::test::WindowMethodHarness h;
    RegisterSpellingWindowMethods(h.table);
    EXPECT_EQ(h.callMap("checkSpellingBatch",
                        EncodableMap{{"words", EncodableList{"helo", std::int32_t(7), "hello"}}, {"language", ""}}),
              (EncodableMap{{"supported", true}, {"misspelled", EncodableList{true, false, false}}}))
        << "an item that is not text reads as an empty word, so the flags stay in line";
    EXPECT_EQ(h.callMap("checkSpellingBatch", EncodableValue(std::int32_t(3))),
              (EncodableMap{{"supported", true}, {"misspelled", EncodableList{}}}));

    // Many calls handed over at once are answered one at a time, in order.
    std::vector<QString> answered;
    std::mutex lock;
    for (const char* word : {"helo", "hello", "wrod"})
        h.table.dispatch(h.window, {"checkSpelling", EncodableMap{{"word", word}}},
                         std::make_unique<vexa::engine::MethodResult>([&, word](const QByteArray&) {
                             std::lock_guard guard(lock);
                             answered.push_back(word);
                         }));
    WaitForSpellingCalls();
    EXPECT_EQ(answered, (std::vector<QString>{"helo", "hello", "wrod"}));
}

TEST(CheckSpellingMethod, EmptyOrMissingLanguageMeansAmericanEnglish) {
    vexa::test::WindowMethodHarness h;
    RegisterSpellingWindowMethods(h.table);
    EXPECT_EQ(h.table.placement("checkSpelling", vexa::engine::ServeOn::Worker),
              vexa::engine::ServeOn::GuiThread);

    EXPECT_EQ(h.callMap("checkSpelling", EncodableMap{{"word", "helo"}}),
              answer(true, true, {"hello", "help"}));
    EXPECT_EQ(h.callMap("checkSpelling", EncodableMap{{"word", "helo"}, {"language", ""}}),
              answer(true, true, {"hello", "help"}));
    EXPECT_EQ(h.callMap("checkSpelling", EncodableMap{{"word", "helo"}, {"language", "fr-FR"}}),
              answer(false, false));
    // Not a map: an empty word in American English.
    EXPECT_EQ(h.callMap("checkSpelling", EncodableValue(std::int32_t(3))), answer(true, false));
}
