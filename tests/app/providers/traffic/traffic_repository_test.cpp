#include "app/providers/traffic/traffic_repository.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "office/zip_package.h"
#include "platform/shared_file.h"
#include "tests/app/providers/traffic/traffic_test_support.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/special_files.h"
#include "tests/support/traffic_calls.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLockFile>

#include <ctime>
#include <functional>

using namespace vexa::app;
using vexa::office::CellValue;
using vexa::office::Workbook;
using vexa::test::TrafficFixture;

namespace {

const QString kNoProject = QStringLiteral("No VexaAI project has been selected.");

QStringList jsonTexts(const QJsonValue& row) {
    QStringList out;
    for (const QJsonValue& cell : row.toArray())
        out.append(cell.isNull() ? QString() : cell.toObject().value("s").toString());
    return out;
}

TrafficRecord sampleRecord() {
    TrafficRecord record;
    record.dispatchedAt = QDateTime(QDate(2026, 1, 7), QTime(9, 5, 3, 7), Qt::LocalTime);
    record.provider = QStringLiteral("ChatGPT");
    record.company = QStringLiteral("OpenAI");
    record.isPrimaryAi = true;
    record.promptCharacters = 1234;
    record.activationMs = 350;
    record.submissionMs = 0;
    record.totalDispatchMs = 1900;
    record.result = QStringLiteral("Failed");
    record.failureStage = QStringLiteral("Locate / Activate");
    record.trafficSource = QStringLiteral("Probe");
    return record;
}

TrafficTestObservation sampleObservation(const QString& provider) {
    const auto t = [](int s, int ms) {
        return QDateTime(QDate(2026, 1, 7), QTime(14, 15, s, ms), Qt::LocalTime);
    };
    TrafficTestObservation o;
    o.runId = QStringLiteral("run-1");
    o.cycleId = QStringLiteral("cycle-1");
    o.scheduledTime = t(0, 0);
    o.cycleStart = t(0, 10);
    o.provider = provider;
    o.company = QStringLiteral("Company \"A\"");
    o.wakeRequested = t(1, 0);
    o.aiFound = t(1, 400);
    o.foregroundConfirmed = t(1, 401);
    o.composerReady = t(2, 999);
    o.wakeCondition = QStringLiteral("Ready");
    o.test1Dispatch = t(3, 0);
    o.test1ResponseStart = t(4, 250);
    o.test1ResponseComplete = t(9, 0);
    o.test1Result = QStringLiteral("Response state verified");
    o.test2Dispatch = t(10, 0);
    o.test2Result = QStringLiteral("Response timing missing");
    o.outcome = QStringLiteral("Incomplete");
    o.errorOrMissingReason = QStringLiteral("One or more response states were not verified.");
    o.computerId = QStringLiteral("corvanta-pc");
    return o;
}

// A "Traffic" sheet of the given rows (provider, wake ms, outcome), `width` columns wide.
Workbook trafficSheet(const QList<std::tuple<QString, QString, QString>>& rows, int width = 29) {
    Workbook workbook;
    auto& sheet = workbook.createSheet(QStringLiteral("Traffic"));
    QList<CellValue> headings;
    for (int c = 0; c < width; ++c)
        headings.append(CellValue::text(QStringLiteral("H%1").arg(c)));
    sheet.appendRow(headings);
    for (const auto& [provider, wake, outcome] : rows) {
        QList<CellValue> cells(std::min(width, 26));
        cells[4] = CellValue::text(provider);
        bool isNumber = false;
        const qint64 ms = wake.toLongLong(&isNumber);
        cells[11] = isNumber ? CellValue::integer(ms) : CellValue::text(wake);
        if (width >= 26)
            cells[25] = CellValue::text(outcome);
        sheet.appendRow(cells);
    }
    return workbook;
}

}  // namespace

class TrafficRepositoryTest : public TrafficFixture {};

// --- Project, period and files -----------------------------------------------------------------

