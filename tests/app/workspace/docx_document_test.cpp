// The DOCX writer and plain-text reader shared by saved sessions and the project guide.

#include "app/workspace/docx_document.h"
#include "app/kit/service_error.h"
#include "office/zip_package.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace vexa::app;

namespace {

const QString kDeclaration = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");

QString partText(const QByteArray& package, const QString& name) {
    const std::optional<QByteArray> bytes = vexa::office::readZipPart(package, name);
    return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("<missing %1>").arg(name);
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

}  // namespace

TEST(DocxDocument, EscapesMarkupAndReplacesWhatXmlCannotCarry) {
    const struct {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral(R"(a & b < c > d "e" 'f')"),
         QStringLiteral("a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {QStringLiteral("tab\tlf\ncr\r"), QStringLiteral("tab\tlf\ncr\r")},
        {QStringLiteral("bell\u0007nul") + QChar(0) + QStringLiteral("x"),
         QStringLiteral("bell\uFFFDnul\uFFFDx")},
        {QStringLiteral("\uFFFE\uFFFF"), QStringLiteral("\uFFFD\uFFFD")},
        {QStringLiteral("😀 中文"), QStringLiteral("😀 中文")},
        {QString(QChar(0xD83D)) + QStringLiteral("x") + QChar(0xDE00), QStringLiteral("\uFFFDx\uFFFD")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocxDocument::escape(c.text), c.escaped) << c.text.toStdString();
}

TEST(DocxDocument, PackageHasTheSevenPartsInOrderEachOneLine) {
    DocxDocument doc(
        QStringLiteral(R"(<w:style w:type="paragraph" w:styleId="X"><w:name w:val="X"/></w:style>)"));
    doc.addParagraph(QStringLiteral("Head & <shoulders>"), QStringLiteral("X"));
    doc.addParagraph(QStringLiteral(" plain "));
    // Local 09:30:15.123 at UTC+02:00 is 07:30:15.123 UTC.
    const QDateTime created(QDate(2026, 3, 5), QTime(9, 30, 15, 123), QTimeZone(2 * 3600));
    const QByteArray package = doc.package(QStringLiteral("T \"1\" & 2"), created);

    const vexa::office::ZipReader reader(package, true);
    ASSERT_TRUE(reader.isOpen());
    QStringList names;
    for (int i = 0; i < reader.entryCount(); ++i)
        names.append(reader.entryName(i));
    EXPECT_EQ(names, (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                  QStringLiteral("word/document.xml"), QStringLiteral("word/styles.xml"),
                                  QStringLiteral("word/_rels/document.xml.rels"),
                                  QStringLiteral("docProps/core.xml"), QStringLiteral("docProps/app.xml")}));
    for (const QString& name : names) {
        const QString text = partText(package, name);
        EXPECT_TRUE(text.startsWith(kDeclaration + QLatin1Char('<'))) << name.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << name.toStdString();
    }

    const QString types = partText(package, QStringLiteral("[Content_Types].xml")).mid(kDeclaration.size());
    EXPECT_EQ(
        types,
        QStringLiteral(
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
            R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
            R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
            R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
            R"(</Types>)"));
    EXPECT_EQ(
        partText(package, QStringLiteral("_rels/.rels")).mid(kDeclaration.size()),
        QStringLiteral(
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
            R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
            R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
            R"(</Relationships>)"));
    EXPECT_EQ(
        partText(package, QStringLiteral("word/_rels/document.xml.rels")).mid(kDeclaration.size()),
        QStringLiteral(
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
            R"(</Relationships>)"));
    EXPECT_EQ(
        partText(package, QStringLiteral("word/document.xml")).mid(kDeclaration.size()),
        QStringLiteral(
            R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
            R"(<w:p><w:pPr><w:pStyle w:val="X"/></w:pPr><w:r><w:t xml:space="preserve">Head &amp; &lt;shoulders&gt;</w:t></w:r></w:p>)"
            R"(<w:p><w:r><w:t xml:space="preserve"> plain </w:t></w:r></w:p>)"
            R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>)"
            R"(</w:body></w:document>)"));
    EXPECT_EQ(partText(package, QStringLiteral("word/styles.xml")).mid(kDeclaration.size()),
              QStringLiteral(
                  R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                  R"(<w:style w:type="paragraph" w:styleId="X"><w:name w:val="X"/></w:style></w:styles>)"));
    EXPECT_EQ(
        partText(package, QStringLiteral("docProps/core.xml")).mid(kDeclaration.size()),
        QStringLiteral(
            R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
            R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
            R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
            R"(<dc:title>T &quot;1&quot; &amp; 2</dc:title><dc:creator>VexaAI</dc:creator>)"
            R"(<dcterms:created xsi:type="dcterms:W3CDTF">2026-03-05T07:30:15.123Z</dcterms:created>)"
            R"(</cp:coreProperties>)"));
    EXPECT_EQ(
        partText(package, QStringLiteral("docProps/app.xml")).mid(kDeclaration.size()),
        QStringLiteral(
            R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
            R"(<Application>VexaAI</Application></Properties>)"));
}

TEST(DocxDocument, PlainTextOfBodies) {
    const struct {
        const char* xml;
        QString text;
    } cases[] = {
        {"<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></w:r></w:p>", QStringLiteral("a\nb")},
        {"<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:tab  \n/><w:br/>c<w:br />d</w:r></w:p>",
         QStringLiteral("a\tb\t\nc\nd")},
        // A tab stop and a page break carry attributes: they are layout, not text.
        {"<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>x</w:t>"
         "<w:br w:type=\"page\"/><w:t>y</w:t></w:r></w:p>",
         QStringLiteral("xy")},
        {"<w:p><w:t>&lt;a&gt; &quot;q&quot; &apos;s&apos; &amp;lt; &#65;</w:t></w:p>",
         QStringLiteral("<a> \"q\" 's' &lt; &#65;")},
        {"<w:p><w:t>a</w:t></w:p><w:p/><w:p/><w:p/><w:p w:rsidR=\"1\"/><w:p><w:t>b</w:t></w:p>",
         QStringLiteral("a\n\nb")},
        {"<w:p><w:t>a</w:t></w:p><w:p/><w:p><w:pPr/><w:t>b</w:t></w:p>", QStringLiteral("a\n\nb")},
        {"<?xml version=\"1.0\"?><w:document><w:body><w:p><w:t xml:space=\"preserve\">  x  </w:t></w:p>"
         "<w:sectPr><w:pgSz/></w:sectPr></w:body></w:document>",
         QStringLiteral("x")},
        {"<w:p><w:t>bad \xff\xfe byte</w:t></w:p>", QStringLiteral("bad \uFFFD\uFFFD byte")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocxDocument::plainText(QByteArray(c.xml)), c.text) << c.xml;
}

TEST(DocxDocument, WrittenParagraphsReadBackLineForLine) {
    QTemporaryDir dir;
    const QStringList lines{QStringLiteral("Title <&> \"quoted\" 'single'"),
                            QStringLiteral("&amp; stays literal"), QStringLiteral("中文 عربي 😀"),
                            QStringLiteral("tab\there")};
    DocxDocument doc(QString{});
    for (const QString& line : lines)
        doc.addParagraph(line);
    const QString path =
        writeFile(dir, QStringLiteral("round.docx"), doc.package(QStringLiteral("t"), QDateTime()));
    EXPECT_EQ(DocxDocument::readText(path), lines.join(QLatin1Char('\n')));
}

TEST(DocxDocument, ReadsDocumentsMadeByPythonDocx) {
    // Made by tools/fixtures/make_session_document_fixtures.py.
    const QString path =
        vexa::test::sourceDir() +
        QStringLiteral("/tests/app/workspace/fixtures/session_documents/python_docx_made.docx");
    EXPECT_EQ(DocxDocument::readText(path), QStringLiteral("Weekly review\n"
                                                           "Chat #: 42\n"
                                                           "Plain bold & <tags> \"quoted\" 'single' &amp;\n"
                                                           "Col A\tCol B\n"
                                                           "Line one\nLine two\n"
                                                           "Tab stop only\n"
                                                           "\n"
                                                           "After blanks\n"
                                                           "\n"
                                                           "r1c1\nr1c2\nr2c1\nr2c2\n"
                                                           "中文 عربي 😀"));
}

TEST(DocxDocument, FilesThatAreNotDocumentsSayWhy) {
    QTemporaryDir dir;
    DocxDocument doc(QString{});
    doc.addParagraph(QStringLiteral("x"));
    const QByteArray good = doc.package(QStringLiteral("t"), QDateTime());
    const QByteArray noBody =
        vexa::office::writeZipPackage({{QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
                                       {QStringLiteral("word/styles.xml"), "<x/>"}});
    // A body part whose stored bytes no longer match their CRC. Noise does not compress, so
    // deflate keeps it as written and a byte of it can be found and changed.
    QByteArray noise(4000, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& b : noise) {
        seed = seed * 1103515245u + 12345u;
        b = char(seed >> 24);
    }
    QByteArray damagedBody = vexa::office::writeZipPackage({{QStringLiteral("word/document.xml"), noise}});
    const qsizetype at = damagedBody.indexOf(noise.mid(2000, 32));
    ASSERT_GT(at, 0);
    damagedBody[at] = char(~damagedBody[at]);

    const struct {
        const char* name;
        QByteArray bytes;
        QString messageStart;
    } cases[] = {
        {"empty.docx", QByteArray(), QStringLiteral("The file ")},
        {"text.docx", QByteArray("just some notes\n"), QStringLiteral("The file ")},
        {"truncated.docx", good.left(good.size() / 2), QStringLiteral("The DOCX ")},
        {"nobody.docx", noBody, DocxDocument::kNoBodyMessage},
        {"crc.docx", damagedBody, QStringLiteral("The DOCX ")},
    };
    for (const auto& c : cases) {
        const QString path = writeFile(dir, QString::fromLatin1(c.name), c.bytes);
        try {
            DocxDocument::readText(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const DocxFormatError& e) {
            EXPECT_TRUE(e.message().startsWith(c.messageStart))
                << c.name << ": " << e.message().toStdString();
        }
    }
    EXPECT_THROW(DocxDocument::readText(dir.filePath(QStringLiteral("missing.docx"))), FileSystemError);
}
