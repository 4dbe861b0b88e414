#include "platform/linux/enchant_spell_checker.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vexa::platform::linux_backend {
namespace {

class EnchantSpellCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
            GTEST_SKIP() << "hunspell-en-us is needed";
    }
    // Enchant keeps the user's own word lists under the configuration folder.
    test::TestHome home;
    EnchantSpellChecker spelling;
};

TEST_F(EnchantSpellCheckerTest, MisspelledWordHasTheRightWordAmongItsSuggestions) {
    ASSERT_TRUE(spelling.supports(QStringLiteral("en-US")));
    const std::optional<SpellCheck> helo = spelling.check(QStringLiteral("en-US"), QStringLiteral("helo"));
    ASSERT_TRUE(helo);
    EXPECT_TRUE(helo->misspelled);
    EXPECT_TRUE(helo->suggestions.contains(QStringLiteral("hello")))
        << helo->suggestions.join(',').toStdString();

    for (const char* correct : {"hello", "Hello", "world", "1234", ""}) {
        const std::optional<SpellCheck> result =
            spelling.check(QStringLiteral("en-US"), QString::fromUtf8(correct));
        ASSERT_TRUE(result) << correct;
        EXPECT_FALSE(result->misspelled) << correct;
        EXPECT_TRUE(result->suggestions.isEmpty()) << correct;
    }
}

TEST_F(EnchantSpellCheckerTest, UnknownLanguagesAreUnsupportedEveryTime) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(spelling.supports(QStringLiteral("xx-XX")));
        EXPECT_FALSE(spelling.check(QStringLiteral("xx-XX"), QStringLiteral("helo")));
    }
    EXPECT_FALSE(spelling.supports(QString()));
    // A later known language still works on the same broker.
    EXPECT_TRUE(
        spelling.check(QStringLiteral("en-US"), QStringLiteral("wrld")).value_or(SpellCheck{}).misspelled);
}

}  // namespace
}  // namespace vexa::platform::linux_backend
