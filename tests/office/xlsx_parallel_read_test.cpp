// The rows of a large sheet are read in pieces at once; whatever the sheet holds, the result must
// be the one reading them in order gives: the same rows, styles, kept cells and errors.

#include "office/xlsx_package.h"
#include "office/xlsx_workbook.h"
#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <functional>
#include <string>
#include <tuple>

using namespace vexa::office;
using detail::SheetCodec;

namespace {

const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRels = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QList<QString> kStrings{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};

// Small pieces, so that a sheet of a hundred rows is cut in several.
constexpr qint64 kPieceSize = 256;
constexpr int kRows = 100;

// A worksheet of kRows rows made by `row` (from 1), its elements under `prefix` ("x:" or "").
QByteArray sheetOf(const std::function<QByteArray(int)>& row, const QByteArray& prefix = "",
                   const QByteArray& tail = "") {
    QByteArray xml = "<" + prefix + "worksheet xmlns" + (prefix.isEmpty() ? "" : ":" + prefix.chopped(1)) +
                     "=\"" + kMain.toUtf8() + "\"><" + prefix + "dimension ref=\"A1:E200\"/><" + prefix +
                     "sheetData>\n";
    for (int i = 1; i <= kRows; ++i)
        xml += row(i) + "\n";
    xml += "</" + prefix + "sheetData>" + tail + "<" + prefix + "pageMargins left=\"1\"/></" + prefix +
           "worksheet>";
    return xml;
}

QByteArray n(qint64 v) { return QByteArray::number(v); }

// An ordinary row: shared and inline strings, a number, styles and row attributes.
QByteArray plainRow(int r, const QByteArray& p = "") {
    return "<" + p + "row r=\"" + n(r) + "\" spans=\"1:4\" ht=\"15\" customHeight=\"1\"><" + p + "c r=\"A" +
           n(r) + "\" t=\"s\" s=\"2\"><" + p + "v>" + n(r % 3) + "</" + p + "v></" + p + "c><" + p +
           "c r=\"B" + n(r) + "\"><" + p + "v>" + n(r) + ".5</" + p + "v></" + p + "c><" + p + "c r=\"D" +
           n(r) + "\" t=\"inlineStr\"><" + p + "is><" + p + "t>row " + n(r) + "</" + p + "t></" + p +
           "is></" + p + "c></" + p + "row>";
}

struct ReadBack {
    SheetCodec::Result result = SheetCodec::Result::Malformed;
    qint64 budgetLeft = 0;
    int pieces = 0;
    QList<QList<CellValue>> rows;
    QByteArray written;  // the rows written back: values, styles, kept cells and row attributes
    std::tuple<QByteArray, qsizetype, qsizetype, qsizetype, qsizetype, qsizetype> places;
};

ReadBack readSheet(const QByteArray& xml, qint64 budget, qint64 pieceSize) {
    Workbook book;
    Sheet& sheet = book.createSheet(QStringLiteral("S"));
    detail::SheetSource source;
    source.xml = xml;
    ReadBack back;
    back.budgetLeft = budget;
    back.result =
        SheetCodec::readWorksheet(sheet, source, kStrings, back.budgetLeft, pieceSize, &back.pieces);
    if (back.result != SheetCodec::Result::Ok)
        return back;
    back.rows = sheet.rows();
    back.written = SheetCodec::writeWorksheet(sheet, kMain, kRels);
    back.places = {source.prefix,
                   source.sheetDataBegin,
                   source.sheetDataEnd,
                   source.sheetDataCloseBegin,
                   source.dimensionValueBegin,
                   source.dimensionValueEnd};
    return back;
}

void expectSameRead(const ReadBack& pieces, const ReadBack& inOrder) {
    EXPECT_EQ(pieces.result, inOrder.result);
    if (inOrder.result == SheetCodec::Result::Ok) {  // a failed read's budget is of no use
        EXPECT_EQ(pieces.budgetLeft, inOrder.budgetLeft);
    }
    EXPECT_EQ(pieces.rows, inOrder.rows);
    EXPECT_EQ(pieces.written, inOrder.written);
    EXPECT_EQ(pieces.places, inOrder.places);
}

// What a sheet needs of the budget, read in order.
qint64 budgetNeeded(const QByteArray& xml) {
    constexpr qint64 kPlenty = 1'000'000;
    return kPlenty - readSheet(xml, kPlenty, 0).budgetLeft;
}

}  // namespace

