// Files that are not readable workbooks: a clear message, and never a crash.

#include "office/regular_file.h"
#include "office/xlsx_package.h"
#include "office/zip_package.h"
#include "tests/office/office_test_util.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace vexa::office;

namespace {

QByteArray sampleWorkbook() {
    Workbook wb = Workbook::create();
    Sheet& sheet = *wb.sheetAt(0);
    for (int r = 0; r < 40; ++r)
        sheet.appendRow({CellValue::integer(r), CellValue::text(QStringLiteral("text %1 _x0041_ ✓").arg(r)),
                         CellValue(), CellValue::number(r / 7.0), CellValue::boolean(r % 2)});
    wb.createSheet(QStringLiteral("Second")).setCell(3, 3, CellValue::text(QStringLiteral("x")));
    return wb.encode();
}

QString openError(const QString& path) {
    try {
        Workbook::openFile(path);
    } catch (const WorkbookError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
        return e.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST(XlsxErrors, EachKindOfBadFileHasAPlainMessage) {
    QTemporaryDir dir;
    const QByteArray good = sampleWorkbook();
    const QByteArray docx = writeZipPackage(
        {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
         {QStringLiteral("_rels/.rels"),
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
          "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
         {QStringLiteral("word/document.xml"), "<w:document xmlns:w=\"urn:w\"/>"}});
    const QByteArray brokenSheet =
        test::handMadeWorkbook({{QStringLiteral("S"), "<worksheet><sheetData><row>"}});
    const QByteArray missingPart = writeZipPackage(
        {{QStringLiteral("xl/workbook.xml"), "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Gone\" "
                                             "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"}});
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"text.xlsx", "This is plain text, not a workbook.",
         "The file is not a valid Excel workbook (.xlsx): "},
        {"empty.xlsx", {}, "The file is empty, so it is not a valid Excel workbook (.xlsx): "},
        {"truncated.xlsx", good.left(good.size() / 2),
         "The workbook is damaged: its ZIP container is truncated or corrupt: "},
        {"document.docx", docx,
         "The file is a ZIP package but not an Excel workbook (it has no workbook part): "},
        {"empty-zip.xlsx", writeZipPackage({}),
         "The file is a ZIP package but not an Excel workbook (it has no workbook part): "},
        {"broken.xlsx", brokenSheet,
         "The workbook is damaged: the part xl/worksheets/sheet1.xml is not well-formed XML: "},
        {"missing.xlsx", missingPart, "The workbook is damaged: the sheet \"Gone\" has no part: "},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(openError(path), QString::fromUtf8(c.message) + QDir::toNativeSeparators(path)) << c.file;
    }

    const QString absent = dir.filePath(QStringLiteral("absent.xlsx"));
    EXPECT_EQ(openError(absent),
              QStringLiteral("The workbook does not exist: ") + QDir::toNativeSeparators(absent));
    EXPECT_TRUE(openError(dir.path()).startsWith(QStringLiteral("The workbook could not be read: ")));
    try {
        Workbook::fromBytes("not a zip");
        ADD_FAILURE();
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The file is not a valid Excel workbook (.xlsx)."));
    }
}

TEST(XlsxErrors, OnlyARegularFileIsReadAndNoFurtherThanThePackageLimit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bridge.xlsx"));
    const QString shown = QDir::toNativeSeparators(path);
    for (const auto& c : vexa::test::kSpecialFiles) {
        ASSERT_TRUE(vexa::test::plantSpecialFile(path, c.kind)) << c.name;
        EXPECT_EQ(vexa::test::returnsPromptly([&] { return openError(path); }),
                  QStringLiteral("The workbook could not be read: %1 (it is not a regular file)").arg(shown))
            << c.name;
        EXPECT_FALSE(vexa::test::returnsPromptly([&] { return isReadablePackage(path); })) << c.name;
    }

    // A sparse file just past the limit costs nothing to make and is refused unread.
    QFile::remove(path);
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kMaxPackageSize + 1));
    big.close();
    EXPECT_EQ(openError(path),
              QStringLiteral("The workbook could not be read: %1 (it is larger than 512 MB)").arg(shown));

