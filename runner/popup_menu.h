#pragma once

#include "engine/encodable_value.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

namespace vexa::runner {

class ChannelMethodTable;
class RunnerWindow;

// One item of a popup menu, as the menu draws it.
struct NativeMenuItem {
    // Written at creation; a record whose tag is not intact is never drawn.
    static constexpr quint64 kTag = 0x5645584D454E5531ULL;  // "VEXMENU1"
    quint64 tag = kTag;
    int commandId = 0;  // 1 for the first shown item, counting up
    QString action;     // returned when the item is chosen
    QString label;      // the text drawn
    QString shortcut;   // kept with the item, never drawn
    QFont font;
    bool rightToLeft = false;
    QColor background, text, selectedBackground, selectedText;
};

struct MenuColors {
    QColor background, text, selectedBackground, selectedText;
};

// ---- Menu metrics: pure rules in physical pixels, a DPI of 96 being a scale of 1.0 ------

MenuColors MenuColorsForAppearance(const QString& appearance);
// The font scale the menu uses: the UI's scale kept within 0.85 and 1.2.
double MenuFontScale(double requested);
// Character height of the menu font: 14 pixels at 96 DPI and scale 1.0, never below 10.
int MenuFontPixelHeight(double requestedScale, int dpi);
// One item: the label and 28 pixels wide; the text and 10 pixels tall, at least 30.
QSize MenuItemSize(int labelWidth, int textHeight, int dpi);
// The label's distance from the item's left and right edges.
int MenuTextInset(int dpi);
// The menu's top-left corner in the main window's client area for an anchor in
// logical pixels.
QPoint MenuAnchorPoint(double anchorX, double anchorY, int dpi);
// Where a menu of `size` opening at `anchor` lies on `screen`: to the right of and
// below the anchor, flipped to the other side where it would leave the screen.
QRect FitMenuOnScreen(const QPoint& anchor, const QSize& size, const QRect& screen);

// ---- Items ----------------------------------------------------------------------------

// The items of `items` that have both an action and a label, numbered from 1.
std::vector<NativeMenuItem> ParseMenuItems(const engine::EncodableMap* args);

// The records of the menu being shown; the menu draws only items listed here.
class LiveMenuItems {
public:
    static void Add(const NativeMenuItem* item);
    static void Remove(const NativeMenuItem* item);
    static bool Contains(const NativeMenuItem* item);
    static bool IsEmpty();
};
bool IsLiveMenuItem(const NativeMenuItem* item);

// ---- The menu -------------------------------------------------------------------------

// The popup: owner-drawn items in the menu's colours, font and direction. Chosen with
// the mouse (either button) or the keyboard; a click elsewhere or Escape dismisses it.
class PopupMenuWidget : public QWidget {
    Q_OBJECT
public:
    PopupMenuWidget(const std::vector<NativeMenuItem>& items, int dpi, QWidget* parent = nullptr);

    // Rectangles of the items in the widget, in its own (logical) pixels.
    const std::vector<QRect>& ItemRects() const { return m_itemRects; }
    int HighlightedIndex() const { return m_highlighted; }
    // The chosen item's command id; 0 while none was chosen.
    int ChosenId() const { return m_chosenId; }
    void Choose(int index);

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int IndexAt(const QPoint& position) const;
    void Highlight(int index);

    const std::vector<NativeMenuItem>& m_items;
    std::vector<QRect> m_itemRects;
    int m_highlighted = -1;
    int m_chosenId = 0;
    int m_inset = 0;
};

// Shows `items` with the menu's top-left corner at `screenPosition` (logical screen
// pixels) and waits until the user chooses or dismisses it. The items are live while
// the menu is open. Returns the chosen command id, 0 when dismissed.
int ShowPopupMenu(std::vector<NativeMenuItem>& items, const QPoint& screenPosition, int dpi);

// The whole showNativeHotKeysMenu call on the GUI thread: builds the menu from the
// arguments, shows it at the anchor in `window`'s client area and returns the chosen
// item's action, or "" when nothing was chosen or there was nothing to show.
QString ShowNativePopupMenu(RunnerWindow& window, const engine::EncodableMap& args);

// showNativeHotKeysMenu: it opens a window and takes the foreground, so it queues on
// the worker in order with the other such calls; the menu itself runs on the GUI thread.
// The chosen action goes back to the application, which runs it.
void RegisterPopupMenuWindowMethods(ChannelMethodTable& table);

}  // namespace vexa::runner
