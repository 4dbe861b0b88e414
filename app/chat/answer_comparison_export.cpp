#include "app/chat/answer_comparison_export.h"

#include "app/chat/judge_texts.h"

#include "app/chat/answer_addresses.h"
#include "app/chat/chat_center_texts.h"
#include "app/kit/app_language.h"
#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/workspace/docx_document.h"
#include "office/zip_package.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vexa::app {

namespace {

QString label(const QString& language, const char* which) {
    const QString key = QString::fromLatin1(which);
    if (key == u"outcome")
        return AppLanguage::t(language, QStringLiteral("Outcome"), QStringLiteral("結果"),
                              QStringLiteral("结果"), QStringLiteral("Resultado"), QStringLiteral("परिणाम"),
                              QStringLiteral("النتيجة"), QStringLiteral("نتیجہ"));
    if (key == u"times")
        return AppLanguage::t(language, QStringLiteral("Times"), QStringLiteral("時間"),
                              QStringLiteral("时间"), QStringLiteral("Tiempos"), QStringLiteral("समय"),
                              QStringLiteral("الأوقات"), QStringLiteral("اوقات"));
    if (key == u"answer")
        return AppLanguage::t(language, QStringLiteral("Answer"), QStringLiteral("回答"),
                              QStringLiteral("回答"), QStringLiteral("Respuesta"), QStringLiteral("उत्तर"),
                              QStringLiteral("الإجابة"), QStringLiteral("جواب"));
    if (key == u"links")
        return AppLanguage::t(language, QStringLiteral("Links"), QStringLiteral("連結"),
                              QStringLiteral("链接"), QStringLiteral("Enlaces"), QStringLiteral("लिंक"),
                              QStringLiteral("الروابط"), QStringLiteral("روابط"));
    if (key == u"verdict")
        return chat_center_texts::verdictWord(language);
    if (key == u"judge")
        return AppLanguage::t(language, QStringLiteral("Judge"), QStringLiteral("評審"),
                              QStringLiteral("评审"), QStringLiteral("Juez"), QStringLiteral("निर्णायक"),
                              QStringLiteral("الحَكَم"), QStringLiteral("منصف"));
    if (key == u"sheet")
        return AppLanguage::t(language, QStringLiteral("Comparison"), QStringLiteral("比較"),
                              QStringLiteral("比较"), QStringLiteral("Comparación"), QStringLiteral("तुलना"),
                              QStringLiteral("مقارنة"), QStringLiteral("موازنہ"));
    return AppLanguage::t(language, QStringLiteral("AI"), QStringLiteral("AI"), QStringLiteral("AI"),
                          QStringLiteral("IA"), QStringLiteral("AI"), QStringLiteral("الذكاء الاصطناعي"),
                          QStringLiteral("AI"));
}

const QString kWord = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kOfficeRels =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPackageRels = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kDeclaration = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
// Letter width less one-inch margins, in twentieths of a point.
constexpr int kTextWidth = 9360;

// The document body and the links it points to.
class ComparisonBody {
public:
    QString xml;
    QStringList addresses;  // relationship rId<n+2> is addresses[n]

    void paragraph(const QString& text, const QString& style = {}, bool bold = false) {
        open(style, text.isRightToLeft());
        run(text, text.isRightToLeft(), bold);
        xml += QStringLiteral("</w:p>");
    }

    // One line of an answer, its links live.
    void answerLine(const AnswerBlock& block) {
        static const QString styles[] = {QString(), QStringLiteral("ListBullet"),
                                         QStringLiteral("ListNumbered"), QStringLiteral("Code")};
        const bool rtl = block.text.isRightToLeft();
        open(styles[int(block.kind)], rtl);
        if (block.kind == AnswerBlock::Kind::Code) {
            run(block.text, rtl, false);
        } else {
            for (const AnswerSpan& span : answerSpans(block.text)) {
                if (span.address.isEmpty()) {
                    run(span.text, rtl, false);
                    continue;
                }
                addresses << span.address;
                xml += QStringLiteral(R"(<w:hyperlink r:id="rId%1">)").arg(addresses.size() + 1);
                run(span.text, rtl, false, true);
                xml += QStringLiteral("</w:hyperlink>");
            }
        }
        xml += QStringLiteral("</w:p>");
    }

