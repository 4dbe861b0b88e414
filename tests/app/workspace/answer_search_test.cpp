#include "app/workspace/answer_search_index.h"

#include "app/kit/service_error.h"
#include "app/workspace/answer_search_handover.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/search_text.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace vexa::app;

namespace {

QDateTime day(int d, int hour = 10) { return QDateTime(QDate(2025, 3, d), QTime(hour, 0)); }

// A world of projects in a temporary folder, written through the Bridge workbook's own writer.
class AnswerSearch : public ::testing::Test {
protected:
    QString root() const { return m_home.path() + QStringLiteral("/projects"); }
    QString folder(const QString& project) const { return root() + u'/' + project; }
    QString workbook(const QString& project) const {
        return folder(project) + QStringLiteral("/VexaAI/Bridge.xlsx");
    }

    ExcelRepository::Target target(const QString& project, const QDateTime& at) const {
        QDir().mkpath(folder(project) + QStringLiteral("/VexaAI"));
        return {workbook(project), project, at};
    }
    void givenTurn(const QString& project, qint64 number, const QString& prompt, const QDateTime& at,
                   const QString& provider = QStringLiteral("ChatGPT"), const QString& tag = {}) {
        ConversationTurn turn(prompt, provider, QString(), {.threadNumber = number, .chatTag = tag});
        ExcelRepository::saveSessionTo(target(project, at), {}, QStringLiteral("s"), QString(), {turn});
    }
    void givenAnswer(const QString& project, qint64 number, const QString& provider, const QString& text,
                     const QDateTime& at) {
        TurnAnswer answer;
        answer.threadNumber = number;
        answer.provider = provider;
        answer.text = text;
        answer.readAt = at;
        ExcelRepository::saveAnswerTo(target(project, at), answer);
    }
    QList<SearchProject> projects() const {
        return answer_search_sources::listProjects(std::nullopt, QString(), root());
    }
    SearchUpdateReport update() { return m_index.update(projects()); }
    // "<project>#<turn>/<ai>" of each hit, in order.
    QStringList found(const QString& query, const SearchFilters& filters = {}) {
        QStringList keys;
        for (const SearchHit& hit : m_index.search(query, filters))
            keys.append(QStringLiteral("%1#%2/%3").arg(hit.project).arg(hit.turn).arg(hit.ai));
        return keys;
    }

    vexa::test::TestHome m_home;
    AnswerSearchIndex m_index{AnswerSearchIndex::defaultPath()};
};

TEST(AnswerSearchModules, SqliteHasTheFullTextModuleAndBothTokenizers) {
    EXPECT_EQ(AnswerSearchIndex::missingModules(), QString());
}

// What the index is given of a text: folded words, each character of a script without spaces a word
// of its own, each run of them begun by the run mark (written "|" here).
TEST(AnswerSearchText, IndexedTextFoldsWordsAndSpellsUnspacedRunsOut) {
    const struct {
        const char* text;
        const char* words;
    } cases[] = {
        {"Résumé ABC", "resume abc"},
        {"中文abc日本", "| 中 文 abc | 日 本"},
        {"中文。日本", "| 中 文 。 | 日 本"},
        {"Ｆｕｌｌ ﬁne", "full fine"},
        {"أَحْمَد إسلام", "احمد اسلام"},
        {"\xF0\xA0\x80\x80x", "| \xF0\xA0\x80\x80 x"},
        // The mark itself in a kept text is a blank, never a word of its own.
        {"a\xEE\x80\x80"
         "b",
         "a b"},
    };
    for (const auto& c : cases) {
        const QString words = search_text::indexedText(QString::fromUtf8(c.text)).simplified();
        EXPECT_EQ(words, QString::fromUtf8(c.words).replace(u'|', search_text::kRunMark)) << c.text;
    }
}

TEST_F(AnswerSearch, QueriesAcrossScriptsFindTheirTurns) {
    givenTurn("Alpha", 1, "Write a summary", day(1));
    givenAnswer("Alpha", 1, "ChatGPT", "Le résumé du Café de Flore, ouvert en 1887.", day(1));
    givenAnswer("Alpha", 1, "Claude", "مَكْتَبَةٌ كَبِيرَةٌ في المدينة، قال أحمد عن إسلام", day(2));
    givenAnswer("Alpha", 1, "Gemini", "我们使用中文搜索引擎。日本語も少し。", day(3));
    givenTurn("Alpha", 2, "हिन्दी भाषा में खोज कैसे करें", day(4), "Claude", "hindi-tag");
    givenAnswer("Alpha", 2, "ChatGPT", "Call std::vector<int>::push_back(x); then x->y != z and C++ rocks.",
                day(4));
    givenAnswer("Alpha", 2, "Gemini", "The quick brown fox sleeps near the lazy dog.", day(5));
    ASSERT_TRUE(update().unreadable.isEmpty());

    const QString resume = "Alpha#1/ChatGPT", arabic = "Alpha#1/Claude", chinese = "Alpha#1/Gemini";
    const QString hindi = "Alpha#2/Claude", code = "Alpha#2/ChatGPT", fox = "Alpha#2/Gemini";
    const struct {
        const char* query;
        QStringList hits;
    } cases[] = {
        {"resume", {resume}},
        {"RÉSUMÉ cafe", {resume}},
        {"Résumé*", {resume}},
        {"مكتبة كبيرة", {arabic}},  // without marks
        {"مَكْتَبَةٌ", {arabic}},        // with marks
        {"احمد اسلام", {arabic}},   // bare alef for hamza above and below
        {"آحمد", {arabic}},         // alef with madda
        {"中文", {chinese}},        // two characters
        {"文", {chinese}},
        {"擎日", {}},  // the end of one run and the start of the next
        {"文中", {}},
        {"搜索引擎", {chinese}},
        {"中文 引擎", {chinese}},
        {"日本語", {chinese}},
        {"韩国", {}},
        {"हिन्दी", {hindi}},
        {"भाषा खोज", {hindi}},
        {"hindi-tag", {hindi}},  // tags are searched
        {"std::vector<int>", {code}},
        {"push_back(x)", {code}},
        {"x->y", {code}},
        {"\"quick brown\"", {fox}},
        {"\"brown quick\"", {}},
        {"qui*", {fox}},
        {"fox -dog", {fox}},
        {"fox NEAR dog", {fox}},  // NEAR is a word here
        {"fox AND dog", {}},      // so is AND: the text has none
        {"fox (", {fox}},
        {"\"fox", {fox}},
        {"fox) \"", {fox}},
        {"fox OR cat", {}},  // OR too
        {"( ) \" * - :", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.query)), c.hits) << c.query;
}

