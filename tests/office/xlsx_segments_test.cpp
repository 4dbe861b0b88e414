// A large worksheet we write is stored in deflate segments, so that rows appended to it later are
// joined to its stored bytes: nothing it holds is inflated or deflated again, and the result reads
// as a full rewrite would, in our reader and in openpyxl.

#include "office/deflate_segments.h"
#include "office/xlsx_package.h"
#include "office/xlsx_workbook.h"
#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <latch>

#include <zip.h>
#include <zlib.h>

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
    const std::optional<SegmentedWorksheet> layout =
        field ? SegmentedWorksheet::fromField(*field) : std::nullopt;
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

// The entry as libzip reads it, which checks its CRC; nullopt when it cannot.
std::optional<QByteArray> libzipRead(const QByteArray& archive, const QString& name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(source);
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, name.toUtf8().constData(), 0, &st) == 0) {
        if (zip_file_t* file = zip_fopen(zip, name.toUtf8().constData(), 0)) {
            QByteArray read(qsizetype(st.size) + 1, '\0');
            const zip_int64_t n = zip_fread(file, read.data(), zip_uint64_t(read.size()));
            if (n == zip_int64_t(st.size) && zip_fclose(file) == 0)
                bytes = read.first(n);
        }
    }
    zip_discard(zip);
    return bytes;
}

