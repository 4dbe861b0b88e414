#include "app/draft/vdraft_text_field.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>
#include <utility>

namespace vexa::app {

// Paints the runs and the misspelling marks of the controller onto the document's blocks;
// the document's text itself stays plain.
class VDraftRunHighlighter : public QSyntaxHighlighter {
public:
    explicit VDraftRunHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        connect(document, &QTextDocument::contentsChange, this, &VDraftRunHighlighter::noteEdit);
    }

    // Lays out again only the blocks whose look changes: a keystroke or a format change in a
    // long draft must not restyle all of it.
    void setSpan(VviewTextSpan span) {
        const std::optional<std::pair<int, int>> window = changedWindow(m_span, span);
        m_span = std::move(span);
        m_dirty.reset();
        if (!window)
            return;
        const QTextBlock last = document()->findBlock(window->second);
        for (QTextBlock block = document()->findBlock(window->first); block.isValid(); block = block.next()) {
            const QList<QTextLayout::FormatRange> wanted =
                m_span.formatRanges(block.position(), block.length() - 1);
            if (!block.layout() || block.layout()->formats() != wanted)
                rehighlightBlock(block);
            if (block == last)
                break;
        }
    }

protected:
    void highlightBlock(const QString& text) override {
        const int from = currentBlock().position();
        for (const QTextLayout::FormatRange& range : m_span.formatRanges(from, int(text.size())))
            setFormat(range.start, range.length, range.format);
    }

private:
    static int lengthOf(const VviewTextSpan& span) { return span.children.isEmpty() ? 0 : span.children.back().end; }

    // The document's text changed at `from`: everything edited since the last span lies in
    // m_dirty (new offsets, a little wider rather than too narrow).
    void noteEdit(int from, int removed, int added) {
        if (!m_dirty) {
            m_dirty = std::make_pair(from, from + added);
            return;
        }
        int end = m_dirty->second;
        if (end >= from)
            end += added - removed;
        m_dirty = std::make_pair(std::min(m_dirty->first, from), std::max({end, from + added, m_dirty->first}));
    }

    // The stretch of the new text [first, last] whose look may differ from what the blocks
    // show: text before the edit is compared in place, text after it shifted by the edit's length
    // change. None when nothing changed.
    std::optional<std::pair<int, int>> changedWindow(const VviewTextSpan& before, const VviewTextSpan& after) const {
        const QList<VviewTextSegment>& o = before.children;
        const QList<VviewTextSegment>& n = after.children;
        const int oldLength = lengthOf(before);
        const int newLength = lengthOf(after);
        const int delta = newLength - oldLength;
        if (o.isEmpty() || n.isEmpty())
            return std::make_pair(0, std::max(newLength, 0));
        // Before the edit (or, without one, up to the first difference) both read alike.
        int limit = std::min({m_dirty ? m_dirty->first : newLength, oldLength, newLength});
        int first = limit;
        for (qsizetype i = 0, j = 0, x = 0; x < limit && i < o.size() && j < n.size();) {
            if (!(o[i].format == n[j].format)) {
                first = int(x);
                break;
            }
            const int next = std::min(o[i].end, n[j].end);
            if (o[i].end == next)
                ++i;
            if (n[j].end == next)
                ++j;
            x = next;
        }
        // After the edit, read from the ends.
        const int stop = m_dirty ? std::max({m_dirty->second, first + delta, first}) : first;
        int last = stop;
        for (qsizetype i = o.size() - 1, j = n.size() - 1, y = newLength; y > stop && i >= 0 && j >= 0;) {
            if (!(o[i].format == n[j].format)) {
                last = int(y);
                break;
            }
            const int previous = std::max(o[i].start + delta, n[j].start);
            if (o[i].start + delta == previous)
                --i;
            if (n[j].start == previous)
                --j;
            y = previous;
        }
        if (!m_dirty && first >= newLength && last <= first)
            return std::nullopt;
        return std::make_pair(std::clamp(first, 0, newLength), std::clamp(last, 0, newLength));
    }

    VviewTextSpan m_span;
    std::optional<std::pair<int, int>> m_dirty;
};

VDraftTextField::VDraftTextField(VviewRichTextController* controller, QWidget* parent)
    : QTextEdit(parent), m_controller(controller), m_highlighter(new VDraftRunHighlighter(document())) {
    setAcceptRichText(false);
    setUndoRedoEnabled(false);  // the editor keeps its own history
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setCursorWidth(2);
    setTabChangesFocus(false);

    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_syncing)
            return;
        applyLineHeight();
        pushToController();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_syncing)
            pushToController();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &VDraftTextField::scrolled);
    connect(controller, &VviewRichTextController::changed, this, &VDraftTextField::pullFromController);
    pullFromController();
}

