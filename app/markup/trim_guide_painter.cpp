#include "app/markup/trim_guide_painter.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace vexa::app {

QRectF TrimGuidePainter::guideRect(QSizeF size) const {
    const double a = std::min(std::min(m_keptRect.width(), m_keptRect.height()) / 4, kGuideInset);
    const QRectF inner = m_keptRect.adjusted(a, a, -a, -a);
    const auto clampX = [&](double x) { return std::clamp(x, 0.0, std::max(size.width(), 0.0)); };
    const auto clampY = [&](double y) { return std::clamp(y, 0.0, std::max(size.height(), 0.0)); };
    return QRectF(QPointF(clampX(inner.left()), clampY(inner.top())),
                  QPointF(clampX(inner.right()), clampY(inner.bottom())));
}

void TrimGuidePainter::paint(QPainter& canvas, QSizeF size) const {
    const QRectF guide = guideRect(size);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(m_selected ? QPen(QColor::fromRgba(kGuide), 3)
                             : QPen(QColor::fromRgba(kGuideUnselected), 1.5));
    canvas.drawRect(guide);
    if (m_selected) {
        const std::pair<TrimEdge, QPointF> dots[] = {
            {TrimEdge::left, QPointF(guide.left(), guide.center().y())},
            {TrimEdge::right, QPointF(guide.right(), guide.center().y())},
            {TrimEdge::top, QPointF(guide.center().x(), guide.top())},
            {TrimEdge::bottom, QPointF(guide.center().x(), guide.bottom())}};
        for (const auto& [edge, centre] : dots) {
            const double radius = m_activeEdge == edge ? 8 : 6;
            canvas.setBrush(QColor::fromRgba(kGuide));
            canvas.setPen(QPen(QColor::fromRgba(kDotOutline), 1.5));
            canvas.drawEllipse(centre, radius, radius);
        }
    }
    canvas.restore();
}

void paintTrimOverlay(QPainter& canvas, const TrimOverlay& overlay) {
    for (const QRectF& band : overlay.shading)
        canvas.fillRect(band, QColor::fromRgba(TrimOverlay::kShade));
    canvas.save();
    canvas.translate(overlay.guideArea.topLeft());
    overlay.guide.paint(canvas, overlay.guideArea.size());
    canvas.restore();
}

}  // namespace vexa::app