TEST_F(AnswerSearch, HostileAndHugeQueriesAnswerWithoutError) {
    givenAnswer("Alpha", 1, "ChatGPT", "Tables and chairs", day(1));
    update();
    QString pasted;
    while (pasted.size() < 10000)
        pasted += QStringLiteral("chairs \"( NEAR/3 ");
    EXPECT_EQ(found(pasted), QStringList());
    EXPECT_EQ(found(QStringLiteral("chairs ") + QString(10000, u'(')), QStringList{"Alpha#1/ChatGPT"});
    EXPECT_EQ(found(QStringLiteral("'; DROP TABLE docs; --")), QStringList());
    EXPECT_EQ(found(QStringLiteral("tables")), QStringList{"Alpha#1/ChatGPT"});
}

// In the search field the word being typed is a prefix until a space follows it; from a terminal the
// words are taken as written.
TEST_F(AnswerSearch, TheWordBeingTypedIsAPrefixOnlyAsTyped) {
    givenAnswer("Alpha", 1, "ChatGPT", "A weekend in Lisbon, then the new york marathon.", day(1));
    givenAnswer("Alpha", 2, "Claude", "Lisb is no word; Lima is a city.", day(2));
    update();
    const QString lisbon = "Alpha#1/ChatGPT", both = "Alpha#2/Claude";
    SearchFilters typed;
    typed.mode = search_text::QueryMode::AsTyped;
    const struct {
        const char* query;
        QStringList asTyped;
        QStringList asWritten;
    } cases[] = {
        {"Lisb", {lisbon, both}, {both}},
        {"lisbo", {lisbon}, {}},
        {"Lisb ", {both}, {both}},  // a space ends the word
        {"weekend lisb", {lisbon}, {}},
        {"lisb weekend", {}, {}},    // only the last word is a prefix
        {"\"new yo", {lisbon}, {}},  // a phrase still being typed
        {"\"new yo\"", {}, {}},      // closed: as written
        {"L", {}, {}},               // one letter is no prefix
        {"Lisbon marath", {lisbon}, {}},
        {"lim*", {both}, {both}},
    };
    for (const auto& c : cases) {
        QStringList hits = found(QString::fromUtf8(c.query), typed);
        hits.sort();
        EXPECT_EQ(hits, c.asTyped) << c.query;
        hits = found(QString::fromUtf8(c.query));
        hits.sort();
        EXPECT_EQ(hits, c.asWritten) << c.query;
    }
    // The whole word typed is marked, not the part typed.
    const QList<SearchHit> hits = m_index.search(QStringLiteral("lisbo"), typed);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].firstMark, QStringLiteral("Lisbon"));
}

TEST_F(AnswerSearch, RanksByRelevanceThenNewest) {
    givenAnswer("Alpha", 1, "ChatGPT", "lazy evaluation", day(1));
    givenAnswer("Alpha", 2, "ChatGPT", "lazy evaluation", day(3));
    givenAnswer("Alpha", 3, "ChatGPT",
                "evaluation of a long text that says lazy only once among many other words "
                "about strict languages and their compilers and runtimes",
                day(5));
    update();
    EXPECT_EQ(found("lazy evaluation"),
              (QStringList{"Alpha#2/ChatGPT", "Alpha#1/ChatGPT", "Alpha#3/ChatGPT"}));
}

