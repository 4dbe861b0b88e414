#include "tests/office/office_test_util.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <zip.h>

using namespace vexa::office;

namespace {

QByteArray documentXml() {
    QByteArray xml = "<w:document>";
    for (int i = 0; i < 2000; ++i)
        xml += "<w:p>paragraph " + QByteArray::number(i * 7919 % 10007) + "</w:p>";
    return xml + "</w:document>";
}

const QList<QPair<QString, QByteArray>> kDocxParts = {
    {QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
    {QStringLiteral("_rels/.rels"), QByteArray("<Relationships/>")},
    {QStringLiteral("word/document.xml"), documentXml()},
    {QStringLiteral("docProps/core.xml"), QByteArray()},
    {QStringLiteral("word/media/image1.png"), QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11)},
};

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

}  // namespace

TEST(ZipPackage, WritesPartsInOrderAndReadsThemBack) {
    const QByteArray zip = writeZipPackage(kDocxParts);
    ASSERT_FALSE(zip.isEmpty());

    // The archive's own index, as libzip sees it, follows the given order.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(zip_get_num_entries(archive, 0), kDocxParts.size());
    for (int i = 0; i < kDocxParts.size(); ++i) {
        EXPECT_EQ(QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)), kDocxParts[i].first);
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        if (kDocxParts[i].second.size() > 1000) {
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
        }
    }
    zip_discard(archive);
    zip_error_fini(&error);

    QTemporaryDir dir;
    const QString path = writeFile(dir, "doc.docx", zip);
    for (const auto& [name, data] : kDocxParts) {
        EXPECT_EQ(readZipPart(zip, name), std::optional<QByteArray>(data)) << name.toStdString();
        EXPECT_EQ(readZipPart(path, name), std::optional<QByteArray>(data)) << name.toStdString();
    }
    EXPECT_EQ(readZipPart(zip, QStringLiteral("WORD/Document.xml")), kDocxParts[2].second)
        << "part names are case-insensitive";
    EXPECT_FALSE(readZipPart(zip, QStringLiteral("word/missing.xml")));
    EXPECT_FALSE(
        readZipPart(dir.filePath(QStringLiteral("absent.docx")), QStringLiteral("word/document.xml")));

    EXPECT_TRUE(writeZipPackage({{QString(), "x"}}).isEmpty()) << "a part needs a name";
    EXPECT_TRUE(writeZipPackage({{QStringLiteral("a.xml"), "1"}, {QStringLiteral("a.xml"), "2"}}).isEmpty());
}

TEST(ZipPackage, OnlyIntactPackagesWithTheirRequiredPartsAreReadable) {
    const QByteArray zip = writeZipPackage(kDocxParts);
    const QStringList required = {QStringLiteral("word/document.xml"), QStringLiteral("[Content_Types].xml")};
    EXPECT_TRUE(isReadablePackage(zip, required));
    EXPECT_TRUE(isReadablePackage(zip));
    EXPECT_FALSE(isReadablePackage(zip, {QStringLiteral("word/styles.xml")}));

    for (qsizetype cut : {qsizetype(0), qsizetype(10), zip.size() / 2, zip.size() - 30, zip.size() - 1})
        EXPECT_FALSE(isReadablePackage(zip.left(cut), required)) << "truncated to " << cut;

    // A damaged byte inside the deflated document: the archive opens, the part does not decompress.
    QByteArray damaged = zip;
    const qsizetype documentData = damaged.indexOf("word/document.xml") + 17 + 200;
    damaged[documentData] = char(damaged[documentData] ^ 0x55);
    EXPECT_FALSE(isReadablePackage(damaged, required));

    EXPECT_FALSE(isReadablePackage(QByteArray("plain text")));
    EXPECT_FALSE(isReadablePackage(QByteArray()));

    QTemporaryDir dir;
    EXPECT_TRUE(isReadablePackage(writeFile(dir, "ok.docx", zip), required));
    EXPECT_FALSE(isReadablePackage(writeFile(dir, "cut.docx", zip.left(zip.size() - 5)), required));
    EXPECT_FALSE(isReadablePackage(dir.filePath(QStringLiteral("absent.docx"))));
}

namespace {

qint64 compressedSize(const QByteArray& zip, const char* name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return -1;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    const qint64 size = zip_stat(archive, name, 0, &st) == 0 ? qint64(st.comp_size) : -1;
    zip_discard(archive);
    return size;
}

}  // namespace

TEST(ZipPackage, UnchangedEntriesOfTheSourceAreCopiedAsStored) {
    // Deflated harder than the copy below would: a copied entry keeps the source's compressed size.
    const QByteArray body = documentXml();
    const QByteArray source =
        writeZipPackage({{QStringLiteral("a.xml"), "<a/>"}, {QStringLiteral("body.xml"), body}}, 9);
    const qint64 stored = compressedSize(source, "body.xml");
    const qint64 fresh = compressedSize(writeZipPackage({{QStringLiteral("body.xml"), body}}, 1), "body.xml");
    ASSERT_GT(stored, 0);
    ASSERT_NE(stored, fresh);

    const QByteArray copied = writeZipPackage(
        {{QStringLiteral("body.xml"), body, 1}, {QStringLiteral("b.xml"), "<b/>", -1}}, 1, source);
    EXPECT_EQ(compressedSize(copied, "body.xml"), stored);
    EXPECT_EQ(readZipPart(copied, QStringLiteral("body.xml")), std::optional<QByteArray>(body));
    EXPECT_EQ(readZipPart(copied, QStringLiteral("b.xml")), std::optional<QByteArray>("<b/>"));

    // An entry the source does not have is deflated from the bytes given.
    const QByteArray fallback = writeZipPackage({{QStringLiteral("body.xml"), body, 7}}, 1, source);
    EXPECT_EQ(compressedSize(fallback, "body.xml"), fresh);
    EXPECT_EQ(readZipPart(fallback, QStringLiteral("body.xml")), std::optional<QByteArray>(body));
}

