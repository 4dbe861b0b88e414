#include "app/draft/vdraft_text_field.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>
#include <utility>

namespace vexa::app {

// Lays the runs and the misspelling marks of the controller onto the document's blocks as
// their layouts' additional formats; the document's text itself stays plain.
class VDraftRunHighlighter : public QObject {
public:
    explicit VDraftRunHighlighter(QTextDocument* document) : QObject(document), m_document(document) {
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
        // Neighbouring blocks that change are laid out again together.
        int dirtyFrom = -1;
        int dirtyTo = -1;
        const auto flush = [&] {
            if (dirtyFrom >= 0)
                m_document->markContentsDirty(dirtyFrom, dirtyTo - dirtyFrom);
            dirtyFrom = -1;
        };
        const QTextBlock last = m_document->findBlock(window->second);
        for (QTextBlock block = m_document->findBlock(window->first); block.isValid(); block = block.next()) {
            const int position = block.position();
            const QList<QTextLayout::FormatRange> wanted = m_span.formatRanges(position, block.length() - 1);
            QTextLayout* layout = block.layout();
            if (layout->formats() != wanted) {
                layout->setFormats(wanted);
                if (dirtyFrom >= 0 && dirtyTo != position)
                    flush();
                if (dirtyFrom < 0)
                    dirtyFrom = position;
                dirtyTo = position + block.length();
            }
            if (block == last)
                break;
        }
        flush();
    }

private:
    static int lengthOf(const VviewTextSpan& span) {
        return span.children.isEmpty() ? 0 : span.children.back().end;
    }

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
        m_dirty =
            std::make_pair(std::min(m_dirty->first, from), std::max({end, from + added, m_dirty->first}));
    }

    // The stretch of the new text [first, last] whose look may differ from what the blocks
    // show: text before the edit is compared in place, text after it shifted by the edit's length
    // change. None when nothing changed.
    std::optional<std::pair<int, int>> changedWindow(const VviewTextSpan& before,
                                                     const VviewTextSpan& after) const {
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

    QTextDocument* m_document;
    VviewTextSpan m_span;
    std::optional<std::pair<int, int>> m_dirty;
};

VDraftTextField::VDraftTextField(VviewRichTextController* controller, QWidget* parent,
                                 const std::optional<VviewBaseTextStyle>& style,
                                 std::optional<qreal> documentMargin)
    : QTextEdit(parent), m_controller(controller), m_highlighter(new VDraftRunHighlighter(document())) {
    setAcceptRichText(false);
    setUndoRedoEnabled(false);  // the editor keeps its own history
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setCursorWidth(2);
    setTabChangesFocus(false);

    // Where the document changed, so that an edit is passed on as the edited stretch instead of
    // reading and comparing the whole text.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        if (!m_syncing)
            noteFieldEdit(from, removed, added);
    });
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_syncing)
            return;
        if (m_pendingEdit)
            applyLineHeight(m_pendingEdit->start, m_pendingEdit->newEnd);
        pushToController();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_syncing)
            pushToController();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &VDraftTextField::scrolled);
    connect(controller, &VviewRichTextController::changed, this, &VDraftTextField::pullFromController);
    // The empty document is set up, not edited: nothing of it reaches the controller.
    m_syncing = true;
    if (documentMargin)
        document()->setDocumentMargin(*documentMargin);
    if (style) {
        m_baseStyle = *style;
        applyDocumentStyle(*style);
    }
    // The empty document's one block gets the line height first: the blocks of the text that
    // follows take it from there.
    applyLineHeight(0, 0);
    m_syncing = false;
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

int VDraftTextField::documentLength() const { return document()->characterCount() - 1; }

void VDraftTextField::noteFieldEdit(int from, int removed, int added) {
    // Old offsets are the controller's text's, new ones the document's; an edit after an edit
    // not yet passed on widens the one stretch that holds both.
    if (!m_pendingEdit) {
        m_pendingEdit = VviewEditRange{from, from + removed, from + added};
        return;
    }
    VviewEditRange& edit = *m_pendingEdit;
    const int delta = edit.newEnd - edit.oldEnd;
    const int end = std::max(edit.newEnd, from + removed);
    edit.start = std::min(edit.start, from);
    edit.oldEnd = end - delta;
    edit.newEnd = end + added - removed;
}