TEST_F(AnswerSearch, FiltersByAiProjectAndDays) {
    givenAnswer("Alpha", 1, "ChatGPT", "orbit", day(1));
    givenAnswer("Alpha", 1, "Claude", "orbit", day(2));
    givenAnswer("Beta", 1, "Claude", "orbit", day(9));
    update();
    EXPECT_EQ(found("orbit", {.ai = "claude"}).size(), 2);
    EXPECT_EQ(found("orbit", {.project = "Beta"}), QStringList{"Beta#1/Claude"});
    EXPECT_EQ(found("orbit", {.from = QDate(2025, 3, 2), .to = QDate(2025, 3, 2)}),
              QStringList{"Alpha#1/Claude"});
    EXPECT_EQ(m_index.projects(), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(m_index.ais(), (QStringList{"ChatGPT", "Claude"}));
}

TEST_F(AnswerSearch, SnippetMarksTheWordsFoundInTheOriginalText) {
    const QString text = QString(300, u'x') + QStringLiteral(" and then the Résumé arrives, RESUME again");
    givenAnswer("Alpha", 1, "ChatGPT", text, day(1));
    update();
    const QList<SearchHit> hits = m_index.search(QStringLiteral("resume"));
    ASSERT_EQ(hits.size(), 1);
    const search_text::Snippet& s = hits[0].snippet;
    ASSERT_EQ(s.marks.size(), 2);
    EXPECT_EQ(s.text.mid(s.marks[0].first, s.marks[0].second), QStringLiteral("Résumé"));
    EXPECT_EQ(s.text.mid(s.marks[1].first, s.marks[1].second), QStringLiteral("RESUME"));
    EXPECT_EQ(hits[0].firstMark, QStringLiteral("Résumé"));
    EXPECT_LT(s.text.size(), 200);
}

// What a hit hands the Answers view to mark: the words as the answer writes them, a phrase whole,
// however far down the answer they stand.
TEST_F(AnswerSearch, AHitCarriesTheWordsToMarkAsTheAnswerWritesThem) {
    QString far;
    for (int line = 0; line < 2000; ++line)
        far += QStringLiteral("filler line %1\n").arg(line);
    givenAnswer("Alpha", 1, "ChatGPT", far + QStringLiteral("At last the Quick, Brown fox and a brown dog."),
                day(1));
    givenAnswer("Alpha", 1, "Claude", far + QStringLiteral("في مَكْتَبَةٌ كَبِيرَةٌ"), day(1));
    givenAnswer("Alpha", 1, "Gemini", far + QStringLiteral("我们使用中文搜索引擎。"), day(1));
    update();
    const struct {
        const char* query;
        const char* mark;
    } cases[] = {
        {"\"quick brown\"", "Quick, Brown"}, {"fox quick", "Quick"}, {"dog", "dog"}, {"مكتبة", "مَكْتَبَةٌ"},
        {"مكتبة كبيرة", "مَكْتَبَةٌ كَبِيرَةٌ"},      {"搜索", "搜索"},
    };
    for (const auto& c : cases) {
        const QList<SearchHit> hits = m_index.search(QString::fromUtf8(c.query));
        ASSERT_EQ(hits.size(), 1) << c.query;
        EXPECT_EQ(hits[0].firstMark, QString::fromUtf8(c.mark)) << c.query;
    }
}

// A long ranked list comes with the snippets of its first screen; the rest are made when shown.
TEST_F(AnswerSearch, SnippetsBeyondTheFirstScreenAreMadeWhenAsked) {
    for (int n = 1; n <= 3; ++n)
        givenAnswer("Alpha", n, "ChatGPT", QStringLiteral("a heron number %1").arg(n), day(n));
    update();
    SearchFilters filters;
    filters.snippets = 1;
    QList<SearchHit> hits = m_index.search(QStringLiteral("heron"), filters);
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0].snippet.text, QStringLiteral("a heron number 3"));
    EXPECT_EQ(hits[1].snippet.text, QString());
    m_index.addSnippets(QStringLiteral("heron"), hits, 1, 3);
    EXPECT_EQ(hits[1].snippet.text, QStringLiteral("a heron number 2"));
    EXPECT_EQ(hits[2].snippet.text, QStringLiteral("a heron number 1"));
    EXPECT_EQ(hits[2].firstMark, QStringLiteral("heron"));
}

TEST_F(AnswerSearch, UpdateFollowsTheFilesByTheirStamps) {
    givenAnswer("Alpha", 1, "ChatGPT", "original wording", day(1));
    givenAnswer("Beta", 1, "Claude", "beta wording", day(1));
    EXPECT_EQ(update().sourcesRead, 2);
    EXPECT_EQ(update().sourcesRead, 0) << "nothing changed, nothing read";

    // Changed by another writer (another window: nothing handed over here): the answer's text is
    // replaced in the workbook.
    givenAnswer("Alpha", 1, "ChatGPT", "revised wording", day(2));
    answer_search_sources::takeHandedOver();
    EXPECT_EQ(update().sourcesRead, 1);
    EXPECT_EQ(found("original"), QStringList());
    EXPECT_EQ(found("revised"), QStringList{"Alpha#1/ChatGPT"});

    // A project renamed: its hits carry the new name, none the old one.
    ASSERT_TRUE(QDir().rename(folder("Beta"), folder("Gamma")));
    update();
    EXPECT_EQ(found("beta"), QStringList{"Gamma#1/Claude"});

    // A workbook removed leaves no hit that opens nothing, even before the next update.
    QFile::remove(workbook("Alpha"));
    EXPECT_EQ(found("revised"), QStringList());
    update();
    EXPECT_EQ(found("wording"), QStringList{"Gamma#1/Claude"});
}

