#include "app/writing/smart_text_editing_controller.h"

#include "app/ui/word_undo.h"

#include <QInputMethodEvent>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <vector>

namespace vexa::app {

namespace {

// The plain-text layout aligns every paragraph to the left, whatever its direction: an Arabic
// paragraph would start at the left edge. Each paragraph here starts at the side its own
// direction reads from. The editor asks for a block's rectangle before it draws, hit-tests or
// places the caret in it, after the block was laid out: the alignment is set there. Changing
// only the alignment keeps the lines as they were broken.
class ParagraphAlignedLayout final : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock& block) const override {
        const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        if (QTextLayout* layout = block.layout()) {
            QTextOption option = layout->textOption();
            const Qt::Alignment side =
                (block.textDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                Qt::AlignAbsolute;
            if ((option.alignment() & Qt::AlignHorizontal_Mask) != side) {
                option.setAlignment((option.alignment() & ~Qt::AlignHorizontal_Mask) | side);
                layout->setTextOption(option);
            }
        }
        return rect;
    }
};

}  // namespace

SmartTextEditingController::SmartTextEditingController(QWidget* parent) : QPlainTextEdit(parent) {
    auto* paragraphs = new QTextDocument(this);
    paragraphs->setDocumentLayout(new ParagraphAlignedLayout(paragraphs));
    setDocument(paragraphs);
    // Marks stay at their offsets while the text changes; the document would otherwise move
    // the selections along with the edit.
    connect(document(), &QTextDocument::contentsChanged, this, &SmartTextEditingController::refreshMarks);
    undoTypingByWord(this);
}

void SmartTextEditingController::markMisspelledRanges(const QList<TextRange>& ranges) {
    m_misspelledRanges = ranges;
    refreshMarks();
}

void SmartTextEditingController::markMisspelled(std::optional<TextRange> range) {
    m_currentRange = range;
    refreshMarks();
}

QString SmartTextEditingController::text() const {
    QString raw = document()->toRawText();
    // Blocks are joined by paragraph separators; a typed Shift+Enter is a line separator.
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

QList<MarkedTextRun> SmartTextEditingController::textRuns() const {
    return textRuns(toPlainText(), m_misspelledRanges, m_currentRange);
}

QList<MarkedTextRun> SmartTextEditingController::textRuns(const QString& text, const QList<TextRange>& ranges,
                                                          const std::optional<TextRange>& current) {
    const int length = int(text.size());
    if (length == 0)
        return {MarkedTextRun{0, 0, false}};
    // Coverage as +1/-1 steps at the ends of every valid range, summed along the text.
    std::vector<int> steps(size_t(length) + 1, 0);
    const auto add = [&](const TextRange& range) {
        if (!range.fitsText(length))
            return;
        ++steps[size_t(range.start)];
        --steps[size_t(range.end)];
    };
    for (const TextRange& range : ranges)
        add(range);
    if (current)
        add(*current);

    QList<MarkedTextRun> runs;
    int depth = 0;
    for (int position = 0; position < length; ++position) {
        depth += steps[size_t(position)];
        const bool misspelled = depth > 0;
        if (!runs.isEmpty() && runs.back().misspelled == misspelled)
            runs.back().end = position + 1;
        else
            runs.append(MarkedTextRun{position, position + 1, misspelled});
    }
    return runs;
}

void SmartTextEditingController::inputMethodEvent(QInputMethodEvent* event) {
    QList<QInputMethodEvent::Attribute> attributes;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type != QInputMethodEvent::TextFormat)
            attributes.append(attribute);
    }
    QInputMethodEvent plain(event->preeditString(), attributes);
    plain.setCommitString(event->commitString(), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

void SmartTextEditingController::refreshMarks() {
    QTextCharFormat wavy;
    wavy.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    wavy.setUnderlineColor(QColor::fromRgba(kUnderlineColour));

    QList<QTextEdit::ExtraSelection> selections;
    for (const MarkedTextRun& run : textRuns()) {
        if (!run.misspelled)
            continue;
        QTextCursor cursor(document());
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        selections.append(QTextEdit::ExtraSelection{cursor, wavy});
    }
    setExtraSelections(selections);
}

}  // namespace vexa::app
