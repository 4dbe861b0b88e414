#include "app/workspace/excel_repository.h"

#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "office/zip_package.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/openpyxl_reader.h"
#include "tests/support/other_window_lock.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/special_files.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTimeZone>

#include <functional>

using namespace vexa::app;
using vexa::office::CellValue;
using vexa::office::Sheet;
using vexa::office::Workbook;

namespace vexa::app {
static void PrintTo(const TurnAnswer& a, std::ostream* os) {
    const auto time = [](const std::optional<QDateTime>& t) {
        return t ? t->toString(Qt::ISODateWithMs).toStdString() : std::string("-");
    };
    *os << "{#" << a.threadNumber << " ai=" << a.provider.toStdString() << " tag=" << a.tag.toStdString()
        << " saved=" << time(a.savedAt) << " started=" << time(a.startedAt) << " ended=" << time(a.endedAt)
        << " read=" << time(a.readAt) << " text(" << a.text.size() << ")=" << a.text.left(60).toStdString()
        << "}";
}
static void PrintTo(const SavedTurn& t, std::ostream* os) {
    *os << "{#" << t.threadNumber << " " << t.savedAt.toString(Qt::ISODateWithMs).toStdString()
        << " tag=" << t.chatTag.toStdString() << " ai=" << t.provider.toStdString()
        << " prompt=" << t.prompt.toStdString() << " response=" << t.response.toStdString()
        << " type=" << t.recordType.toStdString() << " source=" << t.source.toStdString() << "}";
}
}  // namespace vexa::app

namespace {

const QString kNoProject = QStringLiteral("No VexaAI project has been selected.");

QString fixture(const QString& name) {
    return vexa::test::sourceDir() + QStringLiteral("/tests/app/workspace/fixtures/bridge/") + name;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The Bridge sheet of a workbook as texts, row by row (trailing empty cells dropped).
QList<QStringList> sheetTexts(const QString& path) {
    const Workbook workbook = Workbook::openFile(path);
    QList<QStringList> out;
    for (const auto& row : workbook.sheet(QStringLiteral("Bridge"))->rows()) {
        QStringList texts;
        for (const CellValue& cell : row)
            texts.append(cell.toText());
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        out.append(texts);
    }
    return out;
}

// A workbook with one sheet holding the given rows; "" is an empty cell.
void writeSheet(const QString& path, const QList<QStringList>& rows, const QString& sheetName = "Bridge") {
    Workbook workbook;
    auto& sheet = workbook.createSheet(sheetName);
    for (const QStringList& row : rows) {
        QList<CellValue> cells;
        for (const QString& text : row)
            cells.append(CellValue::text(text));
        sheet.appendRow(cells);
    }
    QDir().mkpath(QFileInfo(path).path());
    workbook.saveFile(path);
}

// A data row of the standard layout: Chat#, DateTime, ChatTag, AI, Prompt, with the rest empty
// except Note and Future02 when given.
QStringList standardRow(const QString& number, const QString& tag, const QString& prompt,
                        const QString& note = {}, const QString& recordType = {}) {
    QStringList row{number,    QStringLiteral("2025-01-01T10:00:00.000"),
                    tag,       QStringLiteral("ChatGPT"),
                    prompt,    QString(),
                    QString(), note,
                    QString(), recordType};
    return row;
}

QStringList projectRow() { return {QStringLiteral("Project Name"), QStringLiteral("Alpha")}; }

ConversationTurn numbered(qint64 number, const QString& prompt, const QString& tag = {},
                          const QString& response = {}) {
    return ConversationTurn(prompt, QStringLiteral("ChatGPT"), response,
                            {.threadNumber = number, .chatTag = tag});
}

QStringList backups(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("Bridge_Backup*")}, QDir::Files, QDir::Name);
}

// The system python with openpyxl (Debian package python3-openpyxl), the independent reader.
std::optional<QByteArray> runPython(const QString& script, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python failed: " << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

bool haveOpenpyxl() {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class ExcelRepositoryTest : public ::testing::Test {
protected:
    ExcelRepositoryTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    }
    ~ExcelRepositoryTest() override { AppPreferences::resetForTesting(); }

    QString managed() const { return project + QStringLiteral("/VexaAI"); }
    QString bridge() const { return managed() + QStringLiteral("/Bridge.xlsx"); }
    QString savedAtText() const { return ExcelRepository::formatDateTime(clock.now()); }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(15, 16, 17, 890))};
    QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    ExcelRepository repository{clock};
};

// --- Records ------------------------------------------------------------------------------------

TEST(ConversationTurnRecord, DefaultsAndEmptiness) {
    const ConversationTurn plain(QStringLiteral("p"), QStringLiteral("ChatGPT"), QStringLiteral("r"));
    EXPECT_EQ(plain.threadNumber, std::nullopt);
    EXPECT_EQ(plain.chatTag, QString());
    EXPECT_EQ(plain.recordType, QStringLiteral("AI Chat"));
    EXPECT_TRUE(plain.contentItems.isEmpty());
    EXPECT_EQ(ConversationTurn("p", "", "", {.recordType = "Note"}).recordType, QStringLiteral("Note"));

    EXPECT_TRUE(ConversationTurn(" \n\t", "ChatGPT", "  ").isEmpty());
    EXPECT_FALSE(ConversationTurn(" ", "", "answer").isEmpty());
    ConversationTurn withContent("", "", "");
    withContent.contentItems.append(ChatContentItem());
    EXPECT_FALSE(withContent.isEmpty());
}

// --- Project and layout -------------------------------------------------------------------------

TEST(ExcelRepositoryNoProject, EveryOperationNeedsAProject) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    ExcelRepository repository;
    ConversationTurn note(QStringLiteral("n"), QString(), QString());
    const std::vector<std::pair<const char*, std::function<void()>>> operations{
        {"ensureWorkbook", [&] { repository.ensureWorkbook(); }},
        {"readAll", [&] { repository.readAll(); }},
        {"saveSession",
         [&] { bridge_calls::saveSession(repository, {}, {}, {}, {numbered(1, QStringLiteral("p"))}); }},
        {"appendNewNote", [&] { bridge_calls::appendNewNote(repository, {}, note, {}); }},
        {"nextThreadNumber", [&] { repository.view()->nextThreadNumber(); }},
        {"view", [&] { repository.view(); }},
        {"updateTag", [&] { bridge_calls::updateTag(repository, 1, QStringLiteral("t")); }},
        {"startNewBridgeFile", [&] { bridge_calls::startNewBridgeFile(repository); }},
    };
    for (const auto& [name, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << name << " did not fail";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), kNoProject) << name;
        }
    }
    AppPreferences::resetForTesting();
}

TEST_F(ExcelRepositoryTest, EnsureWorkbookWritesProjectNameAndHeadingsOnce) {
    repository.ensureWorkbook();
    const Workbook workbook = Workbook::openFile(bridge());
    EXPECT_EQ(workbook.sheetNames(), QStringList{QStringLiteral("Bridge")});
    QStringList headings{"Chat#", "DateTime", "ChatTag", "AI", "Prompt", "Attachment", "URL", "Note"};
    for (int n = 1; n <= 20; ++n)
        headings.append(QStringLiteral("Future%1").arg(n, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(ExcelRepository::headings(), headings);
    EXPECT_EQ(sheetTexts(bridge()), (QList<QStringList>{projectRow(), headings}));
    EXPECT_TRUE(repository.readAll().isEmpty());
    EXPECT_EQ(repository.view()->nextThreadNumber(), 1);

    // An existing workbook is left exactly as it is.
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("kept"))});
    const QByteArray before = fileBytes(bridge());
    repository.ensureWorkbook();
    EXPECT_EQ(fileBytes(bridge()), before);
}

TEST_F(ExcelRepositoryTest, WorkbookInTheProjectFolderIsMovedIn) {
    QDir().mkpath(project);
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("user_edited_standard.xlsx")), project + "/Bridge.xlsx"));
    EXPECT_EQ(repository.readAll().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(project + "/Bridge.xlsx"));
    EXPECT_TRUE(QFileInfo::exists(bridge()));
}

// --- Writing ------------------------------------------------------------------------------------

TEST_F(ExcelRepositoryTest, SaveSessionWritesOneRowPerNumberedTurnWithOneTimeAndSession) {
    ConversationTurn first(QStringLiteral("  What is 2+2?  "), QStringLiteral(" Claude "),
                           QStringLiteral(" 4 "),
                           {.threadNumber = 7,
                            .chatTag = QStringLiteral("  sums "),
                            .sessionFileName = QStringLiteral("s.docx"),
                            .sessionFilePath = QStringLiteral("/p/s.docx")});
    const ConversationTurn unnumbered(QStringLiteral("never written"), QStringLiteral("ChatGPT"), QString());
    const ConversationTurn second = numbered(3, QStringLiteral("Earlier number"), QStringLiteral("early"));
    const QString path =
        bridge_calls::saveSession(repository, QStringLiteral("/a.txt\n/b.png"), QStringLiteral("session-1"),
                                  ExcelRepository::kClipboardBridgeSource, {first, unnumbered, second});
    EXPECT_EQ(path, bridge());

    const QList<SavedTurn> turns = repository.readAll();
    ASSERT_EQ(turns.size(), 2);
    const QDateTime now = clock.now();
    EXPECT_EQ(turns[0], (SavedTurn{"session-1", 3, now, "ChatGPT", "Earlier number", "",
                                   ExcelRepository::kClipboardBridgeSource, "early", "/a.txt\n/b.png",
                                   "AI Chat", "", ""}));
    // Texts trimmed, the provider as given; the response comes back from its own column.
    EXPECT_EQ(turns[1], (SavedTurn{"session-1", 7, now, " Claude ", "What is 2+2?", "4",
                                   ExcelRepository::kClipboardBridgeSource, "sums", "/a.txt\n/b.png",
                                   "AI Chat", "s.docx", "/p/s.docx"}));

    // The cells themselves: Chat# a number, the rest text, in the 28 columns (and Response after them).
    const Workbook workbook = Workbook::openFile(bridge());
    const auto* sheet = workbook.sheet(QStringLiteral("Bridge"));
    EXPECT_EQ(sheet->rowCount(), 4);
    EXPECT_EQ(sheet->cell(0, 2), CellValue::integer(3));
    EXPECT_EQ(sheet->cell(0, 3), CellValue::integer(7));
    const QStringList row7 = sheetTexts(bridge())[3];
    EXPECT_EQ(row7.mid(0, 13),
              (QStringList{"7", savedAtText(), "sums", " Claude ", "What is 2+2?", "/a.txt\n/b.png", "", "",
                           "session-1", "AI Chat", "VexaAI Clipboard Bridge", "s.docx", "/p/s.docx"}));
    EXPECT_EQ(sheetTexts(bridge())[1].value(28), QStringLiteral("Response"));
    EXPECT_EQ(row7.value(28), QStringLiteral("4"));
    EXPECT_EQ(savedAtText(), QStringLiteral("2026-03-04T15:16:17.890"));
}