void VDraftTextField::pushToController() {
    if (!m_controller)
        return;
    const QTextCursor cursor = textCursor();
    const VviewTextSelection selection{cursor.anchor(), cursor.position()};
    const std::optional<VviewEditRange> pending = std::exchange(m_pendingEdit, std::nullopt);
    if (!pending && m_syncedRevision == m_controller->textRevision()) {
        // The field always has a caret, the controller may have none: a caret that nobody
        // moved (no focus, no edit) is no change of the value.
        if (!hasFocus() && !m_controller->selection().isValid())
            return;
        m_controller->setSelection(selection);
        return;
    }
    const int oldLength = int(m_controller->text().size());
    const int newLength = documentLength();
    if (pending && m_syncedRevision == m_controller->textRevision()) {
        VviewEditRange edit = *pending;
        // The document counts a last block separator that the text has not.
        edit.oldEnd = std::min(edit.oldEnd, oldLength);
        edit.newEnd = std::min(edit.newEnd, newLength);
        if (edit.start >= 0 && edit.start <= std::min(edit.oldEnd, edit.newEnd) &&
            oldLength - edit.oldEnd == newLength - edit.newEnd) {
            QTextCursor stretch(document());
            stretch.setPosition(edit.start);
            stretch.setPosition(edit.newEnd, QTextCursor::KeepAnchor);
            // Raw, as fieldText: no-break spaces stay.
            QString inserted = stretch.selectedText();
            inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            // The controller's next revision is the document's, unless a listener changes the
            // text again while it hears of this one.
            m_syncedRevision = m_controller->textRevision() + 1;
            m_controller->replaceText(edit.start, edit.oldEnd, inserted, selection);
            return;
        }
    }
    // The field and the controller went apart: the field's whole text is the value.
    m_syncedRevision = m_controller->textRevision() + 1;
    m_controller->setValue({fieldText(), selection, {-1, -1}});
}

bool VDraftTextField::replaceFieldText(int start, int end, const QString& inserted) {
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    applyLineHeight(start, start + int(inserted.size()));
    // Carriage returns and separators become blocks of their own.
    return std::none_of(inserted.cbegin(), inserted.cend(), [](QChar c) {
        return c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 ||
               c.unicode() == 0xFDD1;
    });
}

void VDraftTextField::pullFromController() {
    if (!m_controller || m_syncing)
        return;
    m_syncing = true;
    const VviewTextValue& value = m_controller->value();
    const quint64 revision = m_controller->textRevision();
    if (m_syncedRevision != revision) {
        // An edit of the field not yet passed on is lost: the controller's value wins.
        const bool pending = std::exchange(m_pendingEdit, std::nullopt).has_value();
        bool exact = true;
        if (!pending && m_syncedRevision == revision - 1) {
            // One change since the field last agreed: only its stretch is replaced, so Undo,
            // Redo and pastes in a long draft lay out only what they change.
            const VviewEditRange& range = m_controller->lastTextChange().range;
            exact = replaceFieldText(range.start, range.oldEnd,
                                     value.text.mid(range.start, range.newEnd - range.start));
        } else {
            const VviewEditRange range = vviewEditBetween(fieldText(), value.text);
            exact = replaceFieldText(range.start, range.oldEnd,
                                     value.text.mid(range.start, range.newEnd - range.start));
        }
        // Else the field holds another text, which it passes on at the next edit or caret move.
        m_syncedRevision = exact ? std::optional<quint64>(revision) : std::nullopt;
        // As a new text does: the caret at the start unless the value places it.
        if (!value.selection.isValid())
            setTextCursor(QTextCursor(document()));
    }
    const int length = int(value.text.size());
    if (value.selection.isValid()) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::clamp(value.selection.baseOffset, 0, length));
        cursor.setPosition(std::clamp(value.selection.extentOffset, 0, length), QTextCursor::KeepAnchor);
        if (cursor.anchor() != textCursor().anchor() || cursor.position() != textCursor().position())
            setTextCursor(cursor);
    }
    m_highlighter->setSpan(m_controller->buildTextSpan(m_baseStyle, false));
    m_syncing = false;
}