TEST(TrafficRepositoryNoProject, EveryOperationNeedsAProject) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    vexa::platform::ManualClock clock;
    vexa::test::RecordingShell shell;
    TrafficRepository repository(clock, &shell);
    const std::vector<std::pair<const char*, std::function<void()>>> operations{
        {"file", [&] { repository.file(); }},
        {"ensureWorkbook", [&] { traffic_calls::ensureWorkbook(repository); }},
        {"append", [&] { traffic_calls::append(repository, sampleRecord()); }},
        {"appendObservation", [&] { traffic_calls::appendObservation(repository, sampleObservation("A")); }},
        {"appendEventsToWorkbook",
         [&] { traffic_calls::appendEventsToWorkbook(repository, {TrafficEvent{}}); }},
        {"appendEvent", [&] { traffic_calls::appendEvent(repository, TrafficEvent{}); }},
        {"recordRun", [&] { traffic_calls::recordRun(repository, "r", "Started", clock.now(), "d"); }},
        {"openWorkbook", [&] { traffic_calls::openWorkbook(repository); }},
        {"readRecentObservations", [&] { repository.readRecentObservations(); }},
        {"exportResponseCpuWorkbook", [&] { repository.exportResponseCpuWorkbook(); }},
    };
    for (const auto& [name, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << name << " did not fail";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), kNoProject) << name;
        }
    }
    EXPECT_FALSE(traffic_calls::openResponseCpuExport(repository));
    EXPECT_NO_THROW(traffic_calls::appendEventsToWorkbook(repository, {}));
    EXPECT_TRUE(shell.starts.isEmpty());
    AppPreferences::resetForTesting();
}

TEST_F(TrafficRepositoryTest, PeriodSettlesFromTheStoredStart) {
    // Now is Wednesday 2026-01-07 14:30:05.250.
    struct Case {
        const char* what;
        std::optional<QString> stored;
        QString expectedFile;
        std::optional<QString> expectedStored;
    };
    const QString today = QStringLiteral("2026-01-07T00:00:00.000");
    const QString todayFile = QStringLiteral("VexaAI_Traffic_20260107_to_20260113.xlsx");
    const QList<Case> cases{
        {"absent", std::nullopt, todayFile, today},
        {"unparsable", QStringLiteral("next Monday"), todayFile, today},
        {"eight days ago", QStringLiteral("2025-12-30T00:00:00.000"), todayFile, today},
        {"exactly seven days ago", QStringLiteral("2025-12-31T00:00:00.000"), todayFile, today},
        {"in the future", QStringLiteral("2026-01-08T00:00:00.000"), todayFile, today},
        {"within its seven days, kept as stored", QStringLiteral("2026-01-01T00:00:00.000"),
         QStringLiteral("VexaAI_Traffic_20260101_to_20260107.xlsx"),
         QStringLiteral("2026-01-01T00:00:00.000")},
        {"not midnight: its day counts, text kept", QStringLiteral("2026-01-05T17:45:00"),
         QStringLiteral("VexaAI_Traffic_20260105_to_20260111.xlsx"), QStringLiteral("2026-01-05T17:45:00")},
    };
    auto& store = AppPreferences::instance();
    for (const Case& c : cases) {
        if (c.stored)
            store.setString(TrafficRepository::kPeriodStartKey, *c.stored);
        else
            store.remove(TrafficRepository::kPeriodStartKey);
        EXPECT_EQ(repository.file(), workbookPath(c.expectedFile)) << c.what;
        EXPECT_EQ(store.getString(TrafficRepository::kPeriodStartKey), c.expectedStored) << c.what;
    }
    // file() creates the folder but no workbook.
    EXPECT_TRUE(QFileInfo(trafficFolder()).isDir());
    EXPECT_TRUE(QDir(trafficFolder()).entryList(QDir::Files).isEmpty());
}

// A local clock set back by one hour (Central European daylight saving ends on 25 October 2026
// at 03:00) shortens the period's calendar by that hour.
TEST_F(TrafficRepositoryTest, PeriodCountsElapsedTimeAcrossAClockSetBack) {
    const QByteArray savedTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    auto& store = AppPreferences::instance();
    store.setString(TrafficRepository::kPeriodStartKey, QStringLiteral("2026-10-22T00:00:00.000"));
    const auto local = [](int day, int h, int m, int s) {
        return QDateTime(QDate(2026, 10, day), QTime(h, m, s), Qt::LocalTime);
    };
    clock.setNow(local(28, 22, 59, 59));
    EXPECT_EQ(QFileInfo(repository.file()).fileName(),
              QStringLiteral("VexaAI_Traffic_20261022_to_20261027.xlsx"));
    clock.setNow(local(28, 23, 0, 0));
    EXPECT_EQ(QFileInfo(repository.file()).fileName(),
              QStringLiteral("VexaAI_Traffic_20261028_to_20261103.xlsx"));
    EXPECT_EQ(store.getString(TrafficRepository::kPeriodStartKey), QStringLiteral("2026-10-28T00:00:00.000"));
    if (hadTz)
        qputenv("TZ", savedTz);
    else
        qunsetenv("TZ");
    tzset();
}

