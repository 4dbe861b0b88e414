// A workbook opened with its cells read on demand must come out as one read at once would: the
// same columns, the same rows once appended to, the same bytes for the workbooks we write.

#include "office/xlsx_package.h"
#include "office/xlsx_workbook.h"
#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

using namespace vexa::office;
using vexa::office::test::handMadeWorkbook;

namespace {

constexpr char kMain[] = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

QByteArray worksheet(const QByteArray& body) {
    return "<worksheet " + QByteArray(kMain) + ">" + body + "</worksheet>";
}

// One of ours: a sheet that only grows at the bottom, and one beside it.
QByteArray ourWorkbook(int rows = 40) {
    Workbook workbook;
    Sheet& data = workbook.createSheet(QStringLiteral("Data"));
    data.appendRow({CellValue::text("Provider"), CellValue::text("Wake"), CellValue::text("Outcome")});
    for (int i = 0; i < rows; ++i)
        data.appendRow({CellValue::text(i % 3 ? "Claude" : " Gemini "), CellValue::integer(900 + i),
                        CellValue::text(i % 4 ? "Completed" : ""), CellValue(), CellValue::number(0.25)});
    workbook.createSheet(QStringLiteral("Other")).appendRow({CellValue::text("left as stored")});
    return workbook.encode();
}

using Uses = std::vector<std::pair<const char*, std::function<void(Workbook&)>>>;

// Each use of the workbook opened on demand fails with a message that holds `problem`.
void expectEachUseFails(const QByteArray& bytes, const Uses& uses, const QString& problem) {
    for (const auto& [what, use] : uses) {
        Workbook opened = Workbook::fromBytes(bytes, Workbook::CellReading::OnDemand);
        try {
            use(opened);
            ADD_FAILURE() << what << " did not fail";
        } catch (const WorkbookError& error) {
            EXPECT_TRUE(error.message().contains(problem)) << what << ": " << error.message().toStdString();
        }
    }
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
        // Large enough to be left deflated when opened, and scanned as it is inflated.
        {"ours, large", ourWorkbook(3000)},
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
        if (std::string_view(c.what).starts_with("ours")) {
            // The same parts; a large sheet's rows are joined to its stored deflate segments rather
            // than deflated anew, so only its compressed bytes differ.
            const ZipReader wholeZip(wholeBytes);
            const ZipReader onDemandZip(onDemandBytes);
            ASSERT_EQ(onDemandZip.entryCount(), wholeZip.entryCount());
            for (int i = 0; i < wholeZip.entryCount(); ++i) {
                EXPECT_EQ(onDemandZip.entryName(i), wholeZip.entryName(i));
                EXPECT_EQ(onDemandZip.read(i), wholeZip.read(i)) << wholeZip.entryName(i).toStdString();
            }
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

    const Uses uses{
        {"columns", [](Workbook& w) { w.sheet("Torn")->columns({0}); }},
        {"rows", [](Workbook& w) { w.sheet("Torn")->rows(); }},
        {"setCell", [](Workbook& w) { w.sheet("Torn")->setCell(0, 0, CellValue::integer(1)); }},
        {"appendRow, then encode",
         [](Workbook& w) {
             w.sheet("Torn")->appendRow({CellValue::integer(1)});
             w.encode();
         }},
    };
    expectEachUseFails(bytes, uses, QStringLiteral("sheet2.xml is not well-formed"));
}

namespace {

// The part as the only entry of an archive, opened as a workbook opened on demand leaves it.
detail::SheetSource deferredSource(const QByteArray& xml,
                                   const std::shared_ptr<const QList<QString>>& strings) {
    detail::SheetSource source;
    source.partName = QStringLiteral("sheet.xml");
    source.archive = writeZipPackage({{source.partName, xml}});
    source.zipEntry = 0;
    source.deferred = true;
    source.sharedStrings = strings;
    return source;
}

// The archive with a byte of the deflated data of `part` flipped; empty without that part.
QByteArray withDamagedEntry(QByteArray archive, const QByteArray& part) {
    for (qsizetype at = archive.indexOf("PK\x03\x04"); at >= 0; at = archive.indexOf("PK\x03\x04", at + 4)) {
        const auto u16 = [&](qsizetype i) {
            return int(uchar(archive[i])) | int(uchar(archive[i + 1])) << 8;
        };
        const int nameLength = u16(at + 26);
        if (archive.mid(at + 30, nameLength) != part)
            continue;
        const qsizetype data = at + 30 + nameLength + u16(at + 28);
        archive[data + 200] = char(archive[data + 200] ^ 0x5A);
        return archive;
    }
    return {};
}

}  // namespace

// Cut into pieces anywhere (inside names, attribute values, text, comments, CDATA and between
// rows), a part scans as it does whole; what is out of the ordinary falls back to a whole scan.
TEST(XlsxOnDemand, APartScannedInPiecesReadsAsAWholeScan) {
    const auto strings = std::make_shared<const QList<QString>>(QList<QString>{"alpha", "beta"});
    const QList<std::pair<const char*, QByteArray>> cases{
        {"shared strings, styles, spans and a tail",
         worksheet("<sheetPr/><dimension ref=\"A1:C3\"/><sheetData><row r=\"1\" spans=\"1:3\">"
                   "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" s=\"2\"><v>7</v></c></row>\n  "
                   "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"F3\" s=\"1\"/></row></sheetData>"
                   "<pageMargins left=\"1\" right=\"1\" top=\"1\" bottom=\"1\" header=\"0\" footer=\"0\"/>")},
        {"inline text, comments, CDATA and a processing instruction between rows",
         "<?xml version=\"1.0\"?>\n" +
             worksheet("<sheetData><!-- </row> --><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>"
                       "a &amp; b_x0041_</t></is></c><c r=\"C2\" t=\"str\"><v><![CDATA[</row>]]></v></c>"
                       "</row><?pi </sheetData>?><extLst/><row><c><v>3.5</v></c><c t=\"b\"><v>1</v></c>"
                       "</row><row r=\"9\"/></sheetData>")},
        {"rows out of order, a cell repeated",
         worksheet("<sheetData><row r=\"4\"><c r=\"A4\"><v>4</v></c></row><row r=\"1\"><c r=\"B1\"><v>1</v>"
                   "</c><c r=\"B1\"><v>2</v></c></row></sheetData>")},
        {"a row past the last one Excel has",
         worksheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048577\"><c><v>2</v></c>"
                   "</row></sheetData>")},
        {"prefixed elements",
         "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
         "<x:row r=\"1\"><x:c r=\"A1\"><x:v>5</x:v></x:c></x:row></x:sheetData></x:worksheet>"},
        {"no rows", worksheet("<sheetData/><pageMargins/>")},
        {"no sheetData", worksheet("<pageMargins/>")},
        {"torn inside the rows", worksheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>")},
        {"torn after the rows", worksheet("<sheetData><row r=\"1\"/></sheetData><pageMargins>")},
        {"a second root", worksheet("<sheetData/>") + "<worksheet/>"},
        {"mismatched end tag", worksheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</c></row></sheetData>")},
    };
    const QList<int> columns{0, 2};
    for (const auto& [what, xml] : cases) {
        detail::SheetSource whole;
        whole.xml = xml;
        whole.sharedStrings = strings;
        detail::SheetScan expected;
        const auto expectedResult = detail::SheetCodec::scanWorksheet(whole, columns, expected);
        const detail::SheetSource deferred = deferredSource(xml, strings);
        for (const qint64 pieceSize : {1, 2, 3, 7, 16, 61, 4096}) {
            SCOPED_TRACE(std::string(what) + ", pieces of " + std::to_string(pieceSize));
            detail::SheetScan scan;
            EXPECT_EQ(detail::SheetCodec::scanWorksheetInPieces(deferred, columns, scan, pieceSize),
                      expectedResult);
            if (expectedResult != detail::SheetCodec::Result::Ok)
                continue;
            EXPECT_EQ(scan.cut.rows, expected.cut.rows);
            EXPECT_EQ(scan.cut.width, expected.cut.width);
            EXPECT_EQ(scan.rowCount, expected.rowCount);
            EXPECT_EQ(scan.rowsWritten, expected.rowsWritten);
            EXPECT_EQ(scan.inOrder, expected.inOrder);
            EXPECT_EQ(std::tie(scan.extent.firstRow, scan.extent.lastRow, scan.extent.firstColumn,
                               scan.extent.lastColumn),
                      std::tie(expected.extent.firstRow, expected.extent.lastRow, expected.extent.firstColumn,
                               expected.extent.lastColumn));
        }
    }
}

// A large sheet is left deflated when the workbook opens; damage in it shows when it is needed,
// and a write that would copy it as it is stored checks it first.
TEST(XlsxOnDemand, ADamagedLargeSheetFailsWhenNeededOrWritten) {
    Workbook made;
    made.createSheet(QStringLiteral("Small")).appendRow({CellValue::text("small")});
    Sheet& big = made.createSheet(QStringLiteral("Big"));
    for (int i = 0; i < 4000; ++i)
        big.appendRow({CellValue::text(QStringLiteral("row %1").arg(i)), CellValue::integer(i)});
    const QByteArray bytes = withDamagedEntry(made.encode(), "xl/worksheets/sheet2.xml");
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_THROW(Workbook::fromBytes(bytes), WorkbookError);

    const Uses uses{
        {"columns", [](Workbook& w) { w.sheet("Big")->columns({0}); }},
        {"rows", [](Workbook& w) { w.sheet("Big")->rows(); }},
        {"appendRow, then encode",
         [](Workbook& w) {
             w.sheet("Big")->appendRow({CellValue::integer(1)});
             w.encode();
         }},
        {"another sheet changed, then encode",
         [](Workbook& w) {
             w.sheet("Small")->appendRow({CellValue::integer(1)});
             w.encode();
         }},
    };
    expectEachUseFails(bytes, uses, QStringLiteral("sheet2.xml cannot be decompressed"));
}

// A small file can hold millions of cells. However its sheet is first needed, the size check
// comes before a single cell is decoded: these sheets are torn at their first row, so a read that
// decoded before it counted would call them damaged instead. Left alone, such a sheet is copied
// as it is stored.
TEST(XlsxOnDemand, AnOversizedSheetIsRefusedBeforeAnyOfItsCellsIsDecoded) {
    const QByteArray tornRow = "<row r=\"1\"></c>";
    const struct {
        const char* name;
        QByteArray xml;
    } sheets[] = {
        {"declared by its dimension",
         worksheet("<dimension ref=\"A1:XFD1048576\"/><sheetData>" + tornRow + "</row></sheetData>")},
        {"counted", worksheet("<sheetData>" + tornRow +
                              QByteArray("<c/>").repeated(detail::kMaxWorkbookCells) + "</row></sheetData>")},
    };
    const QString tooLarge = QStringLiteral("The workbook is too large to open");
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        const QByteArray bytes = handMadeWorkbook(
            {{"Small", worksheet("<sheetData><row r=\"1\"><c><v>1</v></c></row></sheetData>")},
             {"Big", sheet.xml}});
        ASSERT_LT(bytes.size(), 256 * 1024);
        try {
            Workbook::fromBytes(bytes);
            ADD_FAILURE() << "read at once";
        } catch (const WorkbookError& error) {
            EXPECT_TRUE(error.message().contains(tooLarge)) << error.message().toStdString();
        }
        const Uses uses{
            {"columns", [](Workbook& w) { w.sheet("Big")->columns({0}); }},
            {"rows", [](Workbook& w) { w.sheet("Big")->rows(); }},
            {"rowCount", [](Workbook& w) { w.sheet("Big")->rowCount(); }},
            {"setCell", [](Workbook& w) { w.sheet("Big")->setCell(0, 0, CellValue::integer(1)); }},
            {"appendRow, then encode",
             [](Workbook& w) {
                 w.sheet("Big")->appendRow({CellValue::integer(1)});
                 w.encode();
             }},
        };
        expectEachUseFails(bytes, uses, tooLarge);

        Workbook workbook = Workbook::fromBytes(bytes, Workbook::CellReading::OnDemand);
        workbook.sheet("Small")->appendRow({CellValue::integer(2)});
        const QByteArray written = workbook.encode();
        EXPECT_EQ(readZipPart(written, QStringLiteral("xl/worksheets/sheet2.xml")),
                  readZipPart(bytes, QStringLiteral("xl/worksheets/sheet2.xml")));
        EXPECT_EQ(Workbook::fromBytes(written, Workbook::CellReading::OnDemand).sheet("Small")->rowCount(),
                  2);
    }
}
