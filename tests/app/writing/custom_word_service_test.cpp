#include "app/writing/custom_word_service.h"
#include "app/writing/vocabulary_index_file.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "tests/support/file_work.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vexa::app;
using vexa::office::CellValue;
using vexa::office::Workbook;
using namespace std::chrono_literals;

namespace {

using Rows = QList<QStringList>;

class CustomWordServiceTest : public ::testing::Test {
protected:
    CustomWordServiceTest() {
        AppPreferences::resetForTesting();
        project = selectProject(QStringLiteral("Alpha"));
    }
    ~CustomWordServiceTest() override { AppPreferences::resetForTesting(); }

    QString selectProject(const QString& name) {
        const QString path = QDir(home.path()).filePath(QStringLiteral("Projects/") + name);
        VexaHomeService().setHomePath(path, name);
        return path;
    }
    static QString workbookIn(const QString& projectPath) {
        return QDir(projectPath).filePath(QStringLiteral("VexaAI/VexaAI_Custom_Words.xlsx"));
    }
    QString workbook() const { return workbookIn(project); }

    // A hand-made workbook: one sheet of the given name, every cell as given.
    static void writeWorkbook(const QString& path, const QString& sheetName,
                              const QList<QList<CellValue>>& rows) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        Workbook book = Workbook::create();
        const QString first = book.sheetAt(0)->name();
        auto& sheet = book.createSheet(sheetName);
        if (sheetName.compare(first, Qt::CaseInsensitive) != 0)
            book.deleteSheet(first);
        for (const auto& row : rows)
            sheet.appendRow(row);
        book.saveFile(path);
    }
    static QList<CellValue> texts(const QStringList& values) {
        QList<CellValue> row;
        for (const QString& v : values)
            row.append(CellValue::text(v));
        return row;
    }
    // The vocabulary rows as written (heading included), every cell as text.
    static Rows readRows(const QString& path) {
        const Workbook book = Workbook::openFile(path);
        EXPECT_EQ(book.sheetNames(), QStringList{CustomWordService::kSheetName});
        Rows rows;
        for (const auto& row : book.sheetAt(0)->rows()) {
            QStringList line;
            for (const CellValue& cell : row) {
                EXPECT_TRUE(cell.kind() == CellValue::Kind::Text || cell.isEmpty());
                line.append(cell.toText());
            }
            while (line.size() < 6)
                line.append(QString());
            rows.append(line);
        }
        return rows;
    }
    static QStringList heading() { return CustomWordService::kHeadings; }

    vexa::test::TestHome home;
    QString project;
    vexa::platform::ManualClock clock;
    std::unique_ptr<CustomWordService> service = std::make_unique<CustomWordService>(clock);
};

TEST_F(CustomWordServiceTest, ANewProjectGetsTheSeedWords) {
    ASSERT_EQ(service->ensureFile(project), workbook());
    EXPECT_EQ(readRows(workbook()), (Rows{heading(),
                                          {"Analyse", "Special", "0", "0", "", "British spelling"},
                                          {"Centre", "Special", "0", "0", "", "British spelling"},
                                          {"Colour", "Special", "0", "0", "", "British spelling"},
                                          {"Favourite", "Special", "0", "0", "", "British spelling"},
                                          {"Organisation", "Special", "0", "0", "", "British spelling"}}));
    for (const char* word : {"colour", "COLOUR", " Colour "})
        EXPECT_TRUE(service->contains(project, QString::fromUtf8(word))) << word;
    EXPECT_TRUE(service->containsCached(QStringLiteral("centre")));
    EXPECT_FALSE(service->contains(project, QStringLiteral("color")));
}

TEST_F(CustomWordServiceTest, WithoutAProjectThereIsNoVocabulary) {
    for (const QString& none : {QString(), QStringLiteral("   ")}) {
        EXPECT_FALSE(service->ensureFile(none));
        EXPECT_FALSE(service->contains(none, QStringLiteral("colour")));
        EXPECT_FALSE(service->add(none, QStringLiteral("Word")));
    }
    // A project argument while the store has no project selected.
    vexa::test::TestHome elsewhere;
    AppPreferences::resetForTesting();
    EXPECT_FALSE(service->ensureFile(project));
    EXPECT_EQ(service->prefixCompletions(QString(), QStringLiteral("sugg")),
              (QStringList{"suggestion", "suggestions"}));
    EXPECT_FALSE(QFileInfo::exists(workbook()));
}

TEST_F(CustomWordServiceTest, HandMadeAndOlderLayoutsReadAsWritten) {
    const struct {
        const char* name;
        QString sheet;
        QList<QList<CellValue>> rows;
        Rows expected;  // after the next rewrite, without the heading and the added word
    } cases[] = {
        {"older two-column sheet",
         QStringLiteral("Custom Words"),
         {texts({"Word", "Note"}), texts({" Kubernetes ", "cluster tool"}), texts({"Qt"})},
         {{"Kubernetes", "Special", "0", "0", "", "cluster tool"}, {"Qt", "Special", "0", "0", "", ""}}},
        {"types in any case, text and number counts",
         QStringLiteral("Personal Vocabulary"),
         {texts(heading()),
          texts({"Gradle", "personal", "3", "2"}),
          {CellValue::text("Maven"), CellValue::text(" SPECIAL "), CellValue::integer(4),
           CellValue::number(1.0), CellValue::text("2026-02-01T10:30:00.250"), CellValue::text(" build ")},
          texts({"Ant", "Brand name", "9", "9"}),
          texts({"Bad", "Personal", "x", "-3", "yesterday"})},
         {{"Ant", "Special", "0", "0", "", "Brand name"},
          {"Bad", "Personal", "0", "0", "", ""},
          {"Gradle", "Personal", "3", "2", "", ""},
          {"Maven", "Special", "4", "1", "2026-02-01T10:30:00.250", "build"}}},
        {"first sheet of any name; a later duplicate wins",
         QStringLiteral("Words"),
         {texts({"anything"}), texts({"Rust", "Personal", "1"}), texts({"", "Special"}),
          texts({"RUST", "Special", "5"})},
         {{"RUST", "Special", "5", "0", "", ""}}},
    };
    for (const auto& c : cases) {
        QFile::remove(workbook());
        writeWorkbook(workbook(), c.sheet, c.rows);
        CustomWordService fresh(clock);
        ASSERT_TRUE(fresh.add(project, QStringLiteral("zzz"))) << c.name;
        Rows expected{heading()};
        expected += c.expected;
        expected.append({"zzz", "Special", "0", "0", "", "Added from Vwrite"});
        EXPECT_EQ(readRows(workbook()), expected) << c.name;
        EXPECT_FALSE(QFileInfo::exists(workbook().chopped(5) + QStringLiteral("_Backup1.xlsx"))) << c.name;
    }
}

