#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class QAbstractButton;
class QBoxLayout;
class QColor;
class QLabel;

namespace vexa::app {

// Where a dialog sits relative to its normal centred place, in logical pixels (x to the
// right, y downwards). Starts at zero, so every dialog opens centred.
class DraggableDialogState {
public:
    static constexpr double kMaxHorizontalShare = 0.42;
    static constexpr double kMaxVerticalShare = 0.38;

    QPointF offset() const { return m_offset; }
    // Adds a pointer displacement, kept within ±42% of the window's width and ±38% of its
    // height (the window size of this moment), so the dialog stays by its window.
    void moveBy(QPointF delta, QSizeF windowSize);
    void reset() { m_offset = {}; }

private:
    QPointF m_offset;
};

// Caller's choices; an absent padding means the dialog's own default.
struct DraggableDialogOptions {
    QWidget* title = nullptr;  // also the drag strip; without it the dialog cannot be moved
    QWidget* content = nullptr;
    QList<QAbstractButton*> actions;       // the action row, right-aligned, in this order
    std::optional<QMargins> insetPadding;  // kept free between the dialog and the screen's edges
    std::optional<QMargins> titlePadding;
    std::optional<QMargins> contentPadding;
    std::optional<QMargins> actionsPadding;
    // A click anywhere outside the dialog closes it as rejected, and goes no further.
    bool closeOnOutsideClick = false;
};

// The modal alert dialog that most dialogs build on: title, content and a row of actions,
// movable within the window by dragging its title strip so the text underneath can be read.
// Callers open it with exec() and connect the actions to done()/accept()/reject().
class DraggableDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QMargins kDefaultInsetPadding{8, 8, 8, 8};
    static inline const QMargins kDefaultTitlePadding{24, 20, 24, 0};
    static inline const QMargins kDefaultContentPadding{24, 16, 24, 20};
    static inline const QMargins kDefaultActionsPadding{24, 0, 24, 20};
    static constexpr int kStripVerticalSpace = 4;

    // `parent` is any widget of the window the dialog belongs to; the dialog takes the size
    // its content asks for, up to the screen's free area, centres on that window, keeps wholly
    // on the screen's free area, and takes ownership of the given controls.
    DraggableDialog(QWidget* parent, const DraggableDialogOptions& options);

    // A title control in the dialog's heading style.
    static QLabel* titleLabel(const QString& text);
    // The same with a Material icon in `colour` before it (just the text when the icon font
    // is missing).
    static QWidget* iconTitle(const QString& iconName, const QString& text, const QColor& colour);
    // A content control: plain text, wrapped.
    static QLabel* textContent(const QString& text);

    const DraggableDialogState& state() const { return m_state; }
    bool closesOnOutsideClick() const { return m_closeOnOutsideClick; }
    // The strip that moves the dialog; null without a title.
    QWidget* dragStrip() const { return m_strip; }
    // Runs moveBy with the current window size and moves the dialog.
    void moveBy(QPointF delta);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* hostWindow() const;
    void place();

    DraggableDialogState m_state;
    QWidget* m_strip = nullptr;
    QBoxLayout* m_actions = nullptr;
    QMargins m_insetPadding;
    bool m_closeOnOutsideClick = false;
};

}  // namespace vexa::app
