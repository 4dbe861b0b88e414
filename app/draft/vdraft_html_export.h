#pragma once

#include "app/draft/vview_rich_text.h"

#include <QFont>
#include <QRgb>
#include <QString>

namespace vexa::app {

// The editor's look for text that carries no attribute of its own; the export writes these
// wherever a character's format leaves an attribute out.
struct VDraftHtmlDefaults {
    double fontSize = 20;  // logical pixels
    QString fontFamily = QStringLiteral("Segoe UI");
    QRgb textColor = 0xFF000000;
    QFont::Weight fontWeight = QFont::Normal;
    VviewFontStyle fontStyle = VviewFontStyle::Normal;

    bool operator==(const VDraftHtmlDefaults&) const = default;
};

// The draft editor's formatted text as an HTML fragment (no document, head or body): what
// the table editor loads and what other applications receive with a copy.
class VDraftHtmlExport {
public:
    // "#" and six lower-case hexadecimal digits of the colour's red, green and blue; the
    // alpha byte is dropped.
    static QString vviewCssColor(QRgb color);

    // The text [start, end) of `controller` as one <span style="…"> per stretch of equal
    // format (all seven attributes compared), each with the five text attributes spelled out
    // from the format or `defaults`; backgrounds are not exported. Line feeds become <br>.
    // The range is clamped to the text; an empty or reversed range gives an empty string.
    static QString htmlRange(const VviewRichTextController& controller, const VDraftHtmlDefaults& defaults,
                             int start, int end);

    // The style text of one span, e.g.
    // "font-size:20.0px;font-family:Segoe UI;color:#000000;font-weight:400;font-style:normal".
    static QString styleText(const VviewTextFormat& format, const VDraftHtmlDefaults& defaults);

    // A number as the shortest decimal that reads back as it, whole numbers with ".0"
    // ("20.0", "13.5").
    static QString numberText(double value);

    // Escapes & < > " ' and / (the last two as &#39; and &#47;); everything else stays.
    static QString escape(const QString& text);
};

}  // namespace vexa::app