TEST_F(ExcelRepositoryTest, SavingANumberAgainReplacesItsRows) {
    // An edited file holding two rows numbered 3.
    writeSheet(bridge(), {projectRow(), ExcelRepository::headings(), standardRow("3", "a", "first three"),
                          standardRow("5", "b", "five"), standardRow("3", "c", "second three")});
    const QByteArray original = fileBytes(bridge());
    bridge_calls::saveSession(repository, {}, QStringLiteral("s2"), ExcelRepository::kSendToAiSource,
                              {numbered(3, QStringLiteral("new three"), QStringLiteral("n"))});
    const QList<SavedTurn> turns = repository.readAll();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].threadNumber, 3);
    EXPECT_EQ(turns[0].prompt, QStringLiteral("new three"));
    EXPECT_EQ(turns[0].savedAt, clock.now());
    EXPECT_EQ(turns[1].prompt, QStringLiteral("five"));
    // The row that went with it is not lost: the file as it was is kept beside.
    EXPECT_EQ(backups(managed()), QStringList{QStringLiteral("Bridge_Backup1.xlsx")});
    EXPECT_EQ(fileBytes(managed() + "/Bridge_Backup1.xlsx"), original);
}

// A sent turn is added under the lock, never in the place of a row: it keeps its number only while
// that is above every row. A follow-up names the turn it was opened from only while that row is
// still it, in a column after the 28.
TEST_F(ExcelRepositoryTest, AnAddedTurnTakesNoRowAndLinksOnlyToTheTurnItWasOpenedFrom) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s1"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("first")), numbered(2, QStringLiteral("second"))});
    const auto add = [&](qint64 number, const QString& prompt, std::optional<ContinuedTurn> continues) {
        ConversationTurn turn = numbered(number, prompt);
        turn.continues = std::move(continues);
        return ExcelRepository::addTurnTo(repository.target(), {}, QStringLiteral("s-") + prompt,
                                          ExcelRepository::kSendToAiSource, turn, clock);
    };
    const struct {
        qint64 proposed;
        QString prompt;
        std::optional<ContinuedTurn> continues;
        qint64 number;
        std::optional<qint64> link;
    } cases[] = {
        // The number the window showed was taken meanwhile.
        {2, QStringLiteral("third"), ContinuedTurn{1, QStringLiteral("s1"), QStringLiteral("first")}, 3, 1},
        // Free and above every row: kept.
        {7, QStringLiteral("seventh"), std::nullopt, 7, std::nullopt},
        // Opened from a row that is no longer that turn (another session, another prompt).
        {1, QStringLiteral("eighth"), ContinuedTurn{2, QStringLiteral("other"), QStringLiteral("second")}, 8,
         std::nullopt},
        {1, QStringLiteral("ninth"), ContinuedTurn{2, QStringLiteral("s1"), QStringLiteral("2nd")}, 9,
         std::nullopt},
        // A follow-up of a follow-up.
        {9, QStringLiteral("tenth"), ContinuedTurn{3, QStringLiteral("s-third"), QStringLiteral("third")}, 10,
         3},
    };
    for (const auto& c : cases) {
        const ExcelRepository::AddedTurn added = add(c.proposed, c.prompt, c.continues);
        EXPECT_EQ(added.path, bridge());
        EXPECT_EQ(added.threadNumber, c.number) << c.prompt.toStdString();
        EXPECT_FALSE(added.kept);
        EXPECT_EQ(added.linkDropped, c.continues && !c.link) << c.prompt.toStdString();
    }
    QStringList rows;
    for (const SavedTurn& turn : repository.readAll())
        rows << QStringLiteral("%1 %2 %3")
                    .arg(turn.threadNumber)
                    .arg(turn.continuesThread ? QString::number(*turn.continuesThread) : QStringLiteral("-"),
                         turn.prompt);
    EXPECT_EQ(rows, (QStringList{"1 - first", "2 - second", "3 1 third", "7 - seventh", "8 - eighth",
                                 "9 - ninth", "10 3 tenth"}));
    const QList<QStringList> sheet = sheetTexts(bridge());
    EXPECT_EQ(sheet[1], ExcelRepository::headings() + QStringList{QStringLiteral("Continues Chat#")});
    EXPECT_EQ(sheet[4].value(28), QStringLiteral("1"));

    // A rewrite of another row keeps the link.
    bridge_calls::saveSession(repository, {}, QStringLiteral("s2"), ExcelRepository::kClipboardBridgeSource,
                              {numbered(2, QStringLiteral("second, edited"))});
    EXPECT_EQ(sheetTexts(bridge())[4].value(28), QStringLiteral("1"));
    EXPECT_EQ(repository.readAll().last().continuesThread, 3);

    // The independent reader sees the link as a heading and a number after the 28.
    if (!haveOpenpyxl())
        return;
    const auto output =
        runPython(QStringLiteral("import json, sys, openpyxl\n"
                                 "rows = list(openpyxl.load_workbook(sys.argv[1])['Bridge']"
                                 ".iter_rows(values_only=True))\n"
                                 "print(json.dumps([rows[1][28], rows[2][28], rows[4][0], rows[4][28]]))"),
                  {bridge()});
    ASSERT_TRUE(output);
    EXPECT_EQ(QJsonDocument::fromJson(*output).array(),
              (QJsonArray{QStringLiteral("Continues Chat#"), QJsonValue(), 3, 1}));
}

TEST_F(ExcelRepositoryTest, SendsAfterThisWindowsOwnWriteAddTheirRowAndAnotherWindowsRowsSurvive) {
    // A long history, so that the sheet is stored as a large part.
    QList<ConversationTurn> history;
    for (int n = 1; n <= 300; ++n)
        history.append(
            numbered(n, QStringLiteral("prompt %1 ").arg(n).repeated(4), QStringLiteral("t%1").arg(n)));
    bridge_calls::saveSession(repository, {}, QStringLiteral("s0"), ExcelRepository::kSendToAiSource,
                              history);
    const auto send = [&](qint64 number) {
        const ExcelRepository::Target target = repository.target();
        return ExcelRepository::saveSessionTo(target, QStringLiteral("/a.txt"), QStringLiteral("s1"),
                                              ExcelRepository::kSendToAiSource,
                                              {numbered(number, QStringLiteral("sent %1").arg(number))});
    };
    EXPECT_EQ(send(301), bridge());
    EXPECT_EQ(repository.view()->nextThreadNumber(), 302);

    // Another window adds a row (its own process, so this one learns of it only from the file).
    Workbook other = Workbook::openFile(bridge());
    QList<CellValue> cells;
    for (const QString& text : standardRow("302", "theirs", "their prompt"))
        cells.append(text == QLatin1String("302") ? CellValue::integer(302) : CellValue::text(text));
    other.sheet(QStringLiteral("Bridge"))->appendRow(cells);
    writeBytes(bridge(), other.encode());

    send(303);
    send(304);
    const QList<SavedTurn> remembered = repository.readAll();
    ASSERT_EQ(remembered.size(), 304);
    for (int i = 0; i < remembered.size(); ++i)
        EXPECT_EQ(remembered[i].threadNumber, i + 1);
    EXPECT_EQ(remembered[301].prompt, QStringLiteral("their prompt"));
    EXPECT_EQ(remembered[303].prompt, QStringLiteral("sent 304"));
    EXPECT_EQ(repository.view()->nextThreadNumber(), 305);

    // What this window remembers of its own writes is what the file reads back as.
    QFile file(bridge());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(repository.readAll(), remembered);
    const QList<QStringList> rows = sheetTexts(bridge());
    ASSERT_EQ(rows.size(), 306);
    EXPECT_EQ(rows[305].mid(0, 11), (QStringList{"304", savedAtText(), "", "ChatGPT", "sent 304", "/a.txt",
                                                 "", "", "s1", "AI Chat", "VexaAI Send to AI"}));
    EXPECT_TRUE(backups(managed()).isEmpty());
}

TEST_F(ExcelRepositoryTest, AWorkbookAnotherWindowWroteIsReadOnceAndItsRowsAndTagsCount) {
    // Another window's file, in the writer's layout (a send then adds its row, leaving the others
    // as they are) or with a heading row the writer would change (a send rewrites it whole).
    struct Case {
        const char* name;
        bool writerLayout;
        const char* dateAfterSend;
    };
    for (const Case& c : {Case{"writer's layout", true, "2025-01-01 10:00"},
                          Case{"heading row to change", false, "2025-01-01T10:00:00.000"}}) {
        SCOPED_TRACE(c.name);
        QStringList headings = ExcelRepository::headings();
        if (!c.writerLayout)
            headings.removeLast();
        QList<QStringList> rows{projectRow(), headings};
        for (const char* tag : {"t1", "Theirs", "t3"}) {
            QStringList row = standardRow(QString::number(rows.size() - 1), QString::fromUtf8(tag), "p");
            row[1] = QStringLiteral("2025-01-01 10:00");
            rows.append(row);
        }
        writeSheet(bridge(), rows);

        EXPECT_FALSE(repository.isKnown());
        ExcelRepository::viewAt(repository.target());
        EXPECT_TRUE(repository.isKnown());
        EXPECT_TRUE(repository.view()->tagTest({})(QStringLiteral(" THEIRS ")));
        EXPECT_FALSE(repository.view()->tagTest({2})(QStringLiteral("theirs")))
            << "its own row does not count";
        EXPECT_FALSE(repository.view()->tagTest({})(QStringLiteral("fresh")));
        EXPECT_EQ(repository.view()->nextThreadNumber(), 4);

        ExcelRepository::saveSessionTo(repository.target(), {}, QStringLiteral("s"),
                                       ExcelRepository::kSendToAiSource,
                                       {numbered(4, QStringLiteral("sent 4"), QStringLiteral("mine"))});
        const QList<QStringList> written = sheetTexts(bridge());
        ASSERT_EQ(written.size(), 6);
        EXPECT_EQ(written[3].value(1), QString::fromUtf8(c.dateAfterSend));
        EXPECT_EQ(written[3].value(2), QStringLiteral("Theirs"));
        EXPECT_EQ(written[5].value(4), QStringLiteral("sent 4"));
        EXPECT_TRUE(repository.isKnown());
        EXPECT_TRUE(repository.view()->tagTest({})(QStringLiteral("Mine")));

        // Another window adds a row: this one notices it by the file, not by its own memory.
        Workbook other = Workbook::openFile(bridge());
        QList<CellValue> cells;
        for (const QString& text : standardRow("5", "late", "their prompt"))
            cells.append(CellValue::text(text));
        other.sheet(QStringLiteral("Bridge"))->appendRow(cells);
        writeBytes(bridge(), other.encode());
        EXPECT_FALSE(repository.isKnown());
        EXPECT_TRUE(repository.view()->tagTest({})(QStringLiteral("late")));
        EXPECT_EQ(repository.view()->nextThreadNumber(), 6);
    }
    EXPECT_TRUE(backups(managed()).isEmpty());
}