TEST_F(TrafficRepositoryTest, StrayTrafficFilesOfTheProjectFolderMoveIn) {
    const auto root = [&](const QString& name) { return project + QLatin1Char('/') + name; };
    vexa::test::writeBytesTo(root("VexaAI_Traffic_old_Events.CSV"), "csv");
    vexa::test::writeBytesTo(root("VexaAI_Traffic_20251201_to_20251207.xlsx"), "root copy");
    vexa::test::writeBytesTo(trafficFolder() + "/VexaAI_Traffic_20251201_to_20251207.xlsx", "kept");
    vexa::test::writeBytesTo(root("vexaai_traffic_lower.xlsx"), "x");
    vexa::test::writeBytesTo(root("VexaAI_Traffic_notes.txt"), "x");

    repository.file();

    EXPECT_EQ(vexa::test::fileBytesOf(trafficFolder() + "/VexaAI_Traffic_old_Events.CSV"), "csv");
    EXPECT_FALSE(QFileInfo::exists(root("VexaAI_Traffic_old_Events.CSV")));
    // A name already in the folder stays where it is, and the folder's file is untouched.
    EXPECT_EQ(vexa::test::fileBytesOf(root("VexaAI_Traffic_20251201_to_20251207.xlsx")), "root copy");
    EXPECT_EQ(vexa::test::fileBytesOf(trafficFolder() + "/VexaAI_Traffic_20251201_to_20251207.xlsx"), "kept");
    EXPECT_TRUE(QFileInfo::exists(root("vexaai_traffic_lower.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(root("VexaAI_Traffic_notes.txt")));
}

// --- The workbook as an independent reader sees it ---------------------------------------------

TEST_F(TrafficRepositoryTest, WorkbookLayoutAndRowsReadByOpenpyxl) {
    if (!vexa::test::haveOpenpyxl())
        GTEST_SKIP() << "/usr/bin/python3 lacks openpyxl (python3-openpyxl)";
    traffic_calls::ensureWorkbook(repository);
    const auto fresh = vexa::test::readWithOpenpyxl(workbookPath());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->value("sheets").toVariant().toStringList(),
              (QStringList{"Chats", "Traffic", "Events", "Run Info", "Dispatch Traffic", "Summary",
                           "Methodology"}));
    const QJsonArray chats = fresh->value("Chats").toArray();
    ASSERT_EQ(chats.size(), 3);
    EXPECT_EQ(jsonTexts(chats[0]), (QStringList{"Chat ID", "Purpose", "Exact Prompt", "Expected Response"}));
    EXPECT_EQ(jsonTexts(chats[1]),
              (QStringList{"Test 1", "Fixed calculation workload", TrafficRepository::calculationTestPrompt,
                           "(1) 3,973; (2) 9,176; (3) 27,024; (4) 46,656; (5) 42,481"}));
    EXPECT_TRUE(TrafficRepository::calculationTestPrompt.contains(QStringLiteral("(1) 137 \u00D7 29;")));
    EXPECT_EQ(jsonTexts(chats[2]),
              (QStringList{"Test 2", "Fixed language workload", TrafficRepository::languageTestPrompt,
                           "risk, measurement, action, converts"}));
    EXPECT_TRUE(TrafficRepository::languageTestPrompt.contains(QStringLiteral(
        "\u201CStrategy converts evidence into action while careful measurement reduces avoidable "
        "risk.\u201D")));
    const QJsonArray traffic = fresh->value("Traffic").toArray();
    ASSERT_EQ(traffic.size(), 1);
    EXPECT_EQ(jsonTexts(traffic[0]).size(), 29);
    EXPECT_EQ(jsonTexts(traffic[0]).value(11), "Wake MS");
    EXPECT_EQ(jsonTexts(traffic[0]).value(27), "VexaAI Version");
    EXPECT_EQ(jsonTexts(fresh->value("Events").toArray()[0]),
              (QStringList{"DateTime", "Run ID", "Cycle ID", "Provider", "Stage", "Result", "Detail"}));
    EXPECT_EQ(jsonTexts(fresh->value("Run Info").toArray()[0]),
              (QStringList{"Run ID", "Status", "DateTime", "Detail"}));
    EXPECT_EQ(jsonTexts(fresh->value("Dispatch Traffic").toArray()[0]).size(), 19);
    EXPECT_EQ(fresh->value("Summary").toArray().size(), 1);
    EXPECT_EQ(jsonTexts(fresh->value("Summary").toArray()[0]),
              (QStringList{"Provider", "Observations", "Completed", "Incomplete / Missing", "Median Wake MS",
                           "Notes"}));
    const QJsonArray methodology = fresh->value("Methodology").toArray();
    ASSERT_EQ(methodology.size(), 6);
    EXPECT_EQ(jsonTexts(methodology[0]), (QStringList{"Rule", "Definition"}));
    EXPECT_EQ(jsonTexts(methodology[4]),
              (QStringList{"Retention",
                           "One immutable seven-day workbook; interrupted and damaged files are retained."}));

    EXPECT_EQ(traffic_calls::append(repository, sampleRecord()), workbookPath());
    EXPECT_EQ(traffic_calls::appendObservations(repository,
                                                {sampleObservation("Claude"), sampleObservation("Gemini")}),
              workbookPath());
    traffic_calls::recordRun(repository, "run-1", "Started", at(7, 14, 15, 0, 5),
                             "17 free AIs; quarter-hour clock; five-minute cycle limit");
    traffic_calls::appendEventsToWorkbook(repository,
                                          {TrafficEvent{at(7, 14, 15, 0, 5), "run-1", "cycle-1", "", "Cycle",
                                                        "Started", "Scheduled=2026-01-07T14:15:00.000"}});

    const auto read = vexa::test::readWithOpenpyxl(workbookPath());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value("sheets").toVariant().toStringList(),
              (QStringList{"Chats", "Traffic", "Events", "Run Info", "Dispatch Traffic", "Methodology",
                           "Summary"}));

    const QJsonArray dispatch = read->value("Dispatch Traffic").toArray();
    ASSERT_EQ(dispatch.size(), 2);
    const QJsonArray expectedDispatch = QJsonDocument::fromJson(R"([
        {"s":"2026-01-07 09:05:03.007"},{"s":"2026-01-07"},{"s":"09:05:03.007"},{"s":"Wednesday"},{"i":9},
        {"s":"ChatGPT"},{"s":"OpenAI"},{"s":"Not classified"},{"s":"Native web"},{"s":"Yes"},
        {"i":1234},{"i":350},{"i":0},{"i":1900},{"s":"Failed"},{"s":"Locate / Activate"},
        {"s":"Corvanta PC \u2014 U.S. Central"},{"s":"Probe"},{"s":"1.0 RC478"}])")
                                            .array();
    EXPECT_EQ(dispatch[1].toArray(), expectedDispatch);

    const QJsonArray observations = read->value("Traffic").toArray();
    ASSERT_EQ(observations.size(), 3);
    const QJsonArray expectedObservation = QJsonDocument::fromJson(R"([
        {"s":"run-1"},{"s":"cycle-1"},{"s":"2026-01-07 14:15:00.000"},{"s":"2026-01-07 14:15:00.010"},
        {"s":"Claude"},{"s":"Company \"A\""},{"s":"Free"},{"s":"2026-01-07 14:15:01.000"},
        {"s":"2026-01-07 14:15:01.400"},{"s":"2026-01-07 14:15:01.401"},{"s":"2026-01-07 14:15:02.999"},
        {"i":1999},{"s":"Ready"},{"s":"2026-01-07 14:15:03.000"},{"s":"2026-01-07 14:15:04.250"},
        {"s":"2026-01-07 14:15:09.000"},{"i":1250},{"i":6000},{"s":"Response state verified"},
        {"s":"2026-01-07 14:15:10.000"},null,null,null,null,{"s":"Response timing missing"},
        {"s":"Incomplete"},{"s":"One or more response states were not verified."},{"s":"1.0 RC478"},
        {"s":"corvanta-pc"}])")
                                               .array();
    EXPECT_EQ(observations[1].toArray(), expectedObservation);
    EXPECT_EQ(jsonTexts(observations[2]).value(4), "Gemini");

    EXPECT_EQ(read->value("Run Info").toArray()[1].toArray(),
              QJsonDocument::fromJson(R"([{"s":"run-1"},{"s":"Started"},{"s":"2026-01-07 14:15:00.005"},
                  {"s":"17 free AIs; quarter-hour clock; five-minute cycle limit"}])")
                  .array());
    EXPECT_EQ(jsonTexts(read->value("Events").toArray()[1]),
              (QStringList{"2026-01-07 14:15:00.005", "run-1", "cycle-1", "", "Cycle", "Started",
                           "Scheduled=2026-01-07T14:15:00.000"}));
    const QJsonArray summary = read->value("Summary").toArray();
    ASSERT_EQ(summary.size(), 3);
    EXPECT_EQ(summary[1].toArray(),
              QJsonDocument::fromJson(R"([{"s":"Claude"},{"i":1},{"i":0},{"i":1},{"i":1999},
                  {"s":"Automated traffic-cycle observation."}])")
                  .array());
}