void VDraftTextField::setBaseStyle(const VviewBaseTextStyle& style) {
    m_baseStyle = style;
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    applyDocumentStyle(style);
    // A new height reaches every block; the same height was already given to each.
    applyLineHeight(0, 0);
    // Restyling leaves the text and the caret as they are.
    if (m_controller)
        m_highlighter->setSpan(m_controller->buildTextSpan(m_baseStyle, false));
    m_syncing = wasSyncing;
}

void VDraftTextField::applyDocumentStyle(const VviewBaseTextStyle& style) {
    // Every character carries the base look in its own format (the runs' span), so only what
    // changes the metrics of lines without characters is worth laying the whole draft out again.
    const QFont font = style.font();
    const QFont current = document()->defaultFont();
    if (current.families() != font.families() || !qFuzzyCompare(current.pointSizeF(), font.pointSizeF()))
        document()->setDefaultFont(font);
    if (style.color) {
        QPalette p = palette();
        p.setColor(QPalette::Text, QColor::fromRgba(*style.color));
        setPalette(p);
    }
}

void VDraftTextField::applyLineHeight(int from, int to) {
    // Fixed line heights keep the block background bars, laid out in the base style, under
    // the lines they belong to. A new height is every block's; else only blocks made by an
    // edit can lack it.
    const double height = m_baseStyle.fontSize * m_baseStyle.lineHeight;
    if (!qFuzzyCompare(m_lineHeight, height)) {
        m_lineHeight = height;
        from = 0;
        to = documentLength();
    }
    QTextBlock first = document()->findBlock(std::max(from, 0));
    const QTextBlock last = document()->findBlock(std::clamp(to, 0, documentLength()));
    const auto hasHeight = [height](const QTextBlock& block) {
        const QTextBlockFormat format = block.blockFormat();
        return format.lineHeightType() == QTextBlockFormat::FixedHeight &&
               qFuzzyCompare(format.lineHeight(), height);
    };
    while (first.isValid() && first != last && hasHeight(first))
        first = first.next();
    if (!first.isValid() || (first == last && hasHeight(first)))
        return;
    QTextBlock end = last;
    while (end.isValid() && end != first && hasHeight(end))
        end = end.previous();
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    // One change over the blocks that lack the height, not one per block.
    QTextBlockFormat format;
    format.setLineHeight(height, QTextBlockFormat::FixedHeight);
    QTextCursor cursor(first);
    cursor.setPosition(end.position(), QTextCursor::KeepAnchor);
    cursor.mergeBlockFormat(format);
    m_syncing = wasSyncing;
}

double VDraftTextField::scrollOffset() const { return verticalScrollBar()->value(); }

std::optional<VDraftTextField::HistoryKey> VDraftTextField::historyKey(const QKeyEvent* event) {
    // Ctrl+Y is no standard key here, yet every editor users come from redoes with it.
    const Qt::KeyboardModifiers chord = event->modifiers() & ~Qt::KeypadModifier;
    if (event->matches(QKeySequence::Undo))
        return HistoryKey::Undo;
    if (event->matches(QKeySequence::Redo) || (event->key() == Qt::Key_Y && chord == Qt::ControlModifier) ||
        (event->key() == Qt::Key_Z && chord == (Qt::ControlModifier | Qt::ShiftModifier)))
        return HistoryKey::Redo;
    return std::nullopt;
}

bool VDraftTextField::event(QEvent* event) {
    // The keys of the history are the field's, before any shortcut of the window takes them.
    if (event->type() == QEvent::ShortcutOverride && historyKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void VDraftTextField::keyPressEvent(QKeyEvent* event) {
    if (keyHandler && keyHandler(event))
        return;
    if (event->matches(QKeySequence::Paste)) {
        emit pasteRequested();
        return;
    }
    // The field's own undo is off (the editor keeps the history), so it would swallow these.
    if (const std::optional<HistoryKey> history = historyKey(event)) {
        if (*history == HistoryKey::Undo)
            emit undoRequested();
        else
            emit redoRequested();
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