// What a window's GUI thread answers from: the view last read or written in this process, or handed
// to it, never the file (not even its stamp); only a read, as the file-work queue makes it, renews it.
TEST_F(ExcelRepositoryTest, TheLastViewTouchesNoFileAndOnlyAReadRenewsIt) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("mine"), QStringLiteral("mine"))});
    const ExcelRepository::Target target = repository.target();
    const auto touchedNoBridge = [] {
        return !vexa::test::FileWorkOnThisThread::files().contains(ExcelRepository::kFileName);
    };
    // Another window adds thread 2.
    Workbook other = Workbook::openFile(bridge());
    QList<CellValue> cells;
    for (const QString& text : standardRow("2", "Theirs", "their prompt"))
        cells.append(CellValue::text(text));
    other.sheet(QStringLiteral("Bridge"))->appendRow(cells);
    writeBytes(bridge(), other.encode());
    {
        const vexa::test::FileWorkOnThisThread work;
        EXPECT_EQ(repository.lastView()->nextThreadNumber(), 2) << "as this process wrote it";
        EXPECT_TRUE(touchedNoBridge()) << work.files().toStdString();
    }
    ExcelRepository::viewAt(target);
    {
        const vexa::test::FileWorkOnThisThread work;
        EXPECT_EQ(repository.lastView()->nextThreadNumber(), 3);
        EXPECT_TRUE(repository.lastView()->tagTest({})(QStringLiteral(" THEIRS ")));
        EXPECT_TRUE(touchedNoBridge()) << work.files().toStdString();
    }

    // Damaged by another window: once a read failed, the look-up says why.
    writeBytes(bridge(), QByteArray("this is not a workbook"));
    EXPECT_THROW(ExcelRepository::viewAt(target), FileSystemError);
    {
        const vexa::test::FileWorkOnThisThread work;
        EXPECT_THROW(repository.lastView(), FileSystemError);
        EXPECT_TRUE(touchedNoBridge()) << work.files().toStdString();
    }

    // Removed: no turns, and nothing read; the view handed over stands.
    ASSERT_TRUE(QFile::remove(bridge()));
    repository.hold(target.path, ExcelRepository::viewAt(target));
    {
        const vexa::test::FileWorkOnThisThread work;
        EXPECT_EQ(repository.lastView()->nextThreadNumber(), 1);
        EXPECT_TRUE(touchedNoBridge()) << work.files().toStdString();
    }
}

TEST_F(ExcelRepositoryTest, RowsTheReaderLeavesOutStayInTheFile) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("   "), QStringLiteral("blank")),
                               numbered(2, QStringLiteral("visible"))});
    EXPECT_EQ(repository.readAll().size(), 1);
    clock.advance(std::chrono::seconds(5));
    bridge_calls::saveSession(repository, {}, QStringLiteral("s2"), ExcelRepository::kSendToAiSource,
                              {numbered(3, QStringLiteral("third"))});
    ConversationTurn note(QStringLiteral("a note"), QString(), QString());
    bridge_calls::appendNewNote(repository, {}, note, QStringLiteral("s3"));
    EXPECT_TRUE(bridge_calls::updateTag(repository, 2, QStringLiteral("renamed")));

    const QList<QStringList> rows = sheetTexts(bridge());
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[2].mid(0, 3), (QStringList{"1", "2026-03-04T15:16:17.890", "blank"}));
    EXPECT_EQ(rows[3].value(2), QStringLiteral("renamed"));
    EXPECT_EQ(note.threadNumber, 4);
    // A new number never lands on a kept row.
    bridge_calls::saveSession(repository, {}, QStringLiteral("s4"), ExcelRepository::kSendToAiSource,
                              {numbered(9, QStringLiteral(" \n "))});
    EXPECT_EQ(repository.view()->nextThreadNumber(), 10);
    EXPECT_TRUE(backups(managed()).isEmpty());
}

TEST_F(ExcelRepositoryTest, AppendNewNoteNumbersAndMarksTheNote) {
    ConversationTurn turn(QStringLiteral("  remember the milk \n"), QStringLiteral("ChatGPT"),
                          QStringLiteral("r"),
                          {.chatTag = QStringLiteral(" groceries "),
                           .sessionFileName = QStringLiteral("d.docx"),
                           .sessionFilePath = QStringLiteral("/d.docx")});
    EXPECT_EQ(bridge_calls::appendNewNote(repository, QStringLiteral("/f.txt"), turn, QStringLiteral("n-1")),
              bridge());
    EXPECT_EQ(turn.threadNumber, 1);
    const QStringList row = sheetTexts(bridge())[2];
    EXPECT_EQ(
        row, (QStringList{"1", savedAtText(), "groceries", "", "remember the milk", "/f.txt", "",
                          "remember the milk", "n-1", "Note", "VexaAI \\Note Command", "d.docx", "/d.docx"}));
    ConversationTurn second(QStringLiteral("second"), QString(), QString());
    bridge_calls::appendNewNote(repository, {}, second, QStringLiteral("n-2"));
    EXPECT_EQ(second.threadNumber, 2);
    EXPECT_EQ(repository.readAll().last().recordType, QStringLiteral("Note"));
}

// Characters XML cannot carry are escaped by the workbook writer; they read back unchanged.
TEST_F(ExcelRepositoryTest, ControlCharactersReadBackTheSame) {
    const QStringList texts{QStringLiteral("bell\x07 and escape\x1b[0m"),
                            QStringLiteral("nul\x00inside"),
                            QStringLiteral("CR\rLF\nCRLF\r\ntab\tend"),
                            QStringLiteral("_x0041_ stays literal"),
                            QStringLiteral("form\x0c"
                                           "feed \uFFFE\uFFFF"),
                            QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" surrogate")};
    QList<ConversationTurn> turns;
    for (int i = 0; i < texts.size(); ++i)
        turns.append(numbered(i + 1, texts[i], QStringLiteral("tag\x01%1").arg(i),
                              QStringLiteral("re\x02") + texts[i]));
    bridge_calls::saveSession(repository, texts[0], QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              turns);
    const QList<SavedTurn> read = repository.readAll();
    ASSERT_EQ(read.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(read[i].prompt, texts[i]) << i;
        EXPECT_EQ(read[i].response, QStringLiteral("re\x02") + texts[i]) << i;
        EXPECT_EQ(read[i].chatTag, QStringLiteral("tag\x01%1").arg(i)) << i;
        EXPECT_EQ(read[i].attachment, texts[0]);
    }
}

// --- Reading ------------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    QList<QStringList> rows;
    // "number|prompt|tag|recordType|response" per record returned
    QStringList expected;
};

