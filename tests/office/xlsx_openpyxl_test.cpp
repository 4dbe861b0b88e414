// Interoperability with openpyxl (python3-openpyxl) as an independent reader and writer.

#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vexa::office;
using namespace vexa::office::test;

namespace {

// Prints {"sheets": [...], "rows": {sheet: [[[type, value], ...], ...]}} for the workbook.
const char* const kDumpScript = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "rows": {}}
for ws in wb.worksheets:
    out["rows"][ws.title] = [[[type(v).__name__, v] for v in row] for row in ws.iter_rows(values_only=True)]
print(json.dumps(out))
)py";

#define REQUIRE_OPENPYXL()                                                                                   \
    if (!haveOpenpyxl())                                                                                     \
    GTEST_SKIP() << "/usr/bin/python3 has no openpyxl (Debian package python3-openpyxl)"

}  // namespace

TEST(XlsxOpenpyxl, OpenpyxlReadsOurWorkbook) {
    REQUIRE_OPENPYXL();
    QTemporaryDir dir;
    Workbook wb = Workbook::create();
    Sheet& bridge = wb.createSheet(QStringLiteral("Bridge"));
    wb.createSheet(QStringLiteral("Notes & more")).appendRow({CellValue::text(QStringLiteral("n"))});
    wb.deleteSheet(QStringLiteral("Sheet1"));
    bridge.appendRow({CellValue::text(QStringLiteral("Chat#")), CellValue::text(QStringLiteral("  spaced  ")),
                      CellValue(), CellValue::integer(42)});
    bridge.appendRow({CellValue::text(QStringLiteral("中文 عربي 😀")), CellValue::integer(-9007199254740993),
                      CellValue::number(2.5), CellValue::boolean(true)});
    const QString path = dir.filePath(QStringLiteral("ours.xlsx"));
    wb.saveFile(path);

    const auto output = runPython(QString::fromUtf8(kDumpScript), {path});
    ASSERT_TRUE(output);
    const QJsonObject json = QJsonDocument::fromJson(*output).object();
    EXPECT_EQ(json[QStringLiteral("sheets")].toVariant().toStringList(),
              (QStringList{QStringLiteral("Bridge"), QStringLiteral("Notes & more")}));
    const QJsonArray rows = json[QStringLiteral("rows")][QStringLiteral("Bridge")].toArray();
    ASSERT_EQ(rows.size(), 2);
    const auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
    EXPECT_EQ(cell(0, 0), (QJsonArray{QStringLiteral("str"), QStringLiteral("Chat#")}));
    EXPECT_EQ(cell(0, 1), (QJsonArray{QStringLiteral("str"), QStringLiteral("  spaced  ")}));
    EXPECT_EQ(cell(0, 2), (QJsonArray{QStringLiteral("NoneType"), QJsonValue()}));
    EXPECT_EQ(cell(0, 3), (QJsonArray{QStringLiteral("int"), 42}));
    EXPECT_EQ(cell(1, 0)[1].toString(), QStringLiteral("中文 عربي 😀"));
    EXPECT_EQ(cell(1, 1)[0].toString(), QStringLiteral("int"));
    EXPECT_EQ(cell(1, 1)[1].toInteger(), -9007199254740993);
    EXPECT_EQ(cell(1, 2), (QJsonArray{QStringLiteral("float"), 2.5}));
    EXPECT_EQ(cell(1, 3), (QJsonArray{QStringLiteral("bool"), true}));
}

TEST(XlsxOpenpyxl, WeReadAndEditOpenpyxlWorkbooks) {
    REQUIRE_OPENPYXL();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("theirs.xlsx"));
    const char* const writer = R"py(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Log"
ws["A1"] = "first"
ws["A1"].font = Font(bold=True)
ws["C5"] = 12345678901
ws["Z200"] = "far away"
ws["B2"] = 0.125
ws["D2"] = False
ws["E2"] = "  ünïcødé 漢字  "
ws["F2"] = "=1+2"
wb.create_sheet("Other")["B1"] = "other"
wb.save(sys.argv[1])
)py";
    ASSERT_TRUE(runPython(QString::fromUtf8(writer), {path}));

    Workbook wb = Workbook::openFile(path);
    EXPECT_EQ(wb.sheetNames(), (QStringList{QStringLiteral("Log"), QStringLiteral("Other")}));
    Sheet& log = *wb.sheet(QStringLiteral("Log"));
    EXPECT_EQ(log.cell(0, 0), CellValue::text(QStringLiteral("first")));
    EXPECT_EQ(log.cell(2, 4), CellValue::integer(12345678901));
    EXPECT_EQ(log.cell(25, 199), CellValue::text(QStringLiteral("far away")));
    EXPECT_EQ(log.cell(1, 1), CellValue::number(0.125));
    EXPECT_EQ(log.cell(3, 1), CellValue::boolean(false));
    EXPECT_EQ(log.cell(4, 1), CellValue::text(QStringLiteral("  ünïcødé 漢字  ")));
    EXPECT_TRUE(log.cell(5, 1).isEmpty()) << "openpyxl stores no cached result for formulas";
    EXPECT_EQ(log.rowCount(), 200);
    EXPECT_EQ(log.rows()[4].size(), 3);

    // Edited by us, read again by openpyxl: the formula and the bold font are still there.
    log.insertRow(0, {CellValue::text(QStringLiteral("heading"))});
    wb.sheet(QStringLiteral("Other"))->appendRow({CellValue::integer(7)});
    wb.saveFile(path);
    const char* const check = R"py(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Log"]
print(ws["A1"].value, ws["A2"].value, ws["A2"].font.b, ws["F3"].value, ws["C6"].value, ws["Z201"].value,
      wb["Other"]["A2"].value, wb["Other"]["B1"].value, sep="|")
)py";
    const auto output = runPython(QString::fromUtf8(check), {path});
    ASSERT_TRUE(output);
    EXPECT_EQ(output->trimmed(), QByteArray("heading|first|True|=1+2|12345678901|far away|7|other"));
}
