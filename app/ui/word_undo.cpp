#include "app/ui/word_undo.h"

#include "app/kit/typing_undo.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <optional>

namespace vexa::app {

namespace {

// The text of a key that types one character (a pair of surrogates counts as one).
bool typesOneCharacter(const QKeyEvent& key) {
    const QString text = key.text();
    const bool one = text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate());
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return one && text.at(0).isPrint() && !(key.modifiers() & commands);
}

// Watches the field's keys and its document's changes. The document joins a typed character to
// the step before whenever they touch; it joins nothing to a step taken while it counted itself
// unmodified, so a step is ended by marking the document unmodified just before the key
// (nothing of ours reads that mark).
class WordUndo : public QObject {
public:
    explicit WordUndo(QPlainTextEdit* field) : QObject(field), m_field(field) {
        field->installEventFilter(this);
        connect(field->document(), &QTextDocument::contentsChange, this, &WordUndo::changed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && event->type() == QEvent::KeyPress &&
            typesOneCharacter(*static_cast<QKeyEvent*>(event)))
            beforeTyping(static_cast<QKeyEvent*>(event)->text().at(0));
        return false;
    }

private:
    void beforeTyping(QChar typed) {
        QTextDocument* document = m_field->document();
        const QTextCursor cursor = m_field->textCursor();
        const int at = cursor.position();
        const bool joins =
            m_lastTyped && !cursor.hasSelection() && at == m_typedEnd && at > 0 &&
            !typingStartsUndoStep(document->characterAt(at - 1), typed, document->isRedoAvailable());
        if (!joins && document->isModified())
            document->setModified(false);
        m_keyAt = cursor.hasSelection() ? std::nullopt : std::optional<int>(at);
    }

    void changed(int position, int removed, int added) {
        // The key just pressed put its character at the caret: the next one may join it. Any
        // other change (a paste, the program's own) ends the run of typing.
        const bool typed = m_keyAt && position == *m_keyAt && removed == 0 && added >= 1 && added <= 2;
        m_lastTyped = typed;
        m_typedEnd = typed ? position + added : -1;
        m_keyAt.reset();
    }

    QPlainTextEdit* m_field;
    std::optional<int> m_keyAt;
    bool m_lastTyped = false;
    int m_typedEnd = -1;
};

}  // namespace

void undoTypingByWord(QPlainTextEdit* field) {
    if (field)
        new WordUndo(field);
}

}  // namespace vexa::app
