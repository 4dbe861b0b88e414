#pragma once

#include <QEvent>
#include <QScrollArea>

namespace vexa::app {

// A dialog's scrolling column that asks for the whole height of what it holds (plus
// `extraLines` of the column's text, for a line that appears later), so the dialog shows every
// control when the screen allows; only a smaller screen scrolls. A plain scroll area asks for
// the size its column had when it was first measured, at most 24 lines.
class FittingScrollArea final : public QScrollArea {
public:
    explicit FittingScrollArea(int extraLines = 0) : m_extraLines(extraLines) {}

    QSize sizeHint() const override {
        const QWidget* column = widget();
        if (!column)
            return QScrollArea::sizeHint();
        const int height = column->sizeHint().height() + m_extraLines * column->fontMetrics().lineSpacing() +
                           2 * frameWidth();
        return {QScrollArea::sizeHint().width(), height};
    }

protected:
    // The column grows and shrinks as its controls change: the dialog asks again.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int m_extraLines;
};

}  // namespace vexa::app
