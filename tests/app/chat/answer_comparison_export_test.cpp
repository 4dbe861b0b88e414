#include "app/chat/answer_comparison_export.h"

#include "app/chat/answer_comparison_action.h"
#include "app/chat/chat_center_texts.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "tests/app/chat/dialog_driver.h"
#include "tests/support/python_json.h"
#include "tests/support/small_disk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace vexa::app;

namespace {

using Kind = AnswerBlock::Kind;

TEST(AnswerComparisonExport, CutsAnswersIntoParagraphsListsAndCode) {
    const QString text = QStringLiteral("Intro line\r\n\n- first item\n* second item\n3. third step\n"
                                        "```cpp\nint main() {\n\treturn 0;\n}\n```\nAfter");
    const QList<AnswerBlock> expected{
        {Kind::Paragraph, QStringLiteral("Intro line")},
        {Kind::Bullet, QStringLiteral("first item")},
        {Kind::Bullet, QStringLiteral("second item")},
        {Kind::Numbered, QStringLiteral("3. third step")},
        {Kind::Code, QStringLiteral("int main() {")},
        {Kind::Code, QStringLiteral("\treturn 0;")},
        {Kind::Code, QStringLiteral("}")},
        {Kind::Paragraph, QStringLiteral("After")},
    };
    EXPECT_EQ(answerBlocks(text), expected);
}

TEST(AnswerComparisonExport, OnlyHttpAndHttpsAddressesBecomeLinks) {
    const QString longText(10000, u'x');
    const struct {
        QString line;
        QList<AnswerSpan> spans;
    } cases[] = {
        {QStringLiteral("See [the docs](https://example.org/a?b=1) now."),
         {{QStringLiteral("See "), {}},
          {QStringLiteral("the docs"), QStringLiteral("https://example.org/a?b=1")},
          {QStringLiteral(" now."), {}}}},
        {QStringLiteral("At http://example.com/x."),
         {{QStringLiteral("At "), {}},
          {QStringLiteral("http://example.com/x"), QStringLiteral("http://example.com/x")},
          {QStringLiteral("."), {}}}},
        {QStringLiteral("[run](javascript:alert(1)) and [file](file:///etc/passwd)"),
         {{QStringLiteral("[run](javascript:alert(1)) and [file](file:///etc/passwd)"), {}}}},
        {QStringLiteral("[%1](https://long.example/)").arg(longText),
         {{longText, QStringLiteral("https://long.example/")}}},
        // Brackets an address opened are its own; the ones around it are the sentence's.
        {QStringLiteral("[Mercury](https://en.wikipedia.org/wiki/Mercury_(planet)) is small"),
         {{QStringLiteral("Mercury"), QStringLiteral("https://en.wikipedia.org/wiki/Mercury_(planet)")},
          {QStringLiteral(" is small"), {}}}},
        {QStringLiteral("(see https://en.wikipedia.org/wiki/Mercury_(planet)), then"),
         {{QStringLiteral("(see "), {}},
          {QStringLiteral("https://en.wikipedia.org/wiki/Mercury_(planet)"),
           QStringLiteral("https://en.wikipedia.org/wiki/Mercury_(planet)")},
          {QStringLiteral("), then"), {}}}},
        {QStringLiteral("(https://x.org/a_(b)_(c)) and https://x.org/q?a=(1)."),
         {{QStringLiteral("("), {}},
          {QStringLiteral("https://x.org/a_(b)_(c)"), QStringLiteral("https://x.org/a_(b)_(c)")},
          {QStringLiteral(") and "), {}},
          {QStringLiteral("https://x.org/q?a=(1)"), QStringLiteral("https://x.org/q?a=(1)")},
          {QStringLiteral("."), {}}}},
        {QStringLiteral("见https://example.org/zh。"),
         {{QStringLiteral("见"), {}},
          {QStringLiteral("https://example.org/zh"), QStringLiteral("https://example.org/zh")},
          {QStringLiteral("。"), {}}}},
        // A link whose brackets never close is no link; the address in it still is one.
        {QStringLiteral("[open](https://x.org/a(b) later"),
         {{QStringLiteral("[open]("), {}},
          {QStringLiteral("https://x.org/a(b)"), QStringLiteral("https://x.org/a(b)")},
          {QStringLiteral(" later"), {}}}},
        {QStringLiteral("انظر [المصدر](https://example.org/ar) هنا"),
         {{QStringLiteral("انظر "), {}},
          {QStringLiteral("المصدر"), QStringLiteral("https://example.org/ar")},
          {QStringLiteral(" هنا"), {}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerSpans(c.line), c.spans) << c.line.left(60).toStdString();
}

AnswerComparison sampleComparison() {
    AnswerComparison comparison;
    comparison.heading = QStringLiteral("Answers \u2014 Chat# 3");
    comparison.answers = {
        {QStringLiteral("ChatGPT"), QStringLiteral("Done"), QStringLiteral("Start: 1.0 s   End: 4.0 s"),
         QStringLiteral("Use a queue.\n- see [Qt](https://doc.qt.io/)\n```\nx = 1\n```")},
        {QStringLiteral("Gemini"),
         {},
         QStringLiteral("Start: 2.0 s   End: 5.0 s"),
         QStringLiteral("استخدم طابورًا [المرجع](https://example.org/ar)\n[bad](javascript:alert(1))")},
        {QStringLiteral("Claude"), {}, QStringLiteral("Start: \u2014   End: \u2014"), QString()},
    };
    // The page's own links, kept with the answer: one its text also holds, one it does not, one
    // no browser should open.
    comparison.answers[0].sources = {
        {QStringLiteral("Qt"), QStringLiteral("https://doc.qt.io/")},
        {QStringLiteral("Mercury"), QStringLiteral("https://en.wikipedia.org/wiki/Mercury_(planet)")},
        {QStringLiteral("run"), QStringLiteral("javascript:alert(1)")}};
    comparison.judgeName = QStringLiteral("Perplexity");
    comparison.verdict = QStringLiteral("ChatGPT is complete; Gemini is correct.");
    return comparison;
}

// What python-docx and openpyxl make of an exported comparison: the one table's cells, the links'
// addresses, which paragraphs read right to left, the paragraphs after the table and the sheet.
const QString kReadBack = QStringLiteral(R"(
import json, sys, docx, openpyxl
from docx.oxml.ns import qn
# Link text sits in w:hyperlink, which paragraph.text of older python-docx leaves out.
def text(p): return "".join(t.text or "" for t in p._p.iter(qn('w:t')))
def cell(c): return "\n".join(text(p) for p in c.paragraphs)
d = docx.Document(sys.argv[1])
t = d.tables[0]
links = sorted(r.target_ref for r in d.part.rels.values() if r.is_external)
rtl = [text(p) for p in d.paragraphs + [p for row in t.rows for c in row.cells for p in c.paragraphs]
       if p._p.pPr is not None and p._p.pPr.find(qn('w:bidi')) is not None]
styles = {text(p): p.style.name for row in t.rows for c in row.cells for p in c.paragraphs}
ws = openpyxl.load_workbook(sys.argv[2]).worksheets[0]
sheet = [[c if c is not None else "" for c in row] for row in ws.iter_rows(values_only=True)]
for row in sheet:
    while row and row[-1] == "": row.pop()
# How the sheet shows: column widths, row heights (0 for the default) and each text cell's wrapping.
look = {"widths": [ws.column_dimensions[k].width for k in "ABCD"],
        "heights": [ws.row_dimensions[r].height or 0 for r in range(1, ws.max_row + 1)],
        "unwrapped": [c.coordinate for row in ws.iter_rows() for c in row
                      if isinstance(c.value, str) and not (c.alignment.wrap_text and c.alignment.vertical == "top")]}
json.dump({"tables": len(d.tables), "cells": [[cell(c) for c in row.cells] for row in t.rows],
           "links": links, "rtl": rtl, "after": [text(p) for p in d.paragraphs], "styles": styles,
           "sheetName": ws.title, "sheet": sheet, "look": look}, sys.stdout)
)");

QStringList strings(const QJsonValue& array) {
    QStringList out;
    for (const QJsonValue& v : array.toArray())
        out << v.toString();
    return out;
}

TEST(AnswerComparisonExport, DocumentAndWorkbookReadBackInIndependentReaders) {
    if (!vexa::test::pythonCanImport(QStringLiteral("docx, openpyxl")))
        GTEST_SKIP() << "python3-docx or python3-openpyxl is not installed (scripts/bootstrap installs them)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Comparison.docx"));
    const QString workbook = dir.filePath(QStringLiteral("Comparison.xlsx"));
    exportComparison(sampleComparison(), path, ComparisonFile::Document, QString());
    exportComparison(sampleComparison(), workbook, ComparisonFile::Workbook, QString());
    const auto read =
        vexa::test::runPythonForJson(kReadBack, {path, workbook}, QStringLiteral("python-docx/openpyxl"));
    ASSERT_TRUE(read);
    const QJsonObject o = *read;
    EXPECT_EQ(o[u"tables"].toInt(), 1);
    const QJsonArray rows = o[u"cells"].toArray();
    ASSERT_EQ(rows.size(), 4) << "names, outcome, times, answers";
    EXPECT_EQ(strings(rows[0]), (QStringList{"ChatGPT", "Gemini", "Claude"}));
    EXPECT_EQ(strings(rows[1]), (QStringList{"Done", "", ""}));
    // The kept links the text does not already hold follow it; one no browser should open is words.
    EXPECT_EQ(strings(rows[3])[0],
              QStringLiteral("Use a queue.\nsee Qt\nx = 1\nLinks\nMercury\nrun (javascript:alert(1))"));
    EXPECT_TRUE(strings(rows[3])[1].contains(QStringLiteral("[bad](javascript:alert(1))")));
    EXPECT_EQ(strings(o[u"links"]),
              (QStringList{"https://doc.qt.io/", "https://en.wikipedia.org/wiki/Mercury_(planet)",
                           "https://example.org/ar"}));
    EXPECT_EQ(strings(o[u"rtl"]), QStringList{QStringLiteral("استخدم طابورًا المرجع")});
    const QJsonObject styles = o[u"styles"].toObject();
    EXPECT_EQ(styles[u"see Qt"].toString(), QStringLiteral("List Bullet"));
    EXPECT_EQ(styles[u"x = 1"].toString(), QStringLiteral("Code"));
    EXPECT_EQ(strings(o[u"after"]).mid(1),
              (QStringList{"Verdict \u2014 Perplexity", "ChatGPT is complete; Gemini is correct."}));

    EXPECT_EQ(o[u"sheetName"].toString(), QStringLiteral("Comparison"));
    const QJsonArray sheet = o[u"sheet"].toArray();
    ASSERT_GE(sheet.size(), 8);
    EXPECT_EQ(strings(sheet[0]), (QStringList{"AI", "ChatGPT", "Gemini", "Claude"}));
    EXPECT_EQ(strings(sheet[1]).first(2), (QStringList{"Outcome", "Done"}));
    EXPECT_EQ(strings(sheet[4]).mid(1, 2),
              (QStringList{"Qt\thttps://doc.qt.io/\nMercury\thttps://en.wikipedia.org/wiki/Mercury_(planet)\n"
                           "run\tjavascript:alert(1)",
                           QStringLiteral("المرجع\thttps://example.org/ar")}));
    // Whole answers to read: every text cell wraps at the top of a column a paragraph fits, and a
    // row of several lines is tall enough for them (one line keeps the default height).
    const QJsonObject look = o[u"look"].toObject();
    EXPECT_EQ(look[u"widths"].toVariant().toList(), (QVariantList{14, 55, 55, 55}));
    EXPECT_EQ(look[u"unwrapped"].toArray(), QJsonArray());
    const QVariantList heights = look[u"heights"].toVariant().toList();
    ASSERT_GE(heights.size(), 5);
    EXPECT_EQ(heights[0].toDouble(), 0);
    EXPECT_GE(heights[3].toDouble(), 5 * 15) << "the five lines of the first answer";
    EXPECT_GE(heights[4].toDouble(), 3 * 15) << "its three links";
    EXPECT_EQ(strings(sheet[7]), (QStringList{"Verdict", "ChatGPT is complete; Gemini is correct."}));
}

// The ranking of the user's AIs goes with the comparison: under the verdict in the document, after
// it in the sheet, an AI with too few comparisons noted.
TEST(AnswerComparisonExport, TheRankingGoesUnderTheVerdict) {
    if (!vexa::test::pythonCanImport(QStringLiteral("docx, openpyxl")))
        GTEST_SKIP() << "python3-docx or python3-openpyxl is not installed (scripts/bootstrap installs them)";
    AnswerComparison comparison = sampleComparison();
    const RankingOptions options{.bootstrapRounds = 20};
    comparison.rankings = {
        {QString(), rankAis({{QStringLiteral("Claude"), QStringLiteral("Gemini"), 1.0}}, options)}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Comparison.docx"));
    const QString workbook = dir.filePath(QStringLiteral("Comparison.xlsx"));
    exportComparison(comparison, path, ComparisonFile::Document, QString());
    exportComparison(comparison, workbook, ComparisonFile::Workbook, QString());
    const auto read =
        vexa::test::runPythonForJson(kReadBack, {path, workbook}, QStringLiteral("python-docx/openpyxl"));
    ASSERT_TRUE(read);
    const QStringList lines = rankingLines(comparison.rankings[0].ranking, QString());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1. Claude: 1"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("; Too few comparisons"))) << lines[1].toStdString();
    EXPECT_EQ(
        strings((*read)[u"after"]).mid(3),
        (QStringList{QStringLiteral("Ranking of your AIs \u2014 All projects"),
                     QStringLiteral("From 1 comparisons: verdicts both orders agreed on, and your votes.")} +
         lines));
    const QJsonArray sheet = (*read)[u"sheet"].toArray();
    QString shown;
    for (const QJsonValue& row : sheet)
        shown += strings(row).join(u'|') + u'\n';
    EXPECT_TRUE(shown.contains(QStringLiteral("Ranking of your AIs \u2014 All projects|From 1 comparisons")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(lines[1]));
}

// An answer longer than a sheet's tallest row goes on down the rows under its label, cut at line
// ends (a paragraph too long for one row at a space), so all of it shows and nothing is lost.
TEST(AnswerComparisonExport, ALongAnswerShowsWholeDownTheRows) {
    AnswerComparison comparison = sampleComparison();
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("Step %1: check the queue before the worker takes the next job.").arg(i);
    lines << QStringLiteral("word ").repeated(900).trimmed();
    comparison.answers[0].text = lines.join(u'\n');
    const vexa::office::Workbook book = comparisonWorkbook(comparison, QString());
    const vexa::office::Sheet& sheet = *book.sheetAt(0);
    ASSERT_EQ(sheet.cell(0, 3).toText(), QStringLiteral("Answer"));
    QString shown;
    int row = 3;
    for (; row < sheet.rowCount() && sheet.cell(0, row).toText() != u"Links"; ++row) {
        if (row > 3) {
            EXPECT_TRUE(sheet.cell(0, row).toText().isEmpty()) << row;
            EXPECT_TRUE(sheet.cell(2, row).toText().isEmpty())
                << "the short answer is whole in its first row";
        }
        shown += sheet.cell(1, row).toText();
        const double height = sheet.layout().rowHeights.value(row);
        EXPECT_GT(height, 15) << row;
        EXPECT_LE(height, 409) << row;
    }
    EXPECT_GT(row, 3 + 5) << "several rows";
    EXPECT_LT(row, sheet.rowCount()) << "the links follow";
    EXPECT_EQ(shown.remove(u'\n'), comparison.answers[0].text.remove(u'\n'));
    EXPECT_EQ(sheet.cell(2, 3).toText(), comparison.answers[1].text);
}

// LibreOffice converts both without a repair: the text of each comes out whole.
TEST(AnswerComparisonExport, LibreOfficeConvertsBoth) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/bootstrap installs libreoffice-writer-nogui "
                        "and libreoffice-calc-nogui)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Comparison.docx"));
    exportComparison(sampleComparison(), path, ComparisonFile::Document, QString());
    exportComparison(sampleComparison(), dir.filePath(QStringLiteral("Comparison.xlsx")),
                     ComparisonFile::Workbook, QString());
    const struct {
        QString file, filter, output;
    } conversions[] = {{path, QStringLiteral("txt:Text"), QStringLiteral("Comparison.txt")},
                       {dir.filePath(QStringLiteral("Comparison.xlsx")),
                        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                        QStringLiteral("Comparison.csv")}};
    for (const auto& c : conversions) {
        QProcess convert;
        convert.start(office,
                      {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("lo")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), c.filter,
                       QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), c.file});
        ASSERT_TRUE(convert.waitForFinished(180000)) << c.file.toStdString();
        QFile out(dir.filePath(QStringLiteral("out/") + c.output));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << convert.readAllStandardError().toStdString();
        const QString text = QString::fromUtf8(out.readAll());
        for (const char* word : {"ChatGPT", "Gemini", "Claude", "Use a queue.", "ChatGPT is complete"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << c.output.toStdString() << ": " << word;
        EXPECT_TRUE(text.contains(QStringLiteral("استخدم طابورًا"))) << c.output.toStdString();
    }
}

TEST(AnswerComparisonExport, AFullDiskLeavesNoFileHalfWritten) {
    vexa::test::SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    AnswerComparison big = sampleComparison();
    // Words that do not shrink much when deflated.
    QString words;
    for (int i = 0; i < 40000; ++i)
        words += QString::number((i * 7919u) % 100003u, 36) + u' ';
    big.answers[0].text = words;
    const QString path = disk.filePath(QStringLiteral("Comparison.docx"));
    EXPECT_THROW(exportComparison(big, path, ComparisonFile::Document, QString()), ServiceError);
    const QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// "Export comparison..." as a user meets it: one save dialog that offers the document and the
// workbook, and writes the one file chosen, nothing beside it.
class ComparisonExportFlow : public ::testing::Test {
protected:
    // Opened before any turn, as the program opens it at its start: the save dialog reads it.
    ComparisonExportFlow() { AppPreferences::instance(); }

    // Exports through the dialog, answered with `name` in the folder under the file type
    // `filter` (the first, the document, when empty); a file already there is replaced or not
    // as `replace` says. The notice told, or "" when nothing was told.
    QString exportAs(const QString& name, const QString& filter = {}, bool replace = true) {
        QString told;
        QCoro::Task<> exporting = exportComparisonAsked(&parent, sampleComparison(), QString(),
                                                        [&told](const QString& text) { told = text; });
        EXPECT_NE(vexa::test::shownFileDialog(), nullptr);
        vexa::test::whenAskedToReplace(replace, &asked);
        vexa::test::answerFileDialog({dir.filePath(name)}, filter);
        if (vexa::test::shownFileDialog())  // the user said not to replace: the dialog stays
            vexa::test::answerFileDialog({});
        EXPECT_TRUE(QTest::qWaitFor([&] { return exporting.isReady(); }, 10000));
        return told;
    }
    QString saved(const QString& name) const {
        return chat_center_texts::comparisonSaved(QString(), QDir::toNativeSeparators(dir.filePath(name)));
    }
    QStringList files() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    void put(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray bytesOf(const QString& name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool isDocument(const QByteArray& bytes) {
        return bytes.startsWith("PK") && bytes.contains("word/");
    }
    static QString firstCell(const QByteArray& workbook) {
        const vexa::office::Workbook book = vexa::office::Workbook::fromBytes(workbook);
        return book.sheetAt(0) ? book.sheetAt(0)->cell(0, 0).toText() : QString();
    }
    QByteArray userWorkbook() const {
        vexa::office::Workbook budget;
        budget.createSheet(QStringLiteral("Budget"))
            .appendRow({vexa::office::CellValue::text(QStringLiteral("my budget 2026"))});
        return budget.encode();
    }

    QTemporaryDir dir;
    QWidget parent;
    QString asked;  // the dialog's question before replacing a file, if it asked
};

TEST_F(ComparisonExportFlow, TheDocumentBesideTheUsersWorkbookLeavesTheWorkbookAlone) {
    const QByteArray budget = userWorkbook();
    put(QStringLiteral("Budget.xlsx"), budget);
    // The name typed without a suffix gets the chosen type's.
    EXPECT_EQ(exportAs(QStringLiteral("Budget")), saved(QStringLiteral("Budget.docx")));
    EXPECT_EQ(files(), (QStringList{"Budget.docx", "Budget.xlsx"}));
    EXPECT_TRUE(isDocument(bytesOf(QStringLiteral("Budget.docx"))));
    EXPECT_EQ(bytesOf(QStringLiteral("Budget.xlsx")), budget);
    EXPECT_TRUE(asked.isEmpty()) << "no file of the chosen name was there";

    // The workbook chosen as "Budget": the dialog asks about Budget.xlsx; told no, nothing changes.
    const QString workbook = chat_center_texts::excelWorkbookFilter(QString());
    EXPECT_EQ(exportAs(QStringLiteral("Budget"), workbook, false), QString());
    EXPECT_TRUE(asked.contains(QStringLiteral("Budget.xlsx already exists"))) << asked.toStdString();
    EXPECT_EQ(bytesOf(QStringLiteral("Budget.xlsx")), budget);
    // Told yes, the workbook the user chose and confirmed is replaced.
    asked.clear();
    EXPECT_EQ(exportAs(QStringLiteral("Budget"), workbook, true), saved(QStringLiteral("Budget.xlsx")));
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(firstCell(bytesOf(QStringLiteral("Budget.xlsx"))), QStringLiteral("AI"));
    EXPECT_EQ(files(), (QStringList{"Budget.docx", "Budget.xlsx"}));
}

TEST_F(ComparisonExportFlow, ANameEndingInXlsxIsTheWorkbookAndNothingElse) {
    // The document's type is chosen, the name says workbook: the file is what its name says.
    EXPECT_EQ(exportAs(QStringLiteral("Report.xlsx")), saved(QStringLiteral("Report.xlsx")));
    EXPECT_EQ(files(), QStringList{"Report.xlsx"});
    EXPECT_EQ(firstCell(bytesOf(QStringLiteral("Report.xlsx"))), QStringLiteral("AI"));
    EXPECT_EQ(exportAs(QStringLiteral("Notes.DOCX"), chat_center_texts::excelWorkbookFilter(QString())),
              saved(QStringLiteral("Notes.DOCX")));
    EXPECT_TRUE(isDocument(bytesOf(QStringLiteral("Notes.DOCX"))));
    EXPECT_EQ(files(), (QStringList{"Notes.DOCX", "Report.xlsx"}));
}

TEST_F(ComparisonExportFlow, ALinkOrFolderIsLeftAloneAndALinkChosenWritesNothing) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("theirs.xlsx"));
    const QByteArray theirs = userWorkbook();
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(theirs);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Comparison.xlsx")));
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("Linked.xlsx"))));
    // What stands where a workbook would have gone beside the document is no concern of its.
    for (const QString& name : {QStringLiteral("Comparison.docx"), QStringLiteral("Linked.docx")})
        EXPECT_EQ(exportAs(name), saved(name));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Comparison.xlsx"))).isDir());
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Comparison.xlsx")))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());

    // The link itself chosen as the workbook and confirmed: refused, nothing written anywhere.
    const QStringList before = files();
    const QString told =
        exportAs(QStringLiteral("Linked.xlsx"), chat_center_texts::excelWorkbookFilter(QString()));
    EXPECT_TRUE(told.startsWith(chat_center_texts::comparisonNotSaved(QString(), QString())))
        << told.toStdString();
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Linked.xlsx"))).isSymLink());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), theirs);
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"theirs.xlsx"});
}

}  // namespace
