#include "app/writing/prediction_overlay_controller.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vexa::app {

namespace {

// std::clamp is undefined when the range is empty; a view smaller than the popup makes
// it so, and the popup then goes to the lower limit.
qint64 clampToRange(qint64 value, qint64 low, qint64 high) {
    if (high < low)
        return low;
    return std::clamp(value, low, high);
}

}  // namespace

// ---- PredictionPopup ----

PredictionPopup::PredictionPopup(QWidget* view) : QWidget(view) {
    setObjectName(QStringLiteral("predictionPopup"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setTextScale(1.0);
    hide();
}

void PredictionPopup::setTextScale(double scale) {
    QFont rowFont = font();
    const double pixels = kFontPixelSize * (scale > 0 && scale < 10 ? scale : 1.0);
    rowFont.setPixelSize(std::max(1, int(std::lround(pixels))));
    rowFont.setWeight(QFont::Normal);
    setFont(rowFont);
}

void PredictionPopup::setState(const PredictionPopupState* state) {
    if (!state || state->items.isEmpty()) {
        m_items.clear();
        m_onAccept = nullptr;
        hide();
        return;
    }
    m_items = state->items;
    m_selected = state->selected;
    m_anchor = state->anchor;
    m_onAccept = state->onAccept;
    relayout();
    update();
}

QStringList PredictionPopup::rows() const { return m_items.mid(0, kMaxRows); }

int PredictionPopup::rowHeight() const { return QFontMetrics(font()).height() + 2 * kRowPadding; }

int PredictionPopup::rowAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= width())
        return -1;
    const int y = point.y() - kCardPadding;
    if (y < 0)
        return -1;
    const int row = y / rowHeight();
    return row < rows().size() ? row : -1;
}

int PredictionPopup::popupWidth(const QStringList& rows, const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& row : rows)
        widest = std::max(widest, metrics.horizontalAdvance(row));
    return int(clampToRange(qint64(widest) + kWidthPadding, kMinWidth, kMaxWidth));
}

QPoint PredictionPopup::placement(const QPoint& anchor, const QSize& popupSize, const QSize& viewSize) {
    const qint64 left =
        clampToRange(anchor.x(), kEdgeMargin, qint64(viewSize.width()) - popupSize.width() - kEdgeMargin);
    const qint64 top = clampToRange(qint64(anchor.y()) + kAnchorGap, kEdgeMargin,
                                    qint64(viewSize.height()) - kBottomReserve);
    return QPoint(int(left), int(top));
}

void PredictionPopup::relayout() {
    const QStringList shown = rows();
    const QSize size(popupWidth(shown, font()), int(shown.size()) * rowHeight() + 2 * kCardPadding);
    const QSize view = parentWidget() ? parentWidget()->size() : size;
    setGeometry(QRect(placement(m_anchor, size, view), size));
    raise();
    QWidget::show();
}

void PredictionPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A soft edge under the card stands in for its elevation.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(card.translated(0, 1), 10, 10);
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(card, 10, 10);

    const QStringList shown = rows();
    const int textWidth = width() - kWidthPadding;
    const QFontMetrics metrics(font());
    for (int i = 0; i < shown.size(); ++i) {
        const QRect row(kWidthPadding / 2, kCardPadding + i * rowHeight(), textWidth, rowHeight());
        painter.setPen(i == m_selected ? QColor::fromRgba(kSelectedTextColour)
                                       : palette().color(QPalette::Text));
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(shown.at(i), Qt::ElideRight, textWidth));
    }
}

void PredictionPopup::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    event->accept();
    if (row < 0 || !m_onAccept)
        return;
    // The callback usually closes the popup; keep what it needs out of this object.
    const auto onAccept = m_onAccept;
    const QString choice = m_items.at(row);
    onAccept(choice);
}

// ---- PredictionOverlayController ----

PredictionOverlayController::PredictionOverlayController(QObject* parent) : QObject(parent) {}

PredictionOverlayController::~PredictionOverlayController() { removePopup(); }

int PredictionOverlayController::visibleCount() const {
    return m_state ? int(std::min<qsizetype>(m_state->items.size(), PredictionPopup::kMaxRows)) : 0;
}

void PredictionOverlayController::show(const QPoint& anchor, const QStringList& candidates,
                                       AcceptCallback onAccept, QWidget* context) {
    if (m_disposed)
        return;
    if (candidates.isEmpty()) {
        dismiss();
        return;
    }
    const int previous = m_state ? m_state->selected : 0;
    const int selected = int(clampToRange(previous, 0, candidates.size() - 1));
    publish(PredictionPopupState{candidates, anchor, std::move(onAccept), selected});
    if (!m_popup && context)
        m_popup = new PredictionPopup(context->window());
    if (m_popup) {
        m_popup->setTextScale(m_textScale);
        m_popup->setState(&*m_state);
    }
}

void PredictionOverlayController::showAtCaret(QAbstractScrollArea* field, const QRect& caret,
                                              const QStringList& candidates, AcceptCallback onAccept) {
    const QPoint anchor = field->viewport()->mapTo(field->window(), caret.bottomLeft());
    show(anchor, candidates, std::move(onAccept), field);
    followField(m_state ? field : nullptr, caret);
}

void PredictionOverlayController::followField(QAbstractScrollArea* field, const QRect& caret) {
    m_caret = caret;
    if (field == m_field)
        return;
    for (const QPointer<QWidget>& watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    m_field = field;
    if (!field)
        return;
    for (QWidget* widget = field; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
}

bool PredictionOverlayController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move && m_state && m_field && m_popup) {
        const QPoint anchor = m_field->viewport()->mapTo(m_field->window(), m_caret.bottomLeft());
        if (anchor != m_state->anchor) {
            PredictionPopupState moved = *m_state;
            moved.anchor = anchor;
            publish(std::move(moved));
            m_popup->setState(&*m_state);
        }
    }
    return QObject::eventFilter(watched, event);
}

void PredictionOverlayController::dismiss() {
    followField(nullptr, {});
    ++m_generation;
    publish(std::nullopt);
    removePopup();
}

bool PredictionOverlayController::acceptSelected() {
    const int count = visibleCount();
    if (count == 0)
        return false;
    // The callback may dismiss or update the popup, so it runs on copies.
    const AcceptCallback onAccept = m_state->onAccept;
    const QString choice = m_state->items.at(clampToRange(m_state->selected, 0, count - 1));
    if (onAccept)
        onAccept(choice);
    return true;
}

bool PredictionOverlayController::selectPrevious() {
    const int count = visibleCount();
    if (count == 0)
        return false;
    PredictionPopupState next = *m_state;
    next.selected = (m_state->selected + count - 1) % count;
    publish(std::move(next));
    if (m_popup)
        m_popup->setState(&*m_state);
    return true;
}

void PredictionOverlayController::dispose() {
    followField(nullptr, {});
    removePopup();
    m_state.reset();
    m_disposed = true;
}

void PredictionOverlayController::publish(std::optional<PredictionPopupState> state) {
    m_state = std::move(state);
    emit stateChanged();
}

void PredictionOverlayController::removePopup() {
    if (!m_popup)
        return;
    m_popup->hide();
    // Deferred: a press on a row may be what closes the popup.
    m_popup->deleteLater();
    m_popup = nullptr;
}

}  // namespace vexa::app
