// Saved AI sessions: the document, its one backup, the per-provider index, and the name rules.

#include "app/kit/service_error.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/docx_document.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "tests/office/office_test_util.h"
#include "tests/support/python_docx_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryDir>

using namespace vexa::app;
using vexa::office::CellValue;
using vexa::office::Workbook;

namespace {

// JSON as compact text, so that a failed comparison shows what differs.
QString compact(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ConversationTurn turn(const QString& prompt, const QString& response,
                      const QString& provider = QStringLiteral("ChatGPT"),
                      const QString& recordType = ConversationTurn::kAiChat) {
    ConversationTurn t(prompt, provider, response);
    t.recordType = recordType;
    return t;
}

// The headings and lines after the four header lines of a saved document.
QStringList sessionLines(const QString& text) { return text.split(QLatin1Char('\n')).mid(4); }

class AiSessionDocumentServiceTest : public testing::Test {
protected:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    AiSessionSaveResult save(const QList<ConversationTurn>& turns, const QString& target,
                             const QString& provider = QStringLiteral("ChatGPT"),
                             const QString& indexFolder = {}, const QStringList& attachments = {},
                             std::optional<qint64> chatNumber = 7,
                             const QString& chatName = QStringLiteral("Weekly review")) {
        return m_service.save(attachments, indexFolder, chatName, chatNumber, provider, target, turns);
    }

    QStringList savedLines(const QList<ConversationTurn>& turns,
                           const QString& provider = QStringLiteral("ChatGPT")) {
        const AiSessionSaveResult result = save(turns, path(QStringLiteral("s.docx")), provider);
        return sessionLines(m_service.readDocumentText(result.docxPath));
    }

    QTemporaryDir m_dir;
    vexa::platform::ManualClock m_clock{QDateTime(QDate(2026, 3, 5), QTime(17, 4, 9, 250))};
    AiSessionDocumentService m_service{m_clock};
};

}  // namespace

TEST(AiSessionDocumentNames, CanonicalProvider) {
    const struct {
        const char* name;
        std::optional<QString> canonical;
    } cases[] = {
        {"ChatGPT", QStringLiteral("ChatGPT")},
        {" chatgpt ", QStringLiteral("ChatGPT")},
        {"GEMINI", QStringLiteral("Gemini")},
        {"claude\t", QStringLiteral("Claude")},
        {"GPT", std::nullopt},
        {"Claude 3", std::nullopt},
        {"Special AI", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AiSessionDocumentService::canonicalProvider(QString::fromUtf8(c.name)), c.canonical)
            << c.name;
}

TEST(AiSessionDocumentNames, NormalizedTargetPath) {
    const struct {
        const char* path;
        const char* provider;
        const char* normalized;
    } cases[] = {
        {"/home/u/Notes/weekly review", "Claude", "/home/u/Notes/Claude_weekly review.docx"},
        {"D:\\Notes\\weekly review", "Claude", "D:\\Notes\\Claude_weekly review.docx"},
        {"claude_x.DOCX", "Claude", "claude_x.DOCX"},
        {"  /tmp/Gemini_plan.docx  ", "Gemini", "/tmp/Gemini_plan.docx"},
        {"/tmp/GeminiPlan.docx", "Gemini", "/tmp/Gemini_GeminiPlan.docx"},
        {"/tmp/a.b/notes.doc", "ChatGPT", "/tmp/a.b/ChatGPT_notes.doc.docx"},
        {"/mixed\\sep/x", "ChatGPT", "/mixed\\sep/ChatGPT_x.docx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AiSessionDocumentService::normalizedTargetPath(QString::fromUtf8(c.path),
                                                                 QString::fromUtf8(c.provider)),
                  QString::fromUtf8(c.normalized))
            << c.path;
}

TEST(AiSessionDocumentNames, ProposedFileName) {
    vexa::platform::ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(23, 59)));
    const AiSessionDocumentService service(clock);
    const QString hundred(100, QLatin1Char('x'));
    // 69 letters and an emoji: the 70-unit cut would split the emoji's surrogate pair.
    const QString emojiAtCut = QString(69, QLatin1Char('y')) + QStringLiteral("😀z");
    const struct {
        QString chatName;
        QString fileName;
    } cases[] = {
        {QStringLiteral("Q3 plan: final?"), QStringLiteral("Gemini_2026-03-05_Q3_plan__final_.docx")},
        {QStringLiteral("   "), QStringLiteral("Gemini_2026-03-05_Saved_Conversation.docx")},
        {QStringLiteral("?*"), QStringLiteral("Gemini_2026-03-05___.docx")},
        {QStringLiteral(" a \t\n b "), QStringLiteral("Gemini_2026-03-05__a_b_.docx")},
        {QStringLiteral("a\u00A0\u3000b<>|\\/\""), QStringLiteral("Gemini_2026-03-05_a_b______.docx")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(1) + QStringLiteral("c\x7F"),
         QStringLiteral("Gemini_2026-03-05_a_b_c_.docx")},
        // Bidirectional overrides and isolates would show the name reversed; separators break it.
        {QStringLiteral("photo\u202Egnp.exe"), QStringLiteral("Gemini_2026-03-05_photo_gnp.exe.docx")},
        {QStringLiteral("a\u202Ab\u202Dc\u2066d\u2069e"), QStringLiteral("Gemini_2026-03-05_a_b_c_d_e.docx")},
        {QStringLiteral("a\u2028b\u2029c"), QStringLiteral("Gemini_2026-03-05_a_b_c.docx")},
        // Marks that show nothing would make two names look alike.
        {QStringLiteral("a\u061Cb\u200Ec\u200Fd\u200Be\u200Cf\u200Dg\u2060h"),
         QStringLiteral("Gemini_2026-03-05_a_b_c_d_e_f_g_h.docx")},
        {hundred, QStringLiteral("Gemini_2026-03-05_") + hundred.left(70) + QStringLiteral(".docx")},
        {emojiAtCut,
         QStringLiteral("Gemini_2026-03-05_") + QString(69, QLatin1Char('y')) + QStringLiteral(".docx")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service.proposedFileName(QStringLiteral("Gemini"), c.chatName), c.fileName)
            << c.chatName.toStdString();
}

TEST_F(AiSessionDocumentServiceTest, DocumentReadsBackAsHeaderAndSession) {
    const AiSessionSaveResult result =
        save({turn(QStringLiteral("What is <b> & \"c\"?"), QStringLiteral("It's a tag."))},
             path(QStringLiteral("out/deeper/ChatGPT_one.docx")), QStringLiteral(" chatgpt"), {},
             {QStringLiteral("/data/a file.pdf"), QStringLiteral("C:\\x\\b.png")});
    EXPECT_EQ(result.docxPath, path(QStringLiteral("out/deeper/ChatGPT_one.docx")));
    EXPECT_EQ(result.indexPath, path(QStringLiteral("out/deeper/ChatGPT_Bridge.xlsx")));
    EXPECT_EQ(result.savedAt, m_clock.now());
    EXPECT_EQ(m_service.readDocumentText(result.docxPath), QStringLiteral("Weekly review\n"
                                                                          "AI: ChatGPT\n"
                                                                          "Chat #: 7\n"
                                                                          "Saved: 2026-03-05 17:04:09\n"
                                                                          "Chat 1 - User\n"
                                                                          "What is <b> & \"c\"?\n"
                                                                          "Response 1 - ChatGPT\n"
                                                                          "It's a tag.\n"
                                                                          "Attachments\n"
                                                                          "/data/a file.pdf\n"
                                                                          "C:\\x\\b.png"));

    // Without a number, a blank chat name and no attachments.
    const AiSessionSaveResult bare =
        save({turn(QStringLiteral("p"), {})}, path(QStringLiteral("bare")), QStringLiteral("Claude"), {}, {},
             std::nullopt, QStringLiteral("  "));
    EXPECT_EQ(m_service.readDocumentText(bare.docxPath),
              QStringLiteral(
                  "Saved Conversation\nAI: Claude\nChat #: \nSaved: 2026-03-05 17:04:09\nChat 1 - User\np"));
}

TEST_F(AiSessionDocumentServiceTest, HeadingsNumberPromptsAndNameTheResponder) {
    const struct {
        const char* what;
        QList<ConversationTurn> turns;
        QStringList lines;
    } cases[] = {
        {"response before any prompt",
         {turn({}, QStringLiteral("r0")), turn(QStringLiteral("p1"), QStringLiteral("r1"))},
         {QStringLiteral("Response 0 - ChatGPT"), QStringLiteral("r0"), QStringLiteral("Chat 1 - User"),
          QStringLiteral("p1"), QStringLiteral("Response 1 - ChatGPT"), QStringLiteral("r1")}},
        {"prompts without responses, then a response",
         {turn(QStringLiteral("p1"), {}), turn(QStringLiteral("p2"), QStringLiteral("  ")),
          turn({}, QStringLiteral("r"))},
         {QStringLiteral("Chat 1 - User"), QStringLiteral("p1"), QStringLiteral("Chat 2 - User"),
          QStringLiteral("p2"), QStringLiteral("Response 2 - ChatGPT"), QStringLiteral("r")}},
        {"the responder is the turn's Primary AI, else the session's",
         {turn(QStringLiteral("p"), QStringLiteral("g"), QStringLiteral("gemini ")),
          turn({}, QStringLiteral("s"), QStringLiteral("Special AI"))},
         {QStringLiteral("Chat 1 - User"), QStringLiteral("p"), QStringLiteral("Response 1 - Gemini"),
          QStringLiteral("g"), QStringLiteral("Response 1 - ChatGPT"), QStringLiteral("s")}},
        {"notes and empty turns are left out",
         {turn(QStringLiteral("note"), QStringLiteral("n"), QStringLiteral("ChatGPT"),
               ConversationTurn::kNote),
          turn(QStringLiteral(" \n "), QStringLiteral("\t")), turn(QStringLiteral("p"), {})},
         {QStringLiteral("Chat 1 - User"), QStringLiteral("p")}},
        {"blank lines inside stay, blank lines around go",
         {turn(QStringLiteral("\n\n  first\r\n\r\n\nlast  \n\n"), {})},
         {QStringLiteral("Chat 1 - User"), QStringLiteral("first"), QStringLiteral(" "), QStringLiteral(" "),
          QStringLiteral("last")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(savedLines(c.turns), c.lines) << c.what;
}

TEST_F(AiSessionDocumentServiceTest, RefusalsWriteNothing) {
    const struct {
        const char* what;
        QString provider;
        QList<ConversationTurn> turns;
        QString message;
        QString target = QStringLiteral("new/ChatGPT_x.docx");
    } cases[] = {
        {"not a Primary AI",
         QStringLiteral("Perplexity"),
         {turn(QStringLiteral("p"), {})},
         AiSessionDocumentService::kNotPrimaryMessage},
        {"only notes and empty turns",
         QStringLiteral("ChatGPT"),
         {turn(QStringLiteral("n"), {}, QStringLiteral("ChatGPT"), ConversationTurn::kNote),
          turn(QStringLiteral(" "), {})},
         AiSessionDocumentService::kNothingToSaveMessage},
        {"no turns", QStringLiteral("ChatGPT"), {}, AiSessionDocumentService::kNothingToSaveMessage},
        // A NUL would cut the name where the system reads it.
        {"a control character in the name",
         QStringLiteral("ChatGPT"),
         {turn(QStringLiteral("p"), {})},
         AiSessionDocumentService::kBadPathMessage,
         QStringLiteral("new/ChatGPT_x") + QChar(0) + QStringLiteral("y.docx")},
        {"a control character in a folder",
         QStringLiteral("ChatGPT"),
         {turn(QStringLiteral("p"), {})},
         AiSessionDocumentService::kBadPathMessage,
         QStringLiteral("new\x01/ChatGPT_x.docx")},
    };
    for (const auto& c : cases) {
        try {
            save(c.turns, path(c.target), c.provider);
            ADD_FAILURE() << c.what << ": saved";
        } catch (const StateError& e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
        EXPECT_TRUE(QDir(m_dir.path()).isEmpty()) << c.what;
    }
}

TEST_F(AiSessionDocumentServiceTest, SavingAgainKeepsOneBackupAndUpdatesTheIndexRow) {
    const QString target = path(QStringLiteral("Claude_talk.docx"));
    const QString index = path(QStringLiteral("index/Claude_Bridge.xlsx"));
    const AiSessionSaveResult first = save({turn(QStringLiteral("one"), {})}, target,
                                           QStringLiteral("Claude"), path(QStringLiteral("index")));
    EXPECT_EQ(first.indexPath, index);
    const QByteArray firstBytes = fileBytes(target);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Claude_talk_Backup.docx"))))
        << "a new document has no backup";

    m_clock.advance(std::chrono::minutes(5));
    save({turn(QStringLiteral("two"), {})}, target, QStringLiteral("Claude"), path(QStringLiteral("index")));
    const QByteArray secondBytes = fileBytes(target);
    EXPECT_EQ(fileBytes(path(QStringLiteral("Claude_talk_Backup.docx"))), firstBytes);

    m_clock.advance(std::chrono::minutes(5));
    save({turn(QStringLiteral("three"), {})}, target, QStringLiteral("Claude"), path(QStringLiteral("index")),
         {}, 9, QStringLiteral(" Renamed "));
    EXPECT_EQ(fileBytes(path(QStringLiteral("Claude_talk_Backup.docx"))), secondBytes);
    EXPECT_TRUE(m_service.readDocumentText(target).endsWith(QStringLiteral("three")));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("Claude_talk.docx"), QStringLiteral("Claude_talk_Backup.docx")}));

    EXPECT_EQ(
        QDir(path(QStringLiteral("index"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("Claude_Bridge.xlsx")})
        << "no lock or temporary file is left behind";

    const Workbook workbook = Workbook::openFile(index);
    EXPECT_EQ(workbook.sheetNames(), QStringList{AiSessionDocumentService::kIndexSheetName});
    const auto rows = workbook.sheet(AiSessionDocumentService::kIndexSheetName)->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1], (QList<CellValue>{CellValue::integer(9), CellValue::text(QStringLiteral("Renamed")),
                                         CellValue::text(QStringLiteral("Claude")),
                                         CellValue::text(QStringLiteral("2026-03-05T17:14:09.250")),
                                         CellValue::text(QStringLiteral("Claude_talk.docx")),
                                         CellValue::text(target)}));
}

TEST_F(AiSessionDocumentServiceTest, IndexRowsAreMatchedByPathInAnyCaseAndOthersKept) {
    const QString index = path(QStringLiteral("ChatGPT_Bridge.xlsx"));
    const QString target = path(QStringLiteral("ChatGPT_a.docx"));
    Workbook existing = Workbook::create();
    existing.sheet(QStringLiteral("Sheet1"))
        ->appendRow({CellValue::text(QStringLiteral("user's own sheet"))});
    vexa::office::Sheet& sheet = existing.createSheet(AiSessionDocumentService::kIndexSheetName);
    sheet.appendRow(
        {CellValue::text(QStringLiteral("Chat #")), CellValue::text(QStringLiteral("Chat Name"))});
    sheet.appendRow({CellValue::integer(1), CellValue::text(QStringLiteral("short row"))});
    sheet.appendRow({CellValue::integer(2), CellValue::text(QStringLiteral("other")),
                     CellValue::text(QStringLiteral("ChatGPT")), CellValue::text(QStringLiteral("x")),
                     CellValue::text(QStringLiteral("ChatGPT_b.docx")),
                     CellValue::text(path(QStringLiteral("ChatGPT_b.docx")))});
    sheet.appendRow({CellValue::integer(3), CellValue::text(QStringLiteral("old name")), CellValue(),
                     CellValue(), CellValue(), CellValue::text(target.toUpper())});
    sheet.appendRow({CellValue::integer(4), CellValue::text(QStringLiteral("later duplicate")), CellValue(),
                     CellValue(), CellValue(), CellValue::text(target)});
    existing.saveFile(index);

    save({turn(QStringLiteral("p"), {})}, target);

    const Workbook workbook = Workbook::openFile(index);
    EXPECT_EQ(workbook.sheetNames(),
              (QStringList{QStringLiteral("Sheet1"), AiSessionDocumentService::kIndexSheetName}));
    const auto rows = workbook.sheet(AiSessionDocumentService::kIndexSheetName)->rows();
    ASSERT_EQ(rows.size(), 5) << "the match is updated in place, nothing appended";
    EXPECT_EQ(rows[1][1].toText(), QStringLiteral("short row"));
    EXPECT_EQ(rows[2][1].toText(), QStringLiteral("other"));
    EXPECT_EQ(rows[3][0], CellValue::integer(7));
    EXPECT_EQ(rows[3][1].toText(), QStringLiteral("Weekly review"));
    EXPECT_EQ(rows[3][5].toText(), target);
    EXPECT_EQ(rows[4][1].toText(), QStringLiteral("later duplicate"));
}

TEST_F(AiSessionDocumentServiceTest, DamagedIndexIsLeftAloneAndTheDocumentStaysSaved) {
    const QString index = path(QStringLiteral("ChatGPT_Bridge.xlsx"));
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK\x03\x04 not really a workbook");
    file.close();
    const QByteArray damaged = fileBytes(index);

    try {
        save({turn(QStringLiteral("p"), {})}, path(QStringLiteral("ChatGPT_a.docx")));
        ADD_FAILURE() << "saved into a damaged index";
    } catch (const ServiceError& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("The session was saved, but its index could not be updated. ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("ChatGPT_Bridge.xlsx"))) << e.message().toStdString();
    }
    EXPECT_EQ(fileBytes(index), damaged);
    EXPECT_TRUE(
        m_service.readDocumentText(path(QStringLiteral("ChatGPT_a.docx"))).endsWith(QStringLiteral("\np")));
}

// Another window holding the index's lock (its QLockFile takes the same kernel lock) is waited for
// once, on the service's clock; the document is saved and its row kept beside the index, to land
// with the next save once the lock is free.
TEST_F(AiSessionDocumentServiceTest, AnIndexLockHeldByAnotherWindowIsWaitedForOnceAndTheRowKept) {
    const QString index = path(QStringLiteral("ChatGPT_Bridge.xlsx"));
    auto other = std::make_unique<QLockFile>(index + QStringLiteral(".lock"));
    ASSERT_TRUE(other->tryLock(0));
    const QDateTime start = m_clock.now();
    save({turn(QStringLiteral("p"), {})}, path(QStringLiteral("ChatGPT_a.docx")));
    EXPECT_GE(start.msecsTo(m_clock.now()), vexa::platform::kSharedFileLockWaitMs);
    EXPECT_LT(start.msecsTo(m_clock.now()), vexa::platform::kSharedFileLockBoundMs);
    EXPECT_FALSE(QFile::exists(index));
    EXPECT_TRUE(
        m_service.readDocumentText(path(QStringLiteral("ChatGPT_a.docx"))).endsWith(QStringLiteral("\np")));

    other.reset();
    save({turn(QStringLiteral("q"), {})}, path(QStringLiteral("ChatGPT_b.docx")));
    const vexa::office::Workbook book = vexa::office::Workbook::openFile(index);
    const vexa::office::Sheet* sheet = book.sheet(AiSessionDocumentService::kIndexSheetName);
    ASSERT_TRUE(sheet);
    QStringList documents;
    for (int row = 1; row < sheet->rowCount(); ++row)
        documents.append(sheet->cell(4, row).toText());
    EXPECT_EQ(documents, (QStringList{QStringLiteral("ChatGPT_a.docx"), QStringLiteral("ChatGPT_b.docx")}));
}

// Two windows may save one session: the document is written under its own lock. Behind a window
// that holds it past the bound the version is kept and lands with the next save; a link where the
// document belongs is refused before anything is copied through it as the backup.
TEST_F(AiSessionDocumentServiceTest, ADocumentHeldByAnotherWindowIsKeptAndALinkThereIsRefused) {
    const QString target = path(QStringLiteral("Claude_talk.docx"));
    const QString backup = path(QStringLiteral("Claude_talk_Backup.docx"));
    save({turn(QStringLiteral("one"), {})}, target, QStringLiteral("Claude"));
    const QByteArray first = fileBytes(target);
    auto other = std::make_unique<QLockFile>(target + QStringLiteral(".lock"));
    ASSERT_TRUE(other->tryLock(0));
    vexa::platform::takeSharedFileNotices();
    EXPECT_NO_THROW(save({turn(QStringLiteral("two"), {})}, target, QStringLiteral("Claude")));
    EXPECT_EQ(fileBytes(target), first) << "written behind the other window's lock";
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_EQ(vexa::platform::takeSharedFileNotices().filter(QStringLiteral("your change is kept")).size(),
              1);

    other.reset();
    save({turn(QStringLiteral("three"), {})}, target, QStringLiteral("Claude"));
    EXPECT_TRUE(m_service.readDocumentText(target).endsWith(QStringLiteral("three")));
    EXPECT_EQ(fileBytes(backup), first);

    const QString elsewhere = path(QStringLiteral("elsewhere.docx"));
    ASSERT_TRUE(QFile::rename(target, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, target));
    EXPECT_THROW(save({turn(QStringLiteral("four"), {})}, target, QStringLiteral("Claude")), FileSystemError);
    EXPECT_EQ(fileBytes(backup), first) << "the link's target was copied as the backup";
    EXPECT_TRUE(m_service.readDocumentText(elsewhere).endsWith(QStringLiteral("three")));
}

TEST_F(AiSessionDocumentServiceTest, FolderThatCannotBeMadeIsReported) {
    QFile blocker(path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(save({turn(QStringLiteral("p"), {})}, path(QStringLiteral("file/sub/x"))), FileSystemError);
    EXPECT_THROW(save({turn(QStringLiteral("p"), {})}, path(QStringLiteral("x")), QStringLiteral("ChatGPT"),
                      path(QStringLiteral("file/index"))),
                 FileSystemError);
}

TEST_F(AiSessionDocumentServiceTest, PythonDocxAndOpenpyxlReadWhatWeSave) {
    if (!vexa::office::test::runPython(QStringLiteral("import docx, openpyxl")))
        GTEST_SKIP() << "/usr/bin/python3 lacks python-docx or openpyxl (python3-docx, python3-openpyxl)";
    const AiSessionSaveResult result =
        save({turn(QStringLiteral("Line <1>\n\nLine & 2"), QStringLiteral("Answer \"quoted\""),
                   QStringLiteral("Gemini"))},
             path(QStringLiteral("Gemini session")), QStringLiteral("gemini"), {}, {QStringLiteral("/f.txt")},
             12, QStringLiteral("Plan & <review>"));
    const char* const script = R"py(
import json, sys, docx, openpyxl
d = docx.Document(sys.argv[1])
cp = d.core_properties
wb = openpyxl.load_workbook(sys.argv[2])
ws = wb["Saved Conversations"]
print(json.dumps({
    "paragraphs": [[p.style.style_id, p.text] for p in d.paragraphs],
    "core": [cp.title, cp.author, cp.created.isoformat()],
    "styles": [[s.style_id, s.name, s.base_style.style_id if s.base_style else None] for s in d.styles],
    "sheets": wb.sheetnames,
    "rows": [[[type(v).__name__, v] for v in row] for row in ws.iter_rows(values_only=True)],
}))
)py";
    const auto output =
        vexa::office::test::runPython(QString::fromUtf8(script), {result.docxPath, result.indexPath});
    ASSERT_TRUE(output);
    const QJsonObject json = QJsonDocument::fromJson(*output).object();
    const auto pair = [](const char* a, const QString& b) { return QJsonArray{QString::fromUtf8(a), b}; };
    EXPECT_EQ(
        compact(json[QStringLiteral("paragraphs")]),
        compact(QJsonArray{
            pair("Title", QStringLiteral("Plan & <review>")), pair("Subtitle", QStringLiteral("AI: Gemini")),
            pair("Normal", QStringLiteral("Chat #: 12")),
            pair("Normal", QStringLiteral("Saved: 2026-03-05 17:04:09")),
            pair("Heading1", QStringLiteral("Chat 1 - User")), pair("Normal", QStringLiteral("Line <1>")),
            pair("Normal", QStringLiteral(" ")), pair("Normal", QStringLiteral("Line & 2")),
            pair("Heading1", QStringLiteral("Response 1 - Gemini")),
            pair("Normal", QStringLiteral("Answer \"quoted\"")),
            pair("Heading1", QStringLiteral("Attachments")), pair("Normal", QStringLiteral("/f.txt"))}));
    // python-docx reads the time to the second, as UTC.
    const QString createdUtc = m_clock.now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_EQ(compact(json[QStringLiteral("core")]),
              compact(QJsonArray{QStringLiteral("VexaAI Saved Conversation"), QStringLiteral("VexaAI"),
                                 createdUtc}));
    EXPECT_EQ(
        compact(json[QStringLiteral("styles")]),
        compact(QJsonArray{
            QJsonArray{QStringLiteral("Normal"), QStringLiteral("Normal"), QJsonValue()},
            QJsonArray{QStringLiteral("Title"), QStringLiteral("Title"), QStringLiteral("Normal")},
            QJsonArray{QStringLiteral("Subtitle"), QStringLiteral("Subtitle"), QStringLiteral("Normal")},
            QJsonArray{QStringLiteral("Heading1"), QStringLiteral("Heading 1"), QStringLiteral("Normal")},
            QJsonArray{QStringLiteral("Heading2"), QStringLiteral("Heading 2"), QStringLiteral("Normal")},
            QJsonArray{QStringLiteral("AnswerInfo"), QStringLiteral("Answer Info"), QStringLiteral("Normal")},
            QJsonArray{QStringLiteral("AnswerSource"), QStringLiteral("Answer Source"),
                       QStringLiteral("Normal")}}));

    EXPECT_EQ(compact(json[QStringLiteral("sheets")]),
              compact(QJsonArray{QStringLiteral("Saved Conversations")}));
    const auto text = [](const QString& v) { return QJsonArray{QStringLiteral("str"), v}; };
    EXPECT_EQ(compact(json[QStringLiteral("rows")]),
              compact(QJsonArray{
                  QJsonArray{text(QStringLiteral("Chat #")), text(QStringLiteral("Chat Name")),
                             text(QStringLiteral("AI")), text(QStringLiteral("Saved At")),
                             text(QStringLiteral("DOCX Filename")), text(QStringLiteral("DOCX Path"))},
                  QJsonArray{QJsonArray{QStringLiteral("int"), 12}, text(QStringLiteral("Plan & <review>")),
                             text(QStringLiteral("Gemini")), text(QStringLiteral("2026-03-05T17:04:09.250")),
                             text(QStringLiteral("Gemini_Gemini session.docx")),
                             text(path(QStringLiteral("Gemini_Gemini session.docx")))}}));
}

// --- Answers under their turns -----------------------------------------------------------------

TEST_F(AiSessionDocumentServiceTest, AnswersStandUnderTheirTurnAndReadBackWhole) {
    const QDateTime t0(QDate(2026, 3, 5), QTime(16, 58, 1, 120));
    const QString code = QStringLiteral("    indented first line\nHere is the code:\n\ndef f(x):\n"
                                        "    if x:\n\treturn [1, 2]\n\n- a list item\ncell one\tcell two");
    const QString arabic = QStringLiteral("مرحبا، هذا هو الجواب.\nسطر ثانٍ مع English.");
    const QString longAnswer = QString(40000, u'w') + QStringLiteral(" end");
    ConversationTurn first = turn(QStringLiteral("Explain it"), QString());
    first.answers = {
        TurnAnswer{4, t0, QStringLiteral("t"), QStringLiteral("ChatGPT"), code, t0.addMSecs(900),
                   t0.addSecs(8), t0.addSecs(9), AnswerOutcome::Answered},
        TurnAnswer{4, t0, QStringLiteral("t"), QStringLiteral("Gemini"), arabic, std::nullopt, std::nullopt,
                   t0.addSecs(20)},
        // The site's words quoted, separator and all.
        TurnAnswer{4, t0, QStringLiteral("t"), QStringLiteral("Claude"), QString(), std::nullopt,
                   std::nullopt, t0.addSecs(21), AnswerOutcome::UsageLimit,
                   QStringLiteral("You are out of free messages | try again at 5 PM"),
                   QStringLiteral("https://claude.ai/chat/4f2e?from=side#last")},
    };
    ConversationTurn second = turn(QStringLiteral("And then?"), QStringLiteral("A response"));
    second.answers = {TurnAnswer{5, t0, QStringLiteral("t"), QStringLiteral("Claude"), longAnswer,
                                 t0.addSecs(30), t0.addSecs(90), t0.addSecs(91)}};
    // Its end was not seen as it happened: the time it had happened by, marked so.
    second.answers[0].endBounded = true;
    const ConversationTurn plain = turn(QStringLiteral("No answers yet"), QString());
    const AiSessionSaveResult saved = save({first, second, plain}, path(QStringLiteral("ChatGPT_a.docx")));

    const SavedSessionDocument session = m_service.readSession(saved.docxPath);
    EXPECT_EQ(session.chatName, QStringLiteral("Weekly review"));
    EXPECT_EQ(session.chatNumber, 7);
    EXPECT_EQ(session.provider, QStringLiteral("ChatGPT"));
    ASSERT_EQ(session.turns.size(), 3);
    // The document keeps the save's time to the second, and no tag: those are the workbook's.
    const QDateTime savedAt(QDate(2026, 3, 5), QTime(17, 4, 9));
    const auto asRead = [&](TurnAnswer a) {
        a.savedAt = savedAt;
        a.tag.clear();
        return a;
    };
    const ConversationTurn* written[] = {&first, &second, &plain};
    for (int i = 0; i < 3; ++i) {
        const ConversationTurn& read = session.turns[i];
        EXPECT_EQ(read.prompt, written[i]->prompt) << i;
        EXPECT_EQ(read.response, written[i]->response) << i;
        QList<TurnAnswer> expected;
        for (const TurnAnswer& a : written[i]->answers)
            expected.append(asRead(a));
        EXPECT_EQ(read.answers, expected) << i;
        EXPECT_EQ(read.answers.value(0).text.size(), written[i]->answers.value(0).text.size()) << i;
    }
    EXPECT_EQ(session.turns[0].threadNumber, 4);

    // The plain reader (\View, the saved sessions' list) shows them in their place.
    const QStringList lines = sessionLines(m_service.readDocumentText(saved.docxPath));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"Chat 1 - User", "Explain it", "Answer 1 - ChatGPT",
                                            "Thread#: 4 | Started: 2026-03-05 16:58:02.020 | Ended: "
                                            "2026-03-05 16:58:09.120 | Read: 2026-03-05 16:58:10.120 | "
                                            "Outcome: Answered",
                                            "    indented first line", "Here is the code:"}));