TEST_F(TrafficRepositoryTest, MillisecondColumnsTruncateAndStayEmptyWithoutBothTimes) {
    TrafficTestObservation o = sampleObservation("A");
    o.composerReady = std::nullopt;                           // Wake MS empty
    o.test1ResponseStart = o.test1Dispatch->addMSecs(-1500);  // earlier than dispatch: negative
    o.test1ResponseComplete = std::nullopt;                   // Complete MS empty
    traffic_calls::appendObservation(repository, o);
    const auto rows = Workbook::openFile(workbookPath()).sheet("Traffic")->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].value(10).isEmpty());
    EXPECT_TRUE(rows[1].value(11).isEmpty());
    EXPECT_EQ(rows[1].value(16), CellValue::integer(-1500));
    EXPECT_TRUE(rows[1].value(17).isEmpty());
}

// --- Loading what is on disk -------------------------------------------------------------------

TEST_F(TrafficRepositoryTest, UnreadableWorkbookIsKeptAsACopyAndReplaced) {
    vexa::test::writeBytesTo(workbookPath(), "PK\x03\x04 not really a workbook");
    traffic_calls::appendObservation(repository, sampleObservation("Claude"));

    const QString copy = workbookPath("VexaAI_Traffic_20260107_to_20260113_Unreadable_20260107_143005.xlsx");
    EXPECT_EQ(vexa::test::fileBytesOf(copy), QByteArray("PK\x03\x04 not really a workbook"));
    const Workbook replaced = Workbook::openFile(workbookPath());
    EXPECT_EQ(replaced.sheetNames().size(), 7);
    const auto traffic = vexa::test::sheetTexts(replaced, "Traffic");
    ASSERT_EQ(traffic.size(), 2);
    EXPECT_EQ(traffic[1].value(4), "Claude");
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(QDir(trafficFolder()).entryList(QDir::Files).size(), 2);
}