TEST_F(AnswerSearch, AnUnreadableWorkbookIsNamedAndSearchedAsLastIndexed) {
    givenAnswer("Alpha", 1, "ChatGPT", "alpha text", day(1));
    givenAnswer("Beta", 1, "Claude", "beta text", day(1));
    update();
    QFile file(workbook("Beta"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a workbook");
    file.close();
    givenAnswer("Alpha", 2, "ChatGPT", "alpha more text", day(2));
    const SearchUpdateReport report = update();
    ASSERT_EQ(report.unreadable.size(), 1);
    EXPECT_TRUE(report.unreadable[0].contains(QDir::toNativeSeparators(workbook("Beta"))))
        << report.unreadable[0].toStdString();
    EXPECT_EQ(found("text").size(), 3);
    EXPECT_EQ(update().unreadable.size(), 1)
        << "said on every update while it lasts, without reading it again";
}

// An answer this process keeps reaches the index without its workbook being read again, as long as the
// index was current with the workbook before the write; otherwise the workbook is read as ever.
TEST_F(AnswerSearch, AnAnswerKeptHereIsIndexedWithoutReadingItsWorkbookAgain) {
    givenAnswer("Alpha", 1, "ChatGPT", "first words", day(1));
    givenAnswer("Beta", 1, "Claude", "beta words", day(1));
    update();

    givenAnswer("Alpha", 2, "Claude", "a freshly kept zebra", day(2));
    SearchUpdateReport report = update();
    EXPECT_EQ(report.sourcesRead, 0);
    EXPECT_EQ(found("zebra"), QStringList{"Alpha#2/Claude"});
    givenAnswer("Alpha", 2, "Claude", "now a giraffe", day(2));
    EXPECT_EQ(update().sourcesRead, 0);
    EXPECT_EQ(found("zebra"), QStringList());
    EXPECT_EQ(found("giraffe"), QStringList{"Alpha#2/Claude"});

    // Written by another window (nothing handed over here), then here: the workbook is read whole.
    givenAnswer("Alpha", 3, "Gemini", "an ostrich", day(3));
    answer_search_sources::takeHandedOver();
    givenAnswer("Alpha", 4, "Gemini", "a penguin", day(4));
    EXPECT_EQ(update().sourcesRead, 1);
    EXPECT_EQ(found("ostrich"), QStringList{"Alpha#3/Gemini"});
    EXPECT_EQ(found("penguin"), QStringList{"Alpha#4/Gemini"});
    EXPECT_EQ(update().sourcesRead, 0) << "current again";
}

// The first page a search shows at once is the matches last indexed, unranked; the ranked list holds
// the same hits, best first.
TEST_F(AnswerSearch, AnUnrankedFirstPageIsTheMatchesLastIndexed) {
    givenAnswer("Alpha", 1, "ChatGPT", "apple pie", day(1));
    givenAnswer("Beta", 1, "Claude", "apple apple apple apple", day(2));
    update();
    givenAnswer("Alpha", 2, "Gemini", "one apple among many other words in a longer answer", day(3));
    update();
    SearchFilters quick;
    quick.ranked = false;
    quick.limit = 1;
    EXPECT_EQ(found("apple", quick), QStringList{"Alpha#2/Gemini"});
    quick.limit = 10;
    const QStringList ranked = found("apple");
    EXPECT_EQ(ranked.first(), QStringLiteral("Beta#1/Claude"));
    EXPECT_EQ(QSet<QString>(ranked.begin(), ranked.end()),
              (QSet<QString>{"Alpha#1/ChatGPT", "Beta#1/Claude", "Alpha#2/Gemini"}));
    const QStringList unranked = found("apple", quick);
    EXPECT_EQ(QSet<QString>(unranked.begin(), unranked.end()), QSet<QString>(ranked.begin(), ranked.end()));
}

// A word being typed is ranked here rather than by the full-text module; the hits and their order
// are still the module's own ranking (bm25), whole words and prefixes alike, and a short page is the
// start of the long one. The unranked first page is the newest matches, as the module finds them.
TEST_F(AnswerSearch, AWordBeingTypedIsRankedAsTheFullTextModuleRanksIt) {
    const QStringList fillers{"sunny", "corner", "deep", "watering", "tomato", "slice", "salt", "basil"};
    for (int n = 1; n <= 14; ++n) {
        QStringList words;
        // Each answer its own mix and length: no two score the same.
        for (int k = 0; k < n % 5 + 1; ++k)
            words.append(QStringList{"garden", "gardens", "garlic", "garage"}.at((n + k) % 4));
        for (int k = 0; k < n * 3; ++k)
            words.append(fillers.at((n * 7 + k) % fillers.size()));
        if (n % 3 == 0)
            words.append(QStringLiteral("sunny garlic"));
        givenAnswer(n % 2 ? "Alpha" : "Beta", n, "Claude", words.join(u' '), day(n % 28 + 1));
    }
    update();
    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(m_index.path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    // The module's own order of the rows matching `match`.
    const auto moduleOrder = [db](const QString& match, const char* order, int limit) {
        const QByteArray sql = QByteArray("SELECT rowid FROM words WHERE words MATCH ? ORDER BY ") + order +
                               " LIMIT " + QByteArray::number(limit);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &rows, nullptr);
        const QByteArray utf8 = match.toUtf8();
        sqlite3_bind_text(rows, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        QList<qint64> ids;
        while (sqlite3_step(rows) == SQLITE_ROW)
            ids.append(sqlite3_column_int64(rows, 0));
        sqlite3_finalize(rows);
        return ids;
    };
    const auto documents = [](const QList<SearchHit>& hits) {
        QList<qint64> ids;
        for (const SearchHit& hit : hits)
            ids.append(hit.document);
        return ids;
    };
    for (const char* typed : {"ga", "gar", "gard", "garden", "tomato ga", "\"sunny gar", "garlic tom",
                              "garlic", "sunny garlic "}) {
        const QString query = QString::fromUtf8(typed);
        const search_text::ParsedQuery parsed =
            search_text::parseQuery(query, search_text::QueryMode::AsTyped);
        SearchFilters all{.limit = 1000, .mode = search_text::QueryMode::AsTyped};
        const QList<qint64> ranked = documents(m_index.search(query, all));
        EXPECT_FALSE(ranked.isEmpty()) << typed;
        EXPECT_EQ(ranked, moduleOrder(parsed.wordsMatch, "bm25(words)", 1000)) << typed;
        SearchFilters page = all;
        page.limit = 3;
        EXPECT_EQ(documents(m_index.search(query, page)), ranked.first(3)) << typed;
        SearchFilters quick = page;
        quick.ranked = false;
        EXPECT_EQ(documents(m_index.search(query, quick)), moduleOrder(parsed.wordsMatch, "rowid DESC", 3))
            << typed;
    }
    // Narrowed to a project: the same order, without the other project's hits.
    const auto inBeta = [&](const QString& match) {
        QList<qint64> ids;
        for (const qint64 id : moduleOrder(match, "bm25(words)", 1000)) {
            sqlite3_stmt* row = nullptr;
            sqlite3_prepare_v2(
                db, "SELECT s.project FROM docs d JOIN sources s ON s.id = d.source WHERE d.id = ?", -1, &row,
                nullptr);
            sqlite3_bind_int64(row, 1, id);
            if (sqlite3_step(row) == SQLITE_ROW &&
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0))) == "Beta")
                ids.append(id);
            sqlite3_finalize(row);
        }
        return ids;
    };
    for (const char* typed : {"gar", "tomato ga"}) {
        const QString query = QString::fromUtf8(typed);
        SearchFilters beta{.project = "Beta", .limit = 1000, .mode = search_text::QueryMode::AsTyped};
        const QList<qint64> ranked = documents(m_index.search(query, beta));
        EXPECT_FALSE(ranked.isEmpty()) << typed;
        EXPECT_EQ(ranked, inBeta(search_text::parseQuery(query, search_text::QueryMode::AsTyped).wordsMatch))
            << typed;
    }
    // An answer kept since is ranked with its own length.
    givenAnswer("Beta", 40, "Claude", "garlic garlic", day(20));
    update();
    const QList<qint64> ranked =
        documents(m_index.search(QStringLiteral("gar"), {.mode = search_text::QueryMode::AsTyped}));
    EXPECT_EQ(ranked,
              moduleOrder(
                  search_text::parseQuery(QStringLiteral("gar"), search_text::QueryMode::AsTyped).wordsMatch,
                  "bm25(words)", 50));
    sqlite3_close(db);
}

