#pragma once

// The markup editor's toolbar chip: one click on its face opens its drop-down menu at once.
// Entries are rebuilt every time the menu opens, so they show the state of that moment.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexa::app {

// One line of a chip's menu. A divider carries nothing else. A reminder is the two-part label
// (muted prefix, then the action text underlined in amber like a link).
struct OneClickMenuEntry {
    QVariant value;
    QString label;
    bool enabled = true;
    bool checked = false;   // shows a check mark
    bool checkBox = false;  // shows a box, ticked while `checked`, also when not checked
    bool divider = false;
    std::optional<QRgb> dot;  // a colour dot before the label (0 alpha: the "transparent" grid)
    QString symbol;           // a symbol before the label, e.g. "①"
    QString reminderPrefix;   // non-empty: a reminder whose action text is `label`
    QString objectName;

    static OneClickMenuEntry item(QVariant value, QString label, bool enabled = true, bool checked = false) {
        OneClickMenuEntry e;
        e.value = std::move(value);
        e.label = std::move(label);
        e.enabled = enabled;
        e.checked = checked;
        return e;
    }
    static OneClickMenuEntry separator() {
        OneClickMenuEntry e;
        e.divider = true;
        e.enabled = false;
        return e;
    }
    static OneClickMenuEntry reminder(QVariant value, QString prefix, QString action, QString objectName) {
        OneClickMenuEntry e;
        e.value = std::move(value);
        e.reminderPrefix = std::move(prefix);
        e.label = std::move(action);
        e.objectName = std::move(objectName);
        return e;
    }
    // The whole text, as a screen reader or a test reads it.
    QString text() const { return reminderPrefix + label; }
};

class OneClickPopupMenuButton : public QWidget {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QList<OneClickMenuEntry>()>;
    using Selected = std::function<void(const QVariant& value)>;

    static constexpr int kMenuGap = 4;

    // `face` is the chip's look; the chip takes it over. `menuPadding` is the vertical padding
    // inside the menu (none: the menu's own).
    OneClickPopupMenuButton(ItemBuilder itemBuilder, QWidget* face, Selected onSelected,
                            QWidget* parent = nullptr, std::function<void()> onOpened = {},
                            std::optional<int> menuPadding = std::nullopt);

    QWidget* face() const { return m_face; }
    // Builds the entries afresh and opens the menu just below the chip.
    void openMenu();
    // The menu while it is open.
    QMenu* menu() const { return m_menu; }
    // Passes the value of an enabled entry on, as a choice in the menu does; a disabled or
    // unknown entry does nothing. Returns whether it was chosen.
    bool choose(const QVariant& value);
    QList<OneClickMenuEntry> entries() const {
        return m_itemBuilder ? m_itemBuilder() : QList<OneClickMenuEntry>{};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QMenu* buildMenu();

    ItemBuilder m_itemBuilder;
    QWidget* m_face;
    Selected m_onSelected;
    std::function<void()> m_onOpened;
    std::optional<int> m_menuPadding;
    QPointer<QMenu> m_menu;
};

}  // namespace vexa::app
