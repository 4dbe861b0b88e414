// Reading workbooks that other programs wrote: the cell encodings they use, where they put
// their parts, and LibreOffice's own files.

#include "tests/office/office_test_util.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

using namespace vexa::office;
using vexa::office::test::cellText;

namespace {

QString fixture(const char* name) {
    return vexa::test::sourceDir() + QStringLiteral("/tests/office/fixtures/") + QString::fromLatin1(name);
}

}  // namespace

TEST(XlsxReader, ReadsEveryCellEncoding) {
    const QByteArray strings =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" "
        "uniqueCount=\"3\">"
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">Rich </t></r><r><t>run</t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh><phoneticPr fontId=\"1\"/></si>"
        "<si><t>line_x000D__x000A_two _x005F_x0041_ &amp; &#x263A; <![CDATA[<raw>]]></t></si>"
        "</sst>";
    const QByteArray sheet = test::worksheet(
        "<row r=\"1\">"
        "<c r=\"A1\" t=\"s\"><v>0</v></c>"
        "<c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"s\"><v>99</v></c>"  // index out of range
        "</row>"
        "<row r=\"2\">"
        "<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  inline  </t></is></c>"
        "<c r=\"B2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
        "<c r=\"C2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
        "<c r=\"D2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
        "<c r=\"E2\" t=\"b\"><v>1</v></c>"
        "<c r=\"F2\" t=\"b\"><v>0</v></c>"
        "</row>"
        "<row r=\"3\">"
        "<c r=\"A3\"><v>42</v></c>"
        "<c r=\"B3\" t=\"n\"><v>-3.25</v></c>"
        "<c r=\"C3\" s=\"1\"><v>45306</v></c>"  // a date is a plain number
        "<c r=\"D3\"><v>1.5E-3</v></c>"
        "<c r=\"E3\"><f>SUM(A3:B3)</f><v>38.75</v></c>"
        "<c r=\"F3\" s=\"1\"/>"
        "</row>"
        // No r on rows or cells: positions continue from the previous one.
        "<row><c t=\"inlineStr\"><is><t>A4</t></is></c><c r=\"C4\"><v>3</v></c><c><v>4</v></c></row>"
        "<row r=\"7\"><c r=\"B7\"><v>7</v></c></row>"
        "<row><c><v>8</v></c></row>");
    const Workbook wb =
        Workbook::fromBytes(test::handMadeWorkbook({{QStringLiteral("Data"), sheet}}, strings));
    const Sheet* s = wb.sheet(QStringLiteral("Data"));
    ASSERT_NE(s, nullptr);

    EXPECT_EQ(s->cell(0, 0), CellValue::text(QStringLiteral("plain")));
    EXPECT_EQ(cellText(*s, 1, 0), QStringLiteral("Rich run")) << "runs joined, phonetic text left out";
    EXPECT_EQ(cellText(*s, 2, 0), QStringLiteral("line\r\ntwo _x0041_ & \u263A <raw>"));
    EXPECT_TRUE(s->cell(3, 0).isEmpty());

    EXPECT_EQ(cellText(*s, 0, 1), QStringLiteral("  inline  "));
    EXPECT_EQ(cellText(*s, 1, 1), QStringLiteral("inline"));
    EXPECT_EQ(s->cell(2, 1), CellValue::text(QStringLiteral("ab"))) << "a formula reads as its cached result";
    EXPECT_EQ(s->cell(3, 1), CellValue::text(QStringLiteral("#DIV/0!")));
    EXPECT_EQ(s->cell(4, 1), CellValue::boolean(true));
    EXPECT_EQ(s->cell(5, 1), CellValue::boolean(false));

    EXPECT_EQ(s->cell(0, 2), CellValue::integer(42));
    EXPECT_EQ(s->cell(1, 2), CellValue::number(-3.25));
    EXPECT_EQ(s->cell(2, 2), CellValue::integer(45306));
    EXPECT_EQ(s->cell(3, 2), CellValue::number(0.0015));
    EXPECT_EQ(s->cell(4, 2), CellValue::number(38.75));
    EXPECT_TRUE(s->cell(5, 2).isEmpty());

    EXPECT_EQ(cellText(*s, 0, 3), QStringLiteral("A4"));
    EXPECT_EQ(s->cell(2, 3), CellValue::integer(3));
    EXPECT_EQ(s->cell(3, 3), CellValue::integer(4));
    EXPECT_EQ(s->cell(1, 6), CellValue::integer(7));
    EXPECT_EQ(s->cell(0, 7), CellValue::integer(8));

    EXPECT_EQ(s->rowCount(), 8);
    const QList<QList<CellValue>> rows = s->rows();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0].size(), 3) << "a row ends at its last value";
    EXPECT_EQ(rows[2].size(), 5) << "a styled empty cell is not a value";
    EXPECT_TRUE(rows[4].isEmpty());
    EXPECT_EQ(rows[6], (QList<CellValue>{CellValue(), CellValue::integer(7)}));
}