// What stands where the index belongs: each is moved out of the way and the index built again.
TEST_F(AnswerSearch, ADamagedIndexIsBuiltAgainAndSaidOnce) {
    givenAnswer("Alpha", 1, "ChatGPT", "sturdy", day(1));
    const QString path = AnswerSearchIndex::defaultPath();
    const std::function<void()> damages[] = {
        [&] {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(8192, 'g'));
        },
        [&] { ASSERT_TRUE(QDir().mkpath(path)); },
        [&] { ASSERT_TRUE(QFile::copy(workbook("Alpha"), path)); },
    };
    int n = 0;
    for (const auto& damage : damages) {
        SCOPED_TRACE(n++);
        QDir().mkpath(QFileInfo(path).absolutePath());
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
        damage();
        AnswerSearchIndex index(path);
        EXPECT_TRUE(index.update(projects()).unreadable.isEmpty());
        EXPECT_EQ(index.search(QStringLiteral("sturdy")).size(), 1);
        EXPECT_EQ(index.takeNotice(), AnswerSearchIndex::kRebuiltNotice);
        EXPECT_EQ(index.takeNotice(), std::nullopt);
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    }
}

// A cache folder on another disk, reached through a link, is the user's choice: the index opens
// there. A link at the index itself, or at its log, would write elsewhere: it is refused and said, as
// often as it is met, and neither removed, followed nor taken for damage.
TEST_F(AnswerSearch, TheIndexOpensThroughALinkedFolderAndRefusesALinkAtItself) {
    givenAnswer("Alpha", 1, "ChatGPT", "sturdy", day(1));
    const QString path = AnswerSearchIndex::defaultPath();
    const QString cache = QFileInfo(path).absolutePath();
    const QString disk = m_home.path() + QStringLiteral("/disk2");
    // The whole cache folder, then the index's own folder in it, each a link to another folder.
    for (const QString& linked : {QFileInfo(cache).absolutePath(), cache}) {
        SCOPED_TRACE(linked.toStdString());
        QDir(linked).removeRecursively();
        QDir(disk).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(disk));
        ASSERT_TRUE(QFile::link(disk, linked));
        {
            AnswerSearchIndex index(path);
            EXPECT_TRUE(index.update(projects()).unreadable.isEmpty());
            EXPECT_EQ(index.search(QStringLiteral("sturdy")).size(), 1);
            EXPECT_EQ(index.takeNotice(), std::nullopt);
        }
        AnswerSearchIndex again(path);
        EXPECT_EQ(again.search(QStringLiteral("sturdy")).size(), 1);
        EXPECT_EQ(again.takeNotice(), std::nullopt);
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    }

    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere");
    for (const char* suffix : {"", "-wal"}) {
        SCOPED_TRACE(suffix);
        for (const char* companion : {"", "-wal", "-shm"})
            QFile::remove(path + companion);
        const QString link = path + QString::fromLatin1(suffix);
        ASSERT_TRUE(QFile::link(elsewhere, link));
        AnswerSearchIndex index(path);
        for (int look = 0; look < 2; ++look) {
            try {
                index.update(projects());
                ADD_FAILURE() << "opened through the link";
            } catch (const FileSystemError& error) {
                EXPECT_EQ(error.message(), AnswerSearchIndex::linkRefusal(link));
                EXPECT_TRUE(
                    error.message().contains(QStringLiteral("is a link where VexaAI keeps the search index")))
                    << error.message().toStdString();
            }
            EXPECT_THROW(index.search(QStringLiteral("sturdy")), FileSystemError);
        }
        EXPECT_EQ(index.takeNotice(), std::nullopt);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
        QFile::remove(link);
    }
}

