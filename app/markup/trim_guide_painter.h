#pragma once

// What trim mode draws over the selected image: shading over the strips that will be cut and
// the guides the user drags, all in view pixels.

#include "app/markup/markup_model.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace vexa::app {

// The guide frame of one image, a little inside its kept part, with a dot on each side.
class TrimGuidePainter {
public:
    static constexpr QRgb kGuide = 0xFF00D9FF;
    static constexpr QRgb kGuideUnselected = 0x9900D9FF;
    static constexpr QRgb kDotOutline = 0xDD000000;
    // View pixels between the kept edge and its guide, at most a quarter of the kept part.
    static constexpr double kGuideInset = 8;

    // `keptRect` is relative to the displayed image's top-left corner.
    TrimGuidePainter(QRectF keptRect, bool selected, std::optional<TrimEdge> activeEdge)
        : m_keptRect(keptRect), m_selected(selected), m_activeEdge(activeEdge) {}

    const QRectF& keptRect() const { return m_keptRect; }
    bool selected() const { return m_selected; }
    const std::optional<TrimEdge>& activeEdge() const { return m_activeEdge; }

    void paint(QPainter& canvas, QSizeF size) const;
    bool shouldRepaint(const TrimGuidePainter& previous) const {
        return previous.m_keptRect != m_keptRect || previous.m_selected != m_selected ||
               previous.m_activeEdge != m_activeEdge;
    }
    // The guide rectangle in the painter's area of `size`.
    QRectF guideRect(QSizeF size) const;

private:
    QRectF m_keptRect;
    bool m_selected;
    std::optional<TrimEdge> m_activeEdge;
};

// The trim controls of one image in view pixels: translucent bands over what will be cut, and
// the guides over the displayed image.
struct TrimOverlay {
    static constexpr QRgb kShade = 0x88000000;

    QList<QRectF> shading;
    QRectF guideArea;  // the displayed image
    TrimGuidePainter guide;
    QString objectName;  // "vmarkup-trim-guide-" and the layer's id
};

void paintTrimOverlay(QPainter& canvas, const TrimOverlay& overlay);

}  // namespace vexa::app