    void answer(const QString& text) {
        const QList<AnswerBlock> blocks = answerBlocks(text);
        for (const AnswerBlock& block : blocks)
            answerLine(block);
        if (blocks.isEmpty())  // a cell must hold a paragraph
            paragraph(QString());
    }

    // The answer's links under its text, headed `heading`: each its words, live where a browser
    // may open it; another address (a script, a file) stays words beside its address.
    void links(const QList<AnswerSource>& links, const QString& heading) {
        if (links.isEmpty())
            return;
        paragraph(heading, {}, true);
        for (const AnswerSource& link : links) {
            const QString words = link.text.trimmed().isEmpty() ? link.address : link.text;
            const std::optional<QString> address = openableSourceAddress(link.address);
            open(QStringLiteral("ListBullet"), words.isRightToLeft());
            if (address) {
                addresses << *address;
                xml += QStringLiteral(R"(<w:hyperlink r:id="rId%1">)").arg(addresses.size() + 1);
                run(words, words.isRightToLeft(), false, true);
                xml += QStringLiteral("</w:hyperlink>");
            } else {
                run(QStringLiteral("%1 (%2)").arg(words, link.address), words.isRightToLeft(), false);
            }
            xml += QStringLiteral("</w:p>");
        }
    }

private:
    void open(const QString& style, bool rtl) {
        xml += QStringLiteral("<w:p>");
        if (style.isEmpty() && !rtl)
            return;
        xml += QStringLiteral("<w:pPr>");
        if (!style.isEmpty())
            xml += QStringLiteral(R"(<w:pStyle w:val="%1"/>)").arg(style);
        if (rtl)
            xml += QStringLiteral("<w:bidi/>");
        xml += QStringLiteral("</w:pPr>");
    }

    void run(const QString& text, bool rtl, bool bold, bool link = false) {
        xml += QStringLiteral("<w:r>");
        if (rtl || bold || link) {
            xml += QStringLiteral("<w:rPr>");
            if (link)
                xml += QStringLiteral(R"(<w:rStyle w:val="Hyperlink"/>)");
            if (bold)
                xml += QStringLiteral("<w:b/>");
            if (rtl)
                xml += QStringLiteral("<w:rtl/>");
            xml += QStringLiteral("</w:rPr>");
        }
        // Tabs are their own element; everything else is text as written.
        const QStringList pieces = text.split(u'\t');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                xml += QStringLiteral("<w:tab/>");
            if (!pieces[i].isEmpty())
                xml += QStringLiteral(R"(<w:t xml:space="preserve">)") + DocxDocument::escape(pieces[i]) +
                       QStringLiteral("</w:t>");
        }
        xml += QStringLiteral("</w:r>");
    }
};

// The links an answer's text holds, in order (code is never read for links).
QList<AnswerSource> linksInText(const QString& text) {
    QList<AnswerSource> links;
    for (const AnswerBlock& block : answerBlocks(text))
        if (block.kind != AnswerBlock::Kind::Code)
            for (const AnswerSpan& span : answerSpans(block.text))
                if (!span.address.isEmpty())
                    links << AnswerSource{span.text, span.address};
    return links;
}

// The links of an answer that its text does not already hold as links.
QList<AnswerSource> linksBeyondText(const ComparedAnswer& answer) {
    QSet<QString> inText;
    for (const AnswerSource& link : linksInText(answer.text))
        inText.insert(link.address);
    QList<AnswerSource> links = answerLinks(answer);
    links.removeIf([&inText](const AnswerSource& link) { return inText.contains(link.address); });
    return links;
}

QString cell(int width, const QString& content) {
    return QStringLiteral(R"(<w:tc><w:tcPr><w:tcW w:w="%1" w:type="dxa"/></w:tcPr>)").arg(width) + content +
           QStringLiteral("</w:tc>");
}