// A process killed while it writes the index, part way through a file, leaves an index that answers
// with every source as before or after its own change; the next update completes it.
TEST_F(AnswerSearch, AKillDuringAnUpdateLeavesTheIndexUsable) {
    for (int p = 0; p < 6; ++p)
        givenAnswer(QStringLiteral("P%1").arg(p), 1, "ChatGPT",
                    QStringLiteral("common words of project %1").arg(p), day(1));
    for (int n = 2; n <= 3; ++n)
        givenAnswer("P2", n, "Claude", QStringLiteral("common answer %1").arg(n), day(2));
    // Updates in a child process that is killed right after writing `row` of P2's workbook.
    const auto killedInP2At = [&](int row) {
        const pid_t child = fork();
        if (child == 0) {
            AnswerSearchIndex index(AnswerSearchIndex::defaultPath());
            index.setRowWritten([&](const QString& source, int written) {
                if (source == workbook("P2") && written == row)
                    raise(SIGKILL);
            });
            index.update(projects());
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return child > 0 && WIFSIGNALED(status);
    };

    // Each look opens the index anew: no connection of this process is open while the child writes.
    const auto projectsFound = [](const char* word) {
        AnswerSearchIndex index(AnswerSearchIndex::defaultPath());
        QStringList names;
        for (const SearchHit& hit : index.search(QString::fromUtf8(word)))
            names.append(hit.project);
        names.sort();
        return names;
    };
    const auto updated = [&] {
        AnswerSearchIndex index(AnswerSearchIndex::defaultPath());
        index.update(projects());
        return index.takeNotice();
    };

    // The first build, killed inside the third workbook: the two before it are searched.
    ASSERT_TRUE(killedInP2At(1));
    EXPECT_EQ(projectsFound("common"), QStringList({"P0", "P1"}));
    EXPECT_EQ(updated(), std::nullopt);
    EXPECT_EQ(projectsFound("common").size(), 8);

    // A changed workbook, killed part way through its new rows: searched as it was before.
    for (int n = 4; n <= 6; ++n)
        givenAnswer("P2", n, "Gemini", QStringLiteral("fresh answer %1").arg(n), day(3));
    // As if another program wrote them: the update reads the workbook again.
    answer_search_sources::takeHandedOver();
    ASSERT_TRUE(killedInP2At(1));
    EXPECT_EQ(projectsFound("common").size(), 8);
    EXPECT_EQ(projectsFound("fresh"), QStringList());
    EXPECT_EQ(updated(), std::nullopt);
    EXPECT_EQ(projectsFound("fresh"), QStringList({"P2", "P2", "P2"}));
    EXPECT_EQ(projectsFound("common").size(), 8);
}

// The cache folder's disk fills up: what is indexed is still searched, and the failure said once.
TEST_F(AnswerSearch, AFullDiskKeepsTheSearchOfWhatIsIndexedAndIsSaidOnce) {
    vexa::test::SmallDisk disk(512 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    givenAnswer("Alpha", 1, "ChatGPT", "sparrow", day(1));
    AnswerSearchIndex index(disk.filePath(QStringLiteral("search_index.sqlite")));
    index.update(projects());
    ASSERT_EQ(index.search(QStringLiteral("sparrow")).size(), 1);
    QString large;
    for (int i = 0; large.size() < 3'000'000; ++i)
        large += QStringLiteral("w%1 ").arg(i);
    givenAnswer("Alpha", 2, "Claude", large + QStringLiteral(" swallow"), day(2));
    index.update(projects());
    const std::optional<QString> notice = index.takeNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->startsWith(QStringLiteral("The search index could not be updated")))
        << notice->toStdString();
    EXPECT_EQ(index.search(QStringLiteral("sparrow")).size(), 1);
    index.update(projects());
    EXPECT_EQ(index.takeNotice(), std::nullopt) << "said once";
    EXPECT_EQ(index.search(QStringLiteral("sparrow")).size(), 1);
}

// A built index on a disk that filled up since: the next open cannot make the write-ahead files, yet
// every hit is there, and only the update says it could not write.
TEST_F(AnswerSearch, ABuiltIndexOnAFullDiskStillAnswers) {
    vexa::test::SmallDisk disk(2 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    for (int n = 1; n <= 30; ++n)
        givenAnswer(QStringLiteral("P%1").arg(n % 3), n, "ChatGPT",
                    QStringLiteral("sparrow number %1").arg(n), day(1 + n % 20));
    const QString path = disk.filePath(QStringLiteral("search_index.sqlite"));
    {
        AnswerSearchIndex index(path);
        index.update(projects());
        ASSERT_EQ(index.search(QStringLiteral("sparrow")).size(), 30);
    }
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    ASSERT_GE(disk.fillLeaving(0), 0);
    givenAnswer("P1", 31, "Claude", "sparrow thirty-one", day(25));

    AnswerSearchIndex index(path);
    EXPECT_EQ(index.search(QStringLiteral("sparrow")).size(), 30);
    EXPECT_EQ(index.takeNotice(), std::nullopt);
    EXPECT_EQ(index.projects(), QStringList({"P0", "P1", "P2"}));
    index.update(projects());
    const std::optional<QString> notice = index.takeNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->endsWith(QStringLiteral("Search goes on with what is already indexed.")))
        << notice->toStdString();
    EXPECT_EQ(index.search(QStringLiteral("sparrow")).size(), 30);
    EXPECT_TRUE(QFileInfo(path).size() > 0) << "the index is kept";
}

// Two processes making a new index at the same moment take turns at writing: neither meets a
// locked database while the other writes, and both find every answer.
TEST_F(AnswerSearch, TwoProcessesBuildingANewIndexAtOnceBothFindEverything) {
    for (int p = 0; p < 8; ++p)
        givenAnswer(QStringLiteral("P%1").arg(p), 1, "ChatGPT", QStringLiteral("heron %1").arg(p), day(1));
    const QString path = AnswerSearchIndex::defaultPath();
    // Each child waits at the barrier, then updates; its exit code says what it met.
    const auto child = [&](int barrier) {
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        char go = 0;
        if (read(barrier, &go, 1) != 1)
            _exit(90);
        AnswerSearchIndex index(path);
        index.update(projects());
        if (index.takeNotice())
            _exit(91);
        // What this process indexed or found indexed (no search here: a forked child has none of
        // the parent's worker threads).
        _exit(int(index.projects().size()));
    };
    for (int round = 0; round < 12; ++round) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        int barrier[2];
        ASSERT_EQ(pipe(barrier), 0);
        const pid_t first = child(barrier[0]);
        const pid_t second = child(barrier[0]);
        ASSERT_EQ(write(barrier[1], "gg", 2), 2);
        close(barrier[0]);
        close(barrier[1]);
        for (const pid_t pid : {first, second}) {
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
            EXPECT_EQ(WEXITSTATUS(status), 8) << "round " << round << " (91: a notice, 90: no start)";
        }
        EXPECT_EQ(AnswerSearchIndex(path).search(QStringLiteral("heron")).size(), 8) << "round " << round;
    }
}