// Texts that come back row after row are shared while reading; the same bytes still read as their
// cell's type has them (escapes decoded in a formula's text, not in an error's).
TEST(XlsxReader, RepeatedTextsReadAsTheirCellsHaveThem) {
    // The first text read is an empty one: it has no bytes at all to compare.
    QByteArray rows = "<row r=\"4\"><c r=\"A4\" t=\"str\"><v/></c></row>";
    for (int r = 1; r <= 3; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n +
                "\"><c t=\"str\"><v>_x0041_</v></c><c t=\"e\"><v>_x0041_</v></c>"
                "<c t=\"inlineStr\"><is><t>AI Chat</t></is></c><c t=\"str\"><v>AI Chat</v></c>"
                "<c t=\"inlineStr\"><is><t>AI Chat " +
                n + "</t></is></c></row>";
    }
    const Workbook wb =
        Workbook::fromBytes(test::handMadeWorkbook({{QStringLiteral("Data"), test::worksheet(rows)}}));
    EXPECT_EQ(wb.sheetAt(0)->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(wb.sheetAt(0)->rows()[r],
                  (QList<CellValue>{
                      CellValue::text(QStringLiteral("A")), CellValue::text(QStringLiteral("_x0041_")),
                      CellValue::text(QStringLiteral("AI Chat")), CellValue::text(QStringLiteral("AI Chat")),
                      CellValue::text(QStringLiteral("AI Chat %1").arg(r + 1))}));
    }
}