// A sound container whose "Traffic" sheet is torn shows only when the write reads that sheet;
// it is kept and replaced all the same.
TEST_F(TrafficRepositoryTest, AWorkbookWithATornSheetIsKeptAsACopyAndReplaced) {
    traffic_calls::appendObservation(repository, sampleObservation("Claude"));
    const vexa::office::ZipReader zip(vexa::test::fileBytesOf(workbookPath()));
    QList<QPair<QString, QByteArray>> parts;
    for (int i = 0; i < zip.entryCount(); ++i) {
        QByteArray data = zip.read(i).value();
        // Sheet "Traffic" is the second worksheet of a new workbook.
        if (zip.entryName(i) == QStringLiteral("xl/worksheets/sheet2.xml"))
            data.chop(40);
        parts.append({zip.entryName(i), data});
    }
    const QByteArray torn = vexa::office::writeZipPackage(parts);
    vexa::test::writeBytesTo(workbookPath(), torn);

    traffic_calls::append(repository, sampleRecord());

    EXPECT_EQ(vexa::test::fileBytesOf(
                  workbookPath("VexaAI_Traffic_20260107_to_20260113_Unreadable_20260107_143005.xlsx")),
              torn);
    const Workbook replaced = Workbook::openFile(workbookPath());
    EXPECT_EQ(vexa::test::sheetTexts(replaced, "Traffic").size(), 1);
    EXPECT_EQ(vexa::test::sheetTexts(replaced, "Dispatch Traffic").size(), 2);
}

TEST_F(TrafficRepositoryTest, APipeOrDeviceAsTheWorkbookIsReportedAndLeftInPlace) {
    for (const auto& c : vexa::test::kSpecialFiles) {
        ASSERT_TRUE(vexa::test::plantSpecialFile(workbookPath(), c.kind)) << c.name;
        const QString error = vexa::test::returnsPromptly([&] {
            try {
                traffic_calls::appendObservation(repository, sampleObservation("Claude"));
            } catch (const FileSystemError& e) {
                return e.message();
            }
            return QStringLiteral("<written>");
        });
        // A link is refused before anything is read through it.
        EXPECT_EQ(error,
                  c.kind == vexa::test::SpecialFile::PipeLink
                      ? QStringLiteral(
                            "%1 is a link where VexaAI keeps a file of its own. Move it away and try again.")
                            .arg(workbookPath())
                      : QStringLiteral("Could not read %1: it is not a regular file").arg(workbookPath()))
            << c.name;
        EXPECT_FALSE(QFileInfo(workbookPath()).isFile()) << c.name;
        EXPECT_EQ(QDir(trafficFolder())
                      .entryList({QStringLiteral("*Unreadable*")}, QDir::AllEntries | QDir::System),
                  QStringList())
            << c.name << ": no copy made";
    }
}