    // The limit holds for what is read, not only for the size stated beforehand: files under
    // /proc state no size at all.
    const QString small = dir.filePath(QStringLiteral("small.txt"));
    QFile smallFile(small);
    ASSERT_TRUE(smallFile.open(QIODevice::WriteOnly) && smallFile.write("12345") == 5);
    smallFile.close();
    const struct {
        QString path;
        qint64 limit;
        FileContent::Status status;
        QString reason;
    } limits[] = {{small, 5, FileContent::Status::Ok, {}},
                  {small, 4, FileContent::Status::TooLarge, QStringLiteral("it is larger than 4 bytes")},
                  {QStringLiteral("/proc/self/status"), 16, FileContent::Status::TooLarge,
                   QStringLiteral("it is larger than 16 bytes")}};
    for (const auto& row : limits) {
        const FileContent read = readRegularFile(row.path, row.limit);
        EXPECT_EQ(read.status, row.status) << qPrintable(row.path) << " " << row.limit;
        EXPECT_EQ(read.reason, row.reason) << qPrintable(row.path) << " " << row.limit;
        EXPECT_EQ(read.bytes, read.ok() ? QByteArray("12345") : QByteArray());
    }
    EXPECT_EQ(readRegularFile(dir.path()).reason, QStringLiteral("it is a folder"));
}

