#include "app/writing/spelling_service.h"

#include "platform/clock.h"
#include "tests/app/support/scripted_runner.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace vexa::app;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using namespace std::chrono_literals;

namespace {

EncodableValue text(const char* s) { return EncodableValue(QString::fromUtf8(s)); }

class SpellingServiceTest : public ::testing::Test {
protected:
    SpellingResult check(const QString& word, const QString& language = QStringLiteral("en-US")) {
        return QCoro::waitFor(service.check(word, language));
    }

    vexa::test::ScriptedRunner runner{vexa::engine::kWindowChannel};
    vexa::platform::ManualClock clock;
    SpellingService service{&runner.app, clock};
};

TEST_F(SpellingServiceTest, WordsOfOneCharacterAreCorrectWithoutAskingTheRunner) {
    for (const char* word : {"a", "  b  ", "", "   ", "\u00e9"}) {
        EXPECT_EQ(check(QString::fromUtf8(word)), (SpellingResult{true, false, {}})) << word;
    }
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(SpellingServiceTest, SendsTheWordUntrimmedWithItsLanguage) {
    runner.replyWith(
        EncodableMap{{QStringLiteral("supported"), true}, {QStringLiteral("misspelled"), false}});
    EXPECT_EQ(check(QStringLiteral(" Helo "), QStringLiteral("es-ES")), (SpellingResult{true, false, {}}));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("checkSpelling"));
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{QStringLiteral("word"), text(" Helo ")},
                                                   {QStringLiteral("language"), text("es-ES")}}));
}

TEST_F(SpellingServiceTest, RepliesBecomeResults) {
    EncodableList twelveAndANumber;
    QStringList firstEight;
    for (int i = 1; i <= 12; ++i) {
        const QString s = QStringLiteral("s%1").arg(i);
        twelveAndANumber.push_back(EncodableValue(s));
        if (i == 3)
            twelveAndANumber.push_back(EncodableValue(std::int32_t{7}));
        if (i <= 8)
            firstEight << s;
    }
    const auto map = [](bool supported, bool misspelled, EncodableValue suggestions) {
        EncodableMap m{{QStringLiteral("supported"), supported}, {QStringLiteral("misspelled"), misspelled}};
        if (!suggestions.isNull())
            m[QStringLiteral("suggestions")] = suggestions;
        return EncodableValue(m);
    };
    const struct {
        const char* name;
        EncodableValue reply;
        SpellingResult expected;
    } cases[] = {
        {"twelve strings and a number",
         map(true, true, EncodableValue(twelveAndANumber)),
         {true, true, firstEight}},
        {"no suggestions key", map(true, false, {}), {true, false, {}}},
        {"null reply", EncodableValue(), {false, false, {}}},
        {"not a map", text("yes"), {false, false, {}}},
        {"suggestions not a list", map(true, true, text("word")), {false, false, {}}},
        {"flags that are not booleans",
         EncodableValue(EncodableMap{{QStringLiteral("supported"), std::int32_t{1}},
                                     {QStringLiteral("misspelled"), text("true")},
                                     {QStringLiteral("suggestions"), EncodableList{text("x")}}}),
         {false, false, {QStringLiteral("x")}}},
    };
    for (const auto& c : cases) {
        runner.replyWith(c.reply);
        EXPECT_EQ(check(QStringLiteral("wrod")), c.expected) << c.name;
    }
}

TEST_F(SpellingServiceTest, FailedCallsReadAsUnsupported) {
    runner.replyError(QStringLiteral("E"), QStringLiteral("broken"));
    EXPECT_EQ(check(QStringLiteral("wrod")), SpellingResult{});
    runner.replyNotImplemented();
    EXPECT_EQ(check(QStringLiteral("wrod")), SpellingResult{});
    runner.removeHandler();
    EXPECT_EQ(check(QStringLiteral("wrod")), SpellingResult{});
    SpellingService noChannel(nullptr, clock);
    EXPECT_EQ(QCoro::waitFor(noChannel.check(QStringLiteral("wrod"))), SpellingResult{});
}

