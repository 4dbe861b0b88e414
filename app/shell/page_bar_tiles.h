#pragma once

#include <QString>
#include <QWidget>

class QToolButton;

namespace vexa::app {

// The row of destination tiles on the page bar. Every tile stays on screen at any width the
// bar gets: when the labels do not fit (long translations, a narrow window) they are cut with
// an ellipsis, all to the same longest width, and when even short cuts do not fit the tiles
// show their icons alone. A cut tile keeps its whole label as tooltip and accessible name.
class PageBarTiles : public QWidget {
    Q_OBJECT
public:
    explicit PageBarTiles(QWidget* parent = nullptr);

    // Adds a tile at the end of the row.
    void addTile(QToolButton* tile);

    // The whole label of a tile; whoever labels a tile sets it here, not with setText.
    static void setFullText(QToolButton* tile, const QString& text);
    static QString fullText(const QToolButton* tile);

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void fit();
    QString signature() const;

    QList<QToolButton*> m_tiles;
    QString m_fitted;  // what the row looked like after the last fit
};

}  // namespace vexa::app
