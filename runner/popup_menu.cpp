#include "runner/popup_menu.h"

#include "runner/runner_utils.h"
#include "runner/runner_window.h"
#include "runner/channel_methods.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSet>

#include <cmath>
#include <cstdlib>

namespace vexa::runner {

using engine::EncodableMap;

namespace {

QSet<const NativeMenuItem*>& LiveSet() {
    static QSet<const NativeMenuItem*> live;
    return live;
}

QColor Rgb(int red, int green, int blue) { return QColor(red, green, blue); }

}  // namespace

// ---- Menu metrics ---------------------------------------------------------------------------

MenuColors MenuColorsForAppearance(const QString& appearance) {
    const QColor white = Rgb(255, 255, 255);
    const QColor black = Rgb(0, 0, 0);
    const QColor teal = Rgb(0x00, 0x70, 0x65);
    if (appearance == QLatin1String("White"))
        return {white, black, Rgb(0xD6, 0xEB, 0xE7), black};
    if (appearance == QLatin1String("Deep Green"))
        return {Rgb(0x03, 0x14, 0x0F), white, teal, white};
    if (appearance == QLatin1String("Deep Blue"))
        return {Rgb(0x06, 0x14, 0x26), white, teal, white};
    return {Rgb(0x19, 0x1C, 0x1F), white, teal, white};
}

double MenuFontScale(double requested) {
    if (requested < 0.85)
        return 0.85;
    if (requested > 1.2)
        return 1.2;
    return requested;  // a NaN fails both tests and stays
}

int MenuFontPixelHeight(double requestedScale, int dpi) {
    const double scale = MenuFontScale(requestedScale);
    if (std::isnan(scale))
        return 10;
    const long height = std::lround(scale * 14.0 * dpi / 96.0);
    return height < 10 ? 10 : int(height);
}

QSize MenuItemSize(int labelWidth, int textHeight, int dpi) {
    return {labelWidth + MulDiv(28, dpi, 96),
            std::max(textHeight + MulDiv(10, dpi, 96), MulDiv(30, dpi, 96))};
}

int MenuTextInset(int dpi) { return MulDiv(14, dpi, 96); }

QPoint MenuAnchorPoint(double anchorX, double anchorY, int dpi) {
    const double factor = dpi != 0 ? dpi / 96.0 : 1.0;
    return {int(std::trunc(anchorX * factor)), int(std::trunc(anchorY * factor))};
}

QRect FitMenuOnScreen(const QPoint& anchor, const QSize& size, const QRect& screen) {
    int x = anchor.x();
    int y = anchor.y();
    if (x + size.width() > screen.x() + screen.width())
        x = std::max(screen.x(), x - size.width());
    if (y + size.height() > screen.y() + screen.height())
        y = std::max(screen.y(), y - size.height());
    return QRect(QPoint(x, y), size);
}

// ---- Items ----------------------------------------------------------------------------------

std::vector<NativeMenuItem> ParseMenuItems(const EncodableMap* args) {
    std::vector<NativeMenuItem> items;
    const engine::EncodableValue* list = nullptr;
    if (args) {
        const auto it = args->find(QStringLiteral("items"));
        if (it != args->end())
            list = &it->second;
    }
    if (!list || !list->asList())
        return items;
    int nextId = 1;
    for (const engine::EncodableValue& element : *list->asList()) {
        const EncodableMap* entry = element.asMap();
        NativeMenuItem item;
        item.action = StringArg(entry, QStringLiteral("action"));
        item.label = StringArg(entry, QStringLiteral("label"));
        if (item.action.isEmpty() || item.label.isEmpty())
            continue;
        item.shortcut = StringArg(entry, QStringLiteral("shortcut"));
        item.commandId = nextId++;
        items.push_back(std::move(item));
    }
    return items;
}

void LiveMenuItems::Add(const NativeMenuItem* item) { LiveSet().insert(item); }
void LiveMenuItems::Remove(const NativeMenuItem* item) { LiveSet().remove(item); }
bool LiveMenuItems::Contains(const NativeMenuItem* item) { return LiveSet().contains(item); }
bool LiveMenuItems::IsEmpty() { return LiveSet().isEmpty(); }

bool IsLiveMenuItem(const NativeMenuItem* item) {
    return item && LiveMenuItems::Contains(item) && item->tag == NativeMenuItem::kTag;
}

// ---- The menu -------------------------------------------------------------------------------

PopupMenuWidget::PopupMenuWidget(const std::vector<NativeMenuItem>& items, int dpi, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_items(items) {
    setObjectName(QStringLiteral("vexa-popup-menu"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    if (!items.empty()) {
        setFont(items.front().font);
        setLayoutDirection(Qt::LeftToRight);  // the menu opens to the right of its anchor in every language
    }

    // Metrics are physical pixels at the menu's DPI; the widget works in the toolkit's
    // logical pixels.
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    m_inset = qRound(MenuTextInset(dpi) / ratio);
    std::vector<QSize> sizes;
    int width = 0;
    for (const NativeMenuItem& item : items) {
        const QFontMetrics metrics(item.font);
        const QSize physical = MenuItemSize(qRound(metrics.horizontalAdvance(item.label) * ratio),
                                            qRound(metrics.height() * ratio), dpi);
        sizes.emplace_back(qRound(physical.width() / ratio), qRound(physical.height() / ratio));
        width = std::max(width, sizes.back().width());
    }
    int y = 0;
    for (const QSize& size : sizes) {
        m_itemRects.emplace_back(0, y, width, size.height());
        y += size.height();
    }
    setFixedSize(std::max(1, width), std::max(1, y));
}

void PopupMenuWidget::Choose(int index) {
    if (index < 0 || index >= int(m_items.size()))
        return;
    m_chosenId = m_items[size_t(index)].commandId;
    close();
}

int PopupMenuWidget::IndexAt(const QPoint& position) const {
    for (size_t i = 0; i < m_itemRects.size(); ++i) {
        if (m_itemRects[i].contains(position))
            return int(i);
    }
    return -1;
}

void PopupMenuWidget::Highlight(int index) {
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    update();
}

void PopupMenuWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (size_t i = 0; i < m_items.size() && i < m_itemRects.size(); ++i) {
        const NativeMenuItem& item = m_items[i];
        if (!IsLiveMenuItem(&item))
            continue;
        const bool selected = int(i) == m_highlighted;
        const QRect& r = m_itemRects[i];
        painter.fillRect(r, selected ? item.selectedBackground : item.background);
        painter.setPen(selected ? item.selectedText : item.text);
        painter.setFont(item.font);
        painter.setLayoutDirection(item.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        const QRect textRect = r.adjusted(m_inset, 0, -m_inset, 0);
        const qsizetype nul = item.label.indexOf(QChar(u'\0'));
        const QString label = nul < 0 ? item.label : item.label.left(nul);
        // The label is drawn as it is: an ampersand is no mnemonic, one line only.
        // Absolute: with a right-to-left painter "right" would otherwise be mirrored to the left.
        const int alignment =
            Qt::AlignVCenter | Qt::AlignAbsolute | (item.rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        painter.drawText(textRect, alignment | Qt::TextSingleLine, label);
    }
    // Below the last item (only when items could not fill the widget).
    if (!m_itemRects.empty() && m_itemRects.back().bottom() < height() - 1)
        painter.fillRect(QRect(0, m_itemRects.back().bottom() + 1, width(), height()),
                         m_items.front().background);
}

void PopupMenuWidget::mouseMoveEvent(QMouseEvent* event) { Highlight(IndexAt(event->position().toPoint())); }

void PopupMenuWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    const int index = IndexAt(event->position().toPoint());
    if (index >= 0)
        Choose(index);
}

void PopupMenuWidget::leaveEvent(QEvent*) { Highlight(-1); }

void PopupMenuWidget::keyPressEvent(QKeyEvent* event) {
    const int count = int(m_items.size());
    switch (event->key()) {
    case Qt::Key_Down:
        if (count > 0)
            Highlight(m_highlighted < 0 ? 0 : (m_highlighted + 1) % count);
        break;
    case Qt::Key_Up:
        if (count > 0)
            Highlight(m_highlighted <= 0 ? count - 1 : m_highlighted - 1);
        break;
    case Qt::Key_Home:
        if (count > 0)
            Highlight(0);
        break;
    case Qt::Key_End:
        if (count > 0)
            Highlight(count - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Choose(m_highlighted);
        break;
    case Qt::Key_Escape:
    case Qt::Key_Alt:
    case Qt::Key_F10:
        close();
        break;
    default:
        break;
    }
}

void PopupMenuWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit finished();
}

int ShowPopupMenu(std::vector<NativeMenuItem>& items, const QPoint& screenPosition, int dpi) {
    if (items.empty())
        return 0;
    for (const NativeMenuItem& item : items)
        LiveMenuItems::Add(&item);
    int chosen = 0;
    {
        PopupMenuWidget popup(items, dpi);
        QScreen* screen = QGuiApplication::screenAt(screenPosition);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(screenPosition, popup.size());
        popup.move(FitMenuOnScreen(screenPosition, popup.size(), area).topLeft());
        QEventLoop loop;
        QObject::connect(&popup, &PopupMenuWidget::finished, &loop, &QEventLoop::quit);
        popup.show();
        popup.setFocus(Qt::PopupFocusReason);
        if (popup.isVisible())
            loop.exec();
        chosen = popup.ChosenId();
    }
    for (const NativeMenuItem& item : items)
        LiveMenuItems::Remove(&item);
    return chosen;
}

QString ShowNativePopupMenu(RunnerWindow& window, const EncodableMap& args) {
    std::vector<NativeMenuItem> items = ParseMenuItems(&args);
    if (items.empty())
        return {};
    int dpi = window.Desktop().windows.dpi(platform::WindowId(window.WindowHandle()));
    if (dpi <= 0)
        dpi = 96;
    const double ratio = window.devicePixelRatioF() > 0 ? window.devicePixelRatioF() : 1.0;

    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(std::max(
        1, qRound(MenuFontPixelHeight(NumberArg(&args, QStringLiteral("fontScale"), 1.0), dpi) / ratio)));
    font.setWeight(QFont::Normal);
    const bool rightToLeft = NumberArg(&args, QStringLiteral("rtl"), 0) != 0;
    const MenuColors colours = MenuColorsForAppearance(StringArg(&args, QStringLiteral("appearance")));
    for (NativeMenuItem& item : items) {
        item.font = font;
        item.rightToLeft = rightToLeft;
        item.background = colours.background;
        item.text = colours.text;
        item.selectedBackground = colours.selectedBackground;
        item.selectedText = colours.selectedText;
    }

    const QPoint client = MenuAnchorPoint(NumberArg(&args, QStringLiteral("anchorX"), 0),
                                          NumberArg(&args, QStringLiteral("anchorY"), 0), dpi);
    const QPoint screenPosition =
        window.mapToGlobal(QPoint(qRound(client.x() / ratio), qRound(client.y() / ratio)));
    // No activation of the main window first: the popup grabs the pointer and the
    // keyboard, so a click elsewhere closes it anyway, and an activation arriving after
    // the popup opened would close it at once.

    const int chosen = ShowPopupMenu(items, screenPosition, dpi);
    for (const NativeMenuItem& item : items) {
        if (chosen != 0 && item.commandId == chosen)
            return item.action;
    }
    return {};
}

namespace {

// The menu runs on the GUI thread, where the main window is checked again: a queued
// call may run after it has gone.
void HandleShowNativeHotKeysMenu(RunnerWindow& window, const engine::MethodCall& call,
                                 std::unique_ptr<engine::MethodResult> result) {
    const EncodableMap args = MapArgumentsOrEmpty(call);
    QString action;
    RunOnGuiThread(&window, [&] {
        if (ReadMainWindow(window))
            action = ShowNativePopupMenu(window, args);
    });
    result->success(
        EncodableMap{{QStringLiteral("success"), !action.isEmpty()}, {QStringLiteral("action"), action}});
}

}  // namespace

void RegisterPopupMenuWindowMethods(ChannelMethodTable& table) {
    table.add(QStringLiteral("showNativeHotKeysMenu"),
              {HandleShowNativeHotKeysMenu, engine::ServeOn::Worker});
}

}  // namespace vexa::runner