TEST_F(SpellingServiceTest, ARunnerSlowerThanThreeSecondsReadsAsUnsupported) {
    const EncodableValue correct(EncodableMap{{QStringLiteral("supported"), true}});
    runner.replyWith(correct);
    runner.holdReplies = true;

    QCoro::Task<SpellingResult> late = service.check(QStringLiteral("wrod"));
    runner.waitForCalls(1);
    clock.advance(2999ms);
    EXPECT_FALSE(late.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(late.isReady());
    EXPECT_EQ(QCoro::waitFor(late), SpellingResult{});
    // The reply that finally comes finds the check already answered.
    runner.held.front()->success(correct);

    QCoro::Task<SpellingResult> inTime = service.check(QStringLiteral("wrod"));
    runner.waitForCalls(2);
    clock.advance(2900ms);
    runner.held.back()->success(correct);
    EXPECT_EQ(QCoro::waitFor(inTime), (SpellingResult{true, false, {}}));
    EXPECT_EQ(clock.pendingDelays(), 0) << "the reply ends its time limit";
}

// A runner that answers batches: the words of `misspelled` are misspelled, every other is not.
EncodableMap batchAnswer(const EncodableMap& arguments, const QStringList& misspelled) {
    EncodableList flags;
    for (const EncodableValue& word : *arguments.at(QStringLiteral("words")).asList())
        flags.emplace_back(misspelled.contains(*word.asString()));
    return {{QStringLiteral("supported"), true}, {QStringLiteral("misspelled"), flags}};
}

TEST_F(SpellingServiceTest, ManyWordsGoInOneCallAndComeBackAsFlagsInTheirOrder) {
    runner.answer = [](const vexa::engine::MethodCall& call, vexa::engine::MethodResult& result) {
        result.success(batchAnswer(*call.arguments.asMap(), {QStringLiteral("teh"), QStringLiteral("HELO")}));
    };
    const QList<SpellingResult> results = QCoro::waitFor(service.checkMany(
        {QStringLiteral("teh"), QStringLiteral("a"), QStringLiteral("good"), QStringLiteral(" x "),
         QStringLiteral("HELO")},
        QStringLiteral("es-ES")));
    const SpellingResult right{true, false, {}}, wrong{true, true, {}};
    EXPECT_EQ(results, (QList<SpellingResult>{wrong, right, right, right, wrong}));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("checkSpellingBatch"));
    EXPECT_EQ(runner.argumentsOf(0),
              (EncodableMap{{QStringLiteral("words"), EncodableList{text("teh"), text("good"), text("HELO")}},
                            {QStringLiteral("language"), text("es-ES")}}))
        << "words of one character are not sent";

    // A list longer than one call holds goes in several, in order.
    QStringList many;
    for (int i = 0; i <= SpellingService::kMaxWordsPerCall; ++i)
        many << (i == SpellingService::kMaxWordsPerCall ? QStringLiteral("teh") : QStringLiteral("good"));
    const QList<SpellingResult> split = QCoro::waitFor(service.checkMany(many));
    ASSERT_EQ(runner.calls.size(), 3u);
    EXPECT_EQ(runner.argumentsOf(2).at(QStringLiteral("words")).asList()->size(), 1u);
    EXPECT_EQ(split.size(), many.size());
    EXPECT_EQ(split.front(), right);
    EXPECT_EQ(split.back(), wrong);
}

TEST_F(SpellingServiceTest, ABatchThatFailsOrComesLateReadsAsUnsupportedForEachWord) {
    const QStringList words{QStringLiteral("teh"), QStringLiteral("a"), QStringLiteral("good")};
    const QList<SpellingResult> failed{SpellingResult{}, SpellingResult{true, false, {}}, SpellingResult{}};
    const struct {
        const char* name;
        EncodableValue reply;
    } cases[] = {
        {"no checker for the language",
         EncodableMap{{QStringLiteral("supported"), false}, {QStringLiteral("misspelled"), EncodableList{}}}},
        {"one flag short",
         EncodableMap{{QStringLiteral("supported"), true}, {QStringLiteral("misspelled"), EncodableList{true}}}},
        {"flags not a list", EncodableMap{{QStringLiteral("supported"), true}, {QStringLiteral("misspelled"), true}}},
        {"not a map", text("yes")},
    };
    for (const auto& c : cases) {
        runner.replyWith(c.reply);
        EXPECT_EQ(QCoro::waitFor(service.checkMany(words)), failed) << c.name;
    }
    runner.replyError(QStringLiteral("E"), QStringLiteral("broken"));
    EXPECT_EQ(QCoro::waitFor(service.checkMany(words)), failed);
    SpellingService noChannel(nullptr, clock);
    EXPECT_EQ(QCoro::waitFor(noChannel.checkMany(words)), failed);

    runner.holdReplies = true;
    const std::size_t before = runner.calls.size();
    QCoro::Task<QList<SpellingResult>> late = service.checkMany(words);
    runner.waitForCalls(before + 1);
    clock.advance(SpellingService::kReplyLimit);
    ASSERT_TRUE(late.isReady());
    EXPECT_EQ(QCoro::waitFor(late), failed);
}

}  // namespace