TEST_F(CustomWordServiceTest, AddKeepsCountsAndRemoveDemotesOrDeletes) {
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"kotlin", "Personal", "2", "1", "", "from chat"}),
                   texts({"Swift", "Special", "0", "0", "", ""})});
    EXPECT_FALSE(service->contains(project, QStringLiteral("kotlin")));
    EXPECT_TRUE(service->add(project, QStringLiteral(" Kotlin ")));
    EXPECT_TRUE(service->contains(project, QStringLiteral("KOTLIN")));
    EXPECT_FALSE(service->add(project, QStringLiteral("  ")));
    EXPECT_EQ(readRows(workbook()), (Rows{heading(),
                                          {"Kotlin", "Special", "2", "1", "", "from chat"},
                                          {"Swift", "Special", "0", "0", "", ""}}));

    EXPECT_TRUE(service->remove(project, QStringLiteral("kotlin")));  // has counts: demoted
    EXPECT_FALSE(service->contains(project, QStringLiteral("kotlin")));
    EXPECT_TRUE(service->remove(project, QStringLiteral("swift")));  // no counts: gone
    EXPECT_EQ(readRows(workbook()), (Rows{heading(), {"Kotlin", "Personal", "2", "1", "", "from chat"}}));

    // A Personal or unknown word is not removed, and nothing is written.
    const QDateTime written = QFileInfo(workbook()).lastModified();
    const QByteArray bytes = [&] {
        QFile f(workbook());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(service->remove(project, QStringLiteral("Kotlin")));
    EXPECT_FALSE(service->remove(project, QStringLiteral("nothing")));
    QFile f(workbook());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    EXPECT_EQ(QFileInfo(workbook()).lastModified(), written);
}

TEST_F(CustomWordServiceTest, UsageIsSavedOnce1200MsAfterTheLastUse) {
    service->ensureFile(project);
    for (const char* ignored : {"a", "abc1", "co-op", "x'", "it''s", "caf\u00e9", "'tis"})
        service->recordUsage(project, QString::fromUtf8(ignored));
    EXPECT_FALSE(service->hasUnsavedChanges());
    EXPECT_EQ(clock.pendingDelays(), 0);

    service->recordUsage(project, QStringLiteral("Qt"));
    clock.advance(400ms);
    service->recordUsage(project, QStringLiteral(" QT "), true);
    clock.advance(400ms);
    service->recordUsage(project, QStringLiteral("Don\u2019t"));
    const QString lastUse = VexaHomeService::formatLocalTimestamp(clock.now());
    clock.advance(1199ms);
    EXPECT_EQ(readRows(workbook()).size(), 6);  // only the seeds so far
    EXPECT_TRUE(service->hasUnsavedChanges());
    clock.advance(1ms);
    EXPECT_FALSE(service->hasUnsavedChanges());
    const Rows rows = readRows(workbook());
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[4], (QStringList{"Don\u2019t", "Personal", "1", "0", lastUse, ""}));
    EXPECT_EQ(rows[7].mid(0, 4), (QStringList{"Qt", "Personal", "2", "1"}));
    EXPECT_EQ(clock.pendingDelays(), 0);
}

TEST_F(CustomWordServiceTest, PendingCountsAreSavedWhenTheServiceGoesAway) {
    service->ensureFile(project);
    service->recordUsage(project, QStringLiteral("Colour"), true);
    service.reset();
    EXPECT_EQ(readRows(workbook())[3],
              (QStringList{"Colour", "Special", "1", "1", VexaHomeService::formatLocalTimestamp(clock.now()),
                           "British spelling"}));
    const QDateTime saved = QFileInfo(workbook()).lastModified();
    clock.advance(5s);  // the orphaned timer wakes to nothing
    EXPECT_EQ(QFileInfo(workbook()).lastModified(), saved);
}

TEST_F(CustomWordServiceTest, CountsStayWithTheirProjectAcrossASwitch) {
    service->ensureFile(project);
    service->recordUsage(project, QStringLiteral("Alpha"));
    const QString beta = selectProject(QStringLiteral("Beta"));
    clock.advance(CustomWordService::kSaveDelay);
    EXPECT_EQ(readRows(workbook())[1].mid(0, 3), (QStringList{"Alpha", "Personal", "1"}));
    // Beta's vocabulary is its own: the seeds only.
    EXPECT_FALSE(service->contains(beta, QStringLiteral("alpha")));
    EXPECT_EQ(readRows(workbookIn(beta)).size(), 6);
}

// A workbook this program cannot read may be the user's only copy of their words: an added word is
// refused with the reason, and the file stays as it is, with no copy beside it.
TEST_F(CustomWordServiceTest, AnUnreadableWorkbookIsNeverWrittenOver) {
    QDir().mkpath(QFileInfo(workbook()).absolutePath());
    const QByteArray damaged = "PK\x03\x04 not really a workbook";
    QFile file(workbook());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(damaged);
    file.close();
    CustomWordService fresh(clock);
    EXPECT_FALSE(fresh.contains(project, QStringLiteral("colour")));  // reads as empty
    vexa::platform::takeSharedFileNotices();
    EXPECT_FALSE(fresh.add(project, QStringLiteral("Keep")));
    const QString reason = vexa::platform::takeSharedFileNotices().join(u'|');
    EXPECT_TRUE(reason.contains(QStringLiteral("could not be read, so the word was not saved")))
        << reason.toStdString();
    QFile again(workbook());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), damaged);
    EXPECT_FALSE(QFileInfo::exists(workbook().chopped(5) + QStringLiteral("_Backup1.xlsx")));
}

TEST_F(CustomWordServiceTest, AnotherProcessWriteIsSeenThroughTheModificationTime) {
    EXPECT_FALSE(service->contains(project, QStringLiteral("zebra")));
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"Zebra", "Special", "0", "0", "", ""})});
    QFile file(workbook());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(service->contains(project, QStringLiteral("zebra")));
    EXPECT_FALSE(service->contains(project, QStringLiteral("colour")));
}

TEST_F(CustomWordServiceTest, AnotherWindowsWordSurvivesThisWindowsWrites) {
    CustomWordService other(clock);
    ASSERT_TRUE(service->contains(project, QStringLiteral("colour")));  // this window has read it
    const QDateTime readAt = QFileInfo(workbook()).lastModified();
    // The other window adds a word within the same timestamp (one- or two-second file systems).
    ASSERT_TRUE(other.add(project, QStringLiteral("Zebra")));
    const auto keepTime = [&] {
        QFile file(workbook());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(readAt, QFileDevice::FileModificationTime));
    };
    keepTime();
    EXPECT_TRUE(service->contains(project, QStringLiteral("zebra")));

    // Each kind of write starts from the file, not from what this window read before.
    ASSERT_TRUE(other.add(project, QStringLiteral("Yak")));
    keepTime();
    ASSERT_TRUE(service->add(project, QStringLiteral("Xerus")));
    ASSERT_TRUE(other.add(project, QStringLiteral("Wombat")));
    keepTime();
    ASSERT_TRUE(service->remove(project, QStringLiteral("Centre")));
    service->recordUsage(project, QStringLiteral("Qt"));
    ASSERT_TRUE(other.add(project, QStringLiteral("Vole")));
    clock.advance(CustomWordService::kSaveDelay);
    QStringList words;
    for (const QStringList& row : readRows(workbook()).mid(1))
        words.append(row[0]);
    EXPECT_EQ(words, (QStringList{"Analyse", "Colour", "Favourite", "Organisation", "Qt", "Vole", "Wombat",
                                  "Xerus", "Yak", "Zebra"}));
}

