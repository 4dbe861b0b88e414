#include "app/ui/draggable_dialog.h"

#include "app/ui/material_icons.h"
#include "app/ui/vexa_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa::app {

void DraggableDialogState::moveBy(QPointF delta, QSizeF windowSize) {
    const double maxX = kMaxHorizontalShare * windowSize.width();
    const double maxY = kMaxVerticalShare * windowSize.height();
    m_offset.setX(std::clamp(m_offset.x() + delta.x(), -maxX, maxX));
    m_offset.setY(std::clamp(m_offset.y() + delta.y(), -maxY, maxY));
}

namespace {

// The title wrapped into the strip that moves the dialog. It takes every press inside its
// rectangle (the title itself is transparent to the mouse), and Qt's implicit grab keeps
// delivering the moves of that press here until the button is released, wherever the
// pointer goes.
class DragStrip : public QWidget {
public:
    DragStrip(QWidget* title, DraggableDialog* dialog) : QWidget(dialog), m_dialog(dialog) {
        setObjectName(QStringLiteral("draggable-dialog-title-strip"));
        setCursor(Qt::SizeAllCursor);
        setAttribute(Qt::WA_NoMousePropagation);
        title->setParent(this);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget* child : title->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, DraggableDialog::kStripVerticalSpace, 0,
                                   DraggableDialog::kStripVerticalSpace);
        layout->addWidget(title);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_last = event->globalPosition();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF now = event->globalPosition();
        const QPointF delta = now - m_last;
        m_last = now;
        event->accept();
        // Only the primary button alone drags; a chord or another button is ignored.
        if (event->buttons() == Qt::LeftButton)
            m_dialog->moveBy(delta);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    DraggableDialog* m_dialog;
    QPointF m_last;
};

QWidget* paddedBox(QWidget* parent, QWidget* inner, const QMargins& padding) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->addWidget(inner);
    return box;
}

}  // namespace

namespace {

// A dialog that a click outside closes is a popup window: while it is open every click of the
// application reaches it, also one on the window that the modal dialog blocks, which would
// otherwise be dropped before any widget saw it.
Qt::WindowFlags dialogFlags(const DraggableDialogOptions& options) {
    return (options.closeOnOutsideClick ? Qt::Popup : Qt::Dialog) | Qt::FramelessWindowHint;
}

}  // namespace

DraggableDialog::DraggableDialog(QWidget* parent, const DraggableDialogOptions& options)
    : QDialog(parent ? parent->window() : nullptr, dialogFlags(options)),
      m_closeOnOutsideClick(options.closeOnOutsideClick) {
    setObjectName(QStringLiteral("draggable-dialog"));
    setModal(true);
    // A window of its own, yet drawn in the appearance of the window it belongs to. The
    // appearance is set on the app's root widget, below the top-level window that parents the
    // dialog, so it does not reach the dialog by propagation alone.
    setAttribute(Qt::WA_WindowPropagation);
    if (parent)
        applyVexaTheme(this, vexaThemeOf(parent));

    m_insetPadding = options.insetPadding.value_or(kDefaultInsetPadding);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (options.title) {
        m_strip = new DragStrip(options.title, this);
        layout->addWidget(paddedBox(this, m_strip, options.titlePadding.value_or(kDefaultTitlePadding)));
    }
    if (options.content)
        layout->addWidget(
            paddedBox(this, options.content, options.contentPadding.value_or(kDefaultContentPadding)), 1);
    if (!options.actions.isEmpty()) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("draggable-dialog-actions"));
        m_actions = new QHBoxLayout(row);
        m_actions->setContentsMargins(options.actionsPadding.value_or(kDefaultActionsPadding));
        m_actions->setSpacing(8);
        m_actions->addStretch(1);
        for (QAbstractButton* action : options.actions)
            m_actions->addWidget(action);
        layout->addWidget(row);
    }
    setMinimumWidth(280);
}

QLabel* DraggableDialog::titleLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    label->setFont(font);
    return label;
}

QWidget* DraggableDialog::iconTitle(const QString& iconName, const QString& text, const QColor& colour) {
    auto* title = new QWidget;
    auto* layout = new QHBoxLayout(title);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QPixmap glyph = MaterialIcons::shared().pixmap(iconName, 24, colour);
    if (!glyph.isNull()) {
        auto* icon = new QLabel(title);
        icon->setPixmap(glyph);
        layout->addWidget(icon);
    }
    QLabel* label = titleLabel(text);
    label->setObjectName(QStringLiteral("draggable-dialog-title-text"));
    layout->addWidget(label, 1);
    return title;
}

QLabel* DraggableDialog::textContent(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(360);
    return label;
}

QWidget* DraggableDialog::hostWindow() const { return parentWidget() ? parentWidget()->window() : nullptr; }

void DraggableDialog::moveBy(QPointF delta) {
    const QWidget* host = hostWindow();
    if (!host)
        return;
    m_state.moveBy(delta, host->size());
    place();
}

void DraggableDialog::place() {
    const QWidget* host = hostWindow();
    if (!host)
        return;
    // As large as its content asks, up to the screen's free area: a dialog opened from a small
    // window, or from another dialog, may stand out beyond it, so every control stays reachable.
    const QScreen* screen = host->screen();
    const QRect available = (screen ? screen->availableGeometry() : QRect(QPoint(0, 0), host->size()))
                                .marginsRemoved(m_insetPadding);
    const QSize room = available.size().expandedTo(QSize(1, 1));
    setMaximumSize(room);
    if (m_actions) {
        // Side by side where they fit, else one above the other, so no button is cut off on a
        // narrow screen.
        m_actions->setDirection(QBoxLayout::LeftToRight);
        if (m_actions->minimumSize().width() > room.width())
            m_actions->setDirection(QBoxLayout::TopToBottom);
        layout()->activate();
    }
    const QSize size = sizeHint().expandedTo(minimumSizeHint()).boundedTo(room);
    resize(size);
    // Centred on the window it belongs to, then moved wholly onto the free area of the screen.
    const QPoint hostTopLeft = host->mapToGlobal(QPoint(0, 0));
    const QPoint centred =
        hostTopLeft + QPoint((host->width() - width()) / 2, (host->height() - height()) / 2);
    const QPoint wanted = centred + m_state.offset().toPoint();
    move(
        std::clamp(wanted.x(), available.left(), std::max(available.left(), available.right() + 1 - width())),
        std::clamp(wanted.y(), available.top(),
                   std::max(available.top(), available.bottom() + 1 - height())));
}

bool DraggableDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // Content that grows or shrinks while the dialog is open (a style applied at the first
    // showing, a new row) takes its new size at once, still centred and on the screen.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        place();
    return handled;
}

void DraggableDialog::showEvent(QShowEvent* event) {
    // Every opening starts centred, whatever an earlier opening was dragged to.
    m_state.reset();
    place();
    QDialog::showEvent(event);
}

void DraggableDialog::mousePressEvent(QMouseEvent* event) {
    if (m_closeOnOutsideClick && !rect().contains(event->position().toPoint())) {
        // The click only closes the dialog: it must not go on to the control under it. Qt
        // clears this flag with every mouse event, so it is set here, at the press.
        setAttribute(Qt::WA_NoMouseReplay);
        event->accept();
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void DraggableDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Frameless: draw the card outline so the dialog stands off the page under it.
    QPainter painter(this);
    painter.setPen(vexaThemeOf(this).cardOutline);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vexa::app