TEST_F(ExcelRepositoryTest, ReadsRowsByHeading) {
    const QStringList oldHeadings{"Thread#", "Saved At", "Tag", "AI Provider", "Chat", "Response"};
    const QList<ReadCase> cases{
        {"missing file reads as nothing", {}, {}},
        {"Chat# in the first eight rows wins over an earlier Thread#",
         {{"Thread#", "x"}, {"9", "ignored"}, {"Chat#", "Prompt"}, {"4", "four"}},
         {"4|four|Imported Chat|AI Chat|"}},
        {"Thread# when there is no Chat#",
         {{"title"}, oldHeadings, {"2", "2024-01-01 10:00", "t", "Claude", "hello", "hi"}},
         {"2|hello|t|AI Chat|hi"}},
        {"headings compare exactly", {{" Chat#", "Prompt"}, {"1", "p"}}, {}},
        {"a heading row below the eighth is not found",
         {{}, {}, {}, {}, {}, {}, {}, {"x"}, {"Chat#", "Prompt"}, {"1", "p"}},
         {}},
        {"a non-number gets its place among the data rows; empty rows do not count",
         {{"Chat#", "Prompt"}, {"5", "a"}, {}, {"five?", "b"}, {"3.5", "c"}, {"12", "d"}},
         {"5|a|Imported Chat|AI Chat|", "2|b|Imported Chat|AI Chat|", "3|c|Imported Chat|AI Chat|",
          "12|d|Imported Chat|AI Chat|"}},
        {"the Note cell is the prompt and makes a note",
         {{"Chat#", "Prompt", "Note", "Future02"},
          {"1", "prompt", "note text"},
          {"2", "p2", "n2", "AI Chat"}},
         {"1|note text|Imported Chat|Note|", "2|n2|Imported Chat|AI Chat|"}},
        {"blank prompt and response are left out; texts are not trimmed",
         {{"Chat#", "Prompt", "Response", "ChatTag"},
          {"1", "  ", " "},
          {"2", "", "answer "},
          {"3", " p ", "", " T "}},
         {"2||Imported Chat|AI Chat|answer ", "3| p | T |AI Chat|"}},
        {"a repeated heading counts at its first column",
         {{"Chat#", "Prompt", "Prompt"}, {"1", "", "second"}, {"2", "first", "second"}},
         {"2|first|Imported Chat|AI Chat|"}},
    };
    for (const ReadCase& c : cases) {
        QFile::remove(bridge());
        if (!c.rows.isEmpty())
            writeSheet(bridge(), c.rows, QStringLiteral("Anything"));
        QStringList got;
        for (const SavedTurn& t : repository.readAll())
            got.append(QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(t.threadNumber)
                           .arg(t.prompt, t.chatTag, t.recordType, t.response));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(ExcelRepositoryTest, DateTimeTextsAndTheTimeOfReading) {
    struct Case {
        QString text;
        QDateTime expected;  // invalid: not a date-time, so the time of reading
    };
    const QDateTime utcNoon(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc());
    const QList<Case> cases{
        {"2024-06-01T10:11:12.345", QDateTime(QDate(2024, 6, 1), QTime(10, 11, 12, 345))},
        {"2024-06-01T10:11:12.345678", QDateTime(QDate(2024, 6, 1), QTime(10, 11, 12, 345))},
        {"2024-06-01 10:11", QDateTime(QDate(2024, 6, 1), QTime(10, 11))},
        {"2024-06-01", QDateTime(QDate(2024, 6, 1), QTime(0, 0))},
        {"20240601T101112", QDateTime(QDate(2024, 6, 1), QTime(10, 11, 12))},
        {"2024-06-01T12:00:00Z", utcNoon.toLocalTime()},
        {"2024-06-01T14:00:00+02:00", utcNoon.toLocalTime()},
        {"2024-02-30T10:00:00", {}},
        {"yesterday", {}},
        {"45000.5", {}},
        {" 2024-06-01", {}},
    };
    for (const Case& c : cases) {
        const auto parsed = ExcelRepository::parseDateTime(c.text);
        EXPECT_EQ(parsed.has_value(), c.expected.isValid()) << c.text.toStdString();
        if (parsed && c.expected.isValid()) {
            EXPECT_EQ(*parsed, c.expected) << c.text.toStdString();
        }
        writeSheet(bridge(), {{"Chat#", "DateTime", "Prompt"}, {"1", c.text, "p"}});
        EXPECT_EQ(repository.readAll().value(0).savedAt, c.expected.isValid() ? c.expected : clock.now())
            << c.text.toStdString();
    }
}

TEST_F(ExcelRepositoryTest, OlderLayoutIsReadAndConvertedWithoutLosingAnything) {
    const QString fixturePath = fixture(QStringLiteral("older_layout_row5.xlsx"));
    writeBytes(bridge(), fileBytes(fixturePath));
    const QList<SavedTurn> turns = repository.readAll();
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[0], (SavedTurn{"", 1, QDateTime(QDate(2024, 5, 1), QTime(9, 15)), "ChatGPT",
                                   "What is the capital of France?", "Paris.", "", "Capital-France", "",
                                   "AI Chat", "", ""}));
    EXPECT_EQ(turns[1], (SavedTurn{"", 2, QDateTime(QDate(2024, 5, 1), QTime(9, 20, 30, 250)), "Claude",
                                   "  And of Spain?  ", "Madrid.", "", "Follow-Up", "", "AI Chat", "", ""}));
    EXPECT_EQ(turns[2], (SavedTurn{"", 3, clock.now(), "Gemini", "A row without a number", "", "",
                                   "Imported Chat", "", "AI Chat", "", ""}));

    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(5, QStringLiteral("new turn"))});
    const QList<QStringList> rows = sheetTexts(bridge());
    QStringList headings = ExcelRepository::headings();
    headings.append(QStringLiteral("Response"));
    EXPECT_EQ(rows.value(0), projectRow());
    EXPECT_EQ(rows.value(1), headings);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[2].mid(0, 5), (QStringList{"1", "2024-05-01T09:15:00.000", "Capital-France", "ChatGPT",
                                              "What is the capital of France?"}));
    EXPECT_EQ(rows[2].value(28), QStringLiteral("Paris."));
    EXPECT_EQ(rows[5].mid(0, 5), (QStringList{"4", "2024-05-02T10:00:00.000", "Blank", "ChatGPT", ""}))
        << "the row the reader leaves out is still there";
    EXPECT_EQ(rows[5].value(28), QStringLiteral("   "));
    EXPECT_EQ(repository.readAll().size(), 4);
    // The title rows and the text "later" have no place in the layout: the file as it was is kept.
    EXPECT_EQ(backups(managed()), QStringList{QStringLiteral("Bridge_Backup1.xlsx")});
    EXPECT_EQ(fileBytes(managed() + "/Bridge_Backup1.xlsx"), fileBytes(fixturePath));

    // Converted once; the next change needs no further copy.
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(6, QStringLiteral("another"))});
    EXPECT_EQ(backups(managed()).size(), 1);
}

TEST_F(ExcelRepositoryTest, ColumnsAndCellsTheUserAddedAreKept) {
    writeBytes(bridge(), fileBytes(fixture(QStringLiteral("user_edited_standard.xlsx"))));
    const QList<SavedTurn> before = repository.readAll();
    ASSERT_EQ(before.size(), 2);
    EXPECT_EQ(before[0].savedAt, QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6, 123)));
    EXPECT_EQ(before[1].recordType, QStringLiteral("Note"));

    // Replace turn 1 and add turn 4: the user's Comments column, URL and spare value stay.
    bridge_calls::saveSession(
        repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
        {numbered(1, QStringLiteral("Hello again")), numbered(4, QStringLiteral("four"))});
    EXPECT_TRUE(bridge_calls::updateTag(repository, 2, QStringLiteral("remember-2")));
    const QList<QStringList> rows = sheetTexts(bridge());
    QStringList headings = ExcelRepository::headings();
    headings.append(QStringLiteral("Comments"));
    EXPECT_EQ(rows.value(1), headings);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[2].value(4), QStringLiteral("Hello again"));
    EXPECT_EQ(rows[2].value(6), QStringLiteral("https://example.com/a"));
    EXPECT_EQ(rows[2].value(13), QStringLiteral("spare value"));
    EXPECT_EQ(rows[2].value(28), QStringLiteral("my remark"));
    EXPECT_EQ(rows[3].mid(0, 3), (QStringList{"2", "2025-02-03T04:06:00.000", "remember-2"}));
    EXPECT_EQ(rows[3].value(7), QStringLiteral("Buy milk"));
    EXPECT_EQ(rows[4].value(2), QStringLiteral("empty-one"));
    EXPECT_EQ(rows[4].value(28), QStringLiteral("checked"));
    EXPECT_EQ(rows[5].value(4), QStringLiteral("four"));
    EXPECT_TRUE(backups(managed()).isEmpty());

    // An earlier version's microseconds survive a rewrite that does not touch the row.
    writeBytes(bridge(), fileBytes(fixture(QStringLiteral("user_edited_standard.xlsx"))));
    bridge_calls::updateTag(repository, 2, QStringLiteral("x"));
    EXPECT_EQ(sheetTexts(bridge())[2].value(1), QStringLiteral("2025-02-03T04:05:06.123456"));
}

// --- Finding ------------------------------------------------------------------------------------

TEST_F(ExcelRepositoryTest, FindsByNumberTagAndNeighbour) {
    writeSheet(bridge(), {projectRow(), ExcelRepository::headings(), standardRow("2", "Alpha", "two"),
                          standardRow("7", "alpha", "seven"), standardRow("4", "Beta", "four"),
                          standardRow("4", "Beta", "second four"), standardRow("5", "Blank", " ")});
    EXPECT_EQ(repository.view()->findByThreadNumber(4)->prompt, QStringLiteral("four"));
    EXPECT_FALSE(repository.view()->findByThreadNumber(5)) << "a blank row is not a record";
    EXPECT_FALSE(repository.view()->findByThreadNumber(3));

    EXPECT_EQ(repository.view()->findByChatTag(QStringLiteral("  ALPHA ")).value().threadNumber, 7);
    EXPECT_EQ(repository.view()->findByChatTag(QStringLiteral("beta"))->prompt,
              QStringLiteral("second four"));
    EXPECT_FALSE(repository.view()->findByChatTag(QStringLiteral("Alph")));

    struct Case {
        qint64 number;
        int step;
        std::optional<QString> prompt;
    };
    const QList<Case> cases{
        {5, -1, "second four"}, {5, +1, "seven"},      {7, +1, std::nullopt},  {4, -1, "two"},
        {4, +1, "second four"}, {2, -1, std::nullopt}, {1, +1, "two"},         {9, -1, "seven"},
        {1, -1, std::nullopt},  {8, +1, std::nullopt}, {2, +2, "second four"},
    };
    for (const Case& c : cases) {
        const auto found = repository.view()->findAdjacent(c.number, c.step);
        EXPECT_EQ(found ? std::optional<QString>(found->prompt) : std::nullopt, c.prompt)
            << c.number << " step " << c.step;
    }
    QFile::remove(bridge());
    EXPECT_FALSE(repository.view()->findAdjacent(1, 1));
}

TEST_F(ExcelRepositoryTest, UpdateTagRenamesTheFirstRecordOrChangesNothing) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("one"), QStringLiteral("old")),
                               numbered(2, QStringLiteral("two"), QStringLiteral("other"))});
    EXPECT_TRUE(bridge_calls::updateTag(repository, 1, QStringLiteral("  New Name ")));
    EXPECT_EQ(repository.view()->findByThreadNumber(1)->chatTag, QStringLiteral("New Name"));
    EXPECT_EQ(repository.view()->findByThreadNumber(1)->savedAt, clock.now());

    const QByteArray before = fileBytes(bridge());
    const QDateTime modified = QFileInfo(bridge()).lastModified();
    EXPECT_FALSE(bridge_calls::updateTag(repository, 3, QStringLiteral("x")));
    EXPECT_EQ(fileBytes(bridge()), before);
    EXPECT_EQ(QFileInfo(bridge()).lastModified(), modified);
}

// --- New file, damage, locking --------------------------------------------------------------------

TEST_F(ExcelRepositoryTest, StartNewBridgeFileRetiresUnderTheFirstFreeNumber) {
    EXPECT_EQ(bridge_calls::startNewBridgeFile(repository), std::nullopt);
    EXPECT_EQ(sheetTexts(bridge()).size(), 2) << "an empty workbook is written all the same";

    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(4, QStringLiteral("four"))});
    writeBytes(managed() + "/Bridge_Backup1.xlsx", "older backup");
    const QByteArray current = fileBytes(bridge());
    const auto backup = bridge_calls::startNewBridgeFile(repository);
    EXPECT_EQ(backup, managed() + "/Bridge_Backup2.xlsx");
    EXPECT_EQ(fileBytes(*backup), current);
    EXPECT_EQ(fileBytes(managed() + "/Bridge_Backup1.xlsx"), QByteArray("older backup"));
    EXPECT_EQ(sheetTexts(bridge()), (QList<QStringList>{projectRow(), ExcelRepository::headings()}));
    EXPECT_EQ(repository.view()->nextThreadNumber(), 1);
}