// A sheet's texts are read into blocks that many cells share. Each must still read as a string of
// its own: whole where a block ends, ended by a zero as Qt's strings are, and free to change or to
// outlive its workbook without touching another cell.
TEST(XlsxReader, TextsReadIntoSharedBlocksStayTheirCellsOwn) {
    // What each column holds on row r: its bytes before the row number, and what they read as.
    const QList<QPair<QByteArray, QString>> columns = {
        {"plain ", QStringLiteral("plain ")},
        {"a text long enough to pass by the texts kept for repeats, row ",
         QStringLiteral("a text long enough to pass by the texts kept for repeats, row ")},
        {"na\xC3\xAFve \xE2\x98\xBA \xF0\x9F\x98\x80 ", QStringLiteral(u"na\u00EFve \u263A \U0001F600 ")},
        {"_x0041_ escaped ", QStringLiteral("A escaped ")},
        {"\xEF\xBB\xBF"
         "bom ",
         QStringLiteral(u"\uFEFFbom ")},
        {"cut \xC3", QString::fromUtf8("cut \xC3")},  // invalid bytes read as QString::fromUtf8 has them
    };
    const QString longText(20000, u'x');  // more than a block's quarter: a string of its own
    constexpr int kRows = 1500;           // texts for several blocks
    QByteArray data;
    for (int r = 1; r <= kRows; ++r) {
        const QByteArray n = QByteArray::number(r);
        data += "<row r=\"" + n + "\">";
        for (const auto& column : columns)
            data += "<c t=\"inlineStr\"><is><t>" + column.first + n + "</t></is></c>";
        data += "<c t=\"s\"><v>" + QByteArray::number(r % 2) + "</v></c>";
        if (r == kRows / 2)
            data += "<c t=\"str\"><v>" + longText.toUtf8() + "</v></c>";
        data += "</row>";
    }
    const QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<si><t>shared zero</t></si><si><t>shared \xE2\x98\xBA one, long enough to "
                               "pass by the repeats</t></si></sst>";
    const QStringList shared = {QStringLiteral("shared zero"),
                                QStringLiteral(u"shared \u263A one, long enough to pass by the repeats")};

    QString kept;
    {
        const Workbook wb = Workbook::fromBytes(
            test::handMadeWorkbook({{QStringLiteral("Data"), test::worksheet(data)}}, strings));
        const Sheet& sheet = *wb.sheetAt(0);
        const QList<QList<CellValue>> rows = sheet.rows();
        ASSERT_EQ(rows.size(), kRows);
        for (int r = 0; r < kRows; ++r) {
            QStringList expected;
            for (const auto& column : columns)
                expected.append(column.second + QString::number(r + 1));
            expected.append(shared[(r + 1) % 2]);
            if (r + 1 == kRows / 2)
                expected.append(longText);
            ASSERT_EQ(rows[r].size(), expected.size()) << "row " << r;
            for (qsizetype c = 0; c < expected.size(); ++c) {
                const QString text = rows[r][c].toText();
                ASSERT_EQ(text, expected[c]) << "row " << r << ", column " << c;
                ASSERT_EQ(text.utf16()[text.size()], 0) << "row " << r << ", column " << c;
            }
        }

        QString changed = sheet.cell(0, 0).toText();
        changed[0] = u'X';
        changed.append(QStringLiteral(" and more"));
        EXPECT_EQ(changed, QStringLiteral("Xlain 1 and more"));
        EXPECT_EQ(cellText(sheet, 0, 0), QStringLiteral("plain 1"));
        EXPECT_EQ(cellText(sheet, 1, 0), columns[1].second + u'1') << "the text after it in its block";
        kept = sheet.cell(1, 7).toText();
    }
    // Alone once its workbook is gone, the string may change inside its block.
    kept.append(QStringLiteral(" kept"));
    kept.prepend(u'>');
    EXPECT_EQ(kept, u'>' + columns[1].second + QStringLiteral("8 kept"));
    kept.squeeze();
    EXPECT_EQ(kept.utf16()[kept.size()], 0);
}

