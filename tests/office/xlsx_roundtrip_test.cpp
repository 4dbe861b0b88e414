// Our writer read back by our reader, and the editing operations of the model.

#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vexa::office;
using vexa::office::test::cellText;

namespace {

Workbook reread(const Workbook& wb) { return Workbook::fromBytes(wb.encode()); }

QString withUnit(const char16_t* prefix, char16_t unit, const char16_t* suffix) {
    return QString::fromUtf16(prefix) + QChar(unit) + QString::fromUtf16(suffix);
}

}  // namespace

TEST(XlsxRoundTrip, NewWorkbookIsACompletePackageWithSheet1) {
    const Workbook wb = Workbook::create();
    EXPECT_EQ(wb.sheetNames(), QStringList{QStringLiteral("Sheet1")});
    const QByteArray bytes = wb.encode();
    EXPECT_TRUE(isReadablePackage(
        bytes, {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                QStringLiteral("xl/styles.xml"), QStringLiteral("xl/sharedStrings.xml"),
                QStringLiteral("xl/worksheets/sheet1.xml")}));
    EXPECT_EQ(bytes, wb.encode()) << "encoding is deterministic";
    EXPECT_EQ(Workbook::fromBytes(bytes).sheetNames(), QStringList{QStringLiteral("Sheet1")});
}

