// A workbook opened with its cells read on demand must come out as one read at once would: the
// same columns, the same rows once appended to, the same bytes for the workbooks we write.

#include "office/xlsx_workbook.h"
#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <string_view>

using namespace vexa::office;
using vexa::office::test::handMadeWorkbook;

namespace {

constexpr char kMain[] = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

QByteArray worksheet(const QByteArray& body) {
    return "<worksheet " + QByteArray(kMain) + ">" + body + "</worksheet>";
}

// One of ours: a sheet that only grows at the bottom, and one beside it.
QByteArray ourWorkbook() {
    Workbook workbook;
    Sheet& data = workbook.createSheet(QStringLiteral("Data"));
    data.appendRow({CellValue::text("Provider"), CellValue::text("Wake"), CellValue::text("Outcome")});
    for (int i = 0; i < 40; ++i)
        data.appendRow({CellValue::text(i % 3 ? "Claude" : " Gemini "), CellValue::integer(900 + i),
                        CellValue::text(i % 4 ? "Completed" : ""), CellValue(), CellValue::number(0.25)});
    workbook.createSheet(QStringLiteral("Other")).appendRow({CellValue::text("left as stored")});
    return workbook.encode();
}

const QList<CellValue> kAppended{
    CellValue::text("Grok"), CellValue::integer(-7), CellValue::text("Completed"), CellValue(), CellValue(),
    CellValue::boolean(true)};

}  // namespace

TEST(XlsxOnDemand, ChangesComeOutAsAfterAFullRead) {
    const QByteArray sharedStrings = vexa::office::test::xmlPart(
        "<sst " + QByteArray(kMain) + "><si><t>alpha</t></si><si><t>beta</t></si></sst>");
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"ours", ourWorkbook()},
        {"shared strings, styles and spans",
         handMadeWorkbook(
             {{"Data", worksheet("<dimension ref=\"A1:C3\"/><sheetData><row r=\"1\" spans=\"1:3\">"
                                 "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" s=\"2\"><v>7</v></c></row>"
                                 "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"F3\" s=\"1\"/>"
                                 "</row></sheetData><pageMargins left=\"1\" right=\"1\" top=\"1\" "
                                 "bottom=\"1\" header=\"0\" footer=\"0\"/>")}},
             sharedStrings)},
        // The appended row must fill the styled row below the last value, as a full read does.
        {"a styled row below the last value",
         handMadeWorkbook(
             {{"Data", worksheet("<sheetData><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
                                 "<row r=\"3\" ht=\"30\" customHeight=\"1\"><c r=\"B3\" s=\"1\"/></row>"
                                 "</sheetData>")}})},
        {"rows out of order, a cell repeated",
         handMadeWorkbook({{"Data", worksheet("<sheetData><row r=\"4\"><c r=\"A4\"><v>4</v></c></row>"
                                              "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
                                              "</row></sheetData>")}})},
        {"no rows, no dimension", handMadeWorkbook({{"Data", worksheet("<sheetData/>")}})},
        {"prefixed elements",
         handMadeWorkbook(
             {{"Data", "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                       "main\"><x:dimension ref=\"A1\"/><x:sheetData><x:row r=\"1\"><x:c r=\"A1\">"
                       "<x:v>5</x:v></x:c></x:row></x:sheetData></x:worksheet>"}})},
    };
    const QList<int> columns{0, 2, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook whole = Workbook::fromBytes(c.bytes);
        Workbook onDemand = Workbook::fromBytes(c.bytes, Workbook::CellReading::OnDemand);
        const auto expectSameColumns = [&] {
            const Sheet::ColumnCut expected = whole.sheet("Data")->columns(columns);
            const Sheet::ColumnCut cut = onDemand.sheet("Data")->columns(columns);
            EXPECT_EQ(cut.rows, expected.rows);
            EXPECT_EQ(cut.width, expected.width);
        };
        expectSameColumns();
        for (Workbook* workbook : {&whole, &onDemand}) {
            workbook->sheet("Data")->appendRow(kAppended);
            workbook->sheet("Data")->appendRow({});  // still takes its row
            workbook->sheet("Data")->appendRow({CellValue(), CellValue::text("last")});
        }
        expectSameColumns();

        const QByteArray wholeBytes = whole.encode();
        const QByteArray onDemandBytes = onDemand.encode();
        if (std::string_view(c.what) == "ours") {
            EXPECT_EQ(onDemandBytes, wholeBytes);
        }
        // Rows stay in ascending order, one element each, under the dimension a full rewrite states.
        const QByteArray part =
            readZipPart(onDemandBytes, QStringLiteral("xl/worksheets/sheet1.xml")).value();
        int previousRow = 0;
        for (const auto& match :
             QRegularExpression("<(?:x:)?row r=\"(\\d+)\"").globalMatch(QString::fromUtf8(part))) {
            EXPECT_GT(match.captured(1).toInt(), previousRow) << part.toStdString();
            previousRow = match.captured(1).toInt();
        }
        const QRegularExpression dimension("<(?:x:)?dimension ref=\"([^\"]*)\"");
        EXPECT_EQ(dimension.match(QString::fromUtf8(part)).captured(1),
                  dimension
                      .match(QString::fromUtf8(
                          readZipPart(wholeBytes, QStringLiteral("xl/worksheets/sheet1.xml")).value()))
                      .captured(1));
        const Workbook a = Workbook::fromBytes(wholeBytes);
        const Workbook b = Workbook::fromBytes(onDemandBytes);
        EXPECT_EQ(b.sheetNames(), a.sheetNames());
        for (const QString& name : a.sheetNames())
            EXPECT_EQ(b.sheet(name)->rows(), a.sheet(name)->rows()) << name.toStdString();

        // Read whole after the appends: the waiting rows land where appendRow put them.
        Workbook read = onDemand;
        EXPECT_EQ(read.sheet("Data")->rows(), whole.sheet("Data")->rows());
        read.sheet("Data")->setCell(1, 0, CellValue::text("changed"));
        EXPECT_EQ(Workbook::fromBytes(read.encode()).sheet("Data")->cell(1, 0), CellValue::text("changed"));
    }
}

