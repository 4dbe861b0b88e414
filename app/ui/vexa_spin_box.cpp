#include "app/ui/vexa_spin_box.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace vexa::app {

void VexaSpinBox::paintEvent(QPaintEvent* event) {
    QSpinBox::paintEvent(event);
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const struct {
        QStyle::SubControl control;
        StepEnabledFlag enabled;
        double direction;  // -1: points up
    } arrows[] = {{QStyle::SC_SpinBoxUp, StepUpEnabled, -1}, {QStyle::SC_SpinBoxDown, StepDownEnabled, 1}};
    // A line parts the buttons from the number, on the side that faces it (the left, or the right
    // in a right-to-left language).
    const QRect buttons = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this) |
                          style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, this);
    if (!buttons.isEmpty()) {
        QColor line = palette().color(QPalette::Text);
        line.setAlphaF(0.35f);
        const int x = buttons.center().x() > width() / 2 ? buttons.left() : buttons.right();
        painter.setPen(QPen(line, 1));
        painter.drawLine(QPointF(x + 0.5, buttons.top() + 3), QPointF(x + 0.5, buttons.bottom() - 3));
        painter.setPen(Qt::NoPen);
    }
    for (const auto& arrow : arrows) {
        const QRectF area = style()->subControlRect(QStyle::CC_SpinBox, &option, arrow.control, this);
        if (area.width() < 6 || area.height() < 4)
            continue;
        const bool enabled = isEnabled() && (stepEnabled() & arrow.enabled);
        painter.setBrush(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        const QPointF centre = area.center();
        const double half = std::min(4.5, (area.width() - 6) / 2);
        const double rise = std::min(3.0, (area.height() - 4) / 2) * arrow.direction;
        painter.drawPolygon(QPolygonF{centre + QPointF(-half, -rise), centre + QPointF(half, -rise),
                                      centre + QPointF(0, rise)});
    }
}

}  // namespace vexa::app