TEST_F(ExcelRepositoryTest, DamagedWorkbookIsNeverOverwritten) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("one"))});
    const QByteArray whole = fileBytes(bridge());
    const QList<QByteArray> damaged{QByteArray("this is not a workbook"), whole.left(whole.size() / 2)};
    for (const QByteArray& bytes : damaged) {
        writeBytes(bridge(), bytes);
        ConversationTurn note(QStringLiteral("n"), QString(), QString());
        const std::vector<std::pair<const char*, std::function<void()>>> operations{
            {"readAll", [&] { repository.readAll(); }},
            {"saveSession",
             [&] { bridge_calls::saveSession(repository, {}, {}, {}, {numbered(2, QStringLiteral("p"))}); }},
            {"appendNewNote", [&] { bridge_calls::appendNewNote(repository, {}, note, {}); }},
            {"nextThreadNumber", [&] { repository.view()->nextThreadNumber(); }},
            {"findByChatTag", [&] { repository.view()->findByChatTag(QStringLiteral("t")); }},
            {"updateTag", [&] { bridge_calls::updateTag(repository, 1, QStringLiteral("t")); }},
        };
        for (const auto& [name, operation] : operations) {
            try {
                operation();
                ADD_FAILURE() << name << " did not fail";
            } catch (const FileSystemError& error) {
                EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(bridge()))) << error.what();
                EXPECT_TRUE(error.message().contains(QStringLiteral("workbook"))) << error.what();
            }
        }
        repository.ensureWorkbook();
        EXPECT_EQ(fileBytes(bridge()), bytes);
        EXPECT_TRUE(backups(managed()).isEmpty());
    }
    // The way out: retire it whole and start again.
    EXPECT_EQ(fileBytes(bridge_calls::startNewBridgeFile(repository).value()), damaged.last());
    EXPECT_TRUE(repository.readAll().isEmpty());
}

TEST_F(ExcelRepositoryTest, APipeOrDeviceAsTheWorkbookIsRefusedAtOnce) {
    for (const auto& c : vexa::test::kSpecialFiles) {
        ASSERT_TRUE(vexa::test::plantSpecialFile(bridge(), c.kind)) << c.name;
        const std::vector<std::pair<const char*, std::function<void()>>> operations{
            {"readAll", [&] { repository.readAll(); }},
            {"saveSession",
             [&] { bridge_calls::saveSession(repository, {}, {}, {}, {numbered(1, QStringLiteral("p"))}); }},
        };
        for (const auto& [name, operation] : operations) {
            const QString error = vexa::test::returnsPromptly([&] {
                try {
                    operation();
                } catch (const FileSystemError& e) {
                    return e.message();
                }
                return QStringLiteral("<no error>");
            });
            // A link is refused before anything is read through it.
            const QString expected =
                c.kind == vexa::test::SpecialFile::PipeLink
                    ? QStringLiteral("VexaAI does not write through the symbolic link %1. Replace it with a "
                                     "regular file or folder.")
                    : QStringLiteral("The workbook could not be read: %1 (it is not a regular file)");
            EXPECT_EQ(error, expected.arg(QDir::toNativeSeparators(bridge()))) << c.name << " " << name;
        }
        EXPECT_FALSE(QFileInfo(bridge()).isFile()) << c.name;
    }
}

TEST_F(ExcelRepositoryTest, FileWithoutHeadingsIsKeptBeforeItIsReplaced) {
    writeSheet(bridge(), {{"Shopping"}, {"milk", "2"}}, QStringLiteral("List"));
    const QByteArray original = fileBytes(bridge());
    EXPECT_TRUE(repository.readAll().isEmpty());
    EXPECT_EQ(repository.view()->nextThreadNumber(), 1);
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("first"))});
    EXPECT_EQ(fileBytes(managed() + "/Bridge_Backup1.xlsx"), original);
    EXPECT_EQ(sheetTexts(bridge()).size(), 3);
    EXPECT_EQ(repository.readAll().value(0).prompt, QStringLiteral("first"));
}

TEST_F(ExcelRepositoryTest, LockLeftByADeadProcessDoesNotBlock) {
    repository.ensureWorkbook();
    writeBytes(bridge() + ".lock",
               "2147480000\nbridge_writer\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("after a crash"))});
    EXPECT_EQ(repository.readAll().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(bridge() + ".lock"));
}

// Another window holding the workbook's lock (its QLockFile takes the same kernel lock) is waited
// for once, on the repository's clock, then told in the shared file's words; nothing is written.
// A send's turns are kept beside the workbook instead, and saved with the next save once it is free.
TEST_F(ExcelRepositoryTest, ALockHeldByAnotherWindowIsWaitedForOnceThenTold) {
    repository.ensureWorkbook();
    const QByteArray before = fileBytes(bridge());
    QLockFile other(bridge() + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));
    const QDateTime start = clock.now();
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"saveSession",
         [&] {
             bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                                       {numbered(1, QStringLiteral("p"))});
         }},
        {"appendNewNote",
         [&] {
             ConversationTurn note(QStringLiteral("n"), QString(), QString());
             bridge_calls::appendNewNote(repository, {}, note, QStringLiteral("s"));
         }},
        {"updateTag", [&] { bridge_calls::updateTag(repository, 1, QStringLiteral("t")); }},
        {"startNewBridgeFile", [&] { bridge_calls::startNewBridgeFile(repository); }},
    };
    for (const auto& [name, change] : changes) {
        QString told;
        try {
            change();
        } catch (const FileSystemError& e) {
            told = e.message();
        }
        EXPECT_EQ(told, std::string_view(name) == "saveSession"
                            ? QString()
                            : vexa::platform::SharedFile::busyMessage(bridge()))
            << name;
    }
    EXPECT_GE(start.msecsTo(clock.now()), qint64(changes.size()) * vexa::platform::kSharedFileLockWaitMs);
    EXPECT_LT(start.msecsTo(clock.now()), qint64(changes.size()) * vexa::platform::kSharedFileLockBoundMs);
    EXPECT_EQ(fileBytes(bridge()), before);
    EXPECT_EQ(QDir(managed()).entryList({QStringLiteral("Bridge*")}, QDir::Files),
              (QStringList{QStringLiteral("Bridge.xlsx"), QStringLiteral("Bridge.xlsx.lock"),
                           QStringLiteral("Bridge.xlsx.pending")}));

    other.unlock();
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(2, QStringLiteral("q"))});
    QList<qint64> numbers;
    for (const SavedTurn& turn : repository.readAll())
        numbers.append(turn.threadNumber);
    EXPECT_EQ(numbers, (QList<qint64>{1, 2})) << "the kept turn was lost";
    EXPECT_FALSE(QFileInfo::exists(bridge() + QStringLiteral(".pending")));
}

// Two window processes saving at the same moment keep each other's rows.
TEST_F(ExcelRepositoryTest, TwoProcessesSavingAtOnceKeepEveryRow) {
    repository.ensureWorkbook();
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/bridge_writer");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString();
    constexpr int kCount = 15;

    const auto runPair = [&](const QStringList& a, const QStringList& b) {
        QProcess first, second;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(tool, a);
        second.start(tool, b);
        for (QProcess* process : {&first, &second}) {
            ASSERT_TRUE(process->waitForReadyRead(60000));
            ASSERT_EQ(process->readLine().trimmed(), QByteArray("ready"));
        }
        // Each process's pipe is only serviced while waiting on that process: flush both first.
        first.write("go\n");
        second.write("go\n");
        ASSERT_TRUE(first.waitForBytesWritten(60000));
        ASSERT_TRUE(second.waitForBytesWritten(60000));
        for (QProcess* process : {&first, &second}) {
            ASSERT_TRUE(process->waitForFinished(120000));
            EXPECT_EQ(process->exitCode(), 0);
        }
    };

    // Numbers given by the caller: odd ones by one process, even ones by the other.
    runPair({"turns", QString::number(kCount), "1", "2", "odd"},
            {"turns", QString::number(kCount), "2", "2", "even"});
    QList<SavedTurn> turns = repository.readAll();
    ASSERT_EQ(turns.size(), 2 * kCount);
    for (int i = 0; i < turns.size(); ++i)
        EXPECT_EQ(turns[i].threadNumber, i + 1);

    // Numbers taken inside the lock: every note gets a number of its own.
    runPair({"notes", QString::number(kCount), "left"}, {"notes", QString::number(kCount), "right"});
    turns = repository.readAll();
    ASSERT_EQ(turns.size(), 4 * kCount);
    QSet<qint64> numbers;
    int left = 0;
    for (const SavedTurn& t : turns) {
        numbers.insert(t.threadNumber);
        left += t.prompt.startsWith(QStringLiteral("left")) ? 1 : 0;
    }
    EXPECT_EQ(numbers.size(), 4 * kCount);
    EXPECT_EQ(left, kCount);
    EXPECT_FALSE(QFileInfo::exists(bridge() + ".lock"));
}

// --- Interoperability ---------------------------------------------------------------------------

TEST_F(ExcelRepositoryTest, OpenpyxlReadsOurBridgeWorkbook) {
    if (!haveOpenpyxl())
        GTEST_SKIP() << "/usr/bin/python3 has no openpyxl (Debian package python3-openpyxl)";
    bridge_calls::saveSession(repository, QStringLiteral("/a.txt"), QStringLiteral("s-1"),
                              ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("Héllo 世界 ✓"), QStringLiteral("greet")),
                               numbered(2,
                                        QStringLiteral("with\x01"
                                                       "control"),
                                        QStringLiteral("ctl"))});
    ConversationTurn note(QStringLiteral("note text"), QString(), QString());
    bridge_calls::appendNewNote(repository, {}, note, QStringLiteral("s-2"));

    const char* const dump = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({"sheets": wb.sheetnames,
                  "rows": [[[type(v).__name__, v] for v in row] for row in wb["Bridge"].iter_rows(values_only=True)]}))
)py";
    const auto output = runPython(QString::fromUtf8(dump), {bridge()});
    ASSERT_TRUE(output);
    const QJsonObject json = QJsonDocument::fromJson(*output).object();
    EXPECT_EQ(json["sheets"].toVariant().toStringList(), QStringList{QStringLiteral("Bridge")});
    const QJsonArray rows = json["rows"].toArray();
    ASSERT_EQ(rows.size(), 5);
    const auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
    const auto text = [](const QString& s) { return QJsonArray{QStringLiteral("str"), s}; };
    EXPECT_EQ(cell(0, 0), text("Project Name"));
    EXPECT_EQ(cell(0, 1), text("Alpha"));
    ASSERT_EQ(rows[1].toArray().size(), 28);
    for (int c = 0; c < 28; ++c)
        EXPECT_EQ(cell(1, c), text(ExcelRepository::headings()[c])) << c;
    EXPECT_EQ(cell(2, 0), (QJsonArray{QStringLiteral("int"), 1}));
    EXPECT_EQ(cell(2, 1), text(savedAtText()));
    EXPECT_EQ(cell(2, 2), text("greet"));
    EXPECT_EQ(cell(2, 3), text("ChatGPT"));
    EXPECT_EQ(cell(2, 4), text("Héllo 世界 ✓"));
    EXPECT_EQ(cell(2, 5), text("/a.txt"));
    EXPECT_EQ(cell(2, 6), (QJsonArray{QStringLiteral("NoneType"), QJsonValue()}));
    EXPECT_EQ(cell(2, 8), text("s-1"));
    EXPECT_EQ(cell(2, 9), text("AI Chat"));
    EXPECT_EQ(cell(2, 10), text("VexaAI Send to AI"));
    EXPECT_EQ(cell(4, 0), (QJsonArray{QStringLiteral("int"), 3}));
    EXPECT_EQ(cell(4, 4), text("note text"));
    EXPECT_EQ(cell(4, 7), text("note text"));
    EXPECT_EQ(cell(4, 9), text("Note"));
    // openpyxl 3.0 shows the escaped control character as written (Excel decodes it); the point
    // here is that the file stays well-formed for another reader.
    EXPECT_TRUE(cell(3, 4)[1].toString().startsWith(QStringLiteral("with")))
        << cell(3, 4)[1].toString().toStdString();
}

