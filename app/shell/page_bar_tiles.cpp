#include "app/shell/page_bar_tiles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace vexa::app {

namespace {

const char* const kFullTextProperty = "vexaFullText";
constexpr int kSpacing = 8;
// The least room between tiles that still tells one from the next.
constexpr int kLeastSpacing = 2;
// A cut label keeps at least about three letters and the ellipsis.
constexpr int kShortestCutLetters = 3;

// The natural look of a tile: its whole label, beside its icon when it has one.
Qt::ToolButtonStyle naturalStyle(const QToolButton* tile) {
    return tile->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon;
}

}  // namespace

PageBarTiles::PageBarTiles(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    // The row fits its tiles to the width it gets rather than asking for the width they want.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("home-destinations-more"));
    m_more->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setProperty(kCompactProperty, true);
    auto* menu = new QMenu(m_more);
    connect(menu, &QMenu::aboutToShow, this, &PageBarTiles::fillOverflowMenu);
    m_more->setMenu(menu);
    m_more->hide();
    row->addWidget(m_more);
    row->addStretch(1);
}

void PageBarTiles::addTile(QToolButton* tile) {
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(row->indexOf(m_more), tile);
    m_tiles.append(tile);
    m_fitted.clear();
}

void PageBarTiles::setFullText(QToolButton* tile, const QString& text) {
    tile->setProperty(kFullTextProperty, text);
    tile->setText(text);
    tile->setToolTip(text);
    tile->setAccessibleName(text);
}

QString PageBarTiles::fullText(const QToolButton* tile) {
    const QVariant full = tile->property(kFullTextProperty);
    return full.isValid() ? full.toString() : tile->text();
}

QSize PageBarTiles::minimumSizeHint() const {
    int height = 0;
    for (const QToolButton* tile : m_tiles)
        height = std::max(height, tile->minimumSizeHint().height());
    // Room for "More" at least, which can hold every tile.
    return QSize(m_more->sizeHint().width(), height);
}

bool PageBarTiles::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A new width, a relabelled or restyled tile, a new font: fit again. Fitting changes the
    // tiles too, which asks for another pass; the signature tells that pass it has nothing to do.
    // A hidden row has no width of its own yet: it fits when it is shown.
    const QEvent::Type type = event->type();
    const bool relevant = type == QEvent::LayoutRequest || type == QEvent::Resize || type == QEvent::Show;
    if (relevant && isVisible() && signature() != m_fitted)
        fit();
    return handled;
}

QString PageBarTiles::signature() const {
    QString s = QString::number(contentsRect().width());
    for (const QToolButton* tile : m_tiles)
        s += u'\x1f' + fullText(tile) + u'\x1e' + tile->text() + u'\x1e' +
             QString::number(tile->toolButtonStyle()) + u'\x1e' + tile->font().key() + u'\x1e' +
             tile->styleSheet() + u'\x1e' + QString::number(tile->icon().cacheKey());
    return s + u'\x1f' + m_more->styleSheet() + u'\x1e' + QString::number(m_more->icon().cacheKey());
}