QString tableRow(int width, const QList<QString>& cells, bool header = false) {
    QString row = header ? QStringLiteral("<w:tr><w:trPr><w:tblHeader/></w:trPr>") : QStringLiteral("<w:tr>");
    for (const QString& content : cells)
        row += cell(width, content);
    return row + QStringLiteral("</w:tr>");
}

QString comparisonTable(ComparisonBody& body, const AnswerComparison& comparison, const QString& language) {
    const int columns = int(std::max<qsizetype>(1, comparison.answers.size()));
    const int width = kTextWidth / columns;
    QString table =
        QStringLiteral(R"(<w:tbl><w:tblPr><w:tblStyle w:val="ComparisonTable"/>)"
                       R"(<w:tblW w:w="%1" w:type="dxa"/><w:tblLayout w:type="fixed"/></w:tblPr><w:tblGrid>)")
            .arg(kTextWidth);
    for (int i = 0; i < columns; ++i)
        table += QStringLiteral(R"(<w:gridCol w:w="%1"/>)").arg(width);
    table += QStringLiteral("</w:tblGrid>");
    // Each row's cells are written into the body in turn, so the links of every cell find their
    // relationships in the order the body holds them.
    const auto cellsOf = [&](const std::function<void(const ComparedAnswer&)>& fill) {
        QList<QString> cells;
        for (const ComparedAnswer& answer : comparison.answers) {
            body.xml.clear();
            fill(answer);
            cells << body.xml;
        }
        if (cells.isEmpty())
            cells << QStringLiteral("<w:p/>");
        return cells;
    };
    table +=
        tableRow(width, cellsOf([&](const ComparedAnswer& a) { body.paragraph(a.aiName, {}, true); }), true);
    const bool anyOutcome = std::any_of(comparison.answers.cbegin(), comparison.answers.cend(),
                                        [](const ComparedAnswer& a) { return !a.outcome.isEmpty(); });
    if (anyOutcome)
        table += tableRow(width, cellsOf([&](const ComparedAnswer& a) { body.paragraph(a.outcome); }));
    table += tableRow(width, cellsOf([&](const ComparedAnswer& a) { body.paragraph(a.times); }));
    table += tableRow(width, cellsOf([&](const ComparedAnswer& a) {
                          body.answer(a.text);
                          body.links(linksBeyondText(a), label(language, "links"));
                      }));
    body.xml.clear();
    return table + QStringLiteral("</w:tbl>");
}

QString stylesPart() {
    return QStringLiteral(R"(<w:styles xmlns:w="%1">)").arg(kWord) +
           QStringLiteral(
               R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Arial"/>)"
               R"(<w:sz w:val="20"/></w:rPr></w:rPrDefault></w:docDefaults>)"
               R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
               R"(<w:pPr><w:spacing w:after="80"/></w:pPr></w:style>)"
               R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>)"
               R"(<w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>)"
               R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>)"
               R"(<w:basedOn w:val="Normal"/><w:pPr><w:spacing w:before="240"/></w:pPr>)"
               R"(<w:rPr><w:b/><w:sz w:val="26"/></w:rPr></w:style>)"
               R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/>)"
               R"(<w:basedOn w:val="Normal"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr>)"
               R"(<w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>)"
               R"(<w:style w:type="paragraph" w:styleId="ListNumbered"><w:name w:val="List Numbered"/>)"
               R"(<w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr></w:style>)"
               R"(<w:style w:type="paragraph" w:styleId="Code"><w:name w:val="Code"/><w:basedOn w:val="Normal"/>)"
               R"(<w:pPr><w:spacing w:after="0"/><w:shd w:val="clear" w:color="auto" w:fill="F2F2F2"/></w:pPr>)"
               R"(<w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Consolas"/></w:rPr></w:style>)"
               R"(<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/>)"
               R"(<w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>)"
               R"(<w:style w:type="table" w:styleId="ComparisonTable"><w:name w:val="Comparison Table"/><w:tblPr>)"
               R"(<w:tblBorders><w:top w:val="single" w:sz="4" w:color="A0A0A0"/>)"
               R"(<w:left w:val="single" w:sz="4" w:color="A0A0A0"/><w:bottom w:val="single" w:sz="4" w:color="A0A0A0"/>)"
               R"(<w:right w:val="single" w:sz="4" w:color="A0A0A0"/>)"
               R"(<w:insideH w:val="single" w:sz="4" w:color="A0A0A0"/>)"
               R"(<w:insideV w:val="single" w:sz="4" w:color="A0A0A0"/></w:tblBorders>)"
               R"(<w:tblCellMar><w:left w:w="100" w:type="dxa"/><w:right w:w="100" w:type="dxa"/></w:tblCellMar>)"
               R"(</w:tblPr></w:style></w:styles>)");
}