TEST_F(CustomWordServiceTest, CountsStopAtTheLargestNumber) {
    const QString most = QString::number(std::numeric_limits<int>::max());
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"Max", "Personal", most, most, "", ""}),
                   texts({"Over", "Personal", "99999999999", "0", "", ""})});
    service->recordUsage(project, QStringLiteral("max"), true);
    service->recordUsage(project, QStringLiteral("over"));
    clock.advance(CustomWordService::kSaveDelay);
    const Rows rows = readRows(workbook());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].mid(0, 4), (QStringList{"Max", "Personal", most, most}));
    EXPECT_EQ(rows[2].mid(0, 4), (QStringList{"Over", "Personal", most, "0"}));
    // And they still rank as the most used words.
    EXPECT_EQ(CustomWordService(clock).personalPrefixCompletions(project, QStringLiteral("ma")),
              QStringList{"Max"});
}

TEST_F(CustomWordServiceTest, SuggestionsAreRankedAgainstTheVocabulary) {
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"spieling", "Personal", "20", "4"}),
                   texts({"sperling", "Personal", "0", "0"}), texts({"spelunking", "Special", "0", "0"}),
                   texts({"spelling", "Special", "0", "0"}), texts({"spell", "Personal", "3", "0"}),
                   texts({"the", "Special", "9", "9"})});
    const struct {
        const char* word;
        QStringList speller;
        QStringList expected;
    } cases[] = {
        // The used Personal word overtakes the speller's first choice; vocabulary words join
        // with base rank 999; a duplicate, the word itself and blanks are skipped (the
        // duplicate still uses up a rank).
        {"speling",
         {"spelling", "spieling", "Spelling", " speling ", "  ", "peeling", "spewing"},
         {"spieling", "spelling", "spewing", "sperling", "peeling", "spelunking", "spell"}},
        // teh/the: similarity 1/3 is below the threshold 0.34 of a three-letter word.
        {"teh", {"the", "ten"}, {"ten"}},
        {"  ", {"the"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service->rankSuggestions(project, QString::fromUtf8(c.word), c.speller), c.expected)
            << c.word;

    QStringList many;
    for (char letter = 'a'; letter <= 'l'; ++letter)
        many << QStringLiteral("wor") + QLatin1Char(letter);
    QStringList expected = many;
    expected.removeOne(QStringLiteral("word"));  // the word itself, which uses up no rank
    EXPECT_EQ(service->rankSuggestions(project, QStringLiteral("word"), many), expected.mid(0, 8));
}

// A word ranked again is not compared with the whole vocabulary again, yet answers what a fresh
// service reading the saved workbook answers, through every way the vocabulary changes.
TEST_F(CustomWordServiceTest, ASuggestionRankedAgainFollowsEveryChangeOfTheVocabulary) {
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"spieling", "Personal", "2", "0"}),
                   texts({"sperling", "Personal", "0", "0"}), texts({"spelunking", "Special", "0", "0"}),
                   texts({"spell", "Personal", "3", "0"}), texts({"zebra", "Personal", "1", "0"})});
    const QStringList speller{"spelling", "peeling"};
    const auto rank = [&](CustomWordService& s) {
        return s.rankSuggestions(project, QStringLiteral("Speling"), speller);
    };
    const auto another = [&](const std::function<void(CustomWordService&)>& change) {
        CustomWordService other(clock);
        change(other);
        // Written later than this window's read, as a slower clock of the file system would not show.
        QFile file(workbook());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(clock.elapsedMs() / 1000 + 60),
                                     QFileDevice::FileModificationTime));
    };
    EXPECT_EQ(rank(*service),
              (QStringList{"spelling", "spieling", "sperling", "peeling", "spelunking", "spell"}));
    const struct {
        const char* step;
        bool changesTheOffer;
        std::function<void()> change;
    } steps[] = {
        {"counted", true, [&] { service->recordUsage(project, QStringLiteral("sperling"), true); }},
        {"a new similar word", true, [&] { service->recordUsage(project, QStringLiteral("spoling")); }},
        {"a new word far from it", false, [&] { service->recordUsage(project, QStringLiteral("walrus")); }},
        {"added", true, [&] { ASSERT_TRUE(service->add(project, QStringLiteral("Speeling"))); }},
        {"removed", true, [&] { ASSERT_TRUE(service->remove(project, QStringLiteral("spelunking"))); }},
        {"added by another window", true,
         [&] {
             another([&](CustomWordService& s) { ASSERT_TRUE(s.add(project, QStringLiteral("spelding"))); });
         }},
        {"removed by another window", true,
         [&] {
             another(
                 [&](CustomWordService& s) { ASSERT_TRUE(s.remove(project, QStringLiteral("Speeling"))); });
         }},
    };
    QStringList before = rank(*service);
    for (const auto& step : steps) {
        step.change();
        const QStringList ranked = rank(*service);
        clock.advance(CustomWordService::kSaveDelay);  // the counts reach the workbook
        CustomWordService fresh(clock);
        EXPECT_EQ(ranked, rank(fresh)) << step.step;
        EXPECT_EQ(rank(*service), ranked) << step.step << ", once saved";
        EXPECT_EQ(ranked != before, step.changesTheOffer) << step.step;
        before = ranked;
    }
    EXPECT_EQ(before,
              (QStringList{"spelling", "sperling", "spelding", "spieling", "spoling", "peeling", "spell"}));
    EXPECT_EQ(service->vocabularyPasses(), 1) << "the word was compared with the whole vocabulary once";
    service->rankSuggestions(project, QStringLiteral("zebar"), {});
    EXPECT_EQ(service->vocabularyPasses(), 2) << "another word is";
}