TEST(XlsxRoundTrip, TextSurvivesWhateverItHolds) {
    const QStringList texts = {
        QStringLiteral("plain"),
        QStringLiteral("汉字とかな 한국어"),
        QStringLiteral("مرحبا بالعالم"),
        QStringLiteral("emoji 😀👍🏽 family 👨‍👩‍👧"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("\ttab first"),
        QStringLiteral("last newline\n"),
        QStringLiteral("crlf\r\nlone cr\rend"),
        QStringLiteral("markup <b>&amp;</b> \"quotes\" 'apos' >"),
        QStringLiteral("_x0041_ looks escaped"),
        QStringLiteral("_x005F_ and _x00_ and _xZZZZ_ and __x0041__"),
        QStringLiteral("control \x01\x08\x0B\x0C\x1F\x7F chars"),
        withUnit(u"lone high ", 0xD800, u" surrogate"),
        withUnit(u"lone low ", 0xDC00, u""),
        withUnit(u"non-characters ", 0xFFFE, u"\uFFFF"),
        QString(QChar(0)) + QStringLiteral("nul"),
        QString(32767, QLatin1Char('x')),
        // U+FEFF first, the bytes of a byte order mark: a character of the text, in every way it is read.
        QStringLiteral(u"\uFEFFzero-width no-break space first"),
        QStringLiteral(u"\uFEFF_x0041_ and an escape"),
        QChar(0xFEFF) + QString(9000, QLatin1Char('y')),
    };
    // Plain ASCII goes out several units at a time: each kind of unit that does not, at every place
    // within and across such a stretch.
    const QStringList odd = {QStringLiteral("&"),           QStringLiteral("<"),
                             QStringLiteral(">"),           QStringLiteral("_x0041_"),
                             QStringLiteral("\x1F"),        QStringLiteral("\x7F"),
                             QStringLiteral(u"\u00E9"),     QStringLiteral(u"\u0080"),
                             QStringLiteral(u"\U0001F600"), QStringLiteral("\r")};
    QStringList placed = texts;
    for (const QString& unit : odd) {
        for (int at = 0; at < 18; ++at)
            placed.append(QStringLiteral("0123456789abcdefghi").left(at) + unit +
                          QStringLiteral(" ~tail of it~ "));
    }
    Workbook wb = Workbook::create();
    Sheet& sheet = *wb.sheet(QStringLiteral("Sheet1"));
    for (int i = 0; i < placed.size(); ++i)
        sheet.setCell(i % 3, i, CellValue::text(placed[i]));

    const Workbook back = reread(wb);
    for (int i = 0; i < placed.size(); ++i)
        EXPECT_EQ(cellText(*back.sheetAt(0), i % 3, i), placed[i]) << "text " << i;
    // A scan of a few columns reads its texts its own way.
    const Sheet::ColumnCut cut =
        Workbook::fromBytes(wb.encode(), Workbook::CellReading::OnDemand).sheetAt(0)->columns({0, 1, 2});
    ASSERT_EQ(cut.rows.size(), placed.size());
    for (int i = 0; i < placed.size(); ++i)
        EXPECT_EQ(cut.rows[i][i % 3].toText(), placed[i]) << "text " << i << ", scanned";

    // What other readers rely on: Excel trims unmarked outer spaces and unescapes _xHHHH_.
    const QByteArray xml = readZipPart(wb.encode(), QStringLiteral("xl/worksheets/sheet1.xml")).value();
    EXPECT_TRUE(xml.contains("<t xml:space=\"preserve\">  leading and trailing  </t>"));
    EXPECT_TRUE(xml.contains("<t>plain</t>"));
    EXPECT_TRUE(xml.contains("<t>_x005F_x0041_ looks escaped</t>"));
    EXPECT_TRUE(xml.contains("control _x0001__x0008__x000B__x000C__x001F_\x7F chars"));
    EXPECT_TRUE(xml.contains(">0123456789abcd&lt; ~tail of it~ </t>"));
}

TEST(XlsxRoundTrip, SheetsValuesAndGapsComeBackInPlace) {
    Workbook wb = Workbook::create();
    Sheet& bridge = wb.createSheet(QStringLiteral("Bridge"));
    wb.createSheet(QStringLiteral("Zeta")).appendRow({CellValue::text(QStringLiteral("z"))});
    wb.createSheet(QStringLiteral("Alpha"));
    EXPECT_TRUE(wb.deleteSheet(QStringLiteral("Sheet1")));

    const QList<CellValue> first = {CellValue::text(QStringLiteral("Chat#")),
                                    CellValue(),
                                    CellValue::integer(-12),
                                    CellValue::integer(qint64(1) << 53),
                                    CellValue::number(2.5),
                                    CellValue::boolean(true),
                                    CellValue::integer(0)};
    bridge.appendRow(first);
    bridge.appendRow({});  // keeps its place as an empty row
    bridge.appendRow({CellValue::text(QStringLiteral("after the gap"))});
    bridge.setCell(25, 199, CellValue::text(QStringLiteral("Z200")));
    bridge.setCell(2, 4, CellValue::integer(5));

    const Workbook back = reread(wb);
    EXPECT_EQ(back.sheetNames(),
              (QStringList{QStringLiteral("Bridge"), QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
    const Sheet& b = *back.sheet(QStringLiteral("Bridge"));
    EXPECT_EQ(b.rowCount(), 200);
    const QList<QList<CellValue>> rows = b.rows();
    ASSERT_EQ(rows.size(), 200);
    EXPECT_EQ(rows[0], first);
    EXPECT_TRUE(rows[1].isEmpty());
    EXPECT_EQ(rows[2], QList<CellValue>{CellValue::text(QStringLiteral("after the gap"))});
    EXPECT_EQ(rows[4], (QList<CellValue>{CellValue(), CellValue(), CellValue::integer(5)}));
    EXPECT_EQ(rows[199].size(), 26);
    EXPECT_EQ(cellText(b, 25, 199), QStringLiteral("Z200"));
    EXPECT_TRUE(b.cell(26, 199).isEmpty());
    EXPECT_TRUE(b.cell(0, 5000).isEmpty());
    EXPECT_EQ(back.sheet(QStringLiteral("Alpha"))->rowCount(), 0);

    const QByteArray sheetXml = readZipPart(wb.encode(), QStringLiteral("xl/worksheets/sheet1.xml")).value();
    EXPECT_TRUE(sheetXml.contains("<c r=\"C1\"><v>-12</v></c>")) << "whole numbers are plain number cells";
}

TEST(XlsxRoundTrip, EditingAnOpenedWorkbook) {
    Workbook original = Workbook::create();
    Sheet& s = *original.sheetAt(0);
    for (int i = 1; i <= 3; ++i)
        s.appendRow({CellValue::integer(i), CellValue::text(QStringLiteral("row %1").arg(i))});

    Workbook wb = reread(original);
    Sheet& opened = *wb.sheetAt(0);
    opened.appendRow({CellValue::integer(4)});
    opened.insertRow(1, {CellValue::text(QStringLiteral("inserted"))});
    opened.setCell(1, 0, CellValue::text(QStringLiteral("changed")));
    opened.insertRow(7, {CellValue::integer(8)});  // beyond the end: rows between stay empty
    opened.appendRow({CellValue::integer(9)});

    const Workbook result = reread(wb);
    const Sheet& back = *result.sheetAt(0);
    QStringList firstColumn;
    for (const auto& row : back.rows())
        firstColumn.append(row.isEmpty() ? QString() : row[0].toText());
    EXPECT_EQ(firstColumn, (QStringList{QStringLiteral("1"), QStringLiteral("inserted"), QStringLiteral("2"),
                                        QStringLiteral("3"), QStringLiteral("4"), QString(), QString(),
                                        QStringLiteral("8"), QStringLiteral("9")}));
    EXPECT_EQ(cellText(back, 1, 0), QStringLiteral("changed"));
    EXPECT_EQ(cellText(back, 1, 2), QStringLiteral("row 2"));
}

TEST(XlsxRoundTrip, SheetNamesFollowExcelRules) {
    Workbook wb = Workbook::create();
    for (const QString& bad :
         {QString(), QString(32, QLatin1Char('a')), QStringLiteral("a[b"), QStringLiteral("a]b"),
          QStringLiteral("a:b"), QStringLiteral("a*b"), QStringLiteral("a?b"), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("'quoted"), QStringLiteral("quoted'"),
          QStringLiteral("tab\there"), QStringLiteral("history")}) {
        EXPECT_THROW(wb.createSheet(bad), WorkbookError) << bad.toStdString();
        EXPECT_FALSE(Workbook::sheetNameProblem(bad).isEmpty());
    }
    EXPECT_EQ(wb.sheetNames(), QStringList{QStringLiteral("Sheet1")});

    Sheet& odd = wb.createSheet(QStringLiteral("It's 31 chars & <ok> \"here\" 😀"));
    EXPECT_EQ(&wb.createSheet(QStringLiteral("sheet1")), wb.sheetAt(0)) << "an existing name, in any case";
    EXPECT_EQ(&wb.sheetOrCreate(odd.name()), &odd);
    EXPECT_EQ(wb.sheet(QStringLiteral("missing")), nullptr);
    EXPECT_FALSE(wb.deleteSheet(QStringLiteral("missing")));
    EXPECT_EQ(reread(wb).sheetNames(), wb.sheetNames());

    EXPECT_THROW(odd.setCell(Sheet::kMaxColumns, 0, CellValue::integer(1)), WorkbookError);
    EXPECT_THROW(odd.setCell(0, -1, CellValue::integer(1)), WorkbookError);
    EXPECT_THROW(odd.insertRow(Sheet::kMaxRows, {}), WorkbookError);
}

TEST(XlsxRoundTrip, CopiesAreIndependentAndEmptyWorkbooksAreNotSaved) {
    Workbook wb = Workbook::create();
    wb.sheetAt(0)->appendRow({CellValue::integer(1)});
    Workbook copy = wb;
    copy.sheetAt(0)->setCell(0, 0, CellValue::integer(2));
    copy.deleteSheet(QStringLiteral("Sheet1"));
    EXPECT_EQ(wb.sheetAt(0)->cell(0, 0), CellValue::integer(1));

    EXPECT_TRUE(copy.encode().isEmpty());
    QTemporaryDir dir;
    EXPECT_THROW(copy.saveFile(dir.filePath(QStringLiteral("none.xlsx"))), WorkbookError);
    EXPECT_THROW(wb.saveFile(dir.filePath(QStringLiteral("missing/folder/book.xlsx"))), WorkbookError);

    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    wb.saveFile(path);
    EXPECT_EQ(Workbook::openFile(path).sheetAt(0)->cell(0, 0), CellValue::integer(1));
}

// A save never reaches through a link at the path: the file it points to (the user's, or a
// device) is left as it is, and the user is told why.
TEST(XlsxRoundTrip, ALinkAtThePathIsRefusedAndWhatItPointsToLeftAlone) {
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("budget.xlsx"));
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's budget");
    }
    const QString path = dir.filePath(QStringLiteral("Bridge.xlsx"));
    ASSERT_TRUE(QFile::link(own, path));
    Workbook wb = Workbook::create();
    wb.sheetAt(0)->appendRow({CellValue::integer(1)});
    try {
        wb.saveFile(path);
        ADD_FAILURE() << "saved through the link";
    } catch (const WorkbookError& error) {
        EXPECT_EQ(
            error.message(),
            QStringLiteral("%1 is a link where VexaAI keeps a file of its own. Move it away and try again.")
                .arg(path));
    }
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's budget"));
}

// Callers often clear and refill one list for every row; the sheet must not depend on how the
// list it was given was built, whatever the rows hold or however they change afterwards.
TEST(XlsxRoundTrip, ARowListReusedForEveryRowWritesAsFreshLists) {
    const CellValue x = CellValue::text(QStringLiteral("x"));
    const CellValue n = CellValue::integer(7);
    const CellValue e;
    struct Widen {
        int column = -1, row = 0;
    };
    struct Case {
        const char* name;
        QList<QList<CellValue>> rows;
        Widen widen;
        QList<QList<CellValue>> expected;  // rows() once a last row {x} is appended
    };
    const QList<Case> cases = {
        {"trailing empties", {{n, x, e, e, e}, {e, x, e}, {n}}, {}, {{n, x}, {e, x}, {n}, {x}}},
        {"an all-empty row keeps its place", {{n, x}, {e, e, e}, {}, {x, e}}, {}, {{n, x}, {}, {}, {x}, {x}}},
        {"a row widened later", {{n, x, e, e}, {x, e, e, e}}, {5, 0}, {{n, x, e, e, e, n}, {x}, {x}}},
        {"a row widened into its trailing empties", {{n, e, e, e}, {x}}, {2, 0}, {{n, e, n}, {x}, {x}}},
        {"an all-empty row filled later", {{n}, {e, e}, {x}}, {3, 1}, {{n}, {e, e, e, n}, {x}, {x}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook reused = Workbook::create();
        Workbook fresh = Workbook::create();
        QList<CellValue> list(40, x);  // grown well past any row, as a list reused for long rows is
        for (const QList<CellValue>& row : c.rows) {
            list.clear();
            list.append(row);
            reused.sheetAt(0)->appendRow(list);
            fresh.sheetAt(0)->appendRow(QList<CellValue>(row.cbegin(), row.cend()));
        }
        for (Workbook* wb : {&reused, &fresh}) {
            if (c.widen.column >= 0)
                wb->sheetAt(0)->setCell(c.widen.column, c.widen.row, n);
            wb->sheetAt(0)->appendRow({x});
        }
        const QByteArray bytes = fresh.encode();
        EXPECT_EQ(fresh.sheetAt(0)->rows(), c.expected);
        EXPECT_EQ(reused.encode(), bytes);
        EXPECT_EQ(reused.sheetAt(0)->rows(), fresh.sheetAt(0)->rows());
        EXPECT_EQ(reused.sheetAt(0)->rowCount(), fresh.sheetAt(0)->rowCount());
        EXPECT_EQ(Workbook::fromBytes(bytes).sheetAt(0)->rows(), fresh.sheetAt(0)->rows());
    }
}

namespace {

// The worksheet parts of a package, in archive order.
QList<QByteArray> worksheetParts(const QByteArray& package) {
    const ZipReader zip(package);
    QList<QByteArray> parts;
    for (int i = 0; i < zip.entryCount(); ++i)
        if (zip.entryName(i).startsWith(QStringLiteral("xl/worksheets/")))
            parts << zip.read(i).value_or(QByteArray());
    return parts;
}

}  // namespace

TEST(XlsxRoundTrip, ALayoutShowsInANewSheetAndStaysWithItsPart) {
    const SheetLayout layout{.columnWidths = {12, 0, 60.5}, .rowHeights = {0, 48}, .wrapText = true};
    Workbook made;
    Sheet& sheet = made.createSheet(QStringLiteral("Look"));
    sheet.appendRow({CellValue::text(QStringLiteral("a")), CellValue::integer(7)});
    sheet.appendRow({CellValue::text(QStringLiteral("two\nlines"))});
    sheet.setLayout(layout);
    const QByteArray part = worksheetParts(made.encode()).value(0);
    EXPECT_TRUE(
        part.contains("<cols><col min=\"1\" max=\"1\" width=\"12\" customWidth=\"1\"/>"
                      "<col min=\"3\" max=\"3\" width=\"60.5\" customWidth=\"1\"/></cols><sheetData>"))
        << part.constData();
    EXPECT_TRUE(part.contains("<row r=\"1\">")) << "a row without a height keeps the default";
    EXPECT_TRUE(part.contains("<row r=\"2\" ht=\"48\" customHeight=\"1\">"));
    // Text wraps; a number keeps the plain format.
    EXPECT_TRUE(part.contains("<c r=\"A1\" s=\"1\" t=\"inlineStr\">"));
    EXPECT_TRUE(part.contains("<c r=\"B1\"><v>7</v>"));

    // Read and changed, the part keeps its look.
    Workbook opened = Workbook::fromBytes(made.encode());
    opened.sheetAt(0)->setCell(0, 0, CellValue::text(QStringLiteral("changed")));
    const QByteArray kept = worksheetParts(opened.encode()).value(0);
    for (const char* look :
         {"<cols>", "ht=\"48\" customHeight=\"1\"", "<c r=\"A1\" s=\"1\" t=\"inlineStr\">"})
        EXPECT_TRUE(kept.contains(look)) << look;

    // A sheet added to another producer's workbook gets widths and heights, but no format its
    // styles may not have.
    Workbook theirs =
        Workbook::fromBytes(test::handMadeWorkbook({{QStringLiteral("Data"), test::worksheet({})}}));
    Sheet& added = theirs.createSheet(QStringLiteral("Look"));
    added.appendRow({CellValue::text(QStringLiteral("a"))});
    added.setLayout(layout);
    const QByteArray addedPart = worksheetParts(theirs.encode()).value(1);
    EXPECT_TRUE(addedPart.contains("<cols>"));
    EXPECT_FALSE(addedPart.contains(" s=\"")) << addedPart.constData();
}