TEST(XlsxReader, FindsSheetsThroughRelationshipsWhateverTheNamesAndPrefixes) {
    // Prefixed SpreadsheetML, sheets listed in another order than their part names, one target
    // absolute and one relative with "..", a percent-encoded name, no [Content_Types] overrides
    // for the odd names.
    const QByteArray workbook = test::xmlPart(
        "<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<x:sheets><x:sheet name=\"First\" sheetId=\"5\" rel:id=\"b\"/><x:sheet name=\"Second\" "
        "sheetId=\"2\" "
        "rel:id=\"a\"/><x:sheet name=\"Chart\" sheetId=\"9\" rel:id=\"d\"/><x:sheet name=\"Third\" "
        "sheetId=\"3\" rel:id=\"c\"/></x:sheets></x:workbook>");
    const QByteArray rels = test::xmlPart(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"a\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"/book/data/one.xml\"/>"
        "<Relationship Id=\"b\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"../book/data/../data/two.xml\"/>"
        "<Relationship Id=\"c\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"data/my%20sheet.xml\"/>"
        "<Relationship Id=\"d\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\" "
        "Target=\"data/chart1.xml\"/>"
        "</Relationships>");
    const auto prefixed = [](const char* text) {
        return test::xmlPart(
            QByteArray("<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/"
                       "2006/main\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\">"
                       "<x:is><x:t>") +
            text + "</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>");
    };
    const QByteArray bytes = writeZipPackage({
        {QStringLiteral("[Content_Types].xml"),
         test::xmlPart("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>")},
        {QStringLiteral("_rels/.rels"),
         test::xmlPart(
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"r\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/officeDocument\" Target=\"/book/main.xml\"/></Relationships>")},
        {QStringLiteral("book/main.xml"), workbook},
        {QStringLiteral("book/_rels/main.xml.rels"), rels},
        {QStringLiteral("book/data/one.xml"), prefixed("one")},
        {QStringLiteral("book/data/two.xml"), prefixed("two")},
        {QStringLiteral("book/data/my sheet.xml"), prefixed("three")},
        {QStringLiteral("book/data/chart1.xml"), test::xmlPart("<chartsheet/>")},
    });

    Workbook wb = Workbook::fromBytes(bytes);
    EXPECT_EQ(wb.sheetNames(),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}));
    EXPECT_EQ(cellText(*wb.sheetAt(0), 0, 0), QStringLiteral("two"));
    EXPECT_EQ(cellText(*wb.sheetAt(1), 0, 0), QStringLiteral("one"));
    EXPECT_EQ(cellText(*wb.sheetAt(2), 0, 0), QStringLiteral("three"));
    EXPECT_EQ(wb.sheet(QStringLiteral("second")), wb.sheetAt(1)) << "sheet names ignore case";
    EXPECT_EQ(wb.sheet(QStringLiteral("Chart")), nullptr) << "a chart sheet is kept but not listed";
    EXPECT_THROW(wb.createSheet(QStringLiteral("chart")), WorkbookError);

    // Changing a prefixed sheet and adding one keeps the document in its own prefix.
    wb.sheetAt(0)->setCell(1, 0, CellValue::text(QStringLiteral("more")));
    wb.createSheet(QStringLiteral("Fourth")).appendRow({CellValue::integer(4)});
    const QByteArray again = wb.encode();
    const Workbook reread = Workbook::fromBytes(again);
    EXPECT_EQ(reread.sheetNames().last(), QStringLiteral("Fourth"));
    EXPECT_EQ(cellText(*reread.sheetAt(0), 1, 0), QStringLiteral("more"));
    EXPECT_EQ(reread.sheetAt(3)->cell(0, 0), CellValue::integer(4));
    const QByteArray mainXml = readZipPart(again, QStringLiteral("book/main.xml")).value();
    EXPECT_TRUE(
        mainXml.contains("<x:sheet name=\"Chart\" sheetId=\"9\" rel:id=\"d\"/><x:sheet name=\"Third\""));
    EXPECT_TRUE(mainXml.contains("<x:sheet name=\"Fourth\" sheetId=\"10\" rel:id=")) << mainXml.constData();
    EXPECT_EQ(readZipPart(again, QStringLiteral("book/data/chart1.xml")), test::xmlPart("<chartsheet/>"));
    EXPECT_TRUE(
        readZipPart(again, QStringLiteral("book/data/two.xml"))->contains("<x:c r=\"B1\" t=\"inlineStr\">"));
}

TEST(XlsxReader, ReadsLibreOfficeWorkbook) {
    const Workbook wb = Workbook::openFile(fixture("libreoffice_workbook.xlsx"));
    EXPECT_EQ(wb.sheetNames(), (QStringList{QStringLiteral("Notes"), QStringLiteral("Second")}));

    const Sheet& notes = *wb.sheet(QStringLiteral("Notes"));
    EXPECT_EQ(cellText(notes, 0, 0), QStringLiteral("Title"));
    EXPECT_EQ(cellText(notes, 1, 0), QStringLiteral("Plain bold and italic")) << "rich-text runs joined";
    EXPECT_EQ(cellText(notes, 2, 0), QStringLiteral("Title")) << "a shared string used twice";
    EXPECT_EQ(notes.cell(0, 1), CellValue::integer(42));
    EXPECT_EQ(notes.cell(1, 1), CellValue::number(3.5));
    EXPECT_EQ(notes.cell(2, 1), CellValue::integer(1)) << "LibreOffice stores TRUE as a formatted 1";
    EXPECT_EQ(notes.cell(3, 1), CellValue::integer(45306)) << "2024-01-15 as its serial number";
    EXPECT_EQ(cellText(notes, 4, 1), QStringLiteral("ab"));
    EXPECT_EQ(cellText(notes, 0, 2), QStringLiteral("  padded  "));
    EXPECT_EQ(cellText(notes, 2, 4), QStringLiteral("sparse C5"));
    EXPECT_EQ(cellText(notes, 25, 199), QStringLiteral("far Z200"));
    EXPECT_EQ(notes.rowCount(), 200);
    const auto rows = notes.rows();
    EXPECT_TRUE(rows[3].isEmpty());
    EXPECT_EQ(rows[4].size(), 3);
    EXPECT_EQ(rows[199].size(), 26);

    EXPECT_EQ(cellText(*wb.sheet(QStringLiteral("Second")), 1, 0), QStringLiteral("only here"));
}