TEST_F(CustomWordServiceTest, Completions) {
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"Protocol", "Special", "1", "0"}),
                   texts({"protein", "Personal", "50", "0"}), texts({"Suggestion", "Personal", "0", "0"}),
                   texts({"pro", "Special", "0", "0"})});
    EXPECT_TRUE(service->prefixCompletions(project, QStringLiteral("s")).isEmpty());
    EXPECT_TRUE(service->personalPrefixCompletions(project, QStringLiteral(" p ")).isEmpty());
    // A vocabulary word replaces the built-in word of the same lower-case form.
    EXPECT_EQ(service->prefixCompletions(project, QStringLiteral("SUGG")),
              (QStringList{"Suggestion", "suggestions"}));
    EXPECT_EQ(service->prefixCompletions(project, QStringLiteral("pro")),
              (QStringList{"protein", "Protocol", "program"}));
    // Special used once beats Personal used 50 times only among personal completions.
    EXPECT_EQ(service->personalPrefixCompletions(project, QStringLiteral("pro")),
              (QStringList{"Protocol", "protein"}));

    // Five at most, shorter first among equal scores.
    EXPECT_EQ(service->prefixCompletions(QString(), QStringLiteral("in")),
              (QStringList{"include", "instead", "including", "information", "inconvenience"}));
}

// Completions come from a sorted index of the words; they rank exactly as a scan of every word
// ranked them (figures worked out from the scores: Special beats counts among personal words,
// equal scores put the shorter word first, then code-unit order), through case, accents and
// lower-casing that changes a word's length, and as words are read, added, counted, demoted and
// written by another window.
TEST_F(CustomWordServiceTest, CompletionsFromTheIndexRankAsAScanOfEveryWord) {
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"Zebra", "Personal", "1", "0"}),
                   texts({"proud", "Personal", "3", "0"}), texts({"Protocol", "Special", "1", "0"}),
                   texts({"protein", "Personal", "50", "0"}), texts({"Proxy", "Personal", "3", "0"}),
                   texts({"proteins", "Personal", "50", "0"}), texts({"écolier", "Personal", "2", "0"}),
                   texts({"École", "Personal", "2", "0"}), texts({"Straße", "Personal", "1", "0"}),
                   texts({"Suggestion", "Personal", "0", "0"}), texts({"pro", "Special", "0", "0"}),
                   texts({"İstanbul", "Personal", "1", "0"}), texts({"Aardvark", "Personal", "1", "0"})});
    struct Case {
        QString prefix;
        QStringList personal;
        QStringList completions;
    };
    const auto check = [&](const char* step, const QList<Case>& cases) {
        for (const Case& c : cases) {
            EXPECT_EQ(service->personalPrefixCompletions(project, c.prefix), c.personal)
                << step << ": " << qPrintable(c.prefix);
            EXPECT_EQ(service->prefixCompletions(project, c.prefix), c.completions)
                << step << ": " << qPrintable(c.prefix);
        }
    };
    check("read", {
                      {"", {}, {}},
                      {"p", {}, {}},
                      {"PRO",
                       {"Protocol", "protein", "proteins", "Proxy", "proud"},
                       {"protein", "proteins", "Protocol", "Proxy", "proud"}},
                      {"protein", {"proteins"}, {"proteins"}},  // the word typed is no completion
                      {"proteins", {}, {}},
                      {"Éc", {"École", "écolier"}, {"École", "écolier"}},
                      {"ec", {}, {}},  // accents are letters of their own
                      {"STRAß", {"Straße"}, {"Straße"}},
                      {"strass", {}, {}},
                      {"İs", {"İstanbul"}, {"İstanbul"}},  // lower-cased, "İ" is two code units
                      {"sugg", {"Suggestion"}, {"Suggestion", "suggestions"}},
                      {"aa", {"Aardvark"}, {"Aardvark"}},
                      {"ze", {"Zebra"}, {"Zebra"}},
                      {"zz", {}, {}},
                  });

    // Added, demoted and counted after the load.
    ASSERT_TRUE(service->add(project, QStringLiteral("Prologue")));
    check("added", {{"pro",
                     {"Protocol", "Prologue", "protein", "proteins", "Proxy"},
                     {"protein", "proteins", "Protocol", "Prologue", "Proxy"}}});
    ASSERT_TRUE(service->remove(project, QStringLiteral("Protocol")));
    service->recordUsage(project, QStringLiteral("proud"));
    service->recordUsage(project, QStringLiteral("Zygote"));
    check("changed", {{"pro",
                       {"Prologue", "protein", "proteins", "proud", "Proxy"},
                       {"protein", "proteins", "proud", "Prologue", "Proxy"}},
                      {"zy", {"Zygote"}, {"Zygote"}}});

    // Written by another window: read again, with this window's counts still waiting.
    ASSERT_TRUE(CustomWordService(clock).add(project, QStringLiteral("Proactive")));
    QFile file(workbook());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(service->hasUnsavedChanges());
    check("read again", {{"pro",
                          {"Prologue", "Proactive", "protein", "proteins", "proud"},
                          {"protein", "proteins", "proud", "Prologue", "Proactive"}},
                         {"zy", {"Zygote"}, {"Zygote"}}});
    clock.advance(CustomWordService::kSaveDelay);
}

// The index holds every key once, in order, whatever order the words come in.
TEST(CustomWordEntriesTest, ThePrefixIndexFindsWhatAScanOfEveryKeyFinds) {
    using Entries = CustomWordService::Entries;
    const auto entry = [](const QString& word, int uses) {
        VocabularyEntry e;
        e.word = word;
        e.useCount = uses;
        return e;
    };
    QList<std::pair<QString, VocabularyEntry>> rows;  // as a hand-edited file holds them
    for (const char* word :
         {"protein", "École", "Protocol", "straße", "pro", "İstanbul", "Zebra", "protein", "écolier", "a"})
        rows.append({QString::fromUtf8(word).toLower(), entry(QString::fromUtf8(word), 1)});
    Entries entries = Entries::fromList(rows);
    // The empty prefix, words equal to a prefix, accents, a lower-cased "İ" (two code units), none.
    QStringList prefixes = QString::fromUtf8("|a|p|pro|protein|proteins|é|éc|e|straß|i|z|zz|~").split(u'|');
    prefixes << QStringLiteral("İs").toLower() << QString(QChar(0xFFFF));
    const auto expectScan = [&prefixes](const Entries& words, const char* step) {
        for (const QString& prefix : prefixes) {
            QStringList indexed;
            for (const Entries::Indexed& word : words.withPrefix(prefix))
                indexed.append(word.key);
            QStringList scanned;
            for (const QString& key : words.keys())
                if (key.startsWith(prefix))
                    scanned.append(key);
            std::sort(scanned.begin(), scanned.end());
            EXPECT_EQ(indexed, scanned) << step << ": " << qPrintable(prefix);
        }
    };
    EXPECT_EQ(entries.size(), 9);
    expectScan(entries, "read");

    for (const char* word : {"aardvark", "zulu", "proteins", "Éclair", "0"})
        entries.put(QString::fromUtf8(word).toLower(), entry(QString::fromUtf8(word), 1));
    entries.put(QStringLiteral("protein"), entry(QStringLiteral("protein"), 9));
    expectScan(entries, "put");

    const Entries before = entries;
    for (const char* word : {"pro", "zulu", "a", "0", "missing"})
        entries.erase(QString::fromUtf8(word));
    expectScan(entries, "erased");
    expectScan(before, "a copy taken before");
    EXPECT_EQ(before.withPrefix(QStringLiteral("zu")).size(), 1u);
}