TEST(ZipPackage, PartsReadWholeWhateverTheirStatedSize) {
    // Larger than the first piece of the read buffer, and hard to compress.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    quint32 state = 1;
    for (char& byte : big)
        byte = char((state = state * 1664525u + 1013904223u) >> 24);
    const QByteArray zip =
        writeZipPackage({{QStringLiteral("big.bin"), big}, {QStringLiteral("small"), "12345"}});
    const ZipReader reader(zip);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.read(0), big);
    EXPECT_EQ(reader.read(1), QByteArray("12345"));

    // A part that states half a gigabyte but holds five bytes is refused, not read short.
    QByteArray claims = writeZipPackage({{QStringLiteral("small"), "12345"}});
    const qsizetype central = claims.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    for (const qsizetype sizeField : {qsizetype(22), central + 24})
        claims.replace(sizeField, 4, QByteArray("\x00\x00\x00\x20", 4));
    const ZipReader claiming(claims);
    ASSERT_TRUE(claiming.isOpen());
    EXPECT_EQ(claiming.entrySize(0), qint64(0x20000000));
    EXPECT_EQ(claiming.read(0), std::nullopt);
}

// A large entry is inflated whole at once; one whose bytes do not inflate to exactly the size and
// CRC its records state is still refused, as a read piece by piece refuses it.
TEST(ZipPackage, ALargeEntryReadsOnlyAsItsRecordsStateIt) {
    QByteArray big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big +=
            "<row r=\"" + QByteArray::number(i) + "\"><c><v>" + QByteArray::number(i * 7) + "</v></c></row>";
    const QByteArray zip = writeZipPackage({{QStringLiteral("big.xml"), big}});
    ASSERT_EQ(ZipReader(zip).read(0), big);
    ASSERT_TRUE(ZipReader(zip).storedView(0)) << "the entry must take the whole-buffer inflate";
    const qsizetype central = zip.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    // The compressed bytes follow the local header, its name and its extra field.
    const qsizetype dataBegin = 30 + qFromLittleEndian<quint16>(zip.constData() + 26) +
                                qFromLittleEndian<quint16>(zip.constData() + 28);
    // A field of the local header and its copy in the central directory, with `delta` added.
    const auto changed = [&](qsizetype local, qsizetype inCentral, int delta) {
        QByteArray damaged = zip;
        for (const qsizetype at : {local, central + inCentral}) {
            const quint32 value = qFromLittleEndian<quint32>(damaged.constData() + at) + quint32(delta);
            qToLittleEndian(value, damaged.data() + at);
        }
        return damaged;
    };
    QByteArray flipped = zip;
    const qsizetype middle = dataBegin + (central - dataBegin) / 2;
    flipped[middle] = char(flipped[middle] ^ 0x10);
    const QList<QPair<const char*, QByteArray>> cases = {
        {"a CRC that is not the bytes'", changed(14, 16, 1)},
        {"a size one byte short", changed(22, 24, -1)},
        {"a size one byte over", changed(22, 24, 1)},
        {"a damaged byte in the middle", flipped},
    };
    for (const auto& [what, damaged] : cases) {
        SCOPED_TRACE(what);
        const ZipReader reader(damaged);
        ASSERT_TRUE(reader.isOpen());
        EXPECT_EQ(reader.read(0), std::nullopt);
    }
}

// A large entry joined to is used where it lies in the archive: the bytes placed from the
// archive's own records are those libzip reads, archive comment or not.
TEST(ZipPackage, StoredBytesArePlacedInTheArchiveAsLibzipReadsThem) {
    const QByteArray plain = writeZipPackage(kDocxParts);
    QByteArray commented = plain;
    commented.chop(2);
    commented += QByteArray("\x07\x00", 2) + "comment";
    for (const QByteArray& zip : {plain, commented}) {
        const ZipReader reader(zip);
        ASSERT_TRUE(reader.isOpen());
        for (int i = 0; i < reader.entryCount(); ++i) {
            SCOPED_TRACE(i);
            const std::optional<QByteArrayView> view = reader.storedView(i);
            ASSERT_TRUE(view);
            EXPECT_EQ(view->toByteArray(), reader.readStored(i).value());
            EXPECT_GE(view->data(), zip.constData()) << "not a copy";
            EXPECT_LE(view->data() + view->size(), zip.constData() + zip.size());
        }
    }
    // Records that do not add up are not guessed at.
    const ZipReader reader(plain);
    EXPECT_EQ(reader.storedView(reader.entryCount()), std::nullopt);
    EXPECT_EQ(reader.storedView(-1), std::nullopt);
}