// Raw deflate inflated with zlib; nullopt when it is not one whole stream.
std::optional<QByteArray> inflated(const QByteArray& compressed, qsizetype size) {
    QByteArray out(size + 1, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    out.resize(qsizetype(z.total_out));
    inflateEnd(&z);
    return whole ? std::optional<QByteArray>(out) : std::nullopt;
}

quint32 crcOf(QByteArrayView bytes) {
    return quint32(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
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
    EXPECT_TRUE(
        last.compressed.startsWith(stored.compressed.first(stored.layout.segments[0].compressedSize)));
    EXPECT_TRUE(rowsSegment(last).startsWith(rowsSegment(stored)))
        << "the stored rows are not deflated again";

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
    EXPECT_TRUE(rowsSegment(joined).startsWith(rowsSegment(stored)))
        << "the stored rows are not deflated again";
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
    EXPECT_TRUE(rowsSegment(joined).startsWith(rowsSegment(stored)))
        << "the stored rows are not deflated again";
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
    const auto joined = [](const CompressedEntry& e) {
        return e.pieces.isEmpty() ? e.data : e.pieces.join();
    };
    EXPECT_EQ(joined(*entry), joined(*expected));
    EXPECT_EQ(entry->crc, expected->crc);
    EXPECT_EQ(entry->size, xml.size());
    EXPECT_EQ(streamed.figures.toField(), whole.figures.toField());
    EXPECT_EQ(streamed.rowsEnd, whole.rowsEnd);
}

// The rows of a large part are cut at fixed places and deflated on several threads: the bytes
// depend on the part alone, never on how it is fed, and still make one stream whose segments are
// described as they lie.
TEST(XlsxSegments, RowsDeflatedInPiecesGiveTheSameBytesHoweverTheyAreFed) {
    using namespace vexa::office::detail;
    constexpr qsizetype piece = SegmentedDeflater::kRowPieceBytes;
    const QByteArray head = "<worksheet><dimension ref=\"", dimension = "A1:C9",
                     tail = "</sheetData></worksheet>";
    const auto rowsOf = [](qsizetype size) {
        QByteArray rows = "\"/><sheetData>";
        for (int r = 0; rows.size() < size; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c><v>" +
                    QByteArray::number(r * 7919 % 100003) + "</v></c></row>";
        return rows.first(size);
    };
    for (const qsizetype rowsSize : {qsizetype(3000), 2 * piece, 2 * piece + 12345}) {
        SCOPED_TRACE(rowsSize);
        const QByteArray xml = head + dimension + rowsOf(rowsSize) + tail;
        const qsizetype dimensionEnd = head.size() + dimension.size(), rowsEnd = dimensionEnd + rowsSize;
        SegmentedWorksheet wholeLayout;
        const std::optional<CompressedEntry> whole =
            compressSegmented(xml, head.size(), dimensionEnd, rowsEnd, wholeLayout, 1);
        ASSERT_TRUE(whole);
        const QByteArray expected = whole->pieces.join();

        for (const qsizetype feedSize : {qsizetype(4093), piece - 1, xml.size()}) {
            SCOPED_TRACE(feedSize);
            SegmentedDeflater deflater(1, 0);
            qsizetype from = 0;
            for (const qsizetype cut : {head.size(), dimensionEnd, rowsEnd, xml.size()}) {
                for (; from < cut; from += std::min(feedSize, cut - from))
                    ASSERT_TRUE(
                        deflater.feed(QByteArrayView(xml).sliced(from, std::min(feedSize, cut - from))));
                ASSERT_TRUE(deflater.endSegment());
            }
            SegmentedWorksheet layout;
            const std::optional<CompressedEntry> entry = deflater.take(layout);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->pieces.join(), expected);
            EXPECT_EQ(layout.toField(), wholeLayout.toField());
        }

        EXPECT_EQ(inflated(expected, xml.size()), xml);
        EXPECT_EQ(whole->crc, crcOf(xml));
        qsizetype at = 0, inflatedAt = 0;
        for (const DeflateSegment& segment : wholeLayout.segments) {
            EXPECT_EQ(segment.compressedCrc,
                      crcOf(QByteArrayView(expected).sliced(at, segment.compressedSize)));
            EXPECT_EQ(segment.crc, crcOf(QByteArrayView(xml).sliced(inflatedAt, segment.size)));
            at += segment.compressedSize;
            inflatedAt += segment.size;
        }
        EXPECT_EQ(at, expected.size());
    }
}

// A sheet whose rows were deflated in pieces takes appended rows in place like any other, and
// other readers read it and check its CRC.
TEST(XlsxSegments, ASheetDeflatedInPiecesTakesAppendedRowsInPlace) {
    const int rows = 12000;
    const QByteArray first = bigWorkbook(rows);
    const StoredPart stored = storedPart(first);
    ASSERT_GT(stored.layout.segments[SegmentedWorksheet::Rows].size,
              quint32(2 * detail::SegmentedDeflater::kRowPieceBytes));
    EXPECT_EQ(libzipRead(first, kPart), readZipPart(first, kPart));

    const QByteArray second = appended(first, {row(rows), row(rows + 1)});
    EXPECT_TRUE(rowsSegment(storedPart(second)).startsWith(rowsSegment(stored))) << "joined, not rewritten";
    Workbook expected = Workbook::fromBytes(first);
    for (int i : {rows, rows + 1})
        expected.sheet(QStringLiteral("Log"))->appendRow(row(i));
    EXPECT_EQ(Workbook::fromBytes(second).sheet(QStringLiteral("Log"))->rows(),
              expected.sheet(QStringLiteral("Log"))->rows());
    const std::optional<QByteArray> xml = libzipRead(second, kPart);
    ASSERT_TRUE(xml);
    EXPECT_TRUE(xml->contains("<dimension ref=\"A1:D12003\"/>"));
}

// The app saves workbooks on pool threads: a save must finish even when every other pool thread
// is busy waiting, so no piece may wait for a free thread.
TEST(XlsxSegments, AWorkbookSavedFromASaturatedPoolIsWrittenAndTheSame) {
    Workbook workbook;
    Sheet& log = workbook.createSheet(QStringLiteral("Log"));
    for (int i = 0; i < 12000; ++i)
        log.appendRow(row(i));
    const QByteArray expected = workbook.encode();

    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    std::latch allBusy(threads);
    QSemaphore release;
    QList<QFuture<void>> blocked;
    for (int i = 0; i + 1 < threads; ++i)
        blocked.append(QtConcurrent::run(pool, [&allBusy, &release] {
            allBusy.count_down();
            release.acquire();
        }));
    QFuture<QByteArray> saved = QtConcurrent::run(pool, [&allBusy, &release, &workbook, threads] {
        allBusy.arrive_and_wait();
        QByteArray bytes = workbook.encode();
        release.release(threads - 1);
        return bytes;
    });
    EXPECT_EQ(saved.result(), expected);
    for (QFuture<void>& future : blocked)
        future.waitForFinished();
    EXPECT_EQ(Workbook::fromBytes(expected).sheet(QStringLiteral("Log"))->rowCount(), 12000);
}

namespace {

// `archive` with the entry `name` replaced by `data` the way a script or another library does it:
// every other entry, and this entry's extra fields, kept as they were.
QByteArray rewrittenByPython(const QByteArray& archive, const QString& name, const QByteArray& data) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.xlsx")),
                  part = dir.filePath(QStringLiteral("part.xml")),
                  out = dir.filePath(QStringLiteral("out.xlsx"));
    for (const auto& [path, bytes] : {std::pair{in, archive}, std::pair{part, data}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    const std::optional<QByteArray> done = vexa::office::test::runPython(
        QStringLiteral("import sys, zipfile\n"
                       "src, name, part, dst = sys.argv[1:]\n"
                       "with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w') as zout:\n"
                       "    for item in zin.infolist():\n"
                       "        data = open(part, 'rb').read() if item.filename == name else zin.read(item)\n"
                       "        zout.writestr(item, data)\n"),
        {in, name, part, out});
    QFile file(out);
    return done && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray rewrittenByLibzip(const QByteArray& archive, const QString& name, const QByteArray& data) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size())
        return {};
    file.close();
    int error = 0;
    zip_t* zip = zip_open(path.toUtf8().constData(), 0, &error);
    if (!zip)
        return {};
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), 0);
    zip_source_t* source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
    if (index < 0 || !source || zip_file_replace(zip, zip_uint64_t(index), source, 0) != 0) {
        zip_source_free(source);
        zip_discard(zip);
        return {};
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return {};
    }
    QFile written(path);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

}  // namespace

// Another program that rewrites the large sheet may keep our description of its segments as it
// was: its row count (which places the traffic heading) and its segments describe rows that are
// gone, and are not taken.
TEST(XlsxSegments, ADescriptionKeptByAnotherWriterIsNotTakenForTheRewrittenRows) {
    const QByteArray first = bigWorkbook(3000);
    // The sheet as a workbook of fewer rows writes it; still large, so it is read on demand.
    const QByteArray fewer = readZipPart(bigWorkbook(2000), kPart).value();
    const struct {
        const char* writer;
        QByteArray (*rewrite)(const QByteArray&, const QString&, const QByteArray&);
    } writers[] = {{"python zipfile", rewrittenByPython}, {"libzip", rewrittenByLibzip}};
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        const QByteArray rewritten = w.rewrite(first, kPart, fewer);
        ASSERT_FALSE(rewritten.isEmpty());
        const ZipReader zip(rewritten);
        ASSERT_TRUE(zip.extraField(zip.indexOf(kPart), detail::kSegmentsFieldId)) << "the field was kept";

        int rowCount = 0;
        const QByteArray more = appended(rewritten, {row(2000)}, &rowCount);
        EXPECT_EQ(rowCount, 2001) << "the rows as the part holds them now";
        const Workbook read = Workbook::fromBytes(more);
        const Sheet& log = *read.sheet(QStringLiteral("Log"));
        EXPECT_EQ(log.rowCount(), 2002);
        EXPECT_EQ(log.rows().at(2001), row(2000)) << "the new row follows the rows there are";
    }
}