VDraftTextField::~VDraftTextField() = default;

QString VDraftTextField::fieldText() const {
    // The raw text keeps no-break spaces; blocks are joined by line feeds, one unit each, so
    // positions stay the document's.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void VDraftTextField::pushToController() {
    if (!m_controller)
        return;
    const QTextCursor cursor = textCursor();
    VviewTextValue value = m_controller->value();
    const QString text = fieldText();
    // The field always has a caret, the controller may have none: a caret that nobody moved
    // (no focus, no edit) is no change of the value.
    if (text == value.text && !hasFocus() && !value.selection.isValid())
        return;
    value.text = text;
    value.selection = {cursor.anchor(), cursor.position()};
    value.composing = {-1, -1};
    m_controller->setValue(value);
}

void VDraftTextField::pullFromController() {
    if (!m_controller || m_syncing)
        return;
    m_syncing = true;
    const VviewTextValue& value = m_controller->value();
    if (fieldText() != value.text) {
        setPlainText(value.text);
        applyLineHeight();
    }
    const int length = int(value.text.size());
    if (value.selection.isValid()) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::clamp(value.selection.baseOffset, 0, length));
        cursor.setPosition(std::clamp(value.selection.extentOffset, 0, length), QTextCursor::KeepAnchor);
        if (cursor.anchor() != textCursor().anchor() || cursor.position() != textCursor().position())
            setTextCursor(cursor);
    }
    m_highlighter->setSpan(m_controller->buildTextSpan(m_baseStyle));
    m_syncing = false;
}

void VDraftTextField::setBaseStyle(const VviewBaseTextStyle& style) {
    m_baseStyle = style;
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    document()->setDefaultFont(style.font());
    if (style.color) {
        QPalette p = palette();
        p.setColor(QPalette::Text, QColor::fromRgba(*style.color));
        setPalette(p);
    }
    applyLineHeight();
    // Restyling leaves the text and the caret as they are.
    if (m_controller)
        m_highlighter->setSpan(m_controller->buildTextSpan(m_baseStyle));
    m_syncing = wasSyncing;
}

void VDraftTextField::applyLineHeight() {
    // Fixed line heights keep the block background bars, laid out in the base style, under
    // the lines they belong to.
    const double height = m_baseStyle.fontSize * m_baseStyle.lineHeight;
    QTextBlock first = document()->begin();
    while (first.isValid() && first.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight &&
           qFuzzyCompare(first.blockFormat().lineHeight(), height))
        first = first.next();
    if (!first.isValid())
        return;
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    // One change from the first block that lacks the height to the end, not one per block.
    QTextBlockFormat format;
    format.setLineHeight(height, QTextBlockFormat::FixedHeight);
    QTextCursor cursor(first);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.mergeBlockFormat(format);
    m_syncing = wasSyncing;
}

double VDraftTextField::scrollOffset() const { return verticalScrollBar()->value(); }

void VDraftTextField::keyPressEvent(QKeyEvent* event) {
    if (keyHandler && keyHandler(event))
        return;
    if (event->matches(QKeySequence::Paste)) {
        emit pasteRequested();
        return;
    }
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Tab serves the word prediction when the writing assistance listens; else it is a tab.
    if (tab && isSignalConnected(QMetaMethod::fromSignal(&VDraftTextField::predictionTabRequested)) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        emit predictionTabRequested(event->key() == Qt::Key_Backtab ||
                                    (event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool VDraftTextField::canInsertFromMimeData(const QMimeData* source) const {
    return QTextEdit::canInsertFromMimeData(source);
}

void VDraftTextField::insertFromMimeData(const QMimeData* source) {
    // Dragged text lands as plain text where it is dropped; every other insertion of data is
    // a paste, and pastes are the editor's.
    if (m_dropping) {
        if (source->hasText())
            textCursor().insertText(source->text());
        return;
    }
    emit pasteRequested();
}

void VDraftTextField::dropEvent(QDropEvent* event) {
    m_dropping = true;
    QTextEdit::dropEvent(event);
    m_dropping = false;
}

void VDraftTextField::contextMenuEvent(QContextMenuEvent* event) {
    if (contextMenuHandler) {
        contextMenuHandler(event->globalPos());
        return;
    }
    QTextEdit::contextMenuEvent(event);
}

void VDraftTextField::mousePressEvent(QMouseEvent* event) {
    emit pointerDown(event->position().toPoint());
    QTextEdit::mousePressEvent(event);
}

}  // namespace vexa::app