// Another window holding the workbook's lock (its QLockFile takes the same kernel lock) is waited
// for once, on the repository's clock, then told in the shared file's words; nothing is written.
TEST_F(TrafficRepositoryTest, ALockHeldByAnotherWindowIsWaitedForOnceThenTold) {
    traffic_calls::appendObservation(repository, sampleObservation("Claude"));
    const QByteArray before = vexa::test::fileBytesOf(workbookPath());
    QLockFile other(workbookPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));
    const QDateTime start = clock.now();
    QString told;
    try {
        traffic_calls::appendObservation(repository, sampleObservation("Gemini"));
    } catch (const FileSystemError& e) {
        told = e.message();
    }
    EXPECT_EQ(told, vexa::platform::SharedFile::busyMessage(workbookPath()));
    EXPECT_GE(start.msecsTo(clock.now()), vexa::platform::kSharedFileLockWaitMs);
    EXPECT_LT(start.msecsTo(clock.now()), vexa::platform::kSharedFileLockBoundMs);
    EXPECT_EQ(vexa::test::fileBytesOf(workbookPath()), before);
}

TEST_F(TrafficRepositoryTest, MissingSheetsAreCreatedAsEachWriteNeedsThem) {
    Workbook only;
    only.createSheet("Chats").appendRow({CellValue::text("kept")});
    QDir().mkpath(trafficFolder());
    only.saveFile(workbookPath());

    traffic_calls::appendObservations(repository, {sampleObservation("Claude")});
    traffic_calls::appendEventsToWorkbook(
        repository, {TrafficEvent{at(7, 1, 2, 3), "r", "c", "p", "Wake", "Started", "url"}});
    traffic_calls::recordRun(repository, "r", "Stopped", at(7, 1, 2, 4), "Stopped by user");
    traffic_calls::append(repository, sampleRecord());

    const Workbook workbook = Workbook::openFile(workbookPath());
    EXPECT_EQ(workbook.sheetNames(),
              (QStringList{"Chats", "Traffic", "Events", "Run Info", "Dispatch Traffic", "Summary"}));
    EXPECT_EQ(vexa::test::sheetTexts(workbook, "Chats"), (QList<QStringList>{{"kept"}}));
    const auto traffic = vexa::test::sheetTexts(workbook, "Traffic");
    ASSERT_EQ(traffic.size(), 2);
    EXPECT_EQ(traffic[0].value(0), "Run ID");
    // Events and Run Info get no heading row when they had to be created.
    EXPECT_EQ(vexa::test::sheetTexts(workbook, "Events"),
              (QList<QStringList>{{"2026-01-07 01:02:03.000", "r", "c", "p", "Wake", "Started", "url"}}));
    EXPECT_EQ(vexa::test::sheetTexts(workbook, "Run Info"),
              (QList<QStringList>{{"r", "Stopped", "2026-01-07 01:02:04.000", "Stopped by user"}}));
    const auto dispatch = vexa::test::sheetTexts(workbook, "Dispatch Traffic");
    ASSERT_EQ(dispatch.size(), 2);
    EXPECT_EQ(dispatch[0].value(0), "DateTime");
}

TEST_F(TrafficRepositoryTest, AnEmptyEventListTouchesNothing) {
    traffic_calls::appendEventsToWorkbook(repository, {});
    EXPECT_FALSE(AppPreferences::instance().containsKey(TrafficRepository::kPeriodStartKey));
    EXPECT_FALSE(QFileInfo::exists(trafficFolder()));
}

TEST_F(TrafficRepositoryTest, AFailedWriteReachesTheCallerAndKeepsTheWorkbook) {
    traffic_calls::appendObservation(repository, sampleObservation("Claude"));
    const QByteArray before = vexa::test::fileBytesOf(workbookPath());
    // A journal path that is a folder cannot be written.
    QDir().mkpath(repository.eventJournal());
    EXPECT_THROW(traffic_calls::appendEvent(repository, TrafficEvent{}), FileSystemError);
    EXPECT_EQ(vexa::test::fileBytesOf(workbookPath()), before);
}

