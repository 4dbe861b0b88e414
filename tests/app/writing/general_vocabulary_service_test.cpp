#include "app/writing/general_vocabulary_service.h"

#include "app/kit/service_error.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vexa::app;

namespace {

QString shippedAsset() { return vexa::test::sourceDir() + QStringLiteral("/assets/dict/en_general_30k.tsv"); }

class GeneralVocabularyServiceTest : public ::testing::Test {
protected:
    QString writeAsset(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("vocabulary.tsv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    QTemporaryDir dir;
};

// The service trusts the file's order; this is where the order is checked.
TEST_F(GeneralVocabularyServiceTest, TheShippedAssetIsSortedAndWellFormed) {
    QFile file(shippedAsset());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << shippedAsset().toStdString();
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.endsWith('\n'));
    EXPECT_FALSE(bytes.contains('\r'));
    const QStringList lines = QString::fromUtf8(bytes).chopped(1).split(QLatin1Char('\n'));
    EXPECT_GE(lines.size(), 28000);
    EXPECT_LE(lines.size(), 34000);

    const QRegularExpression shape(QStringLiteral("^[a-z]+(?:'[a-z]+)?\\t(?:0|1)\\.\\d+$"));
    QString previous;
    for (const QString& line : lines) {
        ASSERT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
        const QString word = line.section(QLatin1Char('\t'), 0, 0);
        const double score = line.section(QLatin1Char('\t'), 1).toDouble();
        ASSERT_GT(score, 0.0) << line.toStdString();
        ASSERT_LE(score, 1.0) << line.toStdString();
        // Strictly ascending UTF-16 code-unit order, so no word appears twice.
        ASSERT_LT(previous, word) << previous.toStdString() << " / " << word.toStdString();
        previous = word;
    }

    // The shared instance reads every line of it.
    GeneralVocabularyService::setAssetPath(shippedAsset());
    GeneralVocabularyService& shared = GeneralVocabularyService::instance();
    shared.load();
    EXPECT_EQ(shared.size(), lines.size());
    EXPECT_EQ(&shared, &GeneralVocabularyService::instance());
    for (const char* word : {"the", "The ", "because", "don't", "it's"})
        EXPECT_TRUE(shared.containsExact(QString::fromUtf8(word))) << word;
    const QStringList th = shared.suggest(QStringLiteral("th"), 5);
    ASSERT_EQ(th.size(), 5);
    for (const QString& word : th)
        EXPECT_TRUE(word.startsWith(QStringLiteral("th")) && word.size() > 2) << word.toStdString();
}

// Every two-letter beginning of the shipped asset with the five words offered for it, as
// recorded from the service: a faster load must not change a single answer.
TEST_F(GeneralVocabularyServiceTest, TheShippedAssetAnswersEveryBeginningAsRecorded) {
    QFile recorded(vexa::test::sourceDir() +
                   QStringLiteral("/tests/fixtures/vocabulary/en_general_30k_top5.tsv"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 200);

    GeneralVocabularyService vocabulary(shippedAsset());
    vocabulary.load();
    for (const QString& line : lines) {
        const QString prefix = line.section(QLatin1Char('\t'), 0, 0);
        const QStringList expected =
            line.section(QLatin1Char('\t'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_EQ(vocabulary.suggest(prefix, 5), expected) << prefix.toStdString();
        for (const QString& word : expected)
            EXPECT_TRUE(vocabulary.containsExact(word)) << word.toStdString();
    }
}

TEST_F(GeneralVocabularyServiceTest, SuggestionsGoByScoreThenLengthThenCodeUnits) {
    GeneralVocabularyService vocabulary(writeAsset("the\t0.9\nthen\t0.5\ntheory\t0.5\nthey\t0.5\n"));
    EXPECT_TRUE(vocabulary.suggest(QStringLiteral("the"), 5).isEmpty());  // not loaded yet
    EXPECT_FALSE(vocabulary.containsExact(QStringLiteral("the")));
    vocabulary.load();

    const struct {
        const char* prefix;
        int limit;
        QStringList expected;
    } cases[] = {
        {"the", 5, {"then", "they", "theory"}},
        {" THE ", 2, {"then", "they"}},
        {"th", 5, {"the", "then", "they", "theory"}},
        {"t", 5, {}},
        {"the", 0, {}},
        {"the", -1, {}},
        {"they", 5, {}},
        {"x", 5, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vocabulary.suggest(QString::fromUtf8(c.prefix), c.limit), c.expected)
            << c.prefix << c.limit;

    EXPECT_TRUE(vocabulary.containsExact(QStringLiteral("The ")));
    EXPECT_FALSE(vocabulary.containsExact(QStringLiteral("th")));
    EXPECT_FALSE(vocabulary.containsExact(QStringLiteral("  ")));
}

TEST_F(GeneralVocabularyServiceTest, LoadingSkipsBadLinesAndClampsScores) {
    // Sorted by the lower-cased words; scores show through the suggestion order.
    GeneralVocabularyService vocabulary(writeAsset("\tzzlead\t0.9\n"
                                                   "zzcr\t0.55\r\n"
                                                   "zzexp\t6e-1\n"
                                                   "zzhigh\t7\n"
                                                   "zzlow\t-2\n"
                                                   "zzmid\t 0.5 \n"
                                                   "zznan\tNaN\n"
                                                   "zznotab 0.9\n"
                                                   "zznum\tabc\n"
                                                   "\n"
                                                   "   \t0.9\n"
                                                   "ZZUpper\t0.7\n"
                                                   " ZZ\xC3\x89te\t0.65"));
    vocabulary.load();
    EXPECT_EQ(vocabulary.size(), 8);
    EXPECT_EQ(vocabulary.suggest(QStringLiteral("zz"), 10),
              (QStringList{"zznan", "zzhigh", "zzupper", QStringLiteral("zz\u00E9te"), "zzexp", "zzcr",
                           "zzmid", "zzlow"}));
    EXPECT_TRUE(vocabulary.containsExact(QStringLiteral("ZZUPPER")));
    EXPECT_TRUE(vocabulary.containsExact(QStringLiteral("zz\u00C9TE")));
    EXPECT_FALSE(vocabulary.containsExact(QStringLiteral("zznotab")));
}

TEST_F(GeneralVocabularyServiceTest, WordsBeyondTheBasicPlaneStayInThePrefixRange) {
    // U+1F600 is a surrogate pair, which sorts after every other BMP letter.
    GeneralVocabularyService vocabulary(
        writeAsset(QStringLiteral("ab\t0.4\nabc\t0.5\nab\U0001F600\t0.9\nac\t1\n").toUtf8()));
    vocabulary.load();
    EXPECT_EQ(vocabulary.suggest(QStringLiteral("ab"), 5),
              (QStringList{QStringLiteral("ab\U0001F600"), "abc"}));
    EXPECT_TRUE(vocabulary.containsExact(QStringLiteral("ab\U0001F600")));
}

TEST_F(GeneralVocabularyServiceTest, AMissingAssetFailsAndALaterLoadTriesAgain) {
    const QString path = dir.filePath(QStringLiteral("later.tsv"));
    GeneralVocabularyService vocabulary(path);
    EXPECT_THROW(vocabulary.load(), FileSystemError);
    EXPECT_FALSE(vocabulary.isLoaded());
    EXPECT_TRUE(vocabulary.suggest(QStringLiteral("wo"), 5).isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("word\t0.5\nwords\t0.5\n");
    file.close();
    vocabulary.load();
    EXPECT_TRUE(vocabulary.isLoaded());
    EXPECT_EQ(vocabulary.suggest(QStringLiteral("wo"), 5), (QStringList{"word", "words"}));
}

}  // namespace