namespace {

QString bytesError(const QByteArray& bytes) {
    try {
        Workbook::fromBytes(bytes);
    } catch (const WorkbookError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A worksheet of `rows` rows of 30 one-digit cells, under the given dimension.
QByteArray gridSheet(const char* dimension, int rows) {
    QByteArray row = "<row>";
    for (int c = 0; c < 30; ++c)
        row += "<c><v>1</v></c>";
    row += "</row>";
    const QByteArray worksheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    return worksheet + "<dimension ref=\"" + dimension + "\"/><sheetData>" + row.repeated(rows) +
           "</sheetData></worksheet>";
}

// The package with the stored checksum of its first sheet spoiled, which only a read to the end
// of that part notices.
QByteArray withBadSheetChecksum(QByteArray zip) {
    const QByteArray part = "xl/worksheets/sheet1.xml";
    int spoiled = 0;
    for (qsizetype at = zip.indexOf(part); at >= 0; at = zip.indexOf(part, at + 1)) {
        if (at >= 30 && zip.mid(at - 30, 4) == QByteArrayView("PK\x03\x04", 4)) {
            zip[at - 30 + 14] = char(zip[at - 30 + 14] ^ 0x55);
            ++spoiled;
        } else if (at >= 46 && zip.mid(at - 46, 4) == QByteArrayView("PK\x01\x02", 4)) {
            zip[at - 46 + 16] = char(zip[at - 46 + 16] ^ 0x55);
            ++spoiled;
        }
    }
    EXPECT_EQ(spoiled, 2);
    return zip;
}

}  // namespace

// A small file can unpack to millions of cells. It is refused by the cells its sheets declare or
// hold, and the refusal comes before the sheet is unpacked to its end: a spoiled checksum at the
// end of the sheet goes unnoticed.
TEST(XlsxErrors, AWorkbookOfTooManyCellsIsRefusedBeforeItIsUnpacked) {
    const auto workbook = [](const char* dimension, int rows) {
        return test::handMadeWorkbook({{QStringLiteral("S"), gridSheet(dimension, rows)}});
    };
    const QString tooLarge = QStringLiteral("The workbook is too large to open.");
    const QByteArray millions = withBadSheetChecksum(workbook("A1:AD180000", 180000));
    ASSERT_LT(millions.size(), 2 << 20);
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"declared", workbook("A1:XFD1048576", 1), tooLarge},
        {"declared with absolute references", workbook("$A$1:$E$1000000", 1), tooLarge},
        {"declared by a sheet of millions of cells", millions, tooLarge},
        {"counted in a sheet whose dimension understates it", withBadSheetChecksum(workbook("A1", 180000)),
         tooLarge},
        {"small, with the spoiled checksum", withBadSheetChecksum(workbook("A1:AD2", 2)),
         QStringLiteral(
             "The workbook is damaged: the part xl/worksheets/sheet1.xml cannot be decompressed.")},
        {"declared as large as a big traffic workbook", workbook("A1:AD60000", 2),
         QStringLiteral("<no error>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesError(c.bytes), c.message) << c.name;
}

// A sheet arrives in pieces, cut anywhere: a tag cut in two, however long, still counts once, or
// declares once.
TEST(XlsxErrors, CellsAreCountedWhereverThePartIsCut) {
    const struct {
        QByteArray xml;
        qint64 cells;
    } parts[] = {
        {"<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c\n/></x:row><row/><cols/>", 4},
        {"<worksheet><dimension\tref=\"B2:D5\"/><sheetData/></worksheet>", 12},
        {"<row>" + QByteArray(5000, 'x') + "<c/><c " + QByteArray(5000, ' ') + "/><c/></row>", 4},
        // Names that only look like those counted, and markup that is no element: one cell.
        {"<cx/><rows/><cc><x:dimensions ref=\"A1:Z9\"/><!-- <c> --><?c x?><a:b:c/></cc>", 1},
    };
    for (const auto& part : parts) {
        for (qsizetype cut = 0; cut <= part.xml.size(); ++cut) {
            for (const qint64 limit : {part.cells - 1, part.cells}) {
                detail::CellTally tally(limit);
                tally.feed(QByteArrayView(part.xml).first(cut));
                tally.feed(QByteArrayView(part.xml).sliced(cut));
                tally.endPart();
                ASSERT_EQ(tally.exceeded(), limit < part.cells)
                    << part.xml.left(60).constData() << " cut at " << cut;
            }
        }
    }
}

TEST(XlsxErrors, DamagedInputNeverCrashes) {
    const QByteArray good = sampleWorkbook();
    const QByteArray sheetXml = readZipPart(good, QStringLiteral("xl/worksheets/sheet1.xml")).value();
    const QByteArray workbookXml = readZipPart(good, QStringLiteral("xl/workbook.xml")).value();
    QRandomGenerator random(20240115);
    const auto attempt = [](const QByteArray& bytes) {
        try {
            const Workbook wb = Workbook::fromBytes(bytes);
            for (const QString& name : wb.sheetNames())
                wb.sheet(name)->rows();
            wb.encode();
        } catch (const WorkbookError&) {
        }
    };
    const auto mutate = [&random](QByteArray bytes, int flips) {
        for (int i = 0; i < flips && !bytes.isEmpty(); ++i)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        return bytes;
    };
    for (int i = 0; i < 150; ++i) {
        attempt(good.left(random.bounded(int(good.size()))));  // truncated
        attempt(mutate(good, 1 + random.bounded(8)));          // damaged bytes
        // Damaged XML inside an intact container reaches the parsers rather than the CRC check.
        const QByteArray cut = sheetXml.left(random.bounded(int(sheetXml.size())));
        for (const QByteArray& xml : {mutate(sheetXml, 1 + random.bounded(6)), cut}) {
            attempt(test::handMadeWorkbook({{QStringLiteral("S"), xml.mid(xml.indexOf("<worksheet"))}}));
        }
        attempt(writeZipPackage({{QStringLiteral("xl/workbook.xml"), mutate(workbookXml, 3)}}));
    }
    QByteArray noise(4096, Qt::Uninitialized);
    for (int i = 0; i < 50; ++i) {
        for (char& c : noise)
            c = char(random.bounded(256));
        attempt(noise);
        attempt(QByteArray("PK\x03\x04", 4) + noise);
    }
}
