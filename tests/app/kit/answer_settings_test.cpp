#include "app/kit/answer_settings.h"

#include "app/kit/app_preferences.h"
#include "platform/preference_store.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

using namespace vexa::app;
using namespace std::chrono_literals;

namespace {

class AnswerSettingsTest : public ::testing::Test {
protected:
    AnswerSettingsTest() { AppPreferences::resetForTesting(); }
    ~AnswerSettingsTest() override { AppPreferences::resetForTesting(); }

    // What another process reading the file now finds.
    static vexa::platform::PreferenceStore fromFile() { return vexa::platform::PreferenceStore(); }

    vexa::test::TestHome home;
};

}  // namespace

TEST_F(AnswerSettingsTest, BoundDefaultsToFiveMinutesAndIsKeptWithinOneToSixty) {
    EXPECT_EQ(AnswerSettings::readBound(), 5min);
    const struct {
        std::chrono::minutes given, kept;
    } cases[] = {{1min, 1min}, {12min, 12min}, {60min, 60min}, {0min, 1min}, {-3min, 1min}, {61min, 60min}};
    for (const auto& c : cases) {
        AnswerSettings::setReadBound(c.given);
        EXPECT_EQ(AnswerSettings::readBound(), c.kept) << c.given.count();
    }
    AnswerSettings::setReadBound(17min);
    EXPECT_EQ(fromFile().getInt(QStringLiteral("answerReadBoundMinutes")), 17) << "stored for other windows";
}

TEST_F(AnswerSettingsTest, ABoundWrittenOutOfRangeByHandReadsClamped) {
    AppPreferences::instance().setInt(QStringLiteral("answerReadBoundMinutes"), 1000);
    EXPECT_EQ(AnswerSettings::readBound(), 60min);
    AppPreferences::instance().setString(QStringLiteral("answerReadBoundMinutes"), QStringLiteral("ten"));
    EXPECT_EQ(AnswerSettings::readBound(), 5min) << "a value of another type is no value";
}

TEST_F(AnswerSettingsTest, InstructionIsTheDefaultUntilChangedAndABlankOneRestoresIt) {
    EXPECT_EQ(AnswerSettings::compareInstruction(), AnswerSettings::defaultCompareInstruction());
    EXPECT_FALSE(AnswerSettings::defaultCompareInstruction().trimmed().isEmpty());

    const QString own = QStringLiteral("قارن بين الإجابات.\nThen list the differences.");
    AnswerSettings::setCompareInstruction(own);
    EXPECT_EQ(AnswerSettings::compareInstruction(), own);
    EXPECT_EQ(fromFile().getString(QStringLiteral("answerCompareInstruction")), own);

    AnswerSettings::setCompareInstruction(QStringLiteral(" \n\t"));
    EXPECT_EQ(AnswerSettings::compareInstruction(), AnswerSettings::defaultCompareInstruction());
    EXPECT_FALSE(fromFile().containsKey(QStringLiteral("answerCompareInstruction")));
}

// The judge's second order goes to a conversation of its own unless the user asks for the same one.
TEST_F(AnswerSettingsTest, TheJudgesSecondOrderGoesToANewConversationUnlessAsked) {
    EXPECT_FALSE(AnswerSettings::judgeInOneConversation());
    AnswerSettings::setJudgeInOneConversation(true);
    EXPECT_TRUE(AnswerSettings::judgeInOneConversation());
    EXPECT_EQ(fromFile().getBool(QStringLiteral("answerJudgeOneConversation")), true) << "stored for other windows";
}
