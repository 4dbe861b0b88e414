#include "app/providers/traffic/traffic_repository.h"

#include "app/kit/service_error.h"
#include "app/kit/workbook_text.h"
#include "tests/app/providers/traffic/traffic_test_support.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/traffic_calls.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace vexa::app;
using vexa::office::CellValue;
using vexa::office::Workbook;
using vexa::test::TrafficFixture;

namespace {

const QStringList kTrafficHeadings{"Run ID",
                                   "Cycle ID",
                                   "Scheduled Time",
                                   "Cycle Start",
                                   "Provider",
                                   "Company",
                                   "Account Tier",
                                   "Wake Requested",
                                   "AI Found",
                                   "Foreground Confirmed",
                                   "Composer Ready",
                                   "Wake MS",
                                   "Wake Condition",
                                   "Test 1 Dispatch",
                                   "Test 1 Response Start",
                                   "Test 1 Response Complete",
                                   "Test 1 First Response MS",
                                   "Test 1 Complete MS",
                                   "Test 1 Result",
                                   "Test 2 Dispatch",
                                   "Test 2 Response Start",
                                   "Test 2 Response Complete",
                                   "Test 2 First Response MS",
                                   "Test 2 Complete MS",
                                   "Test 2 Result",
                                   "Outcome",
                                   "Error / Missing Reason",
                                   "VexaAI Version",
                                   "Computer ID"};

// A row of text cells under the given headings; other cells empty.
QList<CellValue> rowOf(const QStringList& headings, const QHash<QString, QString>& values) {
    QList<CellValue> row;
    for (const QString& heading : headings)
        row.append(CellValue::text(values.value(heading)));
    return row;
}

QList<CellValue> texts(const QStringList& values) {
    QList<CellValue> row;
    for (const QString& value : values)
        row.append(CellValue::text(value));
    return row;
}

QStringList jsonTexts(const QJsonValue& row) {
    QStringList out;
    for (const QJsonValue& cell : row.toArray())
        out.append(cell.isNull() ? QString() : cell.toObject().value("s").toString());
    return out;
}

class TrafficReaders : public TrafficFixture {
protected:
    // Writes the period's workbook with the given "Traffic" rows (and "Dispatch Traffic" rows
    // when given) below the standard headings.
    void writeWorkbook(const QList<QList<CellValue>>& trafficRows,
                       const QList<QList<CellValue>>& dispatchRows = {},
                       const QStringList& trafficHeadings = kTrafficHeadings) {
        Workbook workbook;
        auto& traffic = workbook.createSheet("Traffic");
        traffic.appendRow(texts(trafficHeadings));
        for (const auto& row : trafficRows)
            traffic.appendRow(row);
        auto& dispatch = workbook.createSheet("Dispatch Traffic");
        dispatch.appendRow(texts({"DateTime", "Local Date", "Local Time", "Weekday", "Hour", "Provider",
                                  "Company", "Account Tier", "Mode", "Primary AI", "Prompt Characters",
                                  "Activation MS", "Submission MS", "Total Dispatch MS", "Result",
                                  "Failure Stage", "Monitoring Location", "Source", "VexaAI Version"}));
        for (const auto& row : dispatchRows)
            dispatch.appendRow(row);
        QDir().mkpath(QFileInfo(repository.file()).path());
        workbook.saveFile(repository.file());
    }
};

}  // namespace

TEST_F(TrafficReaders, NoWorkbookGivesNothingAndCreatesNothing) {
    EXPECT_TRUE(repository.readRecentObservations().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(workbookPath()));

    writeWorkbook({});
    EXPECT_TRUE(repository.readRecentObservations().isEmpty());
}

