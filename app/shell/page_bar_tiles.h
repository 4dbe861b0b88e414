#pragma once

#include <QString>
#include <QWidget>

class QToolButton;

namespace vexa::app {

// The row of destination tiles on the page bar. Every tile stays reachable at any width the
// bar gets: when the labels do not fit (long translations, a narrow window) they are cut with
// an ellipsis, all to the same longest width; when even short cuts do not fit the tiles show
// their icons alone, then closer together; and when even that does not fit, the tiles at the
// row's end move into the menu of a "More" tile at its end. A cut tile keeps its whole label as
// tooltip and accessible name.
class PageBarTiles : public QWidget {
    Q_OBJECT
public:
    // Set on a tile while it shows its icon alone with little room around it; the tile's style
    // sheet narrows its padding for it.
    static constexpr const char* kCompactProperty = "vexaCompactTile";

    explicit PageBarTiles(QWidget* parent = nullptr);

    // Adds a tile at the end of the row.
    void addTile(QToolButton* tile);

    // The tile that holds, in its menu, the tiles there is no room for. Hidden while every tile
    // fits; whoever builds the row gives it its look and label.
    QToolButton* overflowTile() const { return m_more; }

    // The whole label of a tile; whoever labels a tile sets it here, not with setText.
    static void setFullText(QToolButton* tile, const QString& text);
    static QString fullText(const QToolButton* tile);

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void fit();
    void fitIcons(int available);
    void overflow(int available);
    void setCompact(QToolButton* tile, bool compact);
    void fillOverflowMenu();
    QString signature() const;

    QList<QToolButton*> m_tiles;
    QToolButton* m_more = nullptr;
    QString m_fitted;  // what the row looked like after the last fit
};

}  // namespace vexa::app