    if (!vexa::test::havePythonDocx())
        GTEST_SKIP() << "/usr/bin/python3 has no python-docx (Debian package python3-docx)";
    const std::optional<QJsonObject> json = vexa::test::readDocumentsWithPythonDocx({saved.docxPath});
    ASSERT_TRUE(json);
    QStringList paragraphs = (*json)[saved.docxPath]["paragraphs"].toVariant().toStringList();
    const qsizetype answer = paragraphs.indexOf(QStringLiteral("Answer 1 - ChatGPT"));
    ASSERT_GE(answer, 0) << compact((*json)[saved.docxPath]).toStdString();
    EXPECT_EQ(paragraphs.mid(answer + 2, 10),
              (QStringList{"    indented first line", "Here is the code:", " ",
                           "def f(x):", "    if x:", "\treturn [1, 2]", " ", "- a list item",
                           "cell one\tcell two", "Answer 1 - Gemini"}));
    EXPECT_EQ(paragraphs.mid(answer + 13, 2), arabic.split(u'\n'));
    EXPECT_TRUE(paragraphs.contains(longAnswer)) << "the long answer is kept whole";
}

// The links an answer showed follow it, one a paragraph: its words a live hyperlink where a
// browser may open it (http, https), then its address; a script or file address stays words.
// They read back as the answer's sources, and python-docx finds the links.
TEST_F(AiSessionDocumentServiceTest, AnAnswersSourcesAreLiveLinksAndReadBack) {
    ConversationTurn asked = turn(QStringLiteral("Sources?"), QString());
    TurnAnswer answer{4, m_clock.now(), QString(), QStringLiteral("Gemini"), QStringLiteral("See these.")};
    answer.readAt = m_clock.now();
    answer.sources = {{QStringLiteral("the <guide> & more"), QStringLiteral("https://example.org/a?b=1&c=2")},
                      {QStringLiteral("الدليل"), QStringLiteral("https://ar.example.org/")},
                      {QStringLiteral("run me"), QStringLiteral("javascript:alert(1)")},
                      {QStringLiteral("local"), QStringLiteral("file:///etc/passwd")}};
    asked.answers = {answer};
    ConversationTurn next = turn(QStringLiteral("And?"), QStringLiteral("More"));
    const AiSessionSaveResult saved = save({asked, next}, path(QStringLiteral("Gemini_s.docx")));

    const SavedSessionDocument session = m_service.readSession(saved.docxPath);
    ASSERT_EQ(session.turns.size(), 2);
    ASSERT_EQ(session.turns[0].answers.size(), 1);
    EXPECT_EQ(session.turns[0].answers[0].text, answer.text);
    EXPECT_EQ(session.turns[0].answers[0].sources, answer.sources);
    EXPECT_EQ(session.turns[1].response, QStringLiteral("More"));

    if (!vexa::office::test::runPython(QStringLiteral("import docx")))
        GTEST_SKIP() << "/usr/bin/python3 has no python-docx (Debian package python3-docx)";
    const char* const script = R"py(
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
links = []
for p in d.paragraphs:
    for h in p._p.iter(qn("w:hyperlink")):
        rel = d.part.rels[h.get(qn("r:id"))]
        links.append([rel.target_ref, rel.is_external, "".join(t.text for t in h.iter(qn("w:t")))])
print(json.dumps(links))
)py";
    const auto output = vexa::office::test::runPython(QString::fromUtf8(script), {saved.docxPath});
    ASSERT_TRUE(output);
    EXPECT_EQ(compact(QJsonDocument::fromJson(*output).array()),
              compact(QJsonArray{
                  QJsonArray{QStringLiteral("https://example.org/a?b=1&c=2"), true,
                             QStringLiteral("the <guide> & more")},
                  QJsonArray{QStringLiteral("https://ar.example.org/"), true, QStringLiteral("الدليل")}}));
}

TEST_F(AiSessionDocumentServiceTest, ADocumentWithoutAnswersReadsAsItsTurns) {
    const AiSessionSaveResult saved = save(
        {turn(QStringLiteral("Q1\n\nmore"), QStringLiteral("R1")), turn(QStringLiteral("Q2"), QString())},
        path(QStringLiteral("ChatGPT_b.docx")), QStringLiteral("ChatGPT"), {},
        {QStringLiteral("/tmp/a.txt")});
    const SavedSessionDocument session = m_service.readSession(saved.docxPath);
    ASSERT_EQ(session.turns.size(), 2);
    EXPECT_EQ(session.turns[0].prompt, QStringLiteral("Q1\n\nmore"));
    EXPECT_EQ(session.turns[0].response, QStringLiteral("R1"));
    EXPECT_EQ(session.turns[1].prompt, QStringLiteral("Q2"));
    EXPECT_TRUE(session.turns[0].answers.isEmpty());
    EXPECT_TRUE(session.turns[1].answers.isEmpty());
    EXPECT_EQ(session.attachments, QStringList{QStringLiteral("/tmp/a.txt")});
}