// Every write of the workbook keeps its completion index in the cache folder; the index answers
// only for the workbook exactly as it was written.
TEST_F(CustomWordServiceTest, TheKeptIndexAnswersOnlyForTheWorkbookItWasMadeFrom) {
    const auto keysOf = [](const std::optional<QList<IndexedWord>>& index) {
        QStringList keys;
        for (const IndexedWord& word : index.value_or(QList<IndexedWord>()))
            keys << word.key + u'=' + word.word;
        return keys;
    };
    ASSERT_TRUE(service->add(project, QStringLiteral("Zorp")));
    service->recordUsage(project, QStringLiteral("Alpha"));
    clock.advance(CustomWordService::kSaveDelay);
    const std::optional<QList<IndexedWord>> kept = VocabularyIndexFile::read(workbook());
    EXPECT_EQ(keysOf(kept), (QStringList{"alpha=Alpha", "analyse=Analyse", "centre=Centre", "colour=Colour",
                                         "favourite=Favourite", "organisation=Organisation", "zorp=Zorp"}));
    ASSERT_TRUE(kept);
    EXPECT_GT(kept->at(6).personalScore, kept->at(0).personalScore) << "a Special word ranks first";

    const QString indexPath = VocabularyIndexFile::pathFor(workbook());
    QFile indexFile(indexPath);
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = indexFile.readAll();
    indexFile.close();
    const auto overwrite = [&](const QByteArray& content) {
        QFile file(indexPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    const QString other = selectProject(QStringLiteral("Beta"));
    ASSERT_TRUE(CustomWordService(clock).add(other, QStringLiteral("Beta")));
    const struct {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"cut short", [&] { overwrite(bytes.left(bytes.size() - 5)); }},
        {"with bytes after its end", [&] { overwrite(bytes + QByteArray("x")); }},
        {"not an index", [&] { overwrite(QByteArray(64, 'x')); }},
        {"another workbook's",
         [&] {
             QFile copy(VocabularyIndexFile::pathFor(workbookIn(other)));
             ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
             overwrite(copy.readAll());
         }},
        {"missing", [&] { QFile::remove(indexPath); }},
        {"for the workbook before another program wrote it",
         [&] {
             overwrite(bytes);
             writeWorkbook(workbook(), CustomWordService::kSheetName,
                           {texts(heading()), texts({"Zorp", "Special", "0", "0"})});
         }},
    };
    for (const auto& c : cases) {
        overwrite(bytes);
        ASSERT_TRUE(VocabularyIndexFile::read(workbook()));
        c.damage();
        EXPECT_FALSE(VocabularyIndexFile::read(workbook())) << c.what;
    }
}

// What the program said in its log while one lives; any thread may say it.
class SaidInTheLog {
public:
    SaidInTheLog() {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            const std::lock_guard guard(mutex());
            lines() << message;
        });
    }
    ~SaidInTheLog() { qInstallMessageHandler(m_previous); }
    QStringList said() const {
        const std::lock_guard guard(mutex());
        return lines();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous = nullptr;
};

// What sits at the index's path is not always a file: a pipe would hold the read (and the exit
// behind it) forever, a link would be read, and written, through. Each is passed over at once
// and the words come from the workbook; a save leaves it as it is (what a link points to
// included) and says why no index was kept.
TEST_F(CustomWordServiceTest, AnIndexPathThatIsNoFileIsPassedOverAtOnceAndNeverWritten) {
    ASSERT_TRUE(service->add(project, QStringLiteral("Zorp")));
    const QString indexPath = VocabularyIndexFile::pathFor(workbook());
    const QByteArray name = QFile::encodeName(indexPath);
    const QString own = QDir(home.path()).filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(own);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("the user's notes");
    }
    const struct {
        const char* what;
        std::function<bool()> place;
    } cases[] = {
        {"a named pipe", [&] { return ::mkfifo(name.constData(), 0600) == 0; }},
        {"a link", [&] { return QFile::link(own, indexPath); }},
        {"a folder", [&] { return QDir().mkpath(indexPath); }},
    };
    int added = 0;
    for (const auto& c : cases) {
        QFile::remove(indexPath);
        QDir(indexPath).removeRecursively();
        ASSERT_TRUE(c.place()) << c.what;
        struct stat placed {};
        ASSERT_EQ(::lstat(name.constData(), &placed), 0);
        // On a thread of its own, so that a read that hangs fails here rather than holding the run.
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> read = answer->get_future();
        std::thread([answer, book = workbook()] {
            answer->set_value(VocabularyIndexFile::read(book).has_value());
        }).detach();
        const bool ended = read.wait_for(10s) == std::future_status::ready;
        EXPECT_TRUE(ended) << c.what << " holds the read";
        if (!ended) {
            // Lets a reader stuck in opening the pipe go.
            const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            continue;
        }
        EXPECT_FALSE(read.get()) << c.what;
        const std::unique_ptr<CustomWordService> later = std::make_unique<CustomWordService>(clock);
        EXPECT_TRUE(later->contains(project, QStringLiteral("zorp"))) << c.what;

        const SaidInTheLog log;
        ASSERT_TRUE(service->add(project, QStringLiteral("Word%1").arg(++added))) << c.what;
        struct stat after {};
        ASSERT_EQ(::lstat(name.constData(), &after), 0) << c.what;
        EXPECT_EQ(after.st_ino, placed.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, placed.st_mode) << c.what;
        QFile notes(own);
        ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
        EXPECT_EQ(notes.readAll(), QByteArray("the user's notes")) << c.what;
        EXPECT_EQ(log.said()
                      .filter(QStringLiteral("%1 is %2 where VexaAI keeps a file of its own. Move it "
                                             "away and try again.")
                                  .arg(indexPath, QString::fromLatin1(c.what)))
                      .size(),
                  1)
            << c.what << ": " << log.said().join(u'\n').toStdString();
    }
    QFile::remove(indexPath);
    QDir(indexPath).removeRecursively();
}