// --- Answers ------------------------------------------------------------------------------------

class ExcelAnswersTest : public ExcelRepositoryTest {
protected:
    TurnAnswer answer(qint64 number, const QString& ai, const QString& text) const {
        const QDateTime t0 = clock.now();
        return TurnAnswer{number,
                          t0,
                          QStringLiteral("tag-%1").arg(number),
                          ai,
                          text,
                          t0.addMSecs(1200),
                          t0.addSecs(9),
                          t0.addSecs(10)};
    }
    // As the workbook gives it back: stamped with the time of the save.
    static TurnAnswer kept(TurnAnswer a, const QDateTime& savedAt) {
        a.savedAt = savedAt;
        return a;
    }
    QStringList sheetNames() const {
        return Workbook::openFile(bridge(), Workbook::CellReading::OnDemand).sheetNames();
    }
};

TEST_F(ExcelAnswersTest, OneRowPerTurnAndAiReplacedWhenReadAgainAndEveryRewriteKeepsThem) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("first")), numbered(2, QStringLiteral("second"))});
    const QList<QStringList> turnsBefore = sheetTexts(bridge());
    const QDateTime firstSave = clock.now();

    TurnAnswer noTimes = answer(1, QStringLiteral("Gemini"), QStringLiteral("Gemini says"));
    noTimes.startedAt.reset();
    noTimes.endedAt.reset();
    bridge_calls::saveAnswer(repository, answer(1, QStringLiteral("ChatGPT"), QStringLiteral("old")));
    bridge_calls::saveAnswer(repository, noTimes);
    bridge_calls::saveAnswer(repository, answer(2, QStringLiteral("ChatGPT"), QStringLiteral("two")));
    clock.advance(std::chrono::minutes(3));
    // Read again: the same AI (in another case) replaces its row, in its place.
    const TurnAnswer again = answer(1, QStringLiteral("chatgpt"), QStringLiteral("new\n  indented"));
    bridge_calls::saveAnswer(repository, again);

    EXPECT_EQ(sheetNames(), (QStringList{QStringLiteral("Bridge"), QStringLiteral("Answers")}));
    EXPECT_EQ(sheetTexts(bridge()), turnsBefore) << "the turns' sheet stays as it was written";
    EXPECT_EQ(bridge_calls::readAnswers(repository, 1),
              (QList<TurnAnswer>{kept(again, clock.now()), kept(noTimes, firstSave)}));
    EXPECT_EQ(bridge_calls::readAnswers(repository, 3), QList<TurnAnswer>());
    EXPECT_EQ(ExcelRepository::readAnswersFrom(bridge()).size(), 3);

    // Every kind of change to the turns keeps the answers, with no backup taken.
    const QList<TurnAnswer> all = ExcelRepository::readAnswersFrom(bridge());
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a send after this window's write",
         [&] {
             bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                                       {numbered(3, QStringLiteral("third"))});
         }},
        {"a turn saved again",
         [&] {
             bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                                       {numbered(1, QStringLiteral("first, edited"))});
         }},
        {"a note",
         [&] {
             ConversationTurn note(QStringLiteral("n"), QString(), QString());
             bridge_calls::appendNewNote(repository, {}, note, QStringLiteral("s"));
         }},
        {"a new tag",
         [&] { EXPECT_TRUE(bridge_calls::updateTag(repository, 2, QStringLiteral("renamed"))); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        EXPECT_EQ(ExcelRepository::readAnswersFrom(bridge()), all) << name;
        EXPECT_EQ(sheetNames(), (QStringList{QStringLiteral("Bridge"), QStringLiteral("Answers")})) << name;
    }
    EXPECT_EQ(repository.readAll().size(), 4);
    EXPECT_EQ(repository.view()->findByThreadNumber(2)->chatTag, QStringLiteral("renamed"));
    EXPECT_TRUE(backups(managed()).isEmpty());
}

TEST_F(ExcelAnswersTest, AnOlderWorkbookWithoutTheSheetHasNoAnswersAndGetsItOnTheFirstSave) {
    writeBytes(bridge(), fileBytes(fixture(QStringLiteral("user_edited_standard.xlsx"))));
    const QList<SavedTurn> turns = repository.readAll();
    const QList<QStringList> cells = sheetTexts(bridge());
    EXPECT_TRUE(bridge_calls::readAnswers(repository, 1).isEmpty());

    const TurnAnswer first = answer(1, QStringLiteral("Claude"), QStringLiteral("answer"));
    bridge_calls::saveAnswer(repository, first);
    EXPECT_EQ(bridge_calls::readAnswers(repository, 1), QList<TurnAnswer>{kept(first, clock.now())});
    EXPECT_EQ(sheetTexts(bridge()), cells);
    EXPECT_EQ(repository.readAll(), turns);
    EXPECT_TRUE(backups(managed()).isEmpty());

    // No workbook at all: the answer's save writes the turns' sheet first.
    QFile::remove(bridge());
    bridge_calls::saveAnswer(repository, first);
    EXPECT_EQ(sheetNames(), (QStringList{QStringLiteral("Bridge"), QStringLiteral("Answers")}));
    EXPECT_EQ(sheetTexts(bridge()), (QList<QStringList>{projectRow(), ExcelRepository::headings()}));
    EXPECT_EQ(bridge_calls::readAnswers(repository, 1).size(), 1);
    EXPECT_EQ(repository.view()->nextThreadNumber(), 1);
}

// An Answers sheet written before outcomes were named reads as before; its next write adds the two
// columns after its last one and names the new row's outcome, the old row left without one.
TEST_F(ExcelAnswersTest, AnOlderAnswersSheetReadsAsBeforeAndGainsTheOutcomeColumnsOnItsNextWrite) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("first"))});
    {
        Workbook workbook = Workbook::openFile(bridge());
        Sheet& sheet = workbook.createSheet(QStringLiteral("Answers"));
        QList<CellValue> headings;
        for (const QString& heading : ExcelRepository::answerHeadings().mid(0, 8))
            headings.append(CellValue::text(heading));
        sheet.appendRow(headings);
        sheet.appendRow({CellValue::integer(1), CellValue::text(QStringLiteral("2026-01-02 10:00:00")),
                         CellValue::text(QStringLiteral("tag")), CellValue::text(QStringLiteral("ChatGPT")),
                         CellValue::text(QStringLiteral("An old answer."))});
        writeBytes(bridge(), workbook.encode());
    }
    const QList<TurnAnswer> before = bridge_calls::readAnswers(repository, 1);
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before.at(0).text, QStringLiteral("An old answer."));
    EXPECT_EQ(before.at(0).outcome, AnswerOutcome::None);

    TurnAnswer limited = answer(1, QStringLiteral("Claude"), QString());
    limited.outcome = AnswerOutcome::UsageLimit;
    limited.outcomeDetail = QStringLiteral("You are out of free messages until 5 PM");
    // The conversation's address as the page had it, query and fragment kept.
    limited.conversation = QStringLiteral("https://claude.ai/chat/4f2e?from=side#last");
    // A link's words with a tab and a line break in them still read back as one source.
    limited.sources = {{QStringLiteral("Plans"), QStringLiteral("https://claude.ai/upgrade")},
                       {QStringLiteral("odd\twords\nhere"), QStringLiteral("https://example.org/x?a=1&b=2")}};
    bridge_calls::saveAnswer(repository, limited);

    const Workbook workbook = Workbook::openFile(bridge());
    const auto rows = workbook.sheet(QStringLiteral("Answers"))->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).value(8).toText(), QStringLiteral("Outcome"));
    EXPECT_EQ(rows.at(0).value(9).toText(), QStringLiteral("Outcome Detail"));
    EXPECT_EQ(rows.at(0).value(10).toText(), QStringLiteral("Conversation"));
    EXPECT_EQ(rows.at(2).value(10).toText(), limited.conversation);
    EXPECT_EQ(rows.at(0).value(13).toText(), QStringLiteral("Sources"));
    EXPECT_EQ(rows.at(2).value(13).toText(), QStringLiteral("Plans\thttps://claude.ai/upgrade\n"
                                                            "odd words here\thttps://example.org/x?a=1&b=2"));
    EXPECT_TRUE(before.at(0).sources.isEmpty());
    limited.sources[1].text = QStringLiteral("odd words here");
    EXPECT_EQ(rows.at(2).value(8).toText(), QStringLiteral("Usage limit"))
        << "in English, for other programs";
    EXPECT_EQ(rows.at(2).value(9).toText(), limited.outcomeDetail);
    const QList<TurnAnswer> after = bridge_calls::readAnswers(repository, 1);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(0), before.at(0));
    EXPECT_EQ(after.at(1), kept(limited, clock.now()));
}