TEST(XlsxOnDemand, ADamagedSheetFailsWhenFirstNeeded) {
    const QByteArray bytes = handMadeWorkbook(
        {{"Fine", worksheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>")},
         {"Torn", worksheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>")}});
    EXPECT_THROW(Workbook::fromBytes(bytes), WorkbookError);

    // Untouched, it is written back as it was; the other sheet is read as usual.
    Workbook workbook = Workbook::fromBytes(bytes, Workbook::CellReading::OnDemand);
    workbook.sheet("Fine")->appendRow({CellValue::integer(2)});
    const Workbook written = Workbook::fromBytes(workbook.encode(), Workbook::CellReading::OnDemand);
    EXPECT_EQ(written.sheet("Fine")->rows(),
              (QList<QList<CellValue>>{{CellValue::integer(1)}, {CellValue::integer(2)}}));

    const std::vector<std::pair<const char*, std::function<void(Workbook&)>>> uses{
        {"columns", [](Workbook& w) { w.sheet("Torn")->columns({0}); }},
        {"rows", [](Workbook& w) { w.sheet("Torn")->rows(); }},
        {"setCell", [](Workbook& w) { w.sheet("Torn")->setCell(0, 0, CellValue::integer(1)); }},
        {"appendRow, then encode",
         [](Workbook& w) {
             w.sheet("Torn")->appendRow({CellValue::integer(1)});
             w.encode();
         }},
    };
    for (const auto& [what, use] : uses) {
        Workbook opened = Workbook::fromBytes(bytes, Workbook::CellReading::OnDemand);
        try {
            use(opened);
            ADD_FAILURE() << what << " did not fail";
        } catch (const WorkbookError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("sheet2.xml is not well-formed"))) << what;
        }
    }
}