TEST_F(TrafficReaders, RecentObservationsAreTheLastThirtyNewestFirst) {
    QList<QList<CellValue>> rows;
    for (int i = 1; i <= 45; ++i) {
        rows.append(rowOf(
            kTrafficHeadings,
            {{"Provider", QStringLiteral(" AI %1 ").arg(i)},
             {"Wake Requested", QStringLiteral("2026-01-07 10:00:%1.125").arg(i, 2, 10, QLatin1Char('0'))},
             {"Outcome", "Completed"}}));
        rows.last()[11] = CellValue::integer(1000 + i);
        if (i == 44)
            rows.append(rowOf(kTrafficHeadings, {{"Provider", "   "}, {"Outcome", "Completed"}}));
    }
    writeWorkbook(rows);
    const QList<RecentTrafficObservation> recent = repository.readRecentObservations();
    ASSERT_EQ(recent.size(), 30);
    EXPECT_EQ(recent.first().provider, "AI 45");
    EXPECT_EQ(recent.first().recordedAt, QDateTime(QDate(2026, 1, 7), QTime(10, 0, 45, 125), Qt::LocalTime));
    EXPECT_EQ(recent.first().wakeMilliseconds, 1045);
    EXPECT_EQ(recent.first().outcome, "Completed");
    EXPECT_EQ(recent.last().provider, "AI 16");
}

TEST_F(TrafficReaders, RecordedAtFallsBackToCycleStartThenTheReadingTime) {
    writeWorkbook({
        rowOf(kTrafficHeadings, {{"Provider", "Both"},
                                 {"Wake Requested", "2026-01-07 09:00:00.001"},
                                 {"Cycle Start", "2026-01-07 08:00:00.000"},
                                 {"Wake MS", "n/a"},
                                 {"Error / Missing Reason", "Open AI session not found."},
                                 {"Outcome", "MISSING"}}),
        rowOf(kTrafficHeadings, {{"Provider", "Cycle only"}, {"Cycle Start", "2026-01-07 08:00:00.500"}}),
        rowOf(kTrafficHeadings, {{"Provider", "Neither"}, {"Wake Requested", "soon"}}),
    });
    const QList<RecentTrafficObservation> recent = repository.readRecentObservations();
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[2],
              (RecentTrafficObservation{"Open AI session not found.", "MISSING", "Both",
                                        QDateTime(QDate(2026, 1, 7), QTime(9, 0, 0, 1)), std::nullopt}));
    EXPECT_EQ(recent[1].recordedAt, QDateTime(QDate(2026, 1, 7), QTime(8, 0, 0, 500)));
    EXPECT_EQ(recent[0].recordedAt, clock.now());
}

TEST_F(TrafficReaders, ARepeatedHeadingIsTheFirstForTheListAndTheLastForTheExport) {
    QStringList headings = kTrafficHeadings;
    headings.append("Provider");
    QList<CellValue> row =
        rowOf(kTrafficHeadings, {{"Provider", "First"}, {"Test 1 Dispatch", "2026-01-07 09:00:00.000"}});
    row.append(CellValue::text("Last"));
    writeWorkbook({row}, {}, headings);
    ASSERT_EQ(repository.readRecentObservations().size(), 1);
    EXPECT_EQ(repository.readRecentObservations()[0].provider, "First");
    const Workbook exported = Workbook::openFile(repository.exportResponseCpuWorkbook());
    EXPECT_EQ(vexa::test::sheetTexts(exported, "Response Time").value(1).value(2), "Last");
}

TEST_F(TrafficReaders, UnreadableWorkbookFailsAndIsLeftAlone) {
    vexa::test::writeBytesTo(workbookPath(), "garbage");
    EXPECT_THROW(repository.readRecentObservations(), FileSystemError);
    EXPECT_THROW(repository.exportResponseCpuWorkbook(), FileSystemError);
    EXPECT_FALSE(traffic_calls::openResponseCpuExport(repository));
    EXPECT_EQ(vexa::test::fileBytesOf(workbookPath()), "garbage");
    EXPECT_EQ(QDir(trafficFolder()).entryList(QDir::Files),
              QStringList{QFileInfo(workbookPath()).fileName()});
    EXPECT_TRUE(shell.starts.isEmpty());
}