void PageBarTiles::fit() {
    const int available = contentsRect().width();
    const int gaps = kSpacing * std::max<qsizetype>(0, m_tiles.size() - 1);
    // Each tile's width around its label, measured with its label whole, in the tiles' own
    // padding or the narrow one.
    QList<int> chrome;
    QList<int> textWidths;
    bool allHaveIcons = !m_tiles.isEmpty();
    int shortest = 0;
    m_more->hide();
    const auto measure = [&](bool compact) {
        chrome.clear();
        textWidths.clear();
        for (QToolButton* tile : std::as_const(m_tiles)) {
            setCompact(tile, compact);
            tile->show();
            const QString full = fullText(tile);
            const QFontMetrics metrics(tile->font());
            tile->setToolButtonStyle(naturalStyle(tile));
            tile->setText(full);
            const int textWidth = metrics.horizontalAdvance(full);
            chrome.append(tile->sizeHint().width() - textWidth);
            textWidths.append(textWidth);
            allHaveIcons = allHaveIcons && !tile->icon().isNull();
            shortest =
                std::max(shortest, metrics.horizontalAdvance(QString(kShortestCutLetters, u'M') + u'…'));
        }
    };
    measure(false);
    const auto widthWithCap = [&](int cap) {
        int total = gaps;
        for (qsizetype i = 0; i < m_tiles.size(); ++i)
            total += chrome[i] + std::min(textWidths[i], cap);
        return total;
    };
    int spacing = kSpacing;
    const int longest = textWidths.isEmpty() ? 0 : *std::max_element(textWidths.cbegin(), textWidths.cend());
    // Whole labels in less padding come before cut ones: a long translation ("Explore AI" in
    // Arabic is three words) stays readable.
    if (widthWithCap(longest) > available)
        measure(true);
    if (widthWithCap(longest) <= available) {
        // Everything fits as it is.
    } else if (widthWithCap(shortest) <= available || !allHaveIcons) {
        // The longest cap that fits: every label longer than it is cut to it.
        int low = shortest;
        int high = longest;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (widthWithCap(middle) <= available)
                low = middle;
            else
                high = middle - 1;
        }
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            QToolButton* tile = m_tiles[i];
            tile->setText(QFontMetrics(tile->font()).elidedText(fullText(tile), Qt::ElideRight, low));
        }
        // Without icons, short cuts are as small as tiles get.
        if (widthWithCap(low) > available) {
            overflow(available);
            spacing = layout()->spacing();
        }
    } else {
        fitIcons(available);
        spacing = layout()->spacing();
    }
    layout()->setSpacing(spacing);
    m_fitted = signature();
}

void PageBarTiles::fitIcons(int available) {
    const int gapCount = std::max<int>(1, int(m_tiles.size()) - 1);
    for (QToolButton* tile : std::as_const(m_tiles))
        tile->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Icons alone in the tiles' own padding, then with less padding; closer together when short
    // of room, but never touching.
    for (const bool compact : {false, true}) {
        for (QToolButton* tile : std::as_const(m_tiles))
            setCompact(tile, compact);
        int icons = 0;
        for (const QToolButton* tile : std::as_const(m_tiles))
            icons += tile->sizeHint().width();
        if (icons + gapCount * kLeastSpacing <= available) {
            layout()->setSpacing(std::clamp((available - icons) / gapCount, kLeastSpacing, kSpacing));
            return;
        }
    }
    overflow(available);
}

void PageBarTiles::overflow(int available) {
    // The tiles that fit, in their order, and the rest behind "More" at the row's end.
    setCompact(m_more, true);
    m_more->show();
    QList<int> widths;
    for (const QToolButton* tile : std::as_const(m_tiles))
        widths.append(tile->sizeHint().width());
    int used = m_more->sizeHint().width();
    qsizetype shown = 0;
    while (shown < m_tiles.size() && used + widths[shown] + kLeastSpacing <= available)
        used += widths[shown++] + kLeastSpacing;
    for (qsizetype i = shown; i < m_tiles.size(); ++i)
        m_tiles[i]->hide();
    layout()->setSpacing(kLeastSpacing);
}

void PageBarTiles::setCompact(QToolButton* tile, bool compact) {
    if (tile->property(kCompactProperty).toBool() == compact)
        return;
    tile->setProperty(kCompactProperty, compact);
    // The style sheet reads the property only when it polishes the tile again.
    tile->style()->unpolish(tile);
    tile->style()->polish(tile);
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(tile, &changed);
}

void PageBarTiles::fillOverflowMenu() {
    QMenu* menu = m_more->menu();
    menu->clear();
    for (QToolButton* tile : std::as_const(m_tiles)) {
        if (!tile->isHidden())
            continue;
        QAction* action = menu->addAction(tile->icon(), fullText(tile));
        action->setObjectName(tile->objectName());
        QPointer<QToolButton> target(tile);
        connect(action, &QAction::triggered, this, [target] {
            if (target)
                target->click();
        });
    }
}

}  // namespace vexa::app