TEST_F(CustomWordServiceTest, LevenshteinCountsCodeUnits) {
    EXPECT_EQ(CustomWordService::levenshtein(QString(), QStringLiteral("abc")), 3);
    EXPECT_EQ(CustomWordService::levenshtein(QStringLiteral("abc"), QString()), 3);
    EXPECT_EQ(CustomWordService::levenshtein(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
    EXPECT_EQ(CustomWordService::levenshtein(QStringLiteral("teh"), QStringLiteral("the")), 2);
    EXPECT_EQ(CustomWordService::levenshtein(QStringLiteral("a\U0001F600"), QStringLiteral("a")), 2);
}

TEST_F(CustomWordServiceTest, TheWorkbookReadsInOpenpyxlAndOpenpyxlEditsReadBack) {
    ASSERT_TRUE(service->add(project, QStringLiteral("Vexa")));
    service->recordUsage(project, QStringLiteral("vexa"), true);
    const QString lastUse = VexaHomeService::formatLocalTimestamp(clock.now());
    clock.advance(CustomWordService::kSaveDelay);

    const char* const script = R"py(
import json, sys, openpyxl
path = sys.argv[1]
wb = openpyxl.load_workbook(path)
ws = wb.active
rows = [[[type(v).__name__, v] for v in row] for row in ws.iter_rows(values_only=True)]
print(json.dumps({"sheets": wb.sheetnames, "rows": rows}))
# A hand edit: counts typed as numbers, a type in capitals, a new row.
ws["C2"] = 7
ws["D2"] = 2
ws.append(["Openpyxl", "PERSONAL", 3, None, None, "typed"])
wb.save(path)
)py";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), workbook()});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(json[QStringLiteral("sheets")].toVariant().toStringList(),
              QStringList{CustomWordService::kSheetName});
    const QJsonArray rows = json[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 7);
    const auto str = [](const QString& text) { return QJsonArray{QStringLiteral("str"), text}; };
    QJsonArray headingCells;
    for (const QString& h : heading())
        headingCells.append(str(h));
    EXPECT_EQ(rows[0].toArray(), headingCells);
    EXPECT_EQ(rows[1].toArray(),
              (QJsonArray{str("Analyse"), str("Special"), str("0"), str("0"),
                          QJsonArray{QStringLiteral("NoneType"), QJsonValue()}, str("British spelling")}));
    EXPECT_EQ(rows[6].toArray(), (QJsonArray{str("Vexa"), str("Special"), str("1"), str("1"), str(lastUse),
                                             str("Added from Vwrite")}));

    // Read back through a rewrite.
    ASSERT_TRUE(service->add(project, QStringLiteral("zzz")));
    const Rows back = readRows(workbook());
    EXPECT_EQ(back[1], (QStringList{"Analyse", "Special", "7", "2", "", "British spelling"}));
    EXPECT_EQ(back[5], (QStringList{"Openpyxl", "Personal", "3", "0", "", "typed"}));
}

}  // namespace

// --- File work on workers: what a screen uses ----------------------------------------------------

namespace {

class CustomWordServiceOnWorkersTest : public CustomWordServiceTest {
protected:
    std::unique_ptr<CustomWordService> onWorkers() {
        return std::make_unique<CustomWordService>(clock, VexaHomeService(),
                                                   CustomWordService::FileWork::OnWorkerThread);
    }
    // The workers' jobs end, then their results are handed over on this thread.
    static void settle() {
        fileWorkPool().waitForDone();
        vexa::test::spin();
    }
    QStringList savedCounts() {
        QStringList counts;
        for (const QStringList& row : readRows(workbook()).mid(1))
            if (row[2] != QLatin1String("0"))
                counts.append(row[0] + u'=' + row[2]);
        return counts;
    }
};

}  // namespace

TEST_F(CustomWordServiceOnWorkersTest, CompletionsAnswerAtOnceAndFillInWhenTheWordsAreLoaded) {
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"Protocol", "Special", "1", "0"}),
                   texts({"protein", "Personal", "50", "0"})});
    const std::unique_ptr<CustomWordService> words = onWorkers();
    words->preload(project);
    EXPECT_TRUE(words->isBusy());
    EXPECT_TRUE(words->personalPrefixCompletions(project, QStringLiteral("pro")).isEmpty())
        << "nothing waits for the file";
    // A word used before the load is done is counted once the words are there.
    words->recordUsage(project, QStringLiteral("protein"));
    settle();
    EXPECT_FALSE(words->isBusy());
    EXPECT_EQ(words->personalPrefixCompletions(project, QStringLiteral("pro")),
              (QStringList{"Protocol", "protein"}));
    clock.advance(CustomWordService::kSaveDelay);
    settle();
    EXPECT_EQ(savedCounts(), (QStringList{"protein=51", "Protocol=1"}));
}

// A window of a large vocabulary answers its first keys from the index kept by an earlier window
// while it reads the workbook: every answer meanwhile is none or the one the workbook gives, and a
// vocabulary without a kept index gets one for the next window.
TEST_F(CustomWordServiceOnWorkersTest, TheFirstAnswersFromTheKeptIndexAgreeWithTheWorkbook) {
    QList<QList<CellValue>> rows{texts(heading())};
    for (int i = 0; i < 300; ++i)
        rows << texts({QStringLiteral("prolog%1").arg(i), i % 7 ? "Personal" : "Special",
                       QString::number(i % 13), "0"});
    writeWorkbook(workbook(), CustomWordService::kSheetName, rows);
    const QStringList expected =
        CustomWordService(clock).personalPrefixCompletions(project, QStringLiteral("pro"));
    ASSERT_EQ(expected.size(), 5);
    EXPECT_FALSE(VocabularyIndexFile::read(workbook())) << "a workbook written by another program";

    for (const char* window : {"the first window", "a later window"}) {
        const std::unique_ptr<CustomWordService> words = onWorkers();
        words->preload(project);
        QStringList answers;
        while (words->isBusy()) {
            vexa::test::spin(1);
            answers << words->personalPrefixCompletions(project, QStringLiteral("pro")).join(u',');
        }
        settle();
        EXPECT_EQ(words->personalPrefixCompletions(project, QStringLiteral("pro")), expected) << window;
        answers.removeAll(QString());
        answers.removeAll(expected.join(u','));
        EXPECT_TRUE(answers.isEmpty()) << window << ": " << qPrintable(answers.join(u'|'));
        EXPECT_TRUE(VocabularyIndexFile::read(workbook())) << window;
    }
}