TEST_F(TrafficReaders, ExportReadByOpenpyxl) {
    if (!vexa::test::haveOpenpyxl())
        GTEST_SKIP() << "/usr/bin/python3 lacks openpyxl (python3-openpyxl)";
    // Rows written by the repository itself, plus hand-made ones for the odd cases.
    TrafficTestObservation full;
    full.runId = "run";
    full.cycleId = "c1";
    full.provider = "Claude";
    full.wakeRequested = at(7, 10, 0, 0);
    full.test1Dispatch = at(7, 10, 0, 1);
    full.test1ResponseStart = at(7, 10, 0, 2, 500);
    full.test1ResponseComplete = at(7, 10, 0, 5);
    full.test2Dispatch = at(7, 10, 0, 6);
    full.test2ResponseStart = at(7, 10, 0, 7);
    full.test2ResponseComplete = at(7, 10, 0, 9, 1);
    full.outcome = "Completed";
    TrafficTestObservation missing = full;
    missing.provider = "Grok";
    missing.test1Dispatch = missing.test1ResponseStart = missing.test1ResponseComplete = std::nullopt;
    missing.test2Dispatch = missing.test2ResponseStart = missing.test2ResponseComplete = std::nullopt;
    missing.outcome = "MISSING";
    missing.errorOrMissingReason = "Open AI session not found.";
    TrafficTestObservation dispatchOnly = missing;
    dispatchOnly.provider = "Gemini";
    dispatchOnly.test1Dispatch = at(7, 10, 1, 0);
    dispatchOnly.outcome = "Incomplete";
    traffic_calls::appendObservations(repository, {full, missing, dispatchOnly});

    TrafficRecord record;
    record.dispatchedAt = at(7, 11, 0, 0);
    record.provider = "ChatGPT";
    record.isPrimaryAi = true;
    record.promptCharacters = 12;
    record.activationMs = 300;
    record.submissionMs = 40;
    record.totalDispatchMs = 400;
    record.result = "Delivered";
    traffic_calls::append(repository, record);
    // A hand-edited record: a text where a number belongs, and one without a provider.
    Workbook edited = Workbook::openFile(workbookPath());
    auto* dispatch = edited.sheet("Dispatch Traffic");
    QList<CellValue> odd = dispatch->rows()[1];
    odd[5] = CellValue::text("Claude");
    odd[11] = CellValue::text("fast");
    dispatch->appendRow(odd);
    odd[5] = CellValue::text("");
    dispatch->appendRow(odd);
    edited.saveFile(workbookPath());

    const QString path = repository.exportResponseCpuWorkbook();
    EXPECT_EQ(path, workbookPath("VexaAI_Response_CPU_Time_20260107_to_20260113.xlsx"));
    const auto read = vexa::test::readWithOpenpyxl(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value("sheets").toVariant().toStringList(),
              (QStringList{"Response Time", "PC Elapsed Time", "Notes"}));

    const QJsonArray responses = read->value("Response Time").toArray();
    ASSERT_EQ(responses.size(), 4);
    EXPECT_EQ(jsonTexts(responses[0]),
              (QStringList{"Run ID", "Cycle ID", "Provider", "Test", "Dispatch Time", "Response Start",
                           "Response Complete", "First Response MS", "Complete Response MS", "Outcome",
                           "Missing / Error Reason"}));
    EXPECT_EQ(responses[1].toArray(),
              QJsonDocument::fromJson(R"([{"s":"run"},{"s":"c1"},{"s":"Claude"},{"s":"Test 1"},
        {"s":"2026-01-07 10:00:01.000"},{"s":"2026-01-07 10:00:02.500"},{"s":"2026-01-07 10:00:05.000"},
        {"i":1500},{"i":4000},{"s":"Completed"}])")
                  .array());
    EXPECT_EQ(responses[2].toArray()[3].toObject().value("s"), "Test 2");
    EXPECT_EQ(responses[2].toArray()[8].toObject().value("i"), 3001);
    // Test 1 with only a dispatch time: one row, both MS cells empty; test 2 gives none.
    EXPECT_EQ(responses[3].toArray(),
              QJsonDocument::fromJson(R"([{"s":"run"},{"s":"c1"},{"s":"Gemini"},{"s":"Test 1"},
        {"s":"2026-01-07 10:01:00.000"},null,null,null,null,{"s":"Incomplete"},{"s":"Open AI session not found."}])")
                  .array());

    const QJsonArray elapsed = read->value("PC Elapsed Time").toArray();
    ASSERT_EQ(elapsed.size(), 3);
    EXPECT_EQ(jsonTexts(elapsed[0]), (QStringList{"DateTime", "Provider", "Source", "Primary AI",
                                                  "Prompt Characters", "Activation MS", "Submission MS",
                                                  "Total Dispatch MS", "Result", "Failure Stage"}));
    EXPECT_EQ(elapsed[1].toArray(),
              QJsonDocument::fromJson(R"([{"s":"2026-01-07 11:00:00.000"},{"s":"ChatGPT"},{"s":"Normal chat"},
        {"s":"Yes"},{"i":12},{"i":300},{"i":40},{"i":400},{"s":"Delivered"}])")
                  .array());
    EXPECT_EQ(elapsed[2].toArray()[1].toObject().value("s"), "Claude");
    EXPECT_TRUE(elapsed[2].toArray()[5].isNull());
    EXPECT_EQ(elapsed[2].toArray()[6].toObject().value("i"), 40);

    const QJsonArray notes = read->value("Notes").toArray();
    ASSERT_EQ(notes.size(), 5);
    EXPECT_EQ(jsonTexts(notes[0]), (QStringList{"Item", "Explanation"}));
    EXPECT_EQ(
        jsonTexts(notes[3]),
        (QStringList{"Provider CPU time",
                     "Not available. AI providers do not expose their private server CPU usage to VexaAI."}));
}