// An AI asked again keeps both attempts; a row of an older sheet is the first, and the sheet gains
// "Attempt" after its last column on the next write. A turn shows each AI's latest attempt.
TEST_F(ExcelAnswersTest, AnAiAskedAgainKeepsBothAttemptsAndTheTurnShowsTheLatest) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("first"))});
    {
        Workbook workbook = Workbook::openFile(bridge());
        Sheet& sheet = workbook.createSheet(QStringLiteral("Answers"));
        QList<CellValue> headings;
        for (const QString& heading : ExcelRepository::answerHeadings().mid(0, 12))
            headings.append(CellValue::text(heading));
        sheet.appendRow(headings);
        sheet.appendRow({CellValue::integer(1), CellValue::text(QStringLiteral("2026-01-02 10:00:00")),
                         CellValue::text(QStringLiteral("tag")), CellValue::text(QStringLiteral("Claude")),
                         CellValue::text(QString()), CellValue(), CellValue(), CellValue(),
                         CellValue::text(QStringLiteral("Usage limit"))});
        writeBytes(bridge(), workbook.encode());
    }
    ASSERT_EQ(bridge_calls::readAnswers(repository, 1).size(), 1);
    EXPECT_EQ(bridge_calls::readAnswers(repository, 1).at(0).attempt, 1);

    TurnAnswer again = answer(1, QStringLiteral("Claude"), QStringLiteral("The answer at last."));
    again.outcome = AnswerOutcome::Answered;
    again.attempt = 2;
    bridge_calls::saveAnswer(repository, again);
    // Kept again (a later read of the same attempt) it replaces only its own row.
    again.text = QStringLiteral("The answer at last, read whole.");
    bridge_calls::saveAnswer(repository, again);

    const auto rows = Workbook::openFile(bridge()).sheet(QStringLiteral("Answers"))->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).value(12).toText(), QStringLiteral("Attempt")) << "after Judge Map";
    EXPECT_EQ(rows.at(2).value(12).toText(), QStringLiteral("2"));
    const QList<TurnAnswer> both = bridge_calls::readAnswers(repository, 1);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0).outcome, AnswerOutcome::UsageLimit);
    EXPECT_EQ(both.at(0).attempt, 1);
    EXPECT_EQ(both.at(1), kept(again, clock.now()));

    const QList<ConversationTurn> turns =
        ExcelRepository::withKeptAnswers(bridge(), {numbered(1, QStringLiteral("first"))});
    ASSERT_EQ(turns.at(0).answers.size(), 1);
    EXPECT_EQ(turns.at(0).answers.at(0).text, again.text);
}

// The judge's and the vote's columns come after the others only once a row has a value for them:
// a sheet with answers alone keeps its columns; a judge's row adds its columns, a vote its own,
// set on each AI's latest attempt, and an answer read again keeps the vote cast on it.
TEST_F(ExcelAnswersTest, JudgeAndVoteColumnsComeAfterTheOthersOnlyOnceARowHasAValue) {
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("first")), numbered(2, QStringLiteral("judge"))});
    TurnAnswer gemini = answer(1, QStringLiteral("Gemini"), QStringLiteral("4"));
    TurnAnswer claude = answer(1, QStringLiteral("Claude"), QStringLiteral("Four."));
    bridge_calls::saveAnswer(repository, gemini);
    bridge_calls::saveAnswer(repository, claude);
    const auto headingsOf = [this] {
        const Workbook workbook = Workbook::openFile(bridge());
        const auto rows = workbook.sheet(QStringLiteral("Answers"))->rows();
        QStringList out;
        for (const CellValue& cell : rows.at(0))
            out << cell.toText();
        return out;
    };
    EXPECT_EQ(headingsOf(), ExcelRepository::answerHeadings());

    TurnAnswer verdict = answer(2, QStringLiteral("ChatGPT"), QStringLiteral("Best: A; ranking: A > B"));
    verdict.attempt = 2;
    verdict.judgeMap = QStringLiteral("A = Gemini; B = Claude");
    verdict.verdict = QStringLiteral("Gemini > Claude");
    verdict.keptVerdict = QStringLiteral("Contested");
    verdict.judgedLengths = QStringLiteral("Claude = 5; Gemini = 1");
    verdict.judgeAnswered = true;
    bridge_calls::saveAnswer(repository, verdict);
    EXPECT_EQ(headingsOf(),
              ExcelRepository::answerHeadings() + ExcelRepository::answerJudgeHeadings().mid(0, 4));

    ExcelRepository::saveVoteTo({bridge(), {}, clock.now()}, 1,
                                {{QStringLiteral("Gemini"), QStringLiteral("Won")},
                                 {QStringLiteral("Claude"), QStringLiteral("Lost")}});
    EXPECT_EQ(headingsOf(), ExcelRepository::answerHeadings() + ExcelRepository::answerJudgeHeadings());
    // Read again later, the answer keeps its vote.
    gemini.text = QStringLiteral("4, read whole.");
    bridge_calls::saveAnswer(repository, gemini);

    const QList<TurnAnswer> turn1 = bridge_calls::readAnswers(repository, 1);
    ASSERT_EQ(turn1.size(), 2);
    EXPECT_EQ(turn1.at(0).vote, QStringLiteral("Won"));
    EXPECT_EQ(turn1.at(0).text, gemini.text);
    EXPECT_EQ(turn1.at(1).vote, QStringLiteral("Lost"));
    const QList<TurnAnswer> turn2 = bridge_calls::readAnswers(repository, 2);
    ASSERT_EQ(turn2.size(), 1);
    EXPECT_EQ(turn2.at(0), kept(verdict, clock.now()));
}

