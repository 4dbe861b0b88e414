// A large worksheet we write is stored in deflate segments, so that rows appended to it later are
// joined to its stored bytes: nothing it holds is inflated or deflated again, and the result reads
// as a full rewrite would, in our reader and in openpyxl.

#include "office/deflate_segments.h"
#include "office/xlsx_package.h"
#include "office/xlsx_workbook.h"
#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vexa::office;
using vexa::office::detail::SegmentedWorksheet;

namespace {

const QString kPart = QStringLiteral("xl/worksheets/sheet1.xml");

QList<CellValue> row(int i) {
    return {CellValue::text(QStringLiteral("2026-01-05 09:%1 \u00e9t\u00e9").arg(i)), CellValue::integer(i),
            CellValue(), CellValue::text(i % 2 ? "Delivered" : "Failed")};
}

// "Log" large enough to be stored in segments, "Note" small.
QByteArray bigWorkbook(int rows) {
    Workbook workbook;
    Sheet& log = workbook.createSheet(QStringLiteral("Log"));
    log.appendRow({CellValue::text("When"), CellValue::text("N"), CellValue(), CellValue::text("Result")});
    for (int i = 0; i < rows; ++i)
        log.appendRow(row(i));
    workbook.createSheet(QStringLiteral("Note")).appendRow({CellValue::text("small")});
    return workbook.encode();
}

struct StoredPart {
    QByteArray compressed;
    SegmentedWorksheet layout;
};

StoredPart storedPart(const QByteArray& archive) {
    const ZipReader zip(archive);
    const int index = zip.indexOf(kPart);
    const std::optional<QByteArray> field = zip.extraField(index, detail::kSegmentsFieldId);
    const std::optional<SegmentedWorksheet> layout = field ? SegmentedWorksheet::fromField(*field) : std::nullopt;
    return {zip.readStored(index).value_or(QByteArray()), layout.value_or(SegmentedWorksheet())};
}

QByteArray rowsSegment(const StoredPart& part) {
    qsizetype at = 0;
    for (int i = 0; i < SegmentedWorksheet::Rows; ++i)
        at += part.layout.segments[size_t(i)].compressedSize;
    return part.compressed.mid(at, part.layout.segments[SegmentedWorksheet::Rows].compressedSize);
}

QByteArray appended(const QByteArray& bytes, const QList<QList<CellValue>>& rows, int* rowCount = nullptr) {
    Workbook workbook = Workbook::fromBytes(bytes, Workbook::CellReading::OnDemand);
    Sheet* log = workbook.sheet(QStringLiteral("Log"));
    if (rowCount)
        *rowCount = log->rowCount();
    for (const QList<CellValue>& cells : rows)
        log->appendRow(cells);
    return workbook.encode();
}

}  // namespace