TEST_F(TrafficReaders, ExportIsRewrittenBesideTheWorkbookAndOpened) {
    // A project folder whose name holds the workbook prefix keeps the export in the Traffic folder.
    project = QDir(home.path()).filePath(QStringLiteral("Projects/VexaAI_Traffic_Lab"));
    VexaHomeService().setHomePath(project, QStringLiteral("VexaAI_Traffic_Lab"));
    const QString expected = trafficFolder() + "/VexaAI_Response_CPU_Time_20260107_to_20260113.xlsx";

    EXPECT_EQ(repository.exportResponseCpuWorkbook(), expected);
    EXPECT_TRUE(QFileInfo::exists(workbookPath()));  // made sure of the traffic workbook first
    const Workbook first = Workbook::openFile(expected);
    EXPECT_EQ(vexa::test::sheetTexts(first, "Response Time").size(), 1);
    EXPECT_EQ(vexa::test::sheetTexts(first, "PC Elapsed Time").size(), 1);

    TrafficRecord record;
    record.provider = "ChatGPT";
    record.dispatchedAt = at(7, 12, 0, 0);
    traffic_calls::append(repository, record);
    EXPECT_TRUE(traffic_calls::openResponseCpuExport(repository));
    EXPECT_EQ(vexa::test::sheetTexts(Workbook::openFile(expected), "PC Elapsed Time").size(), 2);
    ASSERT_EQ(shell.starts.size(), 1);
    EXPECT_EQ(shell.starts[0].counterpart, vexa::platform::Counterpart::FileManager);
    EXPECT_EQ(shell.starts[0].file, expected);
    EXPECT_EQ(QDir(trafficFolder()).entryList(QDir::Files).size(), 2);  // no temporary file left

    shell.succeeds = false;
    EXPECT_FALSE(traffic_calls::openResponseCpuExport(repository));
}

TEST(TrafficReaderHelpers, HeadingsAndValues) {
    // The readers find a sheet's columns by their exact heading; a later duplicate replaces an earlier one.
    const auto headingsOf = [](const vexa::office::Sheet& sheet) {
        return HeadingMap::fromRow(sheet.rows().value(0), HeadingMap::Match::Exact,
                                   HeadingMap::Duplicates::LastWins);
    };
    Workbook workbook;
    auto& sheet = workbook.createSheet("S");
    EXPECT_FALSE(headingsOf(sheet).contains("A"));
    sheet.appendRow({CellValue::text("A"), CellValue::empty(), CellValue::text(" B"), CellValue::text("A"),
                     CellValue::integer(7)});
    const auto headings = headingsOf(sheet);
    EXPECT_EQ(headings.column("A"), 3);
    EXPECT_EQ(headings.column(" B"), 2);
    EXPECT_EQ(headings.column("7"), 4);
    const QList<CellValue> row{CellValue::text("x"), CellValue::empty(), CellValue::text("y"),
                               CellValue::integer(42)};
    EXPECT_EQ(headings.text(row, "A"), "42");
    EXPECT_EQ(headings.text(row, " B"), "y");
    EXPECT_EQ(headings.text(row, "B"), "");  // not trimmed
    EXPECT_EQ(headings.text(row, "7"), "");  // row too short
    EXPECT_EQ(headings.text(row, "Z"), "");  // no such heading
}