// What a user may throw at the search: an answer or a sentence, never an error of the database.
TEST_F(AnswerSearch, BadInputGetsAnAnswerOrASentence) {
    givenAnswer("Alpha", 1, "ChatGPT", "A table of oak, a chair of it, and so on near the door.", day(1));
    update();
    QStringList many;
    for (int i = 0; i < 500; ++i)
        many.append(i % 2 ? QStringLiteral("table") : QStringLiteral("chair"));
    const struct {
        QString query;
        QStringList hits;
    } cases[] = {
        {many.join(u' '), {"Alpha#1/ChatGPT"}},
        {QStringLiteral("?!., ;: -- ..."), {}},
        {QStringLiteral("a of it so on"), {"Alpha#1/ChatGPT"}},
        {QStringLiteral("\""), {}},
        {QStringLiteral("NEAR("), {"Alpha#1/ChatGPT"}},
        {QStringLiteral("NEAR(table chair, 2)"), {}},  // words, one of them "2"
        {QStringLiteral("table OR"), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.query), c.hits) << c.query.left(40).toStdString();
        EXPECT_EQ(m_index.takeNotice(), std::nullopt) << c.query.left(40).toStdString();
    }
}

// An index a newer VexaAI wrote (tables of another version) is built again for this one and said so.
TEST_F(AnswerSearch, AnIndexOfANewerVersionIsBuiltAgainAndSaidSo) {
    givenAnswer("Alpha", 1, "ChatGPT", "kingfisher", day(1));
    {
        AnswerSearchIndex older(AnswerSearchIndex::defaultPath());
        older.update(projects());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(AnswerSearchIndex::defaultPath()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE meta SET value = '999' WHERE key = 'version'; CREATE TABLE later(x)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    update();
    EXPECT_EQ(m_index.takeNotice(), AnswerSearchIndex::kRebuiltNotice);
    EXPECT_EQ(found(QStringLiteral("kingfisher")), QStringList{"Alpha#1/ChatGPT"});
}

// A workbook written again while the update reads it: searched as it was read, and read again by the
// next update, whose stamp no longer matches.
TEST_F(AnswerSearch, AWorkbookChangedWhileIndexedIsReadAgainNextTime) {
    givenAnswer("Alpha", 1, "ChatGPT", "osprey", day(1));
    bool changed = false;
    m_index.setRowWritten([&](const QString& source, int) {
        if (changed || source != workbook("Alpha"))
            return;
        changed = true;
        givenAnswer("Alpha", 2, "Claude", "pelican", day(2));
        // As if another program wrote it.
        answer_search_sources::takeHandedOver();
    });
    EXPECT_TRUE(update().unreadable.isEmpty());
    ASSERT_TRUE(changed);
    EXPECT_EQ(found(QStringLiteral("osprey")), QStringList{"Alpha#1/ChatGPT"});
    update();
    EXPECT_EQ(found(QStringLiteral("pelican")), QStringList{"Alpha#2/Claude"});
    EXPECT_EQ(m_index.takeNotice(), std::nullopt);
}

// The merges at the end of a first build free many pages of the file: they go back to the disk.
TEST_F(AnswerSearch, AFirstBuildLeavesNoFreePagesInTheFile) {
    for (int p = 0; p < 6; ++p) {
        for (int n = 1; n <= 20; ++n)
            givenAnswer(QStringLiteral("P%1").arg(p), n, "ChatGPT",
                        QStringLiteral("answer %1 of project %2, with words enough to fill a page")
                            .arg(n)
                            .arg(p)
                            .repeated(20),
                        day(1));
    }
    update();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(AnswerSearchIndex::defaultPath()).constData(), &db), SQLITE_OK);
    sqlite3_stmt* free = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA freelist_count", -1, &free, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(free), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(free, 0), 0);
    sqlite3_finalize(free);
    sqlite3_close(db);
    EXPECT_EQ(found(QStringLiteral("page")).size(), 50);
}

// While a first build goes on, a search (another connection, as the dialog's, opened while the build
// is writing) finds the projects already indexed at once, and the build tells its progress source by
// source.
TEST_F(AnswerSearch, AFirstBuildIsSearchedWhileItGoesOn) {
    for (int p = 0; p < 3; ++p)
        givenAnswer(QStringLiteral("P%1").arg(p), 1, "ChatGPT", QStringLiteral("lapwing %1").arg(p), day(1));
    AnswerSearchIndex searching(AnswerSearchIndex::defaultPath());
    QList<int> foundDuring;
    m_index.setRowWritten([&](const QString& source, int row) {
        if (row == 0 && source == workbook("P2"))
            foundDuring.append(int(searching.search(QStringLiteral("lapwing")).size()));
    });
    QList<int> progress;
    m_index.update(projects(), [&](int done, int total) { progress.append(done * 100 / total); });
    EXPECT_EQ(foundDuring, QList<int>{2}) << "P0 and P1, not yet P2 (its row is not committed)";
    EXPECT_EQ(progress, (QList<int>{33, 66, 100}));
    EXPECT_EQ(searching.search(QStringLiteral("lapwing")).size(), 3);
}

}  // namespace