// An answer with more links than a cell holds keeps every one: the cell lists the whole ones that
// fit and names the file that lists them all, and reading them back reads the file.
TEST_F(ExcelAnswersTest, SourcesBeyondACellAreAllKeptInTheFileTheirCellNames) {
    TurnAnswer many = answer(1, QStringLiteral("ChatGPT"), QStringLiteral("Links."));
    for (int i = 0; i < 507; ++i)
        many.sources.append(
            {QString(100, u'w') + QString::number(i), QStringLiteral("https://example.org/%1").arg(i)});
    bridge_calls::saveAnswer(repository, many);

    EXPECT_EQ(bridge_calls::readAnswers(repository, 1).first().sources, many.sources);
    const QString cell =
        Workbook::openFile(bridge()).sheet(QStringLiteral("Answers"))->rows().last().value(13).toText();
    EXPECT_LE(cell.size(), ExcelRepository::kMaxCellText);
    const QDir files(QFileInfo(bridge()).dir().filePath(QStringLiteral("Bridge answers")));
    const QStringList kept = files.entryList({QStringLiteral("Thread 1 - *")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(cell.endsWith(
        u'\n' + ExcelRepository::kSourcesCutNote.arg(QStringLiteral("Bridge answers/") + kept.first())))
        << cell.right(120).toStdString();
    const QList<AnswerSource> listed = answerSourcesFromText(cell.section(u'\n', 0, -2));
    ASSERT_GT(listed.size(), 200);
    EXPECT_EQ(listed, many.sources.mid(0, listed.size())) << "the cell lists whole sources in order";

    // Read again with few: the row no longer needs its file.
    many.sources = many.sources.mid(0, 2);
    bridge_calls::saveAnswer(repository, many);
    EXPECT_TRUE(files.entryList({QStringLiteral("Thread 1 - *")}, QDir::Files).isEmpty());
    EXPECT_EQ(bridge_calls::readAnswers(repository, 1).first().sources, many.sources);
}

TEST_F(ExcelAnswersTest, TurnsTakeTheAnswersKeptForThemWithTheirOwnStandingFirst) {
    bridge_calls::saveAnswer(repository, answer(1, QStringLiteral("ChatGPT"), QStringLiteral("kept")));
    bridge_calls::saveAnswer(repository, answer(1, QStringLiteral("Gemini"), QStringLiteral("kept too")));
    bridge_calls::saveAnswer(repository,
                             answer(2, QStringLiteral("Claude"), QStringLiteral("another turn's")));
    ConversationTurn held = numbered(1, QStringLiteral("p"));
    held.answers = {answer(1, QStringLiteral("CHATGPT"), QStringLiteral("newer, in memory"))};
    const QList<ConversationTurn> turns = ExcelRepository::withKeptAnswers(
        bridge(),
        {held, ConversationTurn(QStringLiteral("unnumbered"), QStringLiteral("ChatGPT"), QString())});
    ASSERT_EQ(turns.size(), 2);
    QStringList texts;
    for (const TurnAnswer& a : turns[0].answers)
        texts.append(a.text);
    EXPECT_EQ(texts, (QStringList{"newer, in memory", "kept too"}));
    EXPECT_TRUE(turns[1].answers.isEmpty());
}

// Past the cell limit the whole answer goes to a text file beside the workbook; the cell keeps
// its beginning and a note naming that file, and reading the answer back reads the file.
TEST_F(ExcelAnswersTest, AnAnswerPastTheCellLimitIsKeptWholeInTheFileItsCellNames) {
    const qsizetype limit = ExcelRepository::kMaxCellText;
    const QString emoji = QStringLiteral("\U0001F600");
    const QString pairsAcross = QString(limit - 120, u'x') + QString(200, u' ').replace(u' ', emoji);
    const struct {
        const char* name;
        QString text;
        bool ownFile;
    } cases[] = {
        {"exactly at the limit", QString(limit, u'a'), false},
        {"one past", QString(limit + 1, u'b'), true},
        {"far past", QString(200000, u'c') + QStringLiteral("\nthe end"), true},
        {"pairs across the cut", pairsAcross, true},
    };
    const QDir files(QFileInfo(bridge()).dir().filePath(QStringLiteral("Bridge answers")));
    qint64 number = 0;
    for (const auto& c : cases) {
        bridge_calls::saveAnswer(repository, answer(++number, QStringLiteral("ChatGPT"), c.text));
        const QList<TurnAnswer> read = bridge_calls::readAnswers(repository, number);
        ASSERT_EQ(read.size(), 1) << c.name;
        EXPECT_EQ(read[0].text, c.text) << c.name;

        const Workbook workbook = Workbook::openFile(bridge());
        const QString cell = workbook.sheet(QStringLiteral("Answers"))->rows().last().value(4).toText();
        EXPECT_LE(cell.size(), limit) << c.name;
        const QStringList kept = files.entryList({QStringLiteral("Thread %1 - *").arg(number)}, QDir::Files);
        ASSERT_EQ(kept.size(), c.ownFile ? 1 : 0) << c.name;
        if (!c.ownFile)
            continue;
        const QString note =
            ExcelRepository::kAnswerCutNote.arg(QStringLiteral("Bridge answers/") + kept.first());
        EXPECT_TRUE(cell.endsWith(note)) << c.name << ": " << cell.right(120).toStdString();
        EXPECT_TRUE(c.text.startsWith(cell.chopped(note.size()))) << c.name << ": never half a character";
        QFile file(files.filePath(kept.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(QString::fromUtf8(file.readAll()), c.text) << c.name;
    }

    // The session document takes its turns' answers from here: whole.
    const QList<ConversationTurn> turns =
        ExcelRepository::withKeptAnswers(bridge(), {numbered(3, QStringLiteral("p"))});
    ASSERT_EQ(turns.size(), 1);
    ASSERT_EQ(turns[0].answers.size(), 1);
    EXPECT_EQ(turns[0].answers[0].text, cases[2].text);

    // Read again shorter: the row no longer needs its file. A file gone leaves the cell's text.
    bridge_calls::saveAnswer(repository, answer(2, QStringLiteral("ChatGPT"), QStringLiteral("short now")));
    EXPECT_TRUE(files.entryList({QStringLiteral("Thread 2 - *")}, QDir::Files).isEmpty());
    EXPECT_EQ(bridge_calls::readAnswers(repository, 2).value(0).text, QStringLiteral("short now"));
    for (const QString& name : files.entryList({QStringLiteral("Thread 3 - *")}, QDir::Files))
        ASSERT_TRUE(QFile::remove(files.filePath(name)));
    const QString left = bridge_calls::readAnswers(repository, 3).value(0).text;
    EXPECT_EQ(left.size(), limit);
    EXPECT_TRUE(left.startsWith(QStringLiteral("cccc")));
    EXPECT_TRUE(
        left.contains(QStringLiteral("[cut: the whole answer is in the file Bridge answers/Thread 3 - ")));
}

TEST_F(ExcelAnswersTest, OpenpyxlReadsBothSheetsWithTheirHeadings) {
    if (!haveOpenpyxl())
        GTEST_SKIP() << "/usr/bin/python3 has no openpyxl (Debian package python3-openpyxl)";
    bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                              {numbered(1, QStringLiteral("prompt"), QStringLiteral("tag-1"))});
    TurnAnswer arabic = answer(1, QStringLiteral("Gemini"), QStringLiteral("مرحبا بالعالم\n    def f():"));
    arabic.judgeMap = QStringLiteral("A = ChatGPT; B = Claude");  // Gemini judged the others blind
    arabic.outcome = AnswerOutcome::StillAnswering;
    arabic.endBounded = true;  // its end was not seen as it happened
    arabic.sources = {{QStringLiteral("الدليل"), QStringLiteral("https://ar.example.org/دليل")},
                      {QStringLiteral("run me"), QStringLiteral("javascript:alert(1)")}};
    bridge_calls::saveAnswer(repository, arabic);

    const std::optional<QJsonObject> json = vexa::test::readWithOpenpyxl(bridge());
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["sheets"].toVariant().toStringList(),
              (QStringList{QStringLiteral("Bridge"), QStringLiteral("Answers")}));
    const QJsonArray bridgeRows = (*json)["Bridge"].toArray();
    ASSERT_EQ(bridgeRows.size(), 3);
    ASSERT_EQ(bridgeRows[1].toArray().size(), 28);
    for (int c = 0; c < 28; ++c)
        EXPECT_EQ(bridgeRows[1][c]["s"].toString(), ExcelRepository::headings()[c]) << c;

    const QJsonArray rows = (*json)["Answers"].toArray();
    ASSERT_EQ(rows.size(), 2);
    QStringList headings;
    for (const QJsonValue& cell : rows[0].toArray())
        headings.append(cell["s"].toString());
    EXPECT_EQ(headings, (QStringList{"Thread#", "Saved At", "Tag", "AI Provider", "Answer", "Answer Started",
                                     "Answer Ended", "Read At", "Outcome", "Outcome Detail", "Conversation",
                                     "Judge Map", "Attempt", "Sources", "Start Bounded", "End Bounded"}));
    const QJsonArray row = rows[1].toArray();
    EXPECT_EQ(row[0]["i"].toInt(), 1);
    EXPECT_EQ(row[1]["s"].toString(), savedAtText());
    EXPECT_EQ(row[2]["s"].toString(), QStringLiteral("tag-1"));
    EXPECT_EQ(row[3]["s"].toString(), QStringLiteral("Gemini"));
    EXPECT_EQ(row[4]["s"].toString(), arabic.text);
    EXPECT_EQ(row[5]["s"].toString(), ExcelRepository::formatDateTime(*arabic.startedAt));
    EXPECT_EQ(row[6]["s"].toString(), ExcelRepository::formatDateTime(*arabic.endedAt));
    EXPECT_EQ(row[7]["s"].toString(), ExcelRepository::formatDateTime(arabic.readAt));
    EXPECT_EQ(row[8]["s"].toString(), QStringLiteral("Still answering"));
    EXPECT_EQ(row[11]["s"].toString(), arabic.judgeMap);
    EXPECT_EQ(row[13]["s"].toString(), QStringLiteral("الدليل\thttps://ar.example.org/دليل\n"
                                                      "run me\tjavascript:alert(1)"));
    EXPECT_EQ(row[14]["s"].toString(), QString()) << "its start was seen";
    EXPECT_EQ(row[15]["s"].toString(), QStringLiteral("Yes"));
    ASSERT_EQ(bridge_calls::readAnswers(repository, 1).size(), 1);
    EXPECT_FALSE(bridge_calls::readAnswers(repository, 1).first().startBounded);
    EXPECT_TRUE(bridge_calls::readAnswers(repository, 1).first().endBounded);
    EXPECT_EQ(bridge_calls::readAnswers(repository, 1).first().judgeMap, arabic.judgeMap);
    EXPECT_EQ(bridge_calls::readAnswers(repository, 1).first().sources, arabic.sources);
}

// The workbook's parts by name.
QList<QPair<QString, QByteArray>> zipParts(const QByteArray& zip) {
    const vexa::office::ZipReader reader(zip);
    QList<QPair<QString, QByteArray>> parts;
    for (int i = 0; i < reader.entryCount(); ++i)
        parts.append({reader.entryName(i), reader.read(i).value_or(QByteArray())});
    return parts;
}

// An Answers sheet VexaAI cannot read stops no turn: sends are recorded (added to the file this
// window wrote, or the whole workbook rewritten), Previous/Next Chat find their turns, and the
// sheet's part is carried through every change byte for byte. No answer is kept in it or read from
// it meanwhile, and the user hears of it once.
TEST_F(ExcelAnswersTest, AnAnswersSheetThatCannotBeReadIsLeftAsItIsAndTheTurnsGoOn) {
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&)> damage;
        QString problem;
    } cases[] = {
        {"torn", [](const QByteArray& xml) { return xml.left(xml.size() / 2); },
         QStringLiteral("is not well-formed XML")},
        {"of millions of cells",
         [](const QByteArray& xml) {
             QByteArray huge = xml;
             return huge.replace("<sheetData>", "<dimension ref=\"A1:XFD1048576\"/><sheetData>");
         },
         QStringLiteral("too large to open")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(bridge());
        bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                                  {numbered(1, QStringLiteral("one")), numbered(2, QStringLiteral("two"))});
        const QStringList turnsOnly = [&] {
            QStringList names;
            for (const auto& part : zipParts(fileBytes(bridge())))
                names.append(part.first);
            return names;
        }();
        bridge_calls::saveAnswer(repository,
                                 answer(1, QStringLiteral("ChatGPT"), QStringLiteral("kept before")));
        ASSERT_EQ(bridge_calls::readAnswers(repository, 1).size(), 1);
        vexa::platform::takeSharedFileNotices();  // what earlier tests left to tell
        QList<QPair<QString, QByteArray>> parts = zipParts(fileBytes(bridge()));
        QString answersPart;
        for (auto& part : parts) {
            if (!turnsOnly.contains(part.first)) {
                answersPart = part.first;
                ASSERT_TRUE(part.second.contains("<sheetData>")) << part.second.left(300).toStdString();
                part.second = c.damage(part.second);
            }
        }
        ASSERT_TRUE(answersPart.startsWith(QStringLiteral("xl/worksheets/"))) << answersPart.toStdString();
        writeBytes(bridge(), vexa::office::writeZipPackage(parts));
        const QByteArray damaged = vexa::office::readZipPart(bridge(), answersPart).value();

        // A send into the workbook as another program left it (a rewrite), then one after this
        // window's own write (added to the stored sheet), and a change of tag.
        bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                                  {numbered(3, QStringLiteral("three"))});
        bridge_calls::saveSession(repository, {}, QStringLiteral("s"), ExcelRepository::kSendToAiSource,
                                  {numbered(4, QStringLiteral("four"))});
        EXPECT_TRUE(bridge_calls::updateTag(repository, 2, QStringLiteral("renamed")));
        EXPECT_EQ(repository.view()->findAdjacent(3, -1)->chatTag, QStringLiteral("renamed"));
        EXPECT_EQ(repository.view()->findAdjacent(3, 1)->prompt, QStringLiteral("four"));
        EXPECT_EQ(repository.view()->nextThreadNumber(), 5);
        EXPECT_EQ(sheetNames(), (QStringList{QStringLiteral("Bridge"), QStringLiteral("Answers")}));
        EXPECT_EQ(vexa::office::readZipPart(bridge(), answersPart), damaged);

        // Answers are neither kept nor shown while it stays so; the user is told once.
        bridge_calls::saveAnswer(repository, answer(3, QStringLiteral("Claude"), QStringLiteral("not kept")));
        EXPECT_EQ(vexa::office::readZipPart(bridge(), answersPart), damaged);
        EXPECT_TRUE(bridge_calls::readAnswers(repository, 1).isEmpty());
        EXPECT_TRUE(ExcelRepository::withKeptAnswers(bridge(), {numbered(1, QStringLiteral("one"))})
                        .front()
                        .answers.isEmpty());
        const QStringList notices = vexa::platform::takeSharedFileNotices();
        ASSERT_EQ(notices.size(), 1) << notices.join(u'|').toStdString();
        const std::optional<QString> notice = notices.front();
        EXPECT_TRUE(notice->contains(QDir::toNativeSeparators(bridge()))) << notice->toStdString();
        EXPECT_TRUE(notice->contains(c.problem)) << notice->toStdString();
        EXPECT_TRUE(vexa::platform::takeSharedFileNotices().isEmpty());
        EXPECT_TRUE(backups(managed()).isEmpty());
    }
}

}  // namespace
