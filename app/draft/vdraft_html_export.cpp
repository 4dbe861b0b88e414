#include "app/draft/vdraft_html_export.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

// Appends `text` escaped, each line feed as <br> when `lineBreaks`: the stretches between
// the characters that need an entity go in whole, so a long draft is not copied one character
// at a time.
void appendEscaped(QString& out, QStringView text, bool lineBreaks) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView entity;
        switch (text[i].unicode()) {
        case '&':
            entity = QLatin1StringView("&amp;");
            break;
        case '<':
            entity = QLatin1StringView("&lt;");
            break;
        case '>':
            entity = QLatin1StringView("&gt;");
            break;
        case '"':
            entity = QLatin1StringView("&quot;");
            break;
        case '\'':
            entity = QLatin1StringView("&#39;");
            break;
        case '/':
            entity = QLatin1StringView("&#47;");
            break;
        case '\n':
            if (!lineBreaks)
                continue;
            entity = QLatin1StringView("<br>");
            break;
        default:
            continue;
        }
        out += text.sliced(from, i - from);
        out += entity;
        from = i + 1;
    }
    out += text.sliced(from);
}

void appendSpan(QString& html, QStringView text, const VviewTextFormat& format,
                const VDraftHtmlDefaults& defaults) {
    html += QStringLiteral("<span style=\"");
    appendEscaped(html, VDraftHtmlExport::styleText(format, defaults), false);
    html += QStringLiteral("\">");
    appendEscaped(html, text, true);
    html += QStringLiteral("</span>");
}

}  // namespace

QString VDraftHtmlExport::numberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString VDraftHtmlExport::vviewCssColor(QRgb color) {
    return QLatin1Char('#') + QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

QString VDraftHtmlExport::styleText(const VviewTextFormat& format, const VDraftHtmlDefaults& defaults) {
    const VviewFontStyle style = format.fontStyle.value_or(defaults.fontStyle);
    return QStringLiteral("font-size:") + numberText(format.fontSize.value_or(defaults.fontSize)) +
           QStringLiteral("px;font-family:") + format.fontFamily.value_or(defaults.fontFamily) +
           QStringLiteral(";color:") + vviewCssColor(format.textColor.value_or(defaults.textColor)) +
           QStringLiteral(";font-weight:") +
           QString::number(static_cast<int>(format.fontWeight.value_or(defaults.fontWeight))) +
           QStringLiteral(";font-style:") +
           (style == VviewFontStyle::Italic ? QStringLiteral("italic") : QStringLiteral("normal"));
}

QString VDraftHtmlExport::escape(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    appendEscaped(out, text, false);
    return out;
}

QString VDraftHtmlExport::htmlRange(const VviewRichTextController& controller,
                                    const VDraftHtmlDefaults& defaults, int start, int end) {
    const QString& text = controller.text();
    const int length = static_cast<int>(text.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start >= end)
        return {};

    // One walk over the sorted, non-overlapping runs gives the same stretches as asking
    // formatAt for every offset, without its cost on long drafts with many runs. Gaps between
    // runs are unformatted stretches of their own.
    const QList<VviewFormatRun>& runs = controller.runs();
    qsizetype next = 0;
    QString html;
    // The escaped text with its span tags is about half as long again as the text.
    html.reserve(qsizetype(end - start) * 3 / 2 + 64);
    int spanStart = start;
    VviewTextFormat spanFormat;
    int a = start;
    while (a < end) {
        while (next < runs.size() && runs[next].end <= a)
            ++next;
        VviewTextFormat format = VviewTextFormat::empty();
        int stretchEnd = end;
        if (next < runs.size()) {
            if (runs[next].start <= a) {
                format = runs[next].format;
                stretchEnd = std::min(end, runs[next].end);
            } else {
                stretchEnd = std::min(end, runs[next].start);
            }
        }
        if (a == start) {
            spanFormat = format;
        } else if (!(format == spanFormat)) {
            appendSpan(html, QStringView(text).sliced(spanStart, a - spanStart), spanFormat, defaults);
            spanStart = a;
            spanFormat = format;
        }
        a = stretchEnd;
    }
    appendSpan(html, QStringView(text).sliced(spanStart, end - spanStart), spanFormat, defaults);
    return html;
}

}  // namespace vexa::app
