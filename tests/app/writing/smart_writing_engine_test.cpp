#include "app/writing/smart_writing_engine.h"

#include "app/writing/general_vocabulary_service.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vexa::app;

QT_BEGIN_NAMESPACE
QT_END_NAMESPACE

namespace vexa::app {
static void PrintTo(const TextRange& r, std::ostream* os) { *os << '(' << r.start << ", " << r.end << ')'; }
static void PrintTo(const BasicGrammarIssue& i, std::ostream* os) {
    PrintTo(i.range, os);
    *os << " -> \"" << i.replacement.toStdString() << '"';
}
static void PrintTo(const ReviewGrammarIssue& i, std::ostream* os) {
    PrintTo(i.range, os);
    *os << " -> \"" << i.replacement.toStdString() << "\" " << i.message.toStdString();
}
}  // namespace vexa::app

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

QStringList list(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

TEST(SmartWritingEngineTest, WordAtTheCaret) {
    const std::optional<TextRange> none;
    const struct {
        const char* text;
        int offset;
        std::optional<TextRange> word;
    } cases[] = {
        {"Hello world", 0, TextRange{0, 5}},
        {"Hello world", 3, TextRange{0, 5}},
        {"Hello world", 5, TextRange{0, 5}},   // right after a word
        {"Hello world", 6, TextRange{6, 11}},  // right before a word
        {"Hello world", -4, TextRange{0, 5}},
        {"Hello world", 99, TextRange{6, 11}},
        {"a  b", 2, none},  // between two spaces
        {"", 0, none},
        {"don’t stop", 3, TextRange{0, 5}},
        {"it's", 4, TextRange{0, 4}},
        {"well-known", 2, TextRange{0, 4}},
        {"well-known", 4, TextRange{0, 4}},
        {"well-known", 6, TextRange{5, 10}},
        {"42 apples", 1, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmartWritingEngine::wordRangeAtCursor(u(c.text), c.offset), c.word)
            << c.text << " @" << c.offset;

    // The pattern the screens walk words with.
    QStringList words;
    for (auto it = SmartWritingEngine::englishWordPattern().globalMatch(u("It's Anna’s well-known café"));
         it.hasNext();)
        words.append(it.next().captured());
    EXPECT_EQ(words, list({"It's", "Anna’s", "well", "known", "caf"}));
}

TEST(SmartWritingEngineTest, WordBeingTyped) {
    const std::optional<TrailingWord> none;
    const struct {
        const char* text;
        int caret;
        std::optional<TrailingWord> word;
    } cases[] = {
        {"hello wor", 9, TrailingWord{u("wor"), {6, 9}}},
        {"hello world", 8, TrailingWord{u("wo"), {6, 8}}},
        {"abc def", 99, TrailingWord{u("def"), {4, 7}}},
        {"hello w", 7, none},  // one letter
        {"don'", 4, none},     // an apostrophe before the caret
        {"don't", 5, none},
        {"abc1", 4, none},
        {"abc ", 4, none},
        {"", 0, none},
        {"abc", -1, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmartWritingEngine::trailingPredictionWord(u(c.text), c.caret), c.word) << c.text;
}

TEST(SmartWritingEngineTest, GeneralAndMergedCompletions) {
    QTemporaryDir dir;
    const QString asset = dir.filePath(QStringLiteral("words.tsv"));
    {
        QFile file(asset);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the\t0.9\nthen\t0.5\ntheory\t0.5\nthey\t0.5\n");
    }
    GeneralVocabularyService vocabulary(asset);
    vocabulary.load();

    const struct {
        const char* word;
        int limit;
        QStringList completions;
    } general[] = {
        // The prefix itself is never offered; equal scores go shorter first, then code-unit order.
        {"the", 5, list({"then", "they", "theory"})},
        {"The", 5, list({"then", "they", "theory"})},
        {"the", 2, list({"then", "they"})},
        {"t", 5, {}},
        {"th3", 5, {}},
        {"thé", 5, {}},
    };
    for (const auto& c : general) {
        EXPECT_EQ(SmartWritingEngine::generalPredictionCandidates(u(c.word), vocabulary, c.limit),
                  c.completions)
            << c.word;
    }

    const struct {
        QStringList personal;
        QStringList general;
        const char* prefix;
        QStringList merged;
    } merges[] = {
        // The personal spelling wins over the general one; never a sixth candidate.
        {list({"Theory", " them "}), list({"theory", "then", "they", "the", "thesis", "their"}), "the",
         list({"Theory", "them", "then", "they", "thesis"})},
        {list({"THEN"}), list({"then", "the", "th"}), "The", list({"THEN"})},
        {{}, list({"apple", "theme"}), "the", list({"theme"})},
    };
    for (const auto& c : merges)
        EXPECT_EQ(SmartWritingEngine::mergePredictionCandidates(c.personal, c.general, u(c.prefix)),
                  c.merged);
}

TEST(SmartWritingEngineTest, PhraseCompletions) {
    const struct {
        const char* language;
        const char* text;
        QStringList remainders;
    } cases[] = {
        {"English", "please",
         list({"summarize the following information.", "explain this in plain language."})},
        {"English", "Could you xPlease",
         list({"summarize the following information.", "explain this in plain language."})},
        {"English", "please ", {}},  // a trailing space prevents the match
        {"English", "I would", list({"like to know more about this."})},
        {"English", "This", list({"is another way to do it.", "is another way of doing it."})},
        {"English", "the main.", {}},
        // No word boundary is needed: "main" ends with "in", the first word of phrase 19.
        {"English", "so the main",
         list({"the future, we can improve this further.", "reason is that it works better."})},
        {"Deutsch", "so the main",
         list({"the future, we can improve this further.", "reason is that it works better."})},
        {"Español", "Por favor,",
         list({"resuma la siguiente información.", "explique esto en lenguaje sencillo."})},
        {"简体中文", "请", {}},
        {"English", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmartWritingEngine::generalPhraseCompletions(u(c.language), u(c.text)), c.remainders)
            << c.language << ": " << c.text;
    }
}

TEST(SmartWritingEngineTest, BasicGrammarRewrites) {
    EXPECT_EQ(
        SmartWritingEngine::basicGrammarIssues(u("A different types of this statements; these  statement.")),
        (QList<BasicGrammarIssue>{{{0, 17}, u("different types")},
                                  {{21, 36}, u("these statements")},
                                  {{38, 54}, u("this statement")}}));
    // Unicode spaces count as white space; word boundaries are ASCII.
    EXPECT_EQ(SmartWritingEngine::basicGrammarIssues(u("a\u00A0different\u2028types")),
              (QList<BasicGrammarIssue>{{{0, 17}, u("different types")}}));
    EXPECT_TRUE(SmartWritingEngine::basicGrammarIssues(u("adifferent types, this statementsx")).isEmpty());
}

TEST(SmartWritingEngineTest, ReviewRulesAndTheirMessages) {
    const QString has = u("Subject/verb agreement: use “has” with he, she, or it.");
    const QString goes = u("Subject/verb agreement: use “goes” with he, she, or it.");
    const QString is3 = u("Subject/verb agreement: use “is” with he, she, or it.");
    const QString are = u("Subject/verb agreement: use “are” with they, we, or you.");
    const QString have = u("Subject/verb agreement: use “have” with they, we, or you.");
    const QString am = u("Subject/verb agreement: use “am” with I.");
    const QString results = u("Number agreement: plural “results” takes “are”.");
    const QString these = u("Number agreement: these/those takes “are”.");
    const QString thisIs = u("Number agreement: “this” takes “is”.");
    const QString repeated = u("Possible accidental repeated word.");
    EXPECT_EQ(has.at(28), QChar(0x201C));
    EXPECT_EQ(has.at(32), QChar(0x201D));

    const struct {
        const char* text;
        QList<ReviewGrammarIssue> issues;
    } cases[] = {
        {"He have it", {{has, {0, 7}, u("He has")}}},
        {"and SHE  go", {{goes, {4, 11}, u("SHE goes")}}},
        {"it are", {{is3, {0, 6}, u("it is")}}},
        {"They is", {{are, {0, 7}, u("They are")}}},
        {"we has", {{have, {0, 6}, u("we have")}}},
        {"I are", {{am, {0, 5}, u("I am")}}},
        {"so i\tis", {{am, {3, 7}, u("i am")}}},
        {"The  results is", {{results, {0, 15}, u("The  results are")}}},
        {"results is", {{results, {0, 10}, u("results are")}}},
        {"Those is", {{these, {0, 8}, u("Those are")}}},
        {"This are", {{thisIs, {0, 8}, u("This is")}}},
        {"The the end", {{repeated, {0, 7}, u("The")}}},
        {"to TO and And", {{repeated, {0, 5}, u("to")}, {repeated, {6, 13}, u("and")}}},
        {"the theory, he haves, they isn't", {}},
        // Rule by rule, then in text order; overlapping findings of different rules are kept.
        {"they is. The the end. He have",
         {{has, {22, 29}, u("He has")}, {are, {0, 7}, u("they are")}, {repeated, {9, 16}, u("The")}}},
        {"these is is", {{these, {0, 8}, u("these are")}, {repeated, {6, 11}, u("is")}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmartWritingEngine::reviewGrammarIssues(u(c.text)), c.issues) << c.text;
}

TEST(SmartWritingEngineTest, AccidentalMixedCaseAndItsRepair) {
    const struct {
        const char* word;
        bool accidental;
    } words[] = {
        {"HEllo", true},  {"iPhone", true}, {"aB", true},     {"McDonald", true}, {"Hello", false},
        {"HELLO", false}, {"hello", false}, {"A", false},     {"Ab", false},      {"HEllo1", false},
        {"NÉe", false},   {"", false},      {"He-Lo", false},
    };
    for (const auto& c : words)
        EXPECT_EQ(SmartWritingEngine::hasAccidentalMixedCase(u(c.word)), c.accidental) << c.word;

    const struct {
        const char* text;
        TextRange range;
        const char* repaired;
    } repairs[] = {
        {"Hi. HEllo", {4, 9}, "Hello"},   {"say HEllo", {4, 9}, "hello"},
        {"HEllo there", {0, 5}, "Hello"}, {"Done!\n\tiPHONE", {7, 13}, "Iphone"},
        {"say HEllo", {4, 99}, "hello"},  {"say HEllo", {7, 4}, ""},
    };
    for (const auto& c : repairs)
        EXPECT_EQ(SmartWritingEngine::normalizedMixedCaseWord(c.range, u(c.text)), u(c.repaired)) << c.text;

    const struct {
        const char* text;
        int offset;
        bool start;
    } starts[] = {
        {"", 0, true},          {"abc", -1, true},   {"Hi. x", 4, true},
        {"Hi.  \t x", 7, true}, {"Hi, x", 4, false}, {"a\nb", 2, true},
        {"a\r", 2, true},       {"   x", 3, true},   {"Hi.\u00A0x", 4, false},
        {"Why? ", 99, true},    {"word", 4, false},
    };
    for (const auto& c : starts)
        EXPECT_EQ(SmartWritingEngine::isSentenceStart(u(c.text), c.offset), c.start)
            << c.text << " @" << c.offset;
}

TEST(SmartWritingEngineTest, ReplacementKeepsTheSpacing) {
    const struct {
        const char* language;
        TextRange range;
        const char* replacement;
        const char* text;
        const char* result;
    } cases[] = {
        // An insertion at a caret after a letter gets one space in front...
        {"English", {3, 3}, "world", "abc", " world"},
        {"हिन्दी", {3, 3}, "world", "abc", " world"},
        // ...except in the Chinese UIs, before punctuation, at the start, after white space.
        {"简体中文", {3, 3}, "world", "abc", "world"},
        {"繁體中文", {3, 3}, "world", "abc", "world"},
        {"English", {3, 3}, ", world", "abc", ", world"},
        {"English", {0, 0}, "world", "abc", "world"},
        {"English", {4, 4}, "world", "abc ", "world"},
        {"English", {4, 4}, "world", "abc\u00A0", "world"},
        {"English", {3, 3}, " world", "abc", " world"},
        {"English", {3, 3}, "", "abc", ""},
        // A replaced range keeps the white space it covered at either end.
        {"English", {3, 8}, "the", "say teh now", " the "},
        {"English", {3, 7}, "the", "say teh now", " the"},
        {"English", {4, 7}, "the", "say teh now", "the"},
        {"English", {3, 8}, " the", "say teh now", " the "},
        {"English", {3, 8}, "", "say teh now", ""},
        // Ranges outside the text leave the replacement alone.
        {"English", {-1, 2}, "x", "abc", "x"},
        {"English", {2, 99}, "x", "abc", "x"},
        {"English", {3, 1}, "x", "abc", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmartWritingEngine::replacementWithPreservedSpacing(u(c.language), c.range,
                                                                      u(c.replacement), u(c.text)),
                  u(c.result))
            << c.text << " / " << c.replacement;
    }
    for (const char mark : QByteArray(".,!?;:\"'`()[]{}<>/\\|@#%^&*+=~")) {
        const QString replacement = QChar::fromLatin1(mark) + QStringLiteral("x");
        EXPECT_EQ(
            SmartWritingEngine::replacementWithPreservedSpacing(u("English"), {3, 3}, replacement, u("abc")),
            replacement)
            << mark;
    }
    EXPECT_EQ(SmartWritingEngine::replacementWithPreservedSpacing(u("English"), {3, 3}, u("-x"), u("abc")),
              u(" -x"));
}

}  // namespace
