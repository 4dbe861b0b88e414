#include "app/markup/one_click_popup_menu_button.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

namespace vexa::app {

namespace {

constexpr QRgb kMutedColor = 0xFF6B6F76;
constexpr QRgb kReminderAmber = 0xFFB77900;

QIcon dotIcon(QRgb color) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (qAlpha(color) == 0) {
        // Transparent has no colour to show: a small grey grid stands for it.
        painter.setPen(QPen(QColor(0xFF9E9E9E), 1));
        painter.drawRect(QRectF(1.5, 1.5, 11, 11));
        painter.drawLine(QPointF(7, 1.5), QPointF(7, 12.5));
        painter.drawLine(QPointF(1.5, 7), QPointF(12.5, 7));
    } else {
        painter.setPen(QPen(QColor(0xFF9E9E9E), 1));
        painter.setBrush(QColor::fromRgba(color));
        painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    }
    return QIcon(pixmap);
}

// The two-part reminder line; a click on it chooses its action.
class ReminderLine : public QLabel {
public:
    ReminderLine(const OneClickMenuEntry& entry, QAction* action, QWidget* parent)
        : QLabel(parent), m_action(action) {
        setTextFormat(Qt::RichText);
        setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3; "
                               "text-decoration:underline\">%4</span>")
                    .arg(QColor(kMutedColor).name(), entry.reminderPrefix.toHtmlEscaped(),
                         QColor(kReminderAmber).name(), entry.label.toHtmlEscaped()));
        setContentsMargins(12, 4, 12, 4);
        setCursor(Qt::PointingHandCursor);
        setObjectName(entry.objectName);
        setAccessibleName(entry.text());
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action->trigger();
    }

private:
    QPointer<QAction> m_action;
};

}  // namespace

OneClickPopupMenuButton::OneClickPopupMenuButton(ItemBuilder itemBuilder, QWidget* face, Selected onSelected,
                                                 QWidget* parent, std::function<void()> onOpened,
                                                 std::optional<int> menuPadding)
    : QWidget(parent), m_itemBuilder(std::move(itemBuilder)), m_face(face),
      m_onSelected(std::move(onSelected)), m_onOpened(std::move(onOpened)), m_menuPadding(menuPadding) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_face) {
        m_face->setParent(this);
        layout->addWidget(m_face);
        // The face catches every click; none reaches a control inside it.
        m_face->installEventFilter(this);
        for (QWidget* child : m_face->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString());
}

bool OneClickPopupMenuButton::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && isEnabled())
            openMenu();
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::ToolTip:
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void OneClickPopupMenuButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_menu)
        m_menu->close();
    QWidget::changeEvent(event);
}

QMenu* OneClickPopupMenuButton::buildMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(objectName().isEmpty() ? QStringLiteral("vmarkup-chip-menu")
                                               : objectName() + "-menu");
    menu->setToolTipsVisible(false);
    if (m_menuPadding)
        menu->setStyleSheet(
            QStringLiteral("QMenu { padding-top: %1px; padding-bottom: %1px; }").arg(*m_menuPadding));
    for (const OneClickMenuEntry& entry : entries()) {
        if (entry.divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!entry.reminderPrefix.isEmpty()) {
            auto* widgetAction = new QWidgetAction(menu);
            widgetAction->setDefaultWidget(new ReminderLine(entry, widgetAction, menu));
            widgetAction->setText(entry.text());
            menu->addAction(widgetAction);
            action = widgetAction;
        } else {
            QString text = entry.symbol.isEmpty() ? entry.label : entry.symbol + "  " + entry.label;
            // An ampersand in a label is text, not a keyboard accelerator.
            action = menu->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
            if (entry.dot)
                action->setIcon(dotIcon(*entry.dot));
            if (entry.checked || entry.checkBox) {
                action->setCheckable(true);
                action->setChecked(entry.checked);
            }
        }
        if (!entry.objectName.isEmpty())
            action->setObjectName(entry.objectName);
        action->setEnabled(entry.enabled);
        const QVariant value = entry.value;
        connect(action, &QAction::triggered, this, [this, value] {
            if (m_menu)
                m_menu->close();
            if (m_onSelected)
                m_onSelected(value);
        });
    }
    return menu;
}

void OneClickPopupMenuButton::openMenu() {
    if (!isEnabled())
        return;
    if (m_menu)
        m_menu->close();
    m_menu = buildMenu();
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_onOpened)
        m_onOpened();
    m_menu->popup(mapToGlobal(QPoint(0, height() + kMenuGap)));
}

bool OneClickPopupMenuButton::choose(const QVariant& value) {
    if (!isEnabled())
        return false;
    for (const OneClickMenuEntry& entry : entries()) {
        if (entry.divider || !entry.enabled || entry.value != value)
            continue;
        if (m_onSelected)
            m_onSelected(value);
        return true;
    }
    return false;
}

}  // namespace vexa::app