TEST(XlsxParallelRead, ASheetReadInPiecesReadsAsInOrder) {
    enum Pieces { Several, InOrder, Either };
    const auto p = [](const char* prefix) { return QByteArray(prefix); };
    struct Case {
        const char* what;
        QByteArray xml;
        qint64 slack;  // budget beyond what the sheet needs
        Pieces pieces;
    };
    const QList<Case> cases{
        {"shared and inline strings, styles, row attributes, gaps between rows",
         sheetOf([](int i) { return plainRow(2 * i); }), 1000, Several},
        // Each piece keeps only its share of the budget, so a budget spent to the cell may be read in order.
        {"the budget exactly spent", sheetOf([](int i) { return plainRow(2 * i); }), 0, Either},
        {"one cell too many for the budget", sheetOf([](int i) { return plainRow(2 * i); }), -1, Either},
        {"cells without r, kept formulas and error cells in every piece", sheetOf([](int i) {
             return plainRow(i).chopped(6) + "<c><v>1</v></c><c r=\"F" + n(i) + "\"><f>A" + n(i) +
                    "*2</f><v>4</v></c><c r=\"G" + n(i) +
                    "\" t=\"e\"><v>#N/A</v></c><c ph=\"1\"><v>2</v></c></row>";
         }),
         1000, Several},
        {"prefixed elements", sheetOf([&](int i) { return plainRow(i, p("x:")); }, "x:"), 1000, Several},
        {"rows without r", sheetOf([](int i) {
             return i % 3 ? QByteArray("<row><c><v>") + n(i) + "</v></c></row>" : plainRow(i);
         }),
         1000, Either},
        {"comments and CDATA holding row tags", sheetOf([](int i) {
             return "<!-- <row r=\"" + n(i) + "\"><c><v>9</v></c></row> -->" + plainRow(i).chopped(6) +
                    "<c r=\"E" + n(i) + "\" t=\"str\"><v><![CDATA[<row r=\"3\">]]></v></c></row>";
         }),
         1000, Either},
        {"sheetData's end tag in a comment after it",
         sheetOf([](int i) { return plainRow(i); }, "", "<!-- </sheetData> -->"), 1000, InOrder},
        {"a row met again late", sheetOf([](int i) { return plainRow(i == 80 ? 5 : i); }), 1000, InOrder},
        {"rows repeated from the start",
         sheetOf([](int i) { return plainRow(i > kRows / 2 ? i - kRows / 2 : i); }), 1000, InOrder},
        {"a malformed row in a late piece", sheetOf([](int i) {
             return i == 90 ? QByteArray("<row r=\"90\"><c r=\"A90\"><v>1</c></row>") : plainRow(i);
         }),
         1000, InOrder},
        {"the part torn after the rows", sheetOf([](int i) { return plainRow(i); }).chopped(20), 1000,
         Several},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 budget = budgetNeeded(c.xml) + c.slack;
        const ReadBack inOrder = readSheet(c.xml, budget, 0);
        const ReadBack pieces = readSheet(c.xml, budget, kPieceSize);
        expectSameRead(pieces, inOrder);
        EXPECT_EQ(inOrder.pieces, 1);
        if (c.pieces == Several) {
            EXPECT_GT(pieces.pieces, 1);
        }
        if (c.pieces == InOrder) {
            EXPECT_EQ(pieces.pieces, 1);
        }
    }
}

// The app reads workbooks on the pool's threads: with every other thread of the pool busy, a read
// from one of them does all its pieces itself rather than wait for a thread.
TEST(XlsxParallelRead, AReadFromASaturatedPoolCompletes) {
    const QByteArray xml = sheetOf([](int i) { return plainRow(i); });
    const ReadBack inOrder = readSheet(xml, 1'000'000, 0);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int others = std::max(1, pool->maxThreadCount()) - 1;
    QSemaphore started, release;
    for (int i = 0; i < others; ++i) {
        pool->start([&] {
            started.release();
            release.acquire();
        });
    }
    ReadBack pieces;
    pool->start([&] {
        started.acquire(others);
        pieces = readSheet(xml, 1'000'000, kPieceSize);
        release.release(others);
    });
    pool->waitForDone();
    expectSameRead(pieces, inOrder);
    EXPECT_GT(pieces.pieces, 1);
}