QString numberingPart() {
    return QStringLiteral(R"(<w:numbering xmlns:w="%1">)").arg(kWord) +
           QStringLiteral(R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/>)"
                          R"(<w:numFmt w:val="bullet"/><w:lvlText w:val=")") +
           QChar(0x2022) +
           QStringLiteral(R"("/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="360" w:hanging="360"/></w:pPr>)"
                          R"(</w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
                          R"(</w:numbering>)");
}

QString documentRelationships(const QStringList& addresses) {
    QString rels = QStringLiteral(R"(<Relationships xmlns="%1">)").arg(kPackageRels);
    rels +=
        QStringLiteral(R"(<Relationship Id="rId1" Type="%1/styles" Target="styles.xml"/>)").arg(kOfficeRels);
    rels += QStringLiteral(R"(<Relationship Id="rIdNumbering" Type="%1/numbering" Target="numbering.xml"/>)")
                .arg(kOfficeRels);
    for (qsizetype i = 0; i < addresses.size(); ++i)
        rels += QStringLiteral(
                    R"(<Relationship Id="rId%1" Type="%2/hyperlink" Target="%3" TargetMode="External"/>)")
                    .arg(i + 2)
                    .arg(kOfficeRels, DocxDocument::escape(addresses[i]));
    return rels + QStringLiteral("</Relationships>");
}

// The package's content types: its three Word parts by name, the rest by extension.
QString contentTypes() {
    QString types = QStringLiteral(
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)");
    for (const auto& [name, kind] : {std::pair{"document", "document.main"}, std::pair{"styles", "styles"},
                                     std::pair{"numbering", "numbering"}})
        types += QStringLiteral(R"(<Override PartName="/word/%1.xml" ContentType="application/)"
                                R"(vnd.openxmlformats-officedocument.wordprocessingml.%2+xml"/>)")
                     .arg(QLatin1String(name), QLatin1String(kind));
    return types + QStringLiteral("</Types>");
}

QByteArray part(const QString& xml) { return (kDeclaration + xml).toUtf8(); }

// A line of Calibri 11 in a sheet's row, in points.
constexpr double kLinePoints = 15;