namespace {
// The files this thread looked at or read while `checking` was set.
std::atomic<bool> checking{false};
std::atomic<int> fileWorkWhileChecking{0};
void countWhileChecking(vexa::platform::SharedFileWork, const QString&) {
    if (checking && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++fileWorkWhileChecking;
}
}  // namespace

// Typing's word checks answer from the words the window holds; whether another window changed the
// workbook is looked at in the queue (a stat of a file on a hung share waits as long as a read), and
// the window takes the other window's words once that look read them.
TEST_F(CustomWordServiceOnWorkersTest, WordChecksLeaveTheLookAtTheFileToTheQueue) {
    const std::unique_ptr<CustomWordService> words = onWorkers();
    words->preload(project);
    settle();
    const auto check = [&](const QString& word) {
        vexa::platform::setSharedFileObserver(countWhileChecking);
        fileWorkWhileChecking = 0;
        checking = true;
        const bool known = words->contains(project, word);
        checking = false;
        vexa::platform::setSharedFileObserver(nullptr);
        EXPECT_EQ(fileWorkWhileChecking, 0) << "the check looked at the workbook";
        return known;
    };
    EXPECT_FALSE(check(QStringLiteral("zebra")));
    settle();
    writeWorkbook(workbook(), CustomWordService::kSheetName,
                  {texts(heading()), texts({"Zebra", "Special", "0", "0", "", ""})});
    EXPECT_FALSE(check(QStringLiteral("zebra"))) << "answered from the words held";
    settle();
    EXPECT_TRUE(check(QStringLiteral("zebra")));
    settle();
}

TEST_F(CustomWordServiceOnWorkersTest, TwoWindowsAndAClosingWindowLoseNoCounts) {
    service->ensureFile(project);
    std::unique_ptr<CustomWordService> first = onWorkers();
    const std::unique_ptr<CustomWordService> second = onWorkers();
    first->recordUsage(project, QStringLiteral("Alpha"));
    second->recordUsage(project, QStringLiteral("Beta"));
    second->recordUsage(project, QStringLiteral("Alpha"));
    clock.advance(CustomWordService::kSaveDelay);  // both save at once, one writer at a time
    EXPECT_TRUE(first->hasUnsavedChanges()) << "saved only once its worker is done";
    first->recordUsage(project, QStringLiteral("Gamma"));  // while its save runs
    first.reset();                                         // the window closes before it ends
    settle();
    EXPECT_FALSE(second->hasUnsavedChanges());
    EXPECT_EQ(savedCounts(), (QStringList{"Alpha=2", "Beta=1", "Gamma=1"}));

    // A word the user adds waits for a running save, and keeps what it wrote.
    second->recordUsage(project, QStringLiteral("Beta"));
    clock.advance(CustomWordService::kSaveDelay);
    ASSERT_TRUE(second->add(project, QStringLiteral("Delta")));
    settle();
    EXPECT_EQ(savedCounts(), (QStringList{"Alpha=2", "Beta=2", "Gamma=1"}));
    EXPECT_TRUE(second->contains(project, QStringLiteral("delta")));
}

// A screen that starts without a vocabulary workbook: it is made in its file's queue, never on the
// GUI thread, and the file is told once it is there (the Chat Center's trace line).
TEST_F(CustomWordServiceOnWorkersTest, AMissingWorkbookIsMadeInItsQueueAndToldOnceThere) {
    const std::unique_ptr<CustomWordService> words = onWorkers();
    std::optional<QString> told;
    {
        const vexa::test::FileWorkOnThisThread gui;
        words->ensureFileQueued(project, [&told](const std::optional<QString>& file, const QString&) {
            told = file.value_or(QStringLiteral("<none>"));
        });
        // A completion asked meanwhile does not make it on this thread either.
        words->personalPrefixCompletions(project, QStringLiteral("col"));
        EXPECT_EQ(gui.done(), 0) << "the GUI thread wrote the workbook: " << qPrintable(gui.files());
    }
    settle();
    EXPECT_EQ(told, workbook());
    EXPECT_EQ(readRows(workbook()).size(), 6) << "the heading and the seed words";
    EXPECT_TRUE(words->containsCached(QStringLiteral("colour")));
}

// The workbook goes missing while a screen is open; a click ("Add to dictionary") or a typed word
// then makes it in its file's queue, never on the GUI thread, and under its lock: a workbook
// another window made meanwhile, with its word, is kept.
TEST_F(CustomWordServiceOnWorkersTest, AWorkbookGoneMissingIsMadeInItsQueueByAClickOrATypedWord) {
    struct Case {
        const char* name;
        std::function<void(CustomWordService&)> act;
        QStringList expected;  // "word=type/count" of the rows, sorted
    };
    const std::vector<Case> cases{
        {"add to dictionary",
         [this](CustomWordService& words) { words.add(project, QStringLiteral("Zebrafish")); },
         {"Zebrafish=Special/0", "Zeta=Special/0"}},
        {"a typed word",
         [this](CustomWordService& words) {
             words.recordUsage(project, QStringLiteral("Yonder"));
             clock.advance(CustomWordService::kSaveDelay);
         },
         {"Yonder=Personal/1", "Zeta=Special/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(workbook());
        const std::unique_ptr<CustomWordService> words = onWorkers();
        words->preload(project);
        settle();
        ASSERT_TRUE(QFile::remove(workbook()));
        QSemaphore held;
        queueFileWork(workbook(), FileWork::OnWorkerThread, [&held] { held.acquire(); });
        {
            const vexa::test::FileWorkOnThisThread gui;
            c.act(*words);
            EXPECT_EQ(gui.done(), 0) << "the GUI thread wrote the workbook: " << qPrintable(gui.files());
        }
        // Another window makes the workbook, with a word of its own, before this one's queue runs.
        CustomWordService other(clock, VexaHomeService());
        ASSERT_TRUE(other.add(project, QStringLiteral("Zeta")));
        held.release();
        settle();
        QStringList rows;
        for (const QStringList& row : readRows(workbook()).mid(1))
            if (row[0].startsWith(u'Y') || row[0].startsWith(u'Z'))
                rows.append(row[0] + u'=' + row[1] + u'/' + row[2]);
        rows.sort();
        EXPECT_EQ(rows, c.expected);
    }
}

// A window closes while its save waits behind other file work (a lock another window holds): the
// GUI thread does not wait for it, and the save still runs in the queue, which outlives the window.
TEST_F(CustomWordServiceOnWorkersTest, AClosingWindowLeavesItsSavesToTheQueueWithoutWaiting) {
    service->ensureFile(project);
    std::unique_ptr<CustomWordService> window = onWorkers();
    QSemaphore held;
    queueFileWork(workbook(), FileWork::OnWorkerThread, [&held] { held.acquire(); });
    window->recordUsage(project, QStringLiteral("Alpha"));
    clock.advance(CustomWordService::kSaveDelay);  // the save queues behind the held job
    window->recordUsage(project, QStringLiteral("Beta"));
    QElapsedTimer closing;
    closing.start();
    window.reset();
    EXPECT_LT(closing.elapsed(), kFileWorkCloseWait.count() / 2) << "the closing window waited for its save";
    clock.advance(CustomWordService::kSaveDelay);  // the gone window's save timer wakes to nothing
    held.release();
    vexa::test::settleFileWork();
    EXPECT_EQ(savedCounts(), (QStringList{"Alpha=1", "Beta=1"}));
}

// A save of the project the user left that fails hands its counts to no other project's
// vocabulary: they belong to the workbook they were read from.
TEST_F(CustomWordServiceOnWorkersTest, AFailedSaveAfterAProjectSwitchCountsNothingForTheNewProject) {
    const std::unique_ptr<CustomWordService> words = onWorkers();
    // A folder where Alpha's workbook should be: it can neither be kept aside nor replaced.
    ASSERT_TRUE(QDir().mkpath(workbook()));
    words->recordUsage(project, QStringLiteral("Alpha"));
    clock.advance(CustomWordService::kSaveDelay);  // Alpha's save is queued
    const QString beta = selectProject(QStringLiteral("Beta"));
    words->recordUsage(beta, QStringLiteral("Beta"));
    settle();
    clock.advance(CustomWordService::kSaveDelay);
    settle();
    QStringList counts;
    for (const QStringList& row : readRows(workbookIn(beta)).mid(1))
        if (row[2] != QLatin1String("0"))
            counts.append(row[0] + u'=' + row[2]);
    EXPECT_EQ(counts, (QStringList{"Beta=1"}));
}

// The counts of a project the user left stay that workbook's: a save of them that fails keeps
// them for the file's next save, which takes them there once the file can be written again.
TEST_F(CustomWordServiceOnWorkersTest, CountsOfAProjectTheUserLeftSurviveAFailedSave) {
    for (const auto where :
         {CustomWordService::FileWork::OnWorkerThread, CustomWordService::FileWork::OnCallerThread}) {
        const bool onWorker = where == CustomWordService::FileWork::OnWorkerThread;
        SCOPED_TRACE(onWorker ? "on workers" : "on the caller's thread");
        const QString left = selectProject(onWorker ? QStringLiteral("Left1") : QStringLiteral("Left2"));
        CustomWordService words(clock, VexaHomeService(), where);
        // A folder where the workbook should be: for now it can be neither kept aside nor replaced.
        ASSERT_TRUE(QDir().mkpath(workbookIn(left)));
        words.recordUsage(left, QStringLiteral("Alpha"));
        words.recordUsage(left, QStringLiteral("Alpha"));
        clock.advance(CustomWordService::kSaveDelay);
        const QString next = selectProject(onWorker ? QStringLiteral("Next1") : QStringLiteral("Next2"));
        words.recordUsage(next, QStringLiteral("Beta"));
        settle();  // the left project's save failed

        ASSERT_TRUE(QDir(workbookIn(left)).removeRecursively());
        writeWorkbook(workbookIn(left), CustomWordService::kSheetName, {texts(heading())});
        clock.advance(CustomWordService::kSaveDelay);  // the next save, of the project now open
        settle();
        const auto counts = [](const QString& file) {
            QStringList found;
            for (const QStringList& row : readRows(file).mid(1))
                if (row[2] != QLatin1String("0"))
                    found.append(row[0] + u'=' + row[2]);
            return found;
        };
        EXPECT_EQ(counts(workbookIn(left)), QStringList{"Alpha=2"});
        EXPECT_EQ(counts(workbookIn(next)), QStringList{"Beta=1"});
        EXPECT_FALSE(words.hasUnsavedChanges());
    }
}

// Each word typed moves the save on; a timer per word made a list of timers that grew with the
// typing and was slow to wake.
TEST_F(CustomWordServiceTest, ABurstOfWordsWaitsOnOneTimerAndSavesAfterTheLastWord) {
    CustomWordService words(clock, VexaHomeService());
    ASSERT_TRUE(words.ensureFile(project));
    for (int i = 0; i < 50; ++i) {
        words.recordUsage(project, QStringLiteral("protein"));
        clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(clock.pendingDelays(), 1);
    clock.advance(CustomWordService::kSaveDelay - std::chrono::milliseconds(150));
    EXPECT_TRUE(words.hasUnsavedChanges()) << "not before the delay after the last word";
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(words.hasUnsavedChanges());
}

// "Add to dictionary" from the chat input while another window holds the vocabulary's lock: the
// word is Special at once (the menu and the spelling check read it), the call does not wait for the
// lock, and the save lands once the lock is let go. A change that cannot be saved is told with the
// shared files' notices, once for a run of failures, and taken back, which the spelling marks hear.
TEST_F(CustomWordServiceOnWorkersTest, AWordAddedFromTheScreenShowsAtOnceAndIsSavedInTheQueue) {
    service->ensureFile(project);
    const std::unique_ptr<CustomWordService> words = onWorkers();
    int changed = 0;
    words->setWordsChanged([&changed] { ++changed; });
    words->preload(project);
    settle();
    const vexa::platform::SharedFile shared(workbook(), 1 << 20);
    auto otherWindow = std::make_unique<vexa::platform::SharedFileLock>(shared.lockPath());
    ASSERT_EQ(otherWindow->tryOnce(), vexa::platform::SharedFileLock::Try::Locked);

    vexa::platform::takeSharedFileNotices();
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(words->add(project, QStringLiteral("Kubernetes")));
    EXPECT_LT(took.elapsed(), 200) << "the caller waited for the held lock";
    EXPECT_TRUE(words->containsCached(QStringLiteral("kubernetes")));
    EXPECT_TRUE(words->contains(project, QStringLiteral("Kubernetes")));
    ASSERT_TRUE(words->remove(project, QStringLiteral("Colour")));
    EXPECT_FALSE(words->containsCached(QStringLiteral("colour")));
    EXPECT_FALSE(CustomWordService(clock).contains(project, QStringLiteral("Kubernetes"))) << "not saved yet";

    otherWindow.reset();
    settle();
    EXPECT_EQ(vexa::platform::takeSharedFileNotices(), QStringList());
    EXPECT_EQ(changed, 0);
    CustomWordService reader(clock);
    EXPECT_TRUE(reader.contains(project, QStringLiteral("Kubernetes")));
    EXPECT_FALSE(reader.contains(project, QStringLiteral("Colour")));
    EXPECT_TRUE(words->containsCached(QStringLiteral("kubernetes")));

    // A folder where the lock goes: refused, told in the user's words, and taken back.
    const QString lockPath = shared.lockPath();
    ASSERT_TRUE(QDir().mkpath(lockPath));
    ASSERT_TRUE(words->add(project, QStringLiteral("Grafana")));
    EXPECT_TRUE(words->containsCached(QStringLiteral("grafana")));
    settle();
    settle();
    QStringList told = vexa::platform::takeSharedFileNotices();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("Grafana"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QDir::toNativeSeparators(lockPath))) << told.first().toStdString();
    EXPECT_EQ(changed, 1) << "the spelling marks read the words again";
    EXPECT_FALSE(words->containsCached(QStringLiteral("grafana")));
    EXPECT_TRUE(words->containsCached(QStringLiteral("kubernetes")));

    // The same run of failures is not told again; a save that works ends it.
    ASSERT_TRUE(words->add(project, QStringLiteral("Prometheus")));
    settle();
    settle();
    EXPECT_EQ(vexa::platform::takeSharedFileNotices(), QStringList());
    EXPECT_EQ(changed, 2);
    ASSERT_TRUE(QDir(lockPath).removeRecursively());
    ASSERT_TRUE(words->add(project, QStringLiteral("Grafana")));
    settle();
    ASSERT_TRUE(QDir().mkpath(lockPath));
    ASSERT_TRUE(words->add(project, QStringLiteral("Loki")));
    settle();
    settle();
    told = vexa::platform::takeSharedFileNotices();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("Loki"))) << told.first().toStdString();
    QDir(lockPath).removeRecursively();
}