TEST(XlsxSegments, RowsAreJoinedToTheStoredSegmentsAndReadAsAFullRewrite) {
    const int rows = 3000;
    const QByteArray first = bigWorkbook(rows);
    const StoredPart stored = storedPart(first);
    ASSERT_GT(stored.layout.segments[SegmentedWorksheet::Rows].compressedSize, 0u) << "written in segments";
    EXPECT_EQ(stored.layout.rowCount, rows + 1);

    int rowCount = 0;
    const QByteArray second = appended(first, {row(rows), row(rows + 1)}, &rowCount);
    EXPECT_EQ(rowCount, rows + 1) << "the rows are known without reading the sheet";
    // Another sheet changed in between: the large part is copied as stored, still described.
    Workbook noted = Workbook::fromBytes(second, Workbook::CellReading::OnDemand);
    noted.sheet(QStringLiteral("Note"))->setCell(1, 0, CellValue::text("changed"));
    const QByteArray third = appended(noted.encode(), {row(rows + 2)});

    const StoredPart last = storedPart(third);
    EXPECT_TRUE(last.compressed.startsWith(stored.compressed.first(stored.layout.segments[0].compressedSize)));
    EXPECT_TRUE(rowsSegment(last).startsWith(rowsSegment(stored))) << "the stored rows are not deflated again";

    // The same cells as a workbook written whole with those rows; the dimension follows them.
    Workbook expected = Workbook::fromBytes(first);
    for (int i : {rows, rows + 1, rows + 2})
        expected.sheet(QStringLiteral("Log"))->appendRow(row(i));
    const Workbook read = Workbook::fromBytes(third);
    EXPECT_EQ(read.sheet(QStringLiteral("Log"))->rows(), expected.sheet(QStringLiteral("Log"))->rows());
    EXPECT_EQ(read.sheet(QStringLiteral("Note"))->cell(1, 0), CellValue::text("changed"));
    EXPECT_TRUE(readZipPart(third, kPart).value().contains("<dimension ref=\"A1:D3004\"/>"));

    if (!vexa::office::test::haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("joined.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(third);
    file.close();
    // Python's zipfile checks each entry's CRC as it reads.
    const std::optional<QByteArray> out = vexa::office::test::runPython(
        QStringLiteral("import openpyxl, sys\n"
                       "ws = openpyxl.load_workbook(sys.argv[1])['Log']\n"
                       "print(ws.max_row, ws.cell(3004, 1).value, ws.cell(3004, 2).value)\n"),
        {path});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->trimmed(), QStringLiteral("3004 2026-01-05 09:3002 \u00e9t\u00e9 3002").toUtf8());
}

TEST(XlsxSegments, DamageAnywhereInTheStoredPartIsReportedNotCarried) {
    const QByteArray first = bigWorkbook(3000);
    const StoredPart stored = storedPart(first);
    qsizetype at = 0;
    for (int segment = 0; segment < SegmentedWorksheet::SegmentCount; ++segment) {
        SCOPED_TRACE(segment);
        const quint32 size = stored.layout.segments[size_t(segment)].compressedSize;
        QByteArray damaged = first;
        const qsizetype where = first.indexOf(stored.compressed) + at + size / 2;
        damaged[where] = char(damaged[where] ^ 0x24);
        at += size;
        Workbook workbook = Workbook::fromBytes(damaged, Workbook::CellReading::OnDemand);
        workbook.sheet(QStringLiteral("Log"))->appendRow(row(1));
        EXPECT_THROW(workbook.encode(), WorkbookError);
    }
}

// Rows appended to a workbook read on demand are joined to the stored rows as they are.
TEST(XlsxSegments, AppendedRowsAreJoinedWithoutDeflatingTheStoredRowsAgain) {
    const int rows = 3000;
    const QByteArray first = bigWorkbook(rows);
    const StoredPart stored = storedPart(first);
    const StoredPart joined = storedPart(appended(first, {row(rows), row(rows + 1)}));
    EXPECT_TRUE(rowsSegment(joined).startsWith(rowsSegment(stored))) << "the stored rows are not deflated again";
}

// The traffic send asks the row count to place its heading: the count comes from the segments'
// description, so the sheet stays unread and its rows are still joined.
TEST(XlsxSegments, AskingTheRowCountFirstStillJoinsTheStoredRows) {
    const int rows = 3000;
    const QByteArray first = bigWorkbook(rows);
    const StoredPart stored = storedPart(first);
    int rowCount = 0;
    const StoredPart joined = storedPart(appended(first, {row(rows), row(rows + 1)}, &rowCount));
    EXPECT_EQ(rowCount, rows + 1);
    EXPECT_TRUE(rowsSegment(joined).startsWith(rowsSegment(stored))) << "the stored rows are not deflated again";
}

// A large sheet is deflated as it is written, a few hundred kilobytes at a time, into output
// pieces: the bytes and their description are those of the part written whole and then deflated.
TEST(XlsxSegments, ALargeSheetDeflatedAsItIsWrittenIsThePartWrittenWhole) {
    using namespace vexa::office::detail;
    const Workbook workbook = Workbook::fromBytes(bigWorkbook(20000));
    const Sheet& log = *workbook.sheet(QStringLiteral("Log"));
    const QString main = QString::fromLatin1(ns::kMain), rels = QString::fromLatin1(ns::kRelationships);

    WorksheetPlaces whole;
    const QByteArray xml = SheetCodec::writeWorksheet(log, main, rels, &whole);
    ASSERT_GT(xml.size(), 4 * 256 * 1024) << "handed over several times";
    const std::optional<CompressedEntry> expected =
        compressSegmented(xml, whole.dimensionBegin, whole.dimensionEnd, whole.rowsEnd, whole.figures, 1);
    ASSERT_TRUE(expected);

    SegmentedDeflater deflater(1, 0);
    WorksheetPlaces streamed;
    EXPECT_TRUE(SheetCodec::writeWorksheet(log, main, rels, &streamed, &deflater).isEmpty());
    const std::optional<CompressedEntry> entry = deflater.take(streamed.figures);
    ASSERT_TRUE(entry);
    EXPECT_GT(entry->pieces.size(), 1);
    const auto joined = [](const CompressedEntry& e) { return e.pieces.isEmpty() ? e.data : e.pieces.join(); };
    EXPECT_EQ(joined(*entry), joined(*expected));
    EXPECT_EQ(entry->crc, expected->crc);
    EXPECT_EQ(entry->size, xml.size());
    EXPECT_EQ(streamed.figures.toField(), whole.figures.toField());
    EXPECT_EQ(streamed.rowsEnd, whole.rowsEnd);
}