// The places a character takes in a sheet's column: two for a wide (East Asian) one.
int placesOf(QChar c) {
    const char16_t u = c.unicode();
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                      (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                      (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                      (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : c.isLowSurrogate() ? 0 : 1;
}

// How many lines `line` (one line of text) takes in a wrapping column `width` characters wide. An
// estimate: a reader's font decides, and most letters are narrower than the digit a width counts.
int wrappedLineCount(QStringView line, double width) {
    double places = 0;
    for (const QChar c : line)
        places += placesOf(c);
    return std::max(1, int(std::ceil(places / width)));
}

// The lines the tallest row of a sheet (409 points) shows.
constexpr int kRowLines = 26;

// A text cut into pieces that each fit the tallest row of a column `width` characters wide, at line
// ends, and a line too long for one row at a space near where it stops fitting: so the whole of a
// long answer shows, down the rows, where one cell would show its start.
QStringList rowPieces(const QString& text, double width) {
    QStringList pieces;
    QStringList piece;
    int lines = 0;
    const auto flush = [&] {
        pieces << piece.join(u'\n');
        piece.clear();
        lines = 0;
    };
    for (QStringView line : QStringView(text).split(u'\n')) {
        while (wrappedLineCount(line, width) > kRowLines) {
            // As much as a row holds, back to the last space of its final line.
            qsizetype cut = 0;
            for (int places = 0; cut < line.size() && places + placesOf(line[cut]) <= kRowLines * width - 1;
                 ++cut)
                places += placesOf(line[cut]);
            const qsizetype space = line.first(cut).lastIndexOf(u' ');
            if (space > cut - qsizetype(width))
                cut = space + 1;
            if (!piece.isEmpty())
                flush();
            piece << line.first(cut).toString();
            flush();
            line = line.sliced(cut);
        }
        const int count = wrappedLineCount(line, width);
        if (lines + count > kRowLines && !piece.isEmpty())
            flush();
        piece << line.toString();
        lines += count;
    }
    flush();
    return pieces;
}

// An address as a sheet keeps it, cut to what a cell holds.
QString sheetText(const QString& text) {
    constexpr qsizetype kMaxCell = 32767;
    return text.size() <= kMaxCell ? text : text.left(kMaxCell);
}

}  // namespace

QList<AnswerSource> answerLinks(const ComparedAnswer& answer) {
    QList<AnswerSource> links;
    QSet<QString> seen;
    const auto add = [&](const AnswerSource& link) {
        const QString address = link.address.trimmed();
        if (address.isEmpty() || seen.contains(address))
            return;
        seen.insert(address);
        links << AnswerSource{link.text, address};
    };
    for (const AnswerSource& source : answer.sources)
        add(source);
    for (const AnswerSource& link : linksInText(answer.text))
        add(link);
    return links;
}

QList<AnswerBlock> answerBlocks(const QString& text) {
    static const QRegularExpression bullet(QStringLiteral(R"(^\s*[-*•]\s+(.*)$)"));
    static const QRegularExpression numbered(QStringLiteral(R"(^\s*\d{1,4}[.)]\s+.*$)"));
    static const QRegularExpression fence(QStringLiteral(R"(^\s*```)"));
    QList<AnswerBlock> blocks;
    bool inCode = false;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : normalized.split(u'\n')) {
        if (fence.match(line).hasMatch()) {
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            blocks << AnswerBlock{AnswerBlock::Kind::Code, line};
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        if (const QRegularExpressionMatch m = bullet.match(line); m.hasMatch())
            blocks << AnswerBlock{AnswerBlock::Kind::Bullet, m.captured(1)};
        else if (numbered.match(line).hasMatch())
            blocks << AnswerBlock{AnswerBlock::Kind::Numbered, line.trimmed()};
        else
            blocks << AnswerBlock{AnswerBlock::Kind::Paragraph, line};
    }
    return blocks;
}

QList<AnswerSpan> answerSpans(const QString& line) {
    // "[text](address)" as the chat pages copy links, or an address written out.
    static const QRegularExpression linkStart(QStringLiteral(R"(\[([^\]\n]+)\]\()"));
    const QList<WrittenAddress> written = writtenAddresses(line);
    qsizetype nextWritten = 0;
    QList<AnswerSpan> spans;
    qsizetype at = 0;  // where the text not yet in a span starts
    qsizetype from = 0;
    while (from < line.size()) {
        // The next Markdown link that closes, its address's brackets balanced.
        qsizetype linkAt = -1, linkEnd = -1;
        QString text, address;
        for (QRegularExpressionMatch m = linkStart.match(line, from); m.hasMatch();
             m = linkStart.match(line, m.capturedStart() + 1)) {
            const qsizetype close = linkAddressEnd(line, m.capturedEnd());
            if (close > m.capturedEnd()) {
                linkAt = m.capturedStart();
                linkEnd = close + 1;
                text = m.captured(1);
                address = line.sliced(m.capturedEnd(), close - m.capturedEnd());
                break;
            }
        }
        while (nextWritten < written.size() && written[nextWritten].start < from)
            ++nextWritten;
        if (nextWritten < written.size() && (linkAt < 0 || written[nextWritten].start < linkAt)) {
            const WrittenAddress& w = written[nextWritten];
            linkAt = w.start;
            linkEnd = w.start + w.length;
            text = address = line.sliced(w.start, w.length);
        }
        if (linkAt < 0)
            break;
        from = linkEnd;
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
            continue;  // kept as the text it was written as
        if (linkAt > at)
            spans << AnswerSpan{line.mid(at, linkAt - at), {}};
        spans << AnswerSpan{text, address};
        at = linkEnd;
    }
    if (line.size() > at)
        spans << AnswerSpan{line.mid(at), {}};
    return spans;
}

QStringList rankingLines(const AiRanking& ranking, const QString& language) {
    QStringList lines;
    const auto rating = [](double estimate) { return QString::number(std::lround(ratingOf(estimate))); };
    int place = 0;
    for (const RankedAi& ai : ranking.ais) {
        QString line =
            QStringLiteral("%1. %2: %3 (%4 %5 \u2013 %6), %7 %8, %9 %10")
                .arg(++place)
                .arg(ai.name, rating(ai.estimate), judge_texts::columnInterval(language), rating(ai.lower),
                     rating(ai.upper))
                .arg(ai.comparisons)
                .arg(judge_texts::columnComparisons(language).toLower(),
                     judge_texts::columnLengthControlled(language).toLower(), rating(ai.lengthControlled));
        if (ai.fewComparisons)
            line += QStringLiteral("; ") + judge_texts::tooFewComparisons(language);
        lines << line;
    }
    return lines;
}

QString rankingHeading(const ProjectRanking& ranking, const QString& language) {
    return judge_texts::rankingTitle(language) + QStringLiteral(" \u2014 ") +
           (ranking.project.isEmpty() ? judge_texts::allProjects(language) : ranking.project);
}

QByteArray comparisonDocument(const AnswerComparison& comparison, const QString& language) {
    ComparisonBody body;
    const QString table = comparisonTable(body, comparison, language);
    QString xml = QStringLiteral(R"(<w:document xmlns:w="%1" xmlns:r="%2"><w:body>)").arg(kWord, kOfficeRels);
    if (!comparison.heading.isEmpty()) {
        body.paragraph(comparison.heading, QStringLiteral("Title"));
        xml += body.xml;
        body.xml.clear();
    }
    xml += table;
    if (!comparison.verdict.isEmpty()) {
        body.paragraph(label(language, "verdict") + QStringLiteral(" \u2014 ") + comparison.judgeName,
                       QStringLiteral("Heading1"));
        body.answer(comparison.verdict);
    }
    for (const ProjectRanking& ranking : comparison.rankings) {
        body.paragraph(rankingHeading(ranking, language), QStringLiteral("Heading1"));
        body.paragraph(judge_texts::rankingSummary(language, ranking.ranking.comparisons));
        for (const QString& line : rankingLines(ranking.ranking, language))
            body.paragraph(line);
    }
    // A table may not end the body.
    xml += body.xml.isEmpty() ? QStringLiteral("<w:p/>") : body.xml;
    xml += QStringLiteral(R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>)"
                          R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>)"
                          R"(</w:body></w:document>)");
    const QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("[Content_Types].xml"), part(contentTypes())},
        {QStringLiteral("_rels/.rels"),
         part(QStringLiteral(R"(<Relationships xmlns="%1"><Relationship Id="rId1" Type="%2/officeDocument" )"
                             R"(Target="word/document.xml"/></Relationships>)")
                  .arg(kPackageRels, kOfficeRels))},
        {DocxDocument::kDocumentPartName, part(xml)},
        {QStringLiteral("word/styles.xml"), part(stylesPart())},
        {QStringLiteral("word/numbering.xml"), part(numberingPart())},
        {QStringLiteral("word/_rels/document.xml.rels"), part(documentRelationships(body.addresses))},
    };
    QByteArray bytes = office::writeZipPackage(parts);
    if (bytes.isEmpty())
        throw ServiceError(QStringLiteral("The Word document could not be built."));
    return bytes;
}

