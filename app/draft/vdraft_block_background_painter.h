#pragma once

#include "app/draft/vview_rich_text.h"

#include <QList>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vexa::app {

// Paints the full-width coloured bars behind every line that a block-background run
// touches. The editor builds a new one on every build and places it behind the text field,
// over the same area.
//
// Lines come from laying the plain text out in the base style (not the runs' own sizes),
// wrapped at word boundaries, or anywhere in a word too long for the line, at the field's
// inner width; every line is `lineHeight` × the scaled font size tall. The field's document
// has to use the same line height for the bars to sit under its lines.
class VDraftBlockBackgroundPainter {
public:
    // The text field's content padding on every side.
    static constexpr double kContentPadding = 18;

    struct Bar {
        QRectF rect;
        QRgb color = 0;
        bool operator==(const Bar&) const = default;
    };

    VDraftBlockBackgroundPainter(QString text, QList<VviewFormatRun> blockRuns, VviewBaseTextStyle baseStyle,
                                 Qt::LayoutDirection direction, double textScale, double scrollOffset);

    // The bars for a canvas of `size`, in painting order: runs in list order, each run's
    // lines top to bottom, each line once. Later bars cover earlier ones where they meet.
    QList<Bar> bars(const QSizeF& size) const;
    void paint(QPainter* painter, const QSizeF& size) const;
    bool shouldRepaint(const VDraftBlockBackgroundPainter& previous) const;

private:
    struct Line {
        int start = 0;  // first code unit
        int end = 0;    // past the last one, the line's own line feed included
        double top = 0;
    };
    QList<Line> layoutLines(double width) const;
    double lineHeight() const;

    QString m_text;
    QList<VviewFormatRun> m_runs;
    VviewBaseTextStyle m_baseStyle;
    Qt::LayoutDirection m_direction;
    double m_textScale;
    double m_scrollOffset;
};

}  // namespace vexa::app