TEST_F(TrafficRepositoryTest, OneSendInOneRewriteReadsAsTheSameRecordsOneByOne) {
    if (!vexa::test::haveOpenpyxl())
        GTEST_SKIP() << "/usr/bin/python3 lacks openpyxl (python3-openpyxl)";
    // A week's worth of automated rows, with wake times and outcomes that differ per provider.
    const QStringList providers{"ChatGPT", "Claude", "Gemini", "Perplexity", "Copilot", "DeepSeek", "Grok"};
    QList<TrafficTestObservation> observations;
    for (int i = 0; i < 10000; ++i) {
        TrafficTestObservation o = sampleObservation(providers[i % providers.size()]);
        o.composerReady = o.wakeRequested.addMSecs(900 + i % 311);
        o.outcome = i % 9 == 0 ? QStringLiteral("Incomplete") : QStringLiteral("Completed");
        observations.append(o);
    }
    traffic_calls::appendObservations(repository, observations);
    const QByteArray before = vexa::test::fileBytesOf(workbookPath());

    QList<TrafficRecord> send;
    for (int k = 0; k < 5; ++k) {
        TrafficRecord record;
        record.dispatchedAt = clock.now().addMSecs(k * 700);
        record.provider = providers[k];
        record.company = providers[k] + QStringLiteral(" Inc.");
        record.isPrimaryAi = k == 4;
        record.promptCharacters = 240;
        record.activationMs = 300 + k;
        record.submissionMs = 90 + k;
        record.totalDispatchMs = 500 + k;
        record.result = k == 2 ? QStringLiteral("Failed") : QStringLiteral("Delivered");
        record.failureStage = k == 2 ? QStringLiteral("Locate / Activate") : QString();
        send.append(record);
    }
    EXPECT_EQ(traffic_calls::appendRecords(repository, send), workbookPath());
    const QString batched = QDir(home.path()).filePath(QStringLiteral("batched.xlsx"));
    ASSERT_TRUE(QFile::copy(workbookPath(), batched));
    EXPECT_FALSE(QFileInfo::exists(workbookPath() + QStringLiteral(".lock"))) << "the lock is given back";

    vexa::test::writeBytesTo(workbookPath(), before);
    for (const TrafficRecord& record : send)
        traffic_calls::append(repository, record);

    const auto read = vexa::test::readWorkbooksWithOpenpyxl({batched, workbookPath()});
    ASSERT_TRUE(read);
    const QJsonObject one = read->value(batched).toObject();
    const QJsonObject each = read->value(workbookPath()).toObject();
    ASSERT_FALSE(one.contains("error")) << one.value("error").toString().toStdString();
    EXPECT_EQ(one, each);
    EXPECT_EQ(one.value("Traffic").toArray().size(), 10001);
    const QJsonArray dispatch = one.value("Dispatch Traffic").toArray();
    ASSERT_EQ(dispatch.size(), 6);
    EXPECT_EQ(jsonTexts(dispatch[3]).value(5), QStringLiteral("Gemini"));
    EXPECT_EQ(jsonTexts(dispatch[3]).value(15), QStringLiteral("Locate / Activate"));
    EXPECT_EQ(one.value("Summary").toArray().size(), 8) << "a row per provider under the headings";
    // The write scans the automated rows as the part is inflated; a full read of the workbook
    // rebuilds the same Summary, and finds those rows as they were.
    Workbook full = Workbook::openFile(batched);
    const QList<QList<CellValue>> summary = full.sheet("Summary")->rows();
    TrafficRepository::refreshSummary(full);
    EXPECT_EQ(full.sheet("Summary")->rows(), summary);
    EXPECT_EQ(full.sheet("Traffic")->rows(), Workbook::fromBytes(before).sheet("Traffic")->rows());

    // Nothing to record writes nothing.
    const QByteArray after = vexa::test::fileBytesOf(workbookPath());
    EXPECT_EQ(traffic_calls::appendRecords(repository, {}), QString());
    EXPECT_EQ(vexa::test::fileBytesOf(workbookPath()), after);
}

// --- Summary -----------------------------------------------------------------------------------