office::Workbook comparisonWorkbook(const AnswerComparison& comparison, const QString& language) {
    office::Workbook workbook;
    office::Sheet& sheet = workbook.createSheet(label(language, "sheet"));
    // Columns a reader can follow a paragraph in; fewer AIs get wider ones.
    const double answerWidth = comparison.answers.size() <= 2 ? 80 : 55;
    office::SheetLayout layout{.columnWidths = {14}, .rowHeights = {}, .wrapText = true};
    for (qsizetype i = 0; i < std::max<qsizetype>(1, comparison.answers.size()); ++i)
        layout.columnWidths << answerWidth;
    const auto append = [&](const QList<office::CellValue>& cells) {
        int lines = 1;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QString text = cells[c].toText();
            int cellLines = 0;
            for (QStringView line : QStringView(text).split(u'\n'))
                cellLines += wrappedLineCount(line, layout.columnWidths.value(c, answerWidth));
            lines = std::max(lines, cellLines);
        }
        // Excel keeps a row at the height it was saved with: a row of one line keeps the default.
        layout.rowHeights << (lines > 1 ? lines * kLinePoints + 4 : 0);
        sheet.appendRow(cells);
    };
    // One row per label, or as many as the longest text needs, the label on the first.
    const auto rows = [&](const QString& name, const QStringList& texts) {
        QList<QStringList> pieces;
        qsizetype count = 1;
        for (qsizetype c = 0; c < texts.size(); ++c) {
            pieces << rowPieces(texts[c], layout.columnWidths.value(c + 1, answerWidth));
            count = std::max(count, pieces.last().size());
        }
        for (qsizetype r = 0; r < count; ++r) {
            QList<office::CellValue> cells{office::CellValue::text(r == 0 ? name : QString())};
            for (const QStringList& column : pieces)
                cells << office::CellValue::text(sheetText(column.value(r)));
            append(cells);
        }
    };
    const auto row = [&](const QString& name, const std::function<QString(const ComparedAnswer&)>& value) {
        QStringList texts;
        for (const ComparedAnswer& answer : comparison.answers)
            texts << value(answer);
        rows(name, texts);
    };
    row(label(language, "ai"), [](const ComparedAnswer& a) { return a.aiName; });
    if (std::any_of(comparison.answers.cbegin(), comparison.answers.cend(),
                    [](const ComparedAnswer& a) { return !a.outcome.isEmpty(); }))
        row(label(language, "outcome"), [](const ComparedAnswer& a) { return a.outcome; });
    row(label(language, "times"), [](const ComparedAnswer& a) { return a.times; });
    row(label(language, "answer"), [](const ComparedAnswer& a) { return a.text; });
    row(label(language, "links"), [](const ComparedAnswer& a) {
        QStringList lines;
        for (const AnswerSource& link : answerLinks(a))
            // An address written out is its own words: once is enough.
            lines << (link.text.trimmed() == link.address
                          ? answerSourcesText({{QString(), link.address}}).mid(1)
                          : answerSourcesText({link}));
        return lines.join(u'\n');
    });
    if (!comparison.verdict.isEmpty()) {
        append({});
        append({office::CellValue::text(label(language, "judge")),
                office::CellValue::text(comparison.judgeName)});
        rows(label(language, "verdict"), {comparison.verdict});
    }
    for (const ProjectRanking& ranking : comparison.rankings) {
        append({});
        const QStringList lines = rankingLines(ranking.ranking, language);
        rows(
            rankingHeading(ranking, language),
            {judge_texts::rankingSummary(language, ranking.ranking.comparisons) + u'\n' + lines.join(u'\n')});
    }
    sheet.setLayout(layout);
    return workbook;
}

void exportComparison(const AnswerComparison& comparison, const QString& path, ComparisonFile kind,
                      const QString& language) {
    // Built before it is written: a comparison that cannot be built writes nothing.
    const QByteArray bytes = kind == ComparisonFile::Document
                                 ? comparisonDocument(comparison, language)
                                 : comparisonWorkbook(comparison, language).encode();
    writeFileAtomically(path, bytes);
}

}  // namespace vexa::app
