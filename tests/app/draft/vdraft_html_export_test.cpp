#include "app/draft/vdraft_html_export.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vexa::app;

namespace {

const VDraftHtmlDefaults kDefaults;  // 20, Segoe UI, black, 400, normal
const QString kDefaultStyle =
    QStringLiteral("font-size:20.0px;font-family:Segoe UI;color:#000000;font-weight:400;font-style:normal");

QString span(const QString& style, const QString& content) {
    return QStringLiteral("<span style=\"") + style + QStringLiteral("\">") + content +
           QStringLiteral("</span>");
}

// Formats [start, end) the way a toolbar command does: through the selection.
void format(VviewRichTextController& controller, int start, int end, const VviewTextFormat& changes) {
    controller.setSelection({start, end});
    ASSERT_TRUE(controller.applyToSelection([&](const VviewTextFormat& f) { return f.copyWith(changes); }));
}

TEST(VDraftHtmlExportTest, ColoursDropTheirAlphaAndReadAsSixLowerCaseDigits) {
    const struct {
        QRgb color;
        const char* expected;
    } cases[] = {
        {0xFFFF0000, "#ff0000"}, {0xFF000000, "#000000"}, {0x80ABCDEF, "#abcdef"},
        {0x00000A0B, "#000a0b"}, {0xFFFFFFFF, "#ffffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VDraftHtmlExport::vviewCssColor(c.color), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(VDraftHtmlExportTest, StyleTextSpellsOutEveryAttributeFromTheFormatOrTheDefaults) {
    const VDraftHtmlDefaults italicDefaults{.fontSize = 13.5,
                                            .fontFamily = QStringLiteral("Consolas"),
                                            .textColor = 0xFF102030,
                                            .fontWeight = QFont::Light,
                                            .fontStyle = VviewFontStyle::Italic};
    const struct {
        const char* name;
        VviewTextFormat format;
        VDraftHtmlDefaults defaults;
        QString expected;
    } cases[] = {
        {"no attributes", {}, kDefaults, kDefaultStyle},
        {"bold only",
         {.fontWeight = QFont::Bold},
         kDefaults,
         QStringLiteral(
             "font-size:20.0px;font-family:Segoe UI;color:#000000;font-weight:700;font-style:normal")},
        {"italic defaults",
         {},
         italicDefaults,
         QStringLiteral(
             "font-size:13.5px;font-family:Consolas;color:#102030;font-weight:300;font-style:italic")},
        {"an explicit normal slant beats italic defaults",
         {.fontStyle = VviewFontStyle::Normal},
         italicDefaults,
         QStringLiteral(
             "font-size:13.5px;font-family:Consolas;color:#102030;font-weight:300;font-style:normal")},
        {"every attribute set, backgrounds ignored",
         {.fontSize = 0.1,
          .fontFamily = QStringLiteral("Noto Sans"),
          .textColor = 0x7F00FF00,
          .fontWeight = QFont::Black,
          .fontStyle = VviewFontStyle::Italic,
          .backgroundColor = 0xFFFFFF00,
          .blockBackgroundColor = 0xFF0000FF},
         kDefaults,
         QStringLiteral(
             "font-size:0.1px;font-family:Noto Sans;color:#00ff00;font-weight:900;font-style:italic")},
        {"whole sizes keep their fraction",
         {.fontSize = 14},
         kDefaults,
         QStringLiteral(
             "font-size:14.0px;font-family:Segoe UI;color:#000000;font-weight:400;font-style:normal")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VDraftHtmlExport::styleText(c.format, c.defaults), c.expected) << c.name;
}

TEST(VDraftHtmlExportTest, UnformattedTextIsOneSpanWithEscapedContentAndLineBreaks) {
    VviewRichTextController controller(QStringLiteral("a<b\nc & 'd' \"e\"/f\n"));
    EXPECT_EQ(VDraftHtmlExport::htmlRange(controller, kDefaults, 0, int(controller.text().size())),
              span(kDefaultStyle, QStringLiteral("a&lt;b<br>c &amp; &#39;d&#39; &quot;e&quot;&#47;f<br>")));
}

TEST(VDraftHtmlExportTest, TheStyleAttributeIsEscapedToo) {
    VviewRichTextController controller(QStringLiteral("x"));
    format(controller, 0, 1, {.fontFamily = QStringLiteral("A\"B'C/D")});
    EXPECT_EQ(VDraftHtmlExport::htmlRange(controller, kDefaults, 0, 1),
              span(QStringLiteral("font-size:20.0px;font-family:A&quot;B&#39;C&#47;D;color:#000000;"
                                  "font-weight:400;font-style:normal"),
                   QStringLiteral("x")));
}

TEST(VDraftHtmlExportTest, OneSpanPerStretchOfEqualFormat) {
    //                                    0123456789012345
    VviewRichTextController controller(QStringLiteral("plain bold red z"));
    format(controller, 6, 10, {.fontWeight = QFont::Bold});
    format(controller, 11, 14, {.textColor = 0xFFFF0000});
    format(controller, 11, 14, {.fontWeight = QFont::Bold});
    const QString bold = QStringLiteral(
        "font-size:20.0px;font-family:Segoe UI;color:#000000;font-weight:700;font-style:normal");
    const QString boldRed = QStringLiteral(
        "font-size:20.0px;font-family:Segoe UI;color:#ff0000;font-weight:700;font-style:normal");

    const struct {
        int start;
        int end;
        QString expected;
    } cases[] = {
        {7, 9, span(bold, QStringLiteral("ol"))},  // inside one bold run
        {0, 16,
         span(kDefaultStyle, QStringLiteral("plain ")) + span(bold, QStringLiteral("bold")) +
             span(kDefaultStyle, QStringLiteral(" ")) + span(boldRed, QStringLiteral("red")) +
             span(kDefaultStyle, QStringLiteral(" z"))},
        {3, 12,
         span(kDefaultStyle, QStringLiteral("in ")) + span(bold, QStringLiteral("bold")) +
             span(kDefaultStyle, QStringLiteral(" ")) + span(boldRed, QStringLiteral("r"))},
        {14, 16, span(kDefaultStyle, QStringLiteral(" z"))},
        // Empty, reversed and out-of-range requests.
        {5, 5, {}},
        {9, 7, {}},
        {-4, 2, span(kDefaultStyle, QStringLiteral("pl"))},
        {15, 99, span(kDefaultStyle, QStringLiteral("z"))},
        {40, 50, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VDraftHtmlExport::htmlRange(controller, kDefaults, c.start, c.end), c.expected)
            << c.start << ".." << c.end;

    // Pieces exported on both sides of a cut join to the whole, as the paste assembles them.
    for (int cut = 0; cut <= 16; ++cut) {
        const QString joined = VDraftHtmlExport::htmlRange(controller, kDefaults, 0, cut) +
                               VDraftHtmlExport::htmlRange(controller, kDefaults, cut, 16);
        EXPECT_EQ(QString(joined).remove(QRegularExpression(QStringLiteral("<[^>]*>"))),
                  QStringLiteral("plain bold red z"))
            << cut;
    }
}

TEST(VDraftHtmlExportTest, AdjacentRunsOfEqualFormatAreOneSpan) {
    // Italic given to two neighbouring stretches one after the other.
    VviewRichTextController controller(QStringLiteral("abcdef"));
    format(controller, 0, 3, {.fontStyle = VviewFontStyle::Italic});
    format(controller, 3, 6, {.fontStyle = VviewFontStyle::Italic});
    EXPECT_EQ(VDraftHtmlExport::htmlRange(controller, kDefaults, 0, 6),
              span(QStringLiteral("font-size:20.0px;font-family:Segoe UI;color:#000000;font-weight:400;"
                                  "font-style:italic"),
                   QStringLiteral("abcdef")));
}

TEST(VDraftHtmlExportTest, BackgroundsAreNotExported) {
    VviewRichTextController plain(QStringLiteral("shade\nme"));
    VviewRichTextController shaded(QStringLiteral("shade\nme"));
    format(shaded, 0, 8, {.backgroundColor = 0xFFFFFF00});
    VviewRichTextController blocked(QStringLiteral("shade\nme"));
    format(blocked, 0, 8, {.blockBackgroundColor = 0xFF00FFFF});
    const QString expected = VDraftHtmlExport::htmlRange(plain, kDefaults, 0, 8);
    EXPECT_EQ(VDraftHtmlExport::htmlRange(shaded, kDefaults, 0, 8), expected);
    EXPECT_EQ(VDraftHtmlExport::htmlRange(blocked, kDefaults, 0, 8), expected);
}

}  // namespace
