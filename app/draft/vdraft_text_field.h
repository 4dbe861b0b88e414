#pragma once

#include "app/draft/vview_rich_text.h"

#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace vexa::app {

class VDraftRunHighlighter;

// The draft editor's multi-line text field over a VviewRichTextController: the controller
// holds the text, the selection and the formatting; the field shows the text in the base
// style with every run's look, and reports every edit and caret move back to it. The field
// never pastes by itself: Ctrl+V, drops of text and the input method's paste all ask for
// the editor's own paste.
class VDraftTextField : public QTextEdit {
    Q_OBJECT
public:
    // `style` and `documentMargin` are in place before the controller's text is shown, so that
    // a long draft is laid out once.
    VDraftTextField(VviewRichTextController* controller, QWidget* parent = nullptr,
                    const std::optional<VviewBaseTextStyle>& style = std::nullopt,
                    std::optional<qreal> documentMargin = std::nullopt);
    ~VDraftTextField() override;

    VviewRichTextController* controller() const { return m_controller; }

    // The look of text without a run of its own; every line is `lineHeight` × the size tall.
    void setBaseStyle(const VviewBaseTextStyle& style);
    const VviewBaseTextStyle& baseStyle() const { return m_baseStyle; }

    // The vertical scroll position in pixels.
    double scrollOffset() const;

    // A key the field sees first; true when it was consumed.
    std::function<bool(QKeyEvent*)> keyHandler;
    // The context menu at a position in the field; absent: the field's own menu.
    std::function<void(QPoint globalPosition)> contextMenuHandler;

signals:
    // Ctrl+V or another paste the field was asked for.
    void pasteRequested();
    // Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z: the editor's own history, which the field does not keep.
    void undoRequested();
    void redoRequested();
    // Tab (false) or Shift+Tab (true), only while something listens.
    void predictionTabRequested(bool reverse);
    // A press of a mouse button in the field, before the field handles it.
    void pointerDown(QPoint position);
    void scrolled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class HistoryKey { Undo, Redo };
    static std::optional<HistoryKey> historyKey(const QKeyEvent* event);
    void pullFromController();
    void pushToController();
    // The document's default font and the text colour of `style`.
    void applyDocumentStyle(const VviewBaseTextStyle& style);
    // Gives the blocks of [from, to] (document offsets) the base style's line height.
    void applyLineHeight(int from, int to);
    QString fieldText() const;
    int documentLength() const;
    void noteFieldEdit(int from, int removed, int added);
    // Replaces [start, end) of the document by `inserted` while the field follows the controller.
    // False when the document made blocks of some of it (carriage returns).
    bool replaceFieldText(int start, int end, const QString& inserted);

    QPointer<VviewRichTextController> m_controller;
    VDraftRunHighlighter* m_highlighter;
    VviewBaseTextStyle m_baseStyle;
    // The controller's text revision that the document shows; none while they differ.
    std::optional<quint64> m_syncedRevision;
    // The document's edits not yet passed on to the controller, in offsets of its text.
    std::optional<VviewEditRange> m_pendingEdit;
    double m_lineHeight = 0;
    bool m_syncing = false;
    bool m_dropping = false;
};

}  // namespace vexa::app
