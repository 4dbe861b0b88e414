#include "app/writing/english_word_index.h"
#include "app/writing/smart_writing_engine.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <qcoro/qcorotask.h>

using namespace vexa::app;

namespace {

QList<TextRange> allWords(const QString& text) {
    QList<TextRange> words;
    for (auto it = SmartWritingEngine::englishWordPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        words.append({int(match.capturedStart()), int(match.capturedEnd())});
    }
    return words;
}

QString words(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word") + QChar(u'a' + i % 26);
    return list.join(u' ');
}

// After any edit the index holds exactly the words a full reading finds, and reads only the
// stretch around the edit.
TEST(EnglishWordIndexTest, FollowsEditsAsAFullReadingWould) {
    const QString base = QStringLiteral("one don two's three");
    struct Case {
        const char* name;
        QString before;
        QString after;
        int mostRead;
    };
    const QList<Case> cases = {
        {"typed at the end", base, base + QStringLiteral(" four"), 2},
        {"a letter joins two words", base, QStringLiteral("one donx two's three"), 2},
        {"an apostrophe and letters grow a word", QStringLiteral("one don ' two"),
         QStringLiteral("one don't ' two"), 2},
        {"a word split", base, QStringLiteral("one d on two's three"), 3},
        {"deleted at the start", base, base.mid(4), 1},
        {"the same text again", base, base, 1},
        {"all gone", base, QString(), 0},
        {"typed into the middle of a long text", words(600), words(300) + QStringLiteral(" teh ") + words(600).mid(words(300).size() + 1), 3},
        {"typography apostrophe", QStringLiteral("it is"), QStringLiteral("it\u2019s is"), 2},
    };
    for (const Case& c : cases) {
        EnglishWordIndex index;
        ASSERT_TRUE(QCoro::waitFor(index.follow(c.before, {}))) << c.name;
        ASSERT_TRUE(QCoro::waitFor(index.follow(c.after, {}))) << c.name;
        EXPECT_EQ(index.words(), allWords(c.after)) << c.name;
        EXPECT_EQ(index.text(), c.after) << c.name;
        EXPECT_LE(index.lastWordsRead(), c.mostRead) << c.name;
    }
}

TEST(EnglishWordIndexTest, AnOvertakenFollowLeavesTheIndexAsItWas) {
    EnglishWordIndex index;
    const QString first = words(10);
    ASSERT_TRUE(QCoro::waitFor(index.follow(first, {})));
    const QString longer = words(3 * EnglishWordIndex::kWordsPerSlice);
    EXPECT_FALSE(QCoro::waitFor(index.follow(longer, [] { return true; })));
    EXPECT_EQ(index.text(), first);
    EXPECT_EQ(index.words(), allWords(first));
}

}  // namespace