TEST(TrafficSummary, MedianOfTheWakeValues) {
    const QList<std::pair<QList<qint64>, std::optional<qint64>>> cases{
        {{}, std::nullopt},
        {{7}, 7},
        {{101, 100}, 101},
        {{3, 1, 2}, 2},
        {{4, 1, 3, 2}, 3},
        {{-101, -100}, -101},
        {{-3, 2}, -1 /* -0.5 away from zero */},
        {{10, 20}, 15},
        {{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
         std::numeric_limits<qint64>::max()},
    };
    for (const auto& [values, expected] : cases)
        EXPECT_EQ(TrafficRepository::median(values), expected) << values.size();
}

TEST(TrafficSummary, CountsOnlyRowsWithAProviderInAWideEnoughSheet) {
    Workbook workbook = trafficSheet({
        {"Zeta", "100", "Completed"},
        {"Alpha", "", "MISSING"},
        {"  Zeta ", "101", "TIMEOUT"},
        {"   ", "5", "Completed"},
        {"Alpha", "not a number", "Incomplete"},
        {"alpha", "7", ""},
        {"Zeta", "", "Completed"},
    });
    workbook.createSheet("Methodology");
    TrafficRepository::refreshSummary(workbook);
    EXPECT_EQ(workbook.sheetNames().last(), "Summary");
    EXPECT_EQ(vexa::test::sheetTexts(workbook, "Summary"),
              (QList<QStringList>{{"Provider", "Observations", "Completed", "Incomplete / Missing",
                                   "Median Wake MS", "Notes"},
                                  {"Alpha", "0", "0", "2", "", "Automated traffic-cycle observation."},
                                  {"Zeta", "2", "2", "1", "101", "Automated traffic-cycle observation."},
                                  {"alpha", "1", "0", "1", "7", "Automated traffic-cycle observation."}}));
    const auto rows = workbook.sheet("Summary")->rows();
    EXPECT_EQ(rows[2][4], CellValue::integer(101));

    Workbook narrow = trafficSheet({{"Zeta", "100", "Completed"}}, 27);
    TrafficRepository::refreshSummary(narrow);
    EXPECT_EQ(vexa::test::sheetTexts(narrow, "Summary").size(), 1);

    Workbook none;
    none.createSheet("Summary").appendRow({CellValue::text("left alone")});
    TrafficRepository::refreshSummary(none);
    EXPECT_EQ(vexa::test::sheetTexts(none, "Summary"), (QList<QStringList>{{"left alone"}}));
}

// --- Journal -----------------------------------------------------------------------------------

TEST_F(TrafficRepositoryTest, JournalIsQuotedCsvWithCrLf) {
    // An empty journal (its first write interrupted) still gets the heading line.
    vexa::test::writeBytesTo(repository.eventJournal(), QByteArray());
    traffic_calls::appendEvent(repository, TrafficEvent{at(7, 14, 15, 0, 5), "run-1", "cycle-1", "", "Cycle",
                                                        "Started", "Scheduled=2026-01-07T14:15:00.000"});
    traffic_calls::appendEvent(repository, TrafficEvent{at(7, 14, 15, 1, 0), "run-1", "cycle-1",
                                                        QStringLiteral("Gr\u00F6k"), "Wake", "Missing",
                                                        "said \"no\", then\r\nstopped"});
    const QString journal = workbookPath("VexaAI_Traffic_20260107_to_20260113_Events.csv");
    EXPECT_EQ(repository.eventJournal(), journal);
    const QByteArray expected =
        "DateTime,Run ID,Cycle ID,Provider,Stage,Result,Detail\r\n"
        "\"2026-01-07 14:15:00.005\",\"run-1\",\"cycle-1\",\"\",\"Cycle\",\"Started\","
        "\"Scheduled=2026-01-07T14:15:00.000\"\r\n"
        "\"2026-01-07 14:15:01.000\",\"run-1\",\"cycle-1\",\"Gr\xC3\xB6k\",\"Wake\",\"Missing\","
        "\"said \"\"no\"\", then\r\nstopped\"\r\n";
    EXPECT_EQ(vexa::test::fileBytesOf(journal), expected);
    // The journal does not create the workbook.
    EXPECT_FALSE(QFileInfo::exists(workbookPath()));
}

TEST_F(TrafficRepositoryTest, JournalEventAfterATornLineStartsALineOfItsOwn) {
    // A writer killed mid-line left the last record without its line end.
    const QByteArray torn = "DateTime,Run ID,Cycle ID,Provider,Stage,Result,Detail\r\n\"2026-01-07 14:1";
    vexa::test::writeBytesTo(repository.eventJournal(), torn);
    traffic_calls::appendEvent(repository,
                               TrafficEvent{at(7, 14, 16, 0, 0), "run-2", "", "", "Cycle", "Started", ""});
    EXPECT_EQ(vexa::test::fileBytesOf(repository.eventJournal()),
              torn + "\r\n\"2026-01-07 14:16:00.000\",\"run-2\",\"\",\"\",\"Cycle\",\"Started\",\"\"\r\n");
}

// --- Opening -----------------------------------------------------------------------------------

TEST_F(TrafficRepositoryTest, OpenWorkbookCreatesItAndStartsTheFileOpener) {
    EXPECT_TRUE(traffic_calls::openWorkbook(repository));
    ASSERT_EQ(shell.starts.size(), 1);
    EXPECT_EQ(shell.starts[0].counterpart, vexa::platform::Counterpart::FileManager);
    EXPECT_EQ(shell.starts[0].file, workbookPath());
    EXPECT_TRUE(QFileInfo::exists(workbookPath()));

    shell.succeeds = false;
    EXPECT_FALSE(traffic_calls::openWorkbook(repository));
    TrafficRepository withoutShell(clock, nullptr);
    EXPECT_FALSE(traffic_calls::openWorkbook(withoutShell));
}
