#include "app/writing/vsmart_input_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "tests/support/file_work.h"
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
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>

#include <limits>

using namespace vexa::app;
using vexa::office::CellValue;
using vexa::office::Workbook;

QT_BEGIN_NAMESPACE
QT_END_NAMESPACE

namespace vexa::app {
static void PrintTo(const PhraseFrequency& p, std::ostream* os) {
    *os << "{" << p.phrase.toStdString() << " | " << p.count << " | "
        << p.lastUsed.toString(Qt::ISODateWithMs).toStdString() << " | " << p.language.toStdString() << "}";
}
}  // namespace vexa::app

namespace {

QStringList list(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

QDateTime at(int year, int month, int day, int hour = 9, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

struct Row {
    const char* phrase;
    int count;
    QDateTime lastUsed;
    const char* language = "English";
};

class VSmartInputServiceTest : public ::testing::Test {
protected:
    VSmartInputServiceTest() { AppPreferences::resetForTesting(); }
    ~VSmartInputServiceTest() override { AppPreferences::resetForTesting(); }

    QString workbookPath() const {
        return QDir(home.dataHome()).filePath(QStringLiteral("VexaAI/VexaAI_Phrase_Frequency.xlsx"));
    }

    // A phrase workbook as this product writes it.
    void writeWorkbook(const QList<Row>& rows) {
        Workbook workbook = Workbook::create();
        auto& sheet = workbook.createSheet(VSmartInputService::kSheetName);
        workbook.deleteSheet(QStringLiteral("Sheet1"));
        sheet.appendRow({CellValue::text("Phrase"), CellValue::text("Usage Count"),
                         CellValue::text("Last Used"), CellValue::text("Language")});
        for (const Row& row : rows) {
            sheet.appendRow({CellValue::text(QString::fromUtf8(row.phrase)),
                             CellValue::text(QString::number(row.count)),
                             CellValue::text(row.lastUsed.toString(Qt::ISODateWithMs)),
                             CellValue::text(QString::fromUtf8(row.language))});
        }
        QDir().mkpath(QFileInfo(workbookPath()).absolutePath());
        workbook.saveFile(workbookPath());
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock{at(2026, 3, 2, 10, 15)};
    VSmartInputService service{clock};
};

TEST(VSmartInputModeTest, PersonalOnlyInGeneralPersonalAndStoredNames) {
    EXPECT_FALSE(VSmartInputModeX::personalEnabled(VSmartInputMode::off));
    EXPECT_FALSE(VSmartInputModeX::personalEnabled(VSmartInputMode::general));
    EXPECT_TRUE(VSmartInputModeX::personalEnabled(VSmartInputMode::generalPersonal));
    for (auto mode : {VSmartInputMode::off, VSmartInputMode::general, VSmartInputMode::generalPersonal})
        EXPECT_EQ(VSmartInputModeX::fromStoredName(VSmartInputModeX::storedName(mode)), mode);
    EXPECT_EQ(VSmartInputModeX::storedName(VSmartInputMode::generalPersonal),
              QStringLiteral("generalPersonal"));
    EXPECT_EQ(VSmartInputModeX::fromStoredName(QStringLiteral("General")), std::nullopt);
}

TEST_F(VSmartInputServiceTest, StoredModeSurvivesARestart) {
    auto& preferences = AppPreferences::instance();
    // Nothing stored: General + Personal, and it is stored.
    EXPECT_EQ(VSmartInputModeX::readStoredMode(preferences), VSmartInputMode::generalPersonal);
    EXPECT_EQ(preferences.getString(VSmartInputModeX::kModeKey), QStringLiteral("generalPersonal"));

    // A user who chose General keeps General in the next process.
    ASSERT_TRUE(VSmartInputModeX::storeMode(preferences, VSmartInputMode::general));
    AppPreferences::resetForTesting();
    auto& restarted = AppPreferences::instance();
    EXPECT_EQ(VSmartInputModeX::readStoredMode(restarted), VSmartInputMode::general);
    EXPECT_EQ(restarted.getString(VSmartInputModeX::kModeKey), QStringLiteral("general"));
    EXPECT_FALSE(restarted.containsKey(VSmartInputModeX::kGeneralPersonalDefaultKey));

    restarted.setString(VSmartInputModeX::kModeKey, QStringLiteral("off"));
    EXPECT_EQ(VSmartInputModeX::readStoredMode(restarted), VSmartInputMode::off);
    restarted.setString(VSmartInputModeX::kModeKey, QStringLiteral("sometimes"));
    EXPECT_EQ(VSmartInputModeX::readStoredMode(restarted), VSmartInputMode::generalPersonal);
    EXPECT_EQ(restarted.getString(VSmartInputModeX::kModeKey), QStringLiteral("sometimes"));
}

TEST(VSmartInputPhraseWindowsTest, WindowsOfAPrompt) {
    const struct {
        const char* prompt;
        QStringList windows;
    } cases[] = {
        {"one two three", list({"one two", "one two three", "two three"})},
        // Sentences are never joined; runs of end marks and line breaks split.
        {"Alpha beta. Gamma delta?! Epsilon\nzeta eta", list({"Alpha beta", "Gamma delta", "zeta eta"})},
        // A contraction with either apostrophe is one word; a hyphen and other marks separate.
        {"don’t stop, it's well-known",
         list({"don’t stop", "don’t stop it's", "don’t stop it's well", "don’t stop it's well known",
               "stop it's", "stop it's well", "stop it's well known", "it's well", "it's well known",
               "well known"})},
        // At most six words per window; repeats are listed once, case-sensitively.
        {"a b c d e f g",
         list({"a b",     "a b c",     "a b c d",     "a b c d e", "a b c d e f", "b c",     "b c d",
               "b c d e", "b c d e f", "b c d e f g", "c d",       "c d e",       "c d e f", "c d e f g",
               "d e",     "d e f",     "d e f g",     "e f",       "e f g",       "f g"})},
        {"go home. Go home. go home", list({"go home", "Go home"})},
        {"Single", {}},
        // Addresses, paths and numbers teach nothing.
        {"please open http://example", {}},
        {"please open HTTPS://example", {}},
        {"see www.example now", {}},
        {"write to anna@example please", {}},
        {"either and/or works", {}},
        {"the folder C:\\Users here", {}},
        {"the top 3 answers", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VSmartInputService::phraseWindows(QString::fromUtf8(c.prompt)), c.windows) << c.prompt;
}

TEST_F(VSmartInputServiceTest, LearningCountsPhrasesPerLanguageInTheWorkbook) {
    // Too short or too long after trimming: nothing is learned, no file is made.
    service.learnPrompt(QStringLiteral("  ab cd  "), QStringLiteral("English"));
    service.learnPrompt(QStringLiteral("ab ") + QString(598, QLatin1Char('x')), QStringLiteral("English"));
    service.learnPrompt(QStringLiteral("Visit https://example.com today"), QStringLiteral("English"));
    EXPECT_FALSE(QFileInfo::exists(workbookPath()));

    service.learnPrompt(QStringLiteral("  ab cde  "), QStringLiteral("English"));  // six characters
    EXPECT_EQ(service.learnedPhrases(), (QList<PhraseFrequency>{{QStringLiteral("ab cde"), 1, clock.now(),
                                                                 QStringLiteral("English")}}));

    clock.advance(std::chrono::minutes(5));
    service.learnPrompt(QStringLiteral("Please Explain this"), QStringLiteral("English"));
    clock.advance(std::chrono::minutes(5));
    // The same phrases in another spelling count for the first spelling; another language
    // keeps its own.
    service.learnPrompt(QStringLiteral("please explain THIS"), QStringLiteral("English"));
    service.learnPrompt(QStringLiteral("please explain"), QStringLiteral("Español"));
    const QDateTime later = clock.now();
    EXPECT_EQ(service.learnedPhrases(),
              (QList<PhraseFrequency>{
                  {QStringLiteral("Please Explain"), 2, later, QStringLiteral("English")},
                  {QStringLiteral("Please Explain this"), 2, later, QStringLiteral("English")},
                  {QStringLiteral("Explain this"), 2, later, QStringLiteral("English")},
                  {QStringLiteral("please explain"), 1, later, QStringLiteral("Español")},
                  {QStringLiteral("ab cde"), 1, at(2026, 3, 2, 10, 15), QStringLiteral("English")},
              }));

    // Another instance (another window process) reads what was written.
    VSmartInputService other(clock);
    EXPECT_EQ(other.learnedPhrases(), service.learnedPhrases());
    other.learnPrompt(QStringLiteral("brand new words"), QStringLiteral("English"));
    EXPECT_EQ(service.learnedPhrases().size(), 8);
}

TEST_F(VSmartInputServiceTest, KeepsTheFiveHundredMostUsedPhrases) {
    QList<Row> rows;
    QList<QByteArray> names;
    for (int i = 0; i < 498; ++i)
        names.append(QByteArray("common phrase ") + QByteArray::number(i));
    for (int i = 0; i < 498; ++i)
        rows.append(Row{names[i].constData(), 2, at(2025, 6, 1)});
    rows.append(Row{"drop me", 1, at(2024, 1, 1)});
    rows.append(Row{"keep me", 1, at(2025, 1, 1)});
    writeWorkbook(rows);
    ASSERT_EQ(service.learnedPhrases().size(), 500);

    service.learnPrompt(QStringLiteral("Fresh start"), QStringLiteral("English"));
    const QList<PhraseFrequency> kept = service.learnedPhrases();
    ASSERT_EQ(kept.size(), 500);
    EXPECT_EQ(kept[497].phrase, QStringLiteral("common phrase 497"));
    EXPECT_EQ(kept[498].phrase, QStringLiteral("Fresh start"));
    EXPECT_EQ(kept[499].phrase, QStringLiteral("keep me"));
    EXPECT_EQ(Workbook::openFile(workbookPath()).sheet(VSmartInputService::kSheetName)->rowCount(), 501);
}

TEST_F(VSmartInputServiceTest, CountsStopAtTheLargestNumber) {
    constexpr int kMost = std::numeric_limits<int>::max();
    writeWorkbook({Row{"Kind regards", kMost, at(2026, 1, 1)}});
    service.learnPrompt(QStringLiteral("kind regards"), QStringLiteral("English"));
    const QList<PhraseFrequency> expected{
        {QStringLiteral("Kind regards"), kMost, clock.now(), QStringLiteral("English")}};
    EXPECT_EQ(service.learnedPhrases(), expected);
    EXPECT_EQ(VSmartInputService(clock).learnedPhrases(), expected);
}

// A workbook this program cannot read may hold the user's only copy of their phrases: a save is
// refused with a sentence naming it, and it stays as it is until the user repairs or replaces it.
TEST_F(VSmartInputServiceTest, AnUnreadableWorkbookIsNeverWrittenOver) {
    QDir().mkpath(QFileInfo(workbookPath()).absolutePath());
    const QByteArray garbage("PK\x03\x04 not really a workbook");
    {
        QFile file(workbookPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    EXPECT_TRUE(service.learnedPhrases().isEmpty());
    EXPECT_TRUE(
        service.wordPrefixSuggestions(QStringLiteral("ab"), QStringLiteral("English")).contains("about"));

    QString refusal;
    try {
        service.learnPrompt(QStringLiteral("Kind regards"), QStringLiteral("English"));
    } catch (const FileSystemError& error) {
        refusal = error.message();
    }
    EXPECT_EQ(refusal, workbookPath() +
                           " could not be read, so the phrases were not saved; the file was left "
                           "unchanged. Repair or replace it to save phrases again.");
    QFile kept(workbookPath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    EXPECT_EQ(QDir(QFileInfo(workbookPath()).absolutePath()).entryList(QDir::Files),
              QStringList{VSmartInputService::kFileName})
        << "no copy or record is left beside it";

    // Once the user removed it, phrases are learned again.
    ASSERT_TRUE(QFile::remove(workbookPath()));
    service.learnPrompt(QStringLiteral("Kind regards"), QStringLiteral("English"));
    EXPECT_EQ(VSmartInputService(clock).learnedPhrases().size(), 1);
}

TEST_F(VSmartInputServiceTest, WithoutAWritableWorkbookNothingIsLearned) {
    const QString folder = QDir(home.path()).filePath(QStringLiteral("phrases"));
    VSmartInputService local(folder + QStringLiteral("/VexaAI_Phrase_Frequency.xlsx"), clock);
    local.learnPrompt(QStringLiteral("Kind regards"), QStringLiteral("English"));
    ASSERT_EQ(local.learnedPhrases().size(), 1);
    // Replace the folder by a file: the workbook can no longer be written.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(local.frequencyFile(), std::nullopt);
    local.learnPrompt(QStringLiteral("Best wishes"), QStringLiteral("English"));  // nowhere to learn: nothing

    // Without a workbook nothing is read or learned, and the built-ins still answer.
    VSmartInputService none(std::nullopt, clock);
    none.learnPrompt(QStringLiteral("Kind regards"), QStringLiteral("English"));
    EXPECT_TRUE(none.learnedPhrases().isEmpty());
    EXPECT_EQ(none.wordPrefixSuggestions(QStringLiteral("re"), QStringLiteral("English")).size(), 5);

    // A folder where the workbook should be cannot be kept aside or replaced: the write fails.
    QDir().mkpath(workbookPath());
    EXPECT_THROW(service.learnPrompt(QStringLiteral("Kind regards"), QStringLiteral("English")),
                 FileSystemError);
    EXPECT_TRUE(service.learnedPhrases().isEmpty());
}

TEST_F(VSmartInputServiceTest, PersonalSuggestionsContinueTheLastWords) {
    writeWorkbook({
        {"please explain the result", 2, at(2026, 1, 1)},
        {"explain the answer", 4, at(2026, 1, 2)},
        {"please explain el resultado", 8, at(2026, 1, 3), "Español"},
        {"please explain more", 9, at(2025, 1, 1)},
        {"please explain further", 9, at(2025, 2, 1)},
    });
    const struct {
        const char* text;
        const char* language;
        QStringList continuations;
    } cases[] = {
        // Three words do not match; two do. Most used first, then the most recent.
        {"I said please explain", "English", list({"further", "more", "the result"})},
        {"I said please", "English", list({"explain further", "explain more", "explain the result"})},
        {"so explain the", "English", list({"answer"})},
        {"so explain", "English", list({"the answer"})},
        {"  PLEASE EXPLAIN", "english", list({"further", "more", "the result"})},
        {"please explain", "Español", list({"el resultado"})},
        {"please explain ", "English", {}},
        {"pl", "English", {}},
        {"the result", "English", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service.personalSuggestions(QString::fromUtf8(c.text), QString::fromUtf8(c.language)),
                  c.continuations)
            << c.text;
    }
}

TEST_F(VSmartInputServiceTest, PersonalSuggestionsFallBackOnThePreferenceList) {
    AppPreferences::instance().setStringList(VSmartInputModeX::kPersonalPhrasesKey,
                                             list({"Thank you for your help", "thank you", "Thanks a lot"}));
    EXPECT_EQ(service.personalSuggestions(QStringLiteral("thank you"), QStringLiteral("English")),
              list({"for your help"}));
    EXPECT_EQ(service.personalSuggestions(QStringLiteral("Thank"), QStringLiteral("English")),
              list({"you for your help", "you", "s a lot"}));
    // Learned phrases come first.
    writeWorkbook({{"thank you kindly", 1, at(2026, 1, 1)}});
    EXPECT_EQ(service.personalSuggestions(QStringLiteral("thank you"), QStringLiteral("English")),
              list({"kindly"}));
}

TEST_F(VSmartInputServiceTest, WordPrefixSuggestionsRankLearnedThenPhraseThenBuiltInWords) {
    EXPECT_EQ(service.wordPrefixSuggestions(QStringLiteral("re"), QStringLiteral("English")),
              list({"reason", "review", "reasons", "really", "recommend"}));
    EXPECT_EQ(service.wordPrefixSuggestions(QStringLiteral(" Re "), QStringLiteral("English")),
              list({"reason", "review", "reasons", "really", "recommend"}));
    EXPECT_EQ(service.wordPrefixSuggestions(QStringLiteral("r"), QStringLiteral("English")), QStringList());
    // Other languages offer the words of their own phrases only, in ASCII pieces.
    EXPECT_EQ(service.wordPrefixSuggestions(QStringLiteral("in"), QStringLiteral("Español")),
              list({"informaci"}));
    EXPECT_EQ(service.wordPrefixSuggestions(QStringLiteral("re"), QStringLiteral("Español")),
              list({"resuma"}));
    EXPECT_EQ(service.wordPrefixSuggestions(QStringLiteral("re"), QStringLiteral("简体中文")), QStringList());

    writeWorkbook({
        {"remarkable results", 30, at(2026, 1, 1)},  // 1.16
        {"Review notes", 3, at(2026, 1, 1)},         // 1.075: replaces review (1.02) in its spelling
        {"rendered frames", 19, at(2026, 1, 1)},     // 1.155
        {"remote work", 40, at(2026, 1, 1), "Español"},
    });
    EXPECT_EQ(
        service.wordPrefixSuggestions(QStringLiteral("re"), QStringLiteral("English")),
        list({"results", "remarkable", "rendered", "Review", "reason", "reasons", "really", "recommend"}));
}

TEST(VSmartInputBuiltInsTest, PhrasesAndWords) {
    const struct {
        const char* language;
        int count;
        const char* first;
    } cases[] = {
        {"English", 20, "Please summarize the following information."},
        {"简体中文", 7, "请总结以下信息。"},
        {"繁體中文", 7, "請總結以下資訊。"},
        {"Español", 7, "Por favor, resuma la siguiente información."},
        {"हिन्दी", 7, "कृपया निम्न जानकारी का सारांश दें।"},
        {"العربية", 7, "يرجى تلخيص المعلومات التالية."},
        {"اردو", 7, "براہ کرم درج ذیل معلومات کا خلاصہ کریں۔"},
        {"Deutsch", 20, "Please summarize the following information."},
        {"español", 20, "Please summarize the following information."},
    };
    for (const auto& c : cases) {
        const QStringList phrases = VSmartInputService::generalPhrases(QString::fromUtf8(c.language));
        ASSERT_EQ(phrases.size(), c.count) << c.language;
        EXPECT_EQ(phrases.first(), QString::fromUtf8(c.first)) << c.language;
    }
    EXPECT_EQ(VSmartInputService::generalPhrases(QStringLiteral("English")).last(),
              QStringLiteral("The main reason is that it works better."));

    const QStringList& words = VSmartInputService::builtInWords();
    EXPECT_EQ(words.size(), 130);
    EXPECT_EQ(QSet<QString>(words.begin(), words.end()).size(), 130);
    EXPECT_EQ(words.first(), QStringLiteral("about"));
    EXPECT_EQ(words.last(), QStringLiteral("would"));
}

// The workbook as an independent reader sees it, and a hand-edited one made by that reader.
TEST_F(VSmartInputServiceTest, OpenpyxlReadsTheWorkbookAndWritesOneWeRead) {
    QDir().mkpath(QFileInfo(workbookPath()).absolutePath());
    const char* const writer = R"py(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
wb.active.title = "Notes"
ws = wb.create_sheet("Phrase Frequency")
ws.append(["Phrase", "Usage Count", "Last Used", "Language"])
ws.append(["  kind regards  ", 7, datetime.datetime(2025, 3, 4, 10, 30), "English"])
ws.append(["best wishes", "many", "2025-03-05T08:00:00.250000", " Español "])
ws.append(["short row"])
ws.append(["no language", "3", "yesterday"])
ws.append([None, "9"])
ws.append(["KIND REGARDS", "4", "2025-03-06 11:00:00"])
wb.save(sys.argv[1])
)py";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(writer), workbookPath()});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0));
    EXPECT_EQ(service.learnedPhrases(),
              (QList<PhraseFrequency>{
                  // A later row of the same phrase replaces the earlier one in its place.
                  {QStringLiteral("KIND REGARDS"), 4, at(2025, 3, 6, 11, 0), QStringLiteral("English")},
                  {QStringLiteral("best wishes"), 1, QDateTime(QDate(2025, 3, 5), QTime(8, 0, 0, 250)),
                   QStringLiteral("Español")},
                  {QStringLiteral("short row"), 1, epoch, QStringLiteral("English")},
                  {QStringLiteral("no language"), 3, epoch, QStringLiteral("English")},
              }));

    service.learnPrompt(QStringLiteral("Kind regards, Anna"), QStringLiteral("English"));
    const char* const reader = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Phrase Frequency"]
rows = [[[type(v).__name__, v] for v in row] for row in ws.iter_rows(values_only=True)]
print(json.dumps({"sheets": wb.sheetnames, "rows": rows}))
)py";
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(reader), workbookPath()});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(json[QStringLiteral("sheets")].toVariant().toStringList(), list({"Phrase Frequency"}));
    const QJsonArray rows = json[QStringLiteral("rows")].toArray();
    const auto str = [](const QString& text) { return QJsonArray{QStringLiteral("str"), text}; };
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0].toArray(),
              (QJsonArray{str("Phrase"), str("Usage Count"), str("Last Used"), str("Language")}));
    const QString now = clock.now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_EQ(now, QStringLiteral("2026-03-02T10:15:00.000"));
    EXPECT_EQ(rows[1].toArray(), (QJsonArray{str("KIND REGARDS"), str("5"), str(now), str("English")}));
    EXPECT_EQ(rows[2].toArray(),
              (QJsonArray{str("no language"), str("3"), str("1970-01-01T00:00:00.000"), str("English")}));
    EXPECT_EQ(rows[3].toArray(), (QJsonArray{str("Kind regards Anna"), str("1"), str(now), str("English")}));
    EXPECT_EQ(rows[4].toArray(), (QJsonArray{str("regards Anna"), str("1"), str(now), str("English")}));
    EXPECT_EQ(rows[5].toArray(),
              (QJsonArray{str("best wishes"), str("1"), str("2025-03-05T08:00:00.250"), str("Español")}));
    EXPECT_EQ(rows[6].toArray(),
              (QJsonArray{str("short row"), str("1"), str("1970-01-01T00:00:00.000"), str("English")}));
}

}  // namespace

// --- Saves on workers: what a screen uses --------------------------------------------------------

namespace {

class VSmartInputServiceOnWorkersTest : public VSmartInputServiceTest {
protected:
    static std::unique_ptr<VSmartInputService> window(vexa::platform::Clock& clock) {
        return std::make_unique<VSmartInputService>(clock, FileWork::OnWorkerThread);
    }
    // The workers' jobs end and their results are handed over, until `service` starts no more.
    static void settle(const VSmartInputService& service) {
        do {
            fileWorkPool().waitForDone();
            vexa::test::spin();
        } while (service.isBusy());
    }
    // Phrase = count, as the workbook holds them now.
    QStringList saved() {
        QStringList counts;
        for (const PhraseFrequency& phrase : VSmartInputService(clock).learnedPhrases())
            counts.append(phrase.phrase + u'=' + QString::number(phrase.count));
        return counts;
    }
};

}  // namespace

TEST_F(VSmartInputServiceOnWorkersTest, TwoWindowsAndAClosingWindowLoseNoPhrase) {
    writeWorkbook({{"kind regards", 3, at(2026, 1, 1)}});
    std::unique_ptr<VSmartInputService> first = window(clock);
    std::unique_ptr<VSmartInputService> second = window(clock);
    for (int i = 0; i < 10; ++i) {
        first->learnPrompt(QStringLiteral("Kind regards"), QStringLiteral("English"));
        second->learnPrompt(QStringLiteral("best wishes"), QStringLiteral("English"));
    }
    EXPECT_TRUE(first->wordPrefixSuggestions(QStringLiteral("kin"), QStringLiteral("English"))
                    .contains("kind", Qt::CaseInsensitive))
        << "offered before it is saved";
    // The first window closes with its saves running and phrases still waiting for one.
    first.reset();
    settle(*second);
    EXPECT_EQ(saved(), (QStringList{"kind regards=13", "best wishes=10"}));
    EXPECT_EQ(second->learnedPhrases().size(), 2) << "the other window's phrases are read back";
}

// A window closes while its save waits behind other file work (a lock another window holds): the
// GUI thread does not wait for it, and the save still runs in the queue, which outlives the window.
TEST_F(VSmartInputServiceOnWorkersTest, AClosingWindowLeavesItsSavesToTheQueueWithoutWaiting) {
    writeWorkbook({{"kind regards", 3, at(2026, 1, 1)}});
    std::unique_ptr<VSmartInputService> closing = window(clock);
    QSemaphore held;
    queueFileWork(workbookPath(), FileWork::OnWorkerThread, [&held] { held.acquire(); });
    closing->learnPrompt(QStringLiteral("Kind regards"), QStringLiteral("English"));
    QElapsedTimer took;
    took.start();
    closing.reset();
    EXPECT_LT(took.elapsed(), kFileWorkCloseWait.count() / 2) << "the closing window waited for its save";
    held.release();
    vexa::test::settleFileWork();
    EXPECT_EQ(saved(), (QStringList{"kind regards=4"}));
}

TEST_F(VSmartInputServiceOnWorkersTest, AFailedSaveIsToldAndItsPhrasesGoOutWithTheNext) {
    // A folder where the workbook should be: it can neither be kept aside nor replaced.
    ASSERT_TRUE(QDir().mkpath(workbookPath()));
    std::unique_ptr<VSmartInputService> learning = window(clock);
    vexa::platform::takeSharedFileNotices();
    learning->learnPrompt(QStringLiteral("Kind regards"), QStringLiteral("English"));
    settle(*learning);
    const QStringList told = vexa::platform::takeSharedFileNotices();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(VSmartInputService::kFileName)) << told.first().toStdString();
    EXPECT_EQ(learning->learnedPhrases().size(), 1) << "still offered";

    ASSERT_TRUE(QDir(workbookPath()).removeRecursively());
    learning->learnPrompt(QStringLiteral("best wishes"), QStringLiteral("English"));
    settle(*learning);
    EXPECT_EQ(vexa::platform::takeSharedFileNotices(), QStringList()) << "told once";
    EXPECT_EQ(saved(), (QStringList{"Kind regards=1", "best wishes=1"}));
}
