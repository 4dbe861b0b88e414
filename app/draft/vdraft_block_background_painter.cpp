#include "app/draft/vdraft_block_background_painter.h"

#include <QColor>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace vexa::app {

VDraftBlockBackgroundPainter::VDraftBlockBackgroundPainter(QString text, QList<VviewFormatRun> blockRuns,
                                                           VviewBaseTextStyle baseStyle,
                                                           Qt::LayoutDirection direction, double textScale,
                                                           double scrollOffset)
    : m_text(std::move(text)), m_runs(std::move(blockRuns)), m_baseStyle(std::move(baseStyle)),
      m_direction(direction), m_textScale(textScale), m_scrollOffset(scrollOffset) {}

double VDraftBlockBackgroundPainter::lineHeight() const {
    return m_baseStyle.fontSize * m_textScale * m_baseStyle.lineHeight;
}

QList<VDraftBlockBackgroundPainter::Line> VDraftBlockBackgroundPainter::layoutLines(double width) const {
    const QFont font = m_baseStyle.font(m_textScale);
    QTextOption option;
    option.setTextDirection(m_direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    QList<Line> lines;
    double top = 0;
    int paragraphStart = 0;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        QTextLayout layout(paragraphs[i], font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const int start = paragraphStart + line.textStart();
            lines.append({start, start + line.textLength(), top});
            top += lineHeight();
        }
        layout.endLayout();
        // The line feed belongs to the line it ends, so a run over an empty line still shows.
        if (i + 1 < paragraphs.size() && !lines.isEmpty())
            lines.back().end += 1;
        paragraphStart += int(paragraphs[i].size()) + 1;
    }
    return lines;
}

QList<VDraftBlockBackgroundPainter::Bar> VDraftBlockBackgroundPainter::bars(const QSizeF& size) const {
    const double width = size.width();
    const double height = size.height();
    if (m_text.isEmpty() || m_runs.isEmpty() || width <= 2 * kContentPadding)
        return {};

    const QList<Line> lines = layoutLines(width - 2 * kContentPadding);
    const int length = int(m_text.size());
    QList<Bar> result;
    for (const VviewFormatRun& run : m_runs) {
        if (!run.format.blockBackgroundColor)
            continue;
        const int start = std::clamp(run.start, 0, length);
        const int end = std::clamp(run.end, 0, length);
        for (const Line& line : lines) {
            if (!(start < line.end && line.start < end))
                continue;
            // Half a pixel above the line and one pixel taller, so neighbouring bars meet.
            const double top = kContentPadding + line.top - m_scrollOffset - 0.5;
            const double bottom = top + lineHeight() + 1;
            if (bottom < 0 || top > height)
                continue;
            result.append({QRectF(QPointF(kContentPadding, top), QPointF(width - kContentPadding, bottom)),
                           *run.format.blockBackgroundColor});
        }
    }
    return result;
}

void VDraftBlockBackgroundPainter::paint(QPainter* painter, const QSizeF& size) const {
    const QList<Bar> toPaint = bars(size);
    if (toPaint.isEmpty())
        return;
    painter->save();
    painter->setClipRect(QRectF(QPointF(0, 0), size));
    for (const Bar& bar : toPaint)
        painter->fillRect(bar.rect, QColor::fromRgba(bar.color));
    painter->restore();
}

bool VDraftBlockBackgroundPainter::shouldRepaint(const VDraftBlockBackgroundPainter& previous) const {
    return m_text != previous.m_text || m_runs != previous.m_runs || !(m_baseStyle == previous.m_baseStyle) ||
           m_direction != previous.m_direction || m_textScale != previous.m_textScale ||
           m_scrollOffset != previous.m_scrollOffset;
}

}  // namespace vexa::app
