#include "app/draft/vdraft_html_export.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

void appendSpan(QString& html, const QString& text, const VviewTextFormat& format,
                const VDraftHtmlDefaults& defaults) {
    html += QStringLiteral("<span style=\"");
    html += VDraftHtmlExport::escape(VDraftHtmlExport::styleText(format, defaults));
    html += QStringLiteral("\">");
    html += VDraftHtmlExport::escape(text).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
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
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        case '/':
            out += QStringLiteral("&#47;");
            break;
        default:
            out += c;
        }
    }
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
            appendSpan(html, text.mid(spanStart, a - spanStart), spanFormat, defaults);
            spanStart = a;
            spanFormat = format;
        }
        a = stretchEnd;
    }
    appendSpan(html, text.mid(spanStart, end - spanStart), spanFormat, defaults);
    return html;
}

}  // namespace vexa::app
