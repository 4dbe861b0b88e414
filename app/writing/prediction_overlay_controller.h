#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace vexa::app {

// What the prediction popup shows. A change makes a new state.
struct PredictionPopupState {
    QStringList items;  // candidates, best first
    QPoint anchor;      // the caret's lower-left corner, in the window's coordinates
    std::function<void(const QString&)> onAccept;  // called with the chosen candidate
    int selected = 0;                              // index of the selected candidate
};

// The floating list of candidates: a raised card over the window's content that never
// takes the keyboard focus, so typing goes on in the input. It lays itself out from the
// state; a press on a row accepts that row at once.
class PredictionPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 5;
    static constexpr int kFontPixelSize = 15;
    static constexpr int kMinWidth = 160;
    static constexpr int kMaxWidth = 320;
    static constexpr int kWidthPadding = 28;
    static constexpr int kEdgeMargin = 8;
    static constexpr int kAnchorGap = 5;
    static constexpr int kBottomReserve = 250;
    static constexpr int kRowPadding = 6;   // above and below each row's text
    static constexpr int kCardPadding = 6;  // inside the card, above the first and below the last row
    static constexpr QRgb kSelectedTextColour = 0xFFFFC928;

    // A child of `view`, the window whose coordinates the anchor is given in.
    explicit PredictionPopup(QWidget* view);

    // The screen's text scaling: rows use a font of 15 × scale pixels.
    void setTextScale(double scale);

    // Rebuilds from the state (hidden without one).
    void setState(const PredictionPopupState* state);

    // The rows drawn: the first five candidates.
    QStringList rows() const;
    int selectedRow() const { return m_selected; }
    // The row under a point in the popup's coordinates, or -1.
    int rowAt(const QPoint& point) const;
    int rowHeight() const;

    // The card's width for these rows in this font: the widest row plus padding, within
    // 160 .. 320.
    static int popupWidth(const QStringList& rows, const QFont& font);
    // Top-left corner in the view: the anchor (5 below it) kept 8 inside the view's left,
    // top and right edges and 250 above its bottom. When the view is too small for a range,
    // the corner goes to its lower limit, 8.
    static QPoint placement(const QPoint& anchor, const QSize& popupSize, const QSize& viewSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void relayout();

    QStringList m_items;
    int m_selected = 0;
    QPoint m_anchor;
    std::function<void(const QString&)> m_onAccept;
};

// The word-prediction popup of one screen: shows up to five candidates near the caret with
// one selected, and hands the chosen one back through the screen's callback. The screen
// drives the keys (accept on Tab and Enter, selectPrevious on Shift+Tab).
class PredictionOverlayController : public QObject {
    Q_OBJECT
public:
    using AcceptCallback = std::function<void(const QString&)>;

    explicit PredictionOverlayController(QObject* parent = nullptr);
    ~PredictionOverlayController() override;

    // Shows or updates the popup at `anchor` (in the coordinates of `context`'s window) with
    // the candidates; keeps the selected index where it can. An empty list dismisses.
    void show(const QPoint& anchor, const QStringList& candidates, AcceptCallback onAccept, QWidget* context);
    // The same under a text field's caret (`caret` in the field's viewport, as cursorRect gives it).
    // The popup then follows the field when the page around it scrolls or moves.
    void showAtCaret(QAbstractScrollArea* field, const QRect& caret, const QStringList& candidates,
                     AcceptCallback onAccept);
    // Hides the popup and increases the generation.
    void dismiss();
    // Calls the accept callback with the selected one of the first five candidates; false
    // when nothing is shown. The popup stays; the callback decides what follows.
    bool acceptSelected();
    // Moves the selection one up within the first five, from the first to the last; false
    // when nothing is shown.
    bool selectPrevious();
    // Removes the popup; the controller is not used afterwards.
    void dispose();
    // The screen's text scaling for the rows (1 by default), applied from the next show.
    void setTextScale(double scale) { m_textScale = scale; }

    bool isShown() const { return m_state.has_value(); }
    // Increased by every dismiss; a screen compares it around an asynchronous lookup to
    // drop results that arrive after the popup was closed.
    int generation() const { return m_generation; }
    const std::optional<PredictionPopupState>& state() const { return m_state; }
    // The popup widget while one is shown, else null.
    PredictionPopup* popup() const { return m_popup.data(); }

signals:
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Watches the field's ancestors for moves (a scrolled page moves them, not the field), or
    // none without a field.
    void followField(QAbstractScrollArea* field, const QRect& caret);
    void publish(std::optional<PredictionPopupState> state);
    void removePopup();
    int visibleCount() const;

    std::optional<PredictionPopupState> m_state;
    QPointer<PredictionPopup> m_popup;
    int m_generation = 0;
    // The field the popup stands under, the caret in its viewport, and the ancestors watched.
    QPointer<QAbstractScrollArea> m_field;
    QRect m_caret;
    QList<QPointer<QWidget>> m_watched;
    double m_textScale = 1.0;
    bool m_disposed = false;
};

}  // namespace vexa::app
