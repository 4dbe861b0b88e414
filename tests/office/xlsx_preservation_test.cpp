// Re-encoding an opened workbook: parts and sheets that were not touched stay as they were,
// changed and deleted sheets leave a consistent package.

#include "tests/office/office_test_util.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vexa::office;
using vexa::office::test::cellText;
using vexa::office::test::xmlPart;

namespace {

QByteArray libreOfficeFixture() {
    QFile file(vexa::test::sourceDir() + QStringLiteral("/tests/office/fixtures/libreoffice_workbook.xlsx"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QStringList entryNames(const QByteArray& zip) {
    const ZipReader reader(zip);
    QStringList names;
    for (int i = 0; i < reader.entryCount(); ++i)
        names.append(reader.entryName(i));
    return names;
}

QByteArray part(const QByteArray& zip, const char* name) {
    return readZipPart(zip, QString::fromLatin1(name)).value_or(QByteArray("<missing>"));
}

// Three sheets like Excel writes them: styles, a theme, a calculation chain, names local to a
// sheet, the last sheet active, comments hanging off the middle sheet, formulas of each kind.
QByteArray excelLikeWorkbook() {
    const char* ws = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto rel = [&](const char* id, const char* type, const char* target) {
        return QByteArray("<Relationship Id=\"") + id + "\" Type=\"" + ws + type + "\" Target=\"" + target +
               "\"/>";
    };
    const QByteArray relsOpen =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const auto sheetPart = [&](const QByteArray& data) {
        return xmlPart(("<worksheet " + main +
                        "><dimension ref=\"A1:C3\"/><cols><col min=\"1\" max=\"1\" width=\"30\" "
                        "customWidth=\"1\"/></cols><sheetData>" +
                        data +
                        "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"E1:F1\"/></mergeCells>"
                        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                        "footer=\"0.3\"/></worksheet>")
                           .constData());
    };
    return writeZipPackage({
        {QStringLiteral("[Content_Types].xml"),
         xmlPart(
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet3.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/comments1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>"
             "<Override PartName=\"/xl/theme/theme1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
             "<Override PartName=\"/xl/calcChain.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
             "</Types>")},
        {QStringLiteral("_rels/.rels"),
         xmlPart(
             (relsOpen + rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>").constData())},
        {QStringLiteral("xl/workbook.xml"),
         xmlPart(
             ("<workbook " + main +
              "><workbookPr date1904=\"1\"/><bookViews><workbookView firstSheet=\"1\" "
              "activeTab=\"2\"/></bookViews><sheets><sheet name=\"Keep\" sheetId=\"1\" r:id=\"rId1\"/>"
              "<sheet name=\"Drop\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/><sheet name=\"Edit\" "
              "sheetId=\"7\" "
              "r:id=\"rId3\"/></sheets><definedNames><definedName name=\"a\" localSheetId=\"1\">Drop!$A$1"
              "</definedName><definedName name=\"b\" localSheetId=\"2\">Edit!$A$1</definedName><definedName "
              "name=\"c\">Keep!$A$1</definedName></definedNames><calcPr calcId=\"191029\"/></workbook>")
                 .constData())},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         xmlPart((relsOpen + rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                  rel("rId2", "worksheet", "worksheets/sheet2.xml") +
                  rel("rId3", "worksheet", "worksheets/sheet3.xml") +
                  rel("rId4", "theme", "theme/theme1.xml") + rel("rId5", "styles", "styles.xml") +
                  rel("rId6", "sharedStrings", "sharedStrings.xml") +
                  rel("rId7", "calcChain", "calcChain.xml") + "</Relationships>")
                     .constData())},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         sheetPart(
             "<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c></row>")},
        {QStringLiteral("xl/worksheets/sheet2.xml"),
         sheetPart("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>")},
        {QStringLiteral("xl/worksheets/_rels/sheet2.xml.rels"),
         xmlPart((relsOpen + rel("rId1", "comments", "../comments1.xml") + "</Relationships>").constData())},
        {QStringLiteral("xl/comments1.xml"), xmlPart("<comments/>")},
        {QStringLiteral("xl/worksheets/sheet3.xml"),
         sheetPart(
             "<row r=\"1\" spans=\"1:4\" ht=\"20\" customHeight=\"1\"><c r=\"A1\" "
             "s=\"2\"><f>1+1</f><v>2</v></c>"
             "<c r=\"B1\" t=\"e\"><v>#N/A</v></c><c r=\"C1\" s=\"1\" t=\"s\"><v>0</v></c>"
             "<c r=\"D1\" t=\"d\"><v>2024-01-15T00:00:00</v></c></row>"
             "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A2:A3\" si=\"0\">A1*2</f><v>4</v></c></row>"
             "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>8</v></c><c r=\"B3\" s=\"3\"/></row>")},
        {QStringLiteral("xl/theme/theme1.xml"), xmlPart("<a:theme xmlns:a=\"urn:theme\" name=\"Office\"/>")},
        {QStringLiteral("xl/styles.xml"), xmlPart("<styleSheet><!-- four cell formats --></styleSheet>")},
        {QStringLiteral("xl/sharedStrings.xml"),
         xmlPart(
             "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>kept</t></si>"
             "<si><t>dropped</t></si></sst>")},
        {QStringLiteral("xl/calcChain.xml"), xmlPart("<calcChain><c r=\"A1\" i=\"7\"/></calcChain>")},
    });
}

}  // namespace

TEST(XlsxPreservation, UnchangedWorkbookReencodesToTheSamePartsInTheSameOrder) {
    for (const QByteArray& original : {libreOfficeFixture(), excelLikeWorkbook()}) {
        const QByteArray again = Workbook::fromBytes(original).encode();
        const QStringList names = entryNames(original);
        ASSERT_EQ(entryNames(again), names);
        for (const QString& name : names)
            EXPECT_EQ(readZipPart(again, name), readZipPart(original, name)) << name.toStdString();
    }
}

TEST(XlsxPreservation, ChangingOneSheetLeavesTheOthersByteForByte) {
    const QByteArray original = libreOfficeFixture();
    Workbook wb = Workbook::fromBytes(original);
    wb.sheet(QStringLiteral("Second"))->appendRow({CellValue::text(QStringLiteral("new"))});
    wb.createSheet(QStringLiteral("Added")).appendRow({CellValue::integer(1)});
    const QByteArray bytes = wb.encode();

    for (const char* name : {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml",
                             "docProps/app.xml", "docProps/core.xml", "_rels/.rels"})
        EXPECT_EQ(part(bytes, name), part(original, name)) << name;
    EXPECT_NE(part(bytes, "xl/worksheets/sheet2.xml"), part(original, "xl/worksheets/sheet2.xml"));

    const Workbook back = Workbook::fromBytes(bytes);
    EXPECT_EQ(back.sheetNames(),
              (QStringList{QStringLiteral("Notes"), QStringLiteral("Second"), QStringLiteral("Added")}));
    EXPECT_EQ(cellText(*back.sheet(QStringLiteral("Notes")), 1, 0), QStringLiteral("Plain bold and italic"));
    EXPECT_EQ(cellText(*back.sheet(QStringLiteral("Second")), 0, 0), QStringLiteral("Title"))
        << "shared-string cells of a rewritten sheet still point at the same strings";
    EXPECT_EQ(cellText(*back.sheet(QStringLiteral("Second")), 0, 1), QStringLiteral("new"));
}

TEST(XlsxPreservation, RewrittenSheetKeepsStylesFormulasAndItsOtherSettings) {
    Workbook wb = Workbook::fromBytes(excelLikeWorkbook());
    Sheet& edit = *wb.sheet(QStringLiteral("Edit"));
    EXPECT_EQ(edit.cell(0, 0), CellValue::integer(2));
    EXPECT_EQ(cellText(edit, 1, 0), QStringLiteral("#N/A"));
    EXPECT_EQ(cellText(edit, 3, 0), QStringLiteral("2024-01-15T00:00:00"));
    edit.setCell(2, 0, CellValue::text(QStringLiteral("restyled?")));
    edit.insertRow(0, {CellValue::text(QStringLiteral("heading"))});
    const QByteArray bytes = wb.encode();

    const QByteArray xml = part(bytes, "xl/worksheets/sheet3.xml");
    for (const char* kept :
         {"<cols><col min=\"1\" max=\"1\" width=\"30\" customWidth=\"1\"/></cols>",
          "<mergeCells count=\"1\">", "<dimension ref=\"A1:D4\"/>",
          "<row r=\"2\" ht=\"20\" customHeight=\"1\">", "<c r=\"A2\" s=\"2\"><f>1+1</f><v>2</v></c>",
          "<c r=\"B2\" t=\"e\"><v>#N/A</v></c>", "<c r=\"C2\" s=\"1\" t=\"inlineStr\">",
          "<c r=\"D2\" t=\"d\"><v>2024-01-15T00:00:00</v></c>", "<c r=\"A3\"><v>4</v></c>",
          "<c r=\"A4\"><v>8</v></c>", "<c r=\"B4\" s=\"3\"/>"})
        EXPECT_TRUE(xml.contains(kept)) << kept << "\n" << xml.constData();
    EXPECT_FALSE(xml.contains("shared")) << "shared formulas would dangle after a rewrite";

    // The calculation chain is stale now; Excel rebuilds it when it is absent.
    EXPECT_FALSE(readZipPart(bytes, QStringLiteral("xl/calcChain.xml")));
    EXPECT_FALSE(part(bytes, "[Content_Types].xml").contains("calcChain"));
    EXPECT_FALSE(part(bytes, "xl/_rels/workbook.xml.rels").contains("calcChain"));

    const Workbook back = Workbook::fromBytes(bytes);
    EXPECT_EQ(cellText(*back.sheet(QStringLiteral("Edit")), 2, 1), QStringLiteral("restyled?"));
    EXPECT_EQ(back.sheet(QStringLiteral("Edit"))->cell(0, 1), CellValue::integer(2));
}

TEST(XlsxPreservation, DeletedSheetLeavesNoTraceAndTheRestStaysConsistent) {
    const QByteArray original = excelLikeWorkbook();
    Workbook wb = Workbook::fromBytes(original);
    ASSERT_TRUE(wb.deleteSheet(QStringLiteral("drop")));
    const QByteArray bytes = wb.encode();

    const QStringList names = entryNames(bytes);
    for (const char* gone : {"xl/worksheets/sheet2.xml", "xl/worksheets/_rels/sheet2.xml.rels",
                             "xl/comments1.xml", "xl/calcChain.xml"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(gone))) << gone;
    for (const char* kept : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet3.xml", "xl/theme/theme1.xml",
                             "xl/styles.xml", "xl/sharedStrings.xml"})
        EXPECT_EQ(part(bytes, kept), part(original, kept)) << kept;

    const QByteArray workbookXml = part(bytes, "xl/workbook.xml");
    EXPECT_TRUE(
        workbookXml.contains("<sheets><sheet name=\"Keep\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Edit\" "
                             "sheetId=\"7\" r:id=\"rId3\"/></sheets>"))
        << workbookXml.constData();
    EXPECT_TRUE(workbookXml.contains("<workbookView firstSheet=\"0\" activeTab=\"1\"/>"));
    EXPECT_TRUE(workbookXml.contains(
        "<definedNames><definedName name=\"b\" localSheetId=\"1\">Edit!$A$1</definedName>"
        "<definedName name=\"c\">Keep!$A$1</definedName></definedNames>"));
    EXPECT_TRUE(workbookXml.contains("<workbookPr date1904=\"1\"/>"));
    const QByteArray rels = part(bytes, "xl/_rels/workbook.xml.rels");
    EXPECT_FALSE(rels.contains("sheet2.xml"));
    EXPECT_TRUE(rels.contains("theme/theme1.xml"));
    const QByteArray types = part(bytes, "[Content_Types].xml");
    EXPECT_FALSE(types.contains("sheet2.xml"));
    EXPECT_FALSE(types.contains("comments1.xml"));
    EXPECT_TRUE(types.contains("/xl/worksheets/sheet3.xml"));

    // A new sheet takes fresh names, and the workbook reads back whole.
    wb.createSheet(QStringLiteral("Drop")).appendRow({CellValue::text(QStringLiteral("again"))});
    const Workbook back = Workbook::fromBytes(wb.encode());
    EXPECT_EQ(back.sheetNames(),
              (QStringList{QStringLiteral("Keep"), QStringLiteral("Edit"), QStringLiteral("Drop")}));
    EXPECT_EQ(cellText(*back.sheet(QStringLiteral("Keep")), 0, 0), QStringLiteral("kept"));
    EXPECT_EQ(cellText(*back.sheet(QStringLiteral("Drop")), 0, 0), QStringLiteral("again"));
}
