#pragma once

#include "app/kit/text_range.h"

#include <QList>
#include <QPlainTextEdit>
#include <QRgb>

#include <optional>

namespace vexa::app {

// One stretch of the text as it is drawn: marked as misspelled or not.
struct MarkedTextRun {
    int start = 0;
    int end = 0;
    bool misspelled = false;
    bool operator==(const MarkedTextRun&) const = default;
};

// The chat input: an ordinary plain-text editor that also draws a wavy underline under the
// words the screen marked as misspelled, a list of ranges plus one current range. The
// marks keep their offsets when the text changes (the screen marks again after each
// change); ranges that no longer fit the text are simply not drawn.
//
// The underline is drawn through the editor's extra selections, which this control owns.
class SmartTextEditingController : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr QRgb kUnderlineColour = 0xFFFFD400;

    explicit SmartTextEditingController(QWidget* parent = nullptr);

    // The text exactly as typed: no-break spaces stay (toPlainText turns them into spaces) and
    // every line break is LF.
    QString text() const;

    // Replaces the misspelled ranges and repaints.
    void markMisspelledRanges(const QList<TextRange>& ranges);
    // Sets or clears the current misspelled range and repaints.
    void markMisspelled(std::optional<TextRange> range);

    const QList<TextRange>& misspelledRanges() const { return m_misspelledRanges; }
    std::optional<TextRange> currentMisspelledRange() const { return m_currentRange; }

    // The runs the current text is drawn in: consecutive positions covered (or not) by a
    // valid mark form one run; an empty text is one unmarked run.
    QList<MarkedTextRun> textRuns() const;
    static QList<MarkedTextRun> textRuns(const QString& text, const QList<TextRange>& ranges,
                                         const std::optional<TextRange>& current);

protected:
    // Composition text of an input method is shown as typed, without the input method's
    // own underline, so the only underline in the input is the spelling mark.
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void refreshMarks();

    QList<TextRange> m_misspelledRanges;
    std::optional<TextRange> m_currentRange;
};

}  // namespace vexa::app
