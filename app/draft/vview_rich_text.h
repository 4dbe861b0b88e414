#pragma once

#include "app/kit/text_range.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QRgb>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace vexa::app {

enum class VviewFontStyle { Normal, Italic };

// A character format of the draft editor. Every attribute is optional: an absent one takes
// the editor's default. It is a value: copies are independent and may be shared freely
// between runs, the typing format and the editor. Members are declared in their fixed
// order so that changes read as `format.copyWith({.textColor = black})` (the empty braces
// keep such designated initialisers free of missing-field warnings).
struct VviewTextFormat {
    std::optional<double> fontSize{};  // logical pixels
    std::optional<QString> fontFamily{};
    std::optional<QRgb> textColor{};            // ARGB
    std::optional<QFont::Weight> fontWeight{};  // 100 … 900
    std::optional<VviewFontStyle> fontStyle{};
    std::optional<QRgb> backgroundColor{};       // behind the glyphs
    std::optional<QRgb> blockBackgroundColor{};  // full-width bars behind the lines touched

    // The format without any attribute: no formatting at all.
    static const VviewTextFormat& empty();
    bool isEmpty() const { return *this == empty(); }

    // A copy in which every attribute present in `changes` replaces this one's. It never
    // clears an attribute.
    VviewTextFormat copyWith(const VviewTextFormat& changes) const;
    // A copy without either background, the five text attributes kept.
    VviewTextFormat withoutBackground() const;

    bool operator==(const VviewTextFormat&) const = default;
};

size_t qHash(const VviewTextFormat& format, size_t seed = 0) noexcept;

// One stretch [start, end) of the text in UTF-16 code units with its format.
struct VviewFormatRun {
    int start = 0;
    int end = 0;
    VviewTextFormat format;

    bool operator==(const VviewFormatRun&) const = default;
};

// Where the selection begins (base) and where the caret is (extent), in UTF-16 code units;
// -1 for both when the field has no selection at all.
struct VviewTextSelection {
    int baseOffset = -1;
    int extentOffset = -1;

    static VviewTextSelection collapsed(int offset) { return {offset, offset}; }
    int start() const { return std::min(baseOffset, extentOffset); }
    int end() const { return std::max(baseOffset, extentOffset); }
    bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
    bool isCollapsed() const { return baseOffset == extentOffset; }

    bool operator==(const VviewTextSelection&) const = default;
};

// What the text field edits: the text, its selection and the input method's composing
// range ({-1, -1} when nothing is being composed).
struct VviewTextValue {
    QString text;
    VviewTextSelection selection;
    TextRange composing{-1, -1};

    bool operator==(const VviewTextValue&) const = default;
};

// Where two texts differ: the old text's [start, oldEnd) became the new text's
// [start, newEnd); everything around it is the same.
struct VviewEditRange {
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
};

// Where `newText` differs from `oldText`: after their common beginning, before their common
// end (the end counted only where it does not overlap the beginning).
VviewEditRange vviewEditBetween(const QString& oldText, const QString& newText);

// One change of the controller's text: its range, and what the old text held there.
struct VviewTextChange {
    VviewEditRange range;
    QString removed;
};

// The text value with the formatting it had.
struct VviewHistoryEntry {
    VviewTextValue value;
    QList<VviewFormatRun> runs;

    bool operator==(const VviewHistoryEntry&) const = default;
};

// What decides the look of the draft besides its runs: the editor's default format, which text
// without a run of its own takes, the format typing gets and the canvas colour behind it.
struct VviewDraftLook {
    VviewTextFormat defaults;
    std::optional<VviewTextFormat> typingFormat;
    QRgb canvasColor = 0;

    bool operator==(const VviewDraftLook&) const = default;
};

// One step of the editor's history: the value, runs and look it goes back (or forward) to. A step
// keeps only the stretch of text that differs from the text it is taken from, so a hundred
// steps of a long draft do not keep a hundred copies of it: its text is that text with
// [start, end) replaced by `replacement`, or `wholeText` where that is given.
struct VviewHistoryStep {
    int start = 0;
    int end = 0;
    QString replacement;
    std::optional<QString> wholeText;
    VviewTextSelection selection;
    TextRange composing{-1, -1};
    QList<VviewFormatRun> runs;
    std::optional<VviewDraftLook> look;  // none: the look stays as it is
    // Made by typing (characters inserted one at a time): later typing right after it joins it
    // until a new word begins.
    bool typed = false;

    // The step's text, from the text it is taken from.
    QString textFrom(const QString& current) const;
};

// The editor's default look, which every absent attribute falls back to.
struct VviewBaseTextStyle {
    double fontSize = 20;  // logical pixels
    QString fontFamily{};
    QFont::Weight fontWeight = QFont::Normal;
    VviewFontStyle fontStyle = VviewFontStyle::Normal;
    std::optional<QRgb> color{};  // absent: the field's own text colour
    double lineHeight = 1.55;     // multiple of the font size

    // The font at `textScale`. Sizes are logical pixels; Qt keeps fractional sizes only in
    // points, so they travel as points at the 96 dpi that Qt's logical pixels assume.
    QFont font(double textScale = 1.0) const;
    QTextCharFormat charFormat() const;

    bool operator==(const VviewBaseTextStyle&) const = default;
};

// Logical pixels as the point size Qt's fonts and char formats take.
double vviewPointSize(double pixels);

// One styled stretch [start, end) of the text.
struct VviewTextSegment {
    int start = 0;
    int end = 0;
    QString text;
    QTextCharFormat format;
};

// The text as it is painted: the base format and the styled segments in text order.
struct VviewTextSpan {
    QTextCharFormat style;
    QList<VviewTextSegment> children;

    // The segments that fall into [from, from + length), cut to it and made relative to
    // `from`: what one block of a text document takes (QSyntaxHighlighter::setFormat,
    // QTextLayout::setFormats).
    QList<QTextLayout::FormatRange> formatRanges(int from, int length) const;
};

// The draft editor's text controller: the text value of its field plus the formatting,
// which lives beside the plain text as sorted, non-overlapping, non-empty runs that follow
// every edit. Text no run covers has no formatting.
//
// `changed` is emitted on every change of the value and whenever the runs or the marks
// are replaced. The runs are rebased before the signal goes out, so every receiver sees
// runs that fit the new text.
class VviewRichTextController : public QObject {
    Q_OBJECT
public:
    using Transform = std::function<VviewTextFormat(const VviewTextFormat&)>;

    static constexpr QRgb kMisspellingUnderlineColour = 0xFFFFC928;
    static constexpr double kMisspellingUnderlineThickness = 2.0;

    explicit VviewRichTextController(const QString& text = {}, QObject* parent = nullptr);

    const VviewTextValue& value() const { return m_value; }
    // Sets text, selection and composing range together; nothing happens when the value is
    // unchanged.
    void setValue(const VviewTextValue& value);
    // Sets the value and then lays `formats` over the rebased runs (each run's attributes
    // replace those of the text it covers, in new-text offsets), with one notification: a
    // formatted paste arrives with its formatting already in place for every listener.
    void setValue(const VviewTextValue& value, const QList<VviewFormatRun>& formats);
    // An edit whose place is known (the text field's own): [start, end) of the text becomes
    // `replacement`, in place, and the runs are rebased as for any change; only the edited
    // stretch and what touches it are compared, never the whole text.
    void replaceText(int start, int end, const QString& replacement, const VviewTextSelection& selection);
    // Bumped by every change of the text (not by selection or formatting changes).
    quint64 textRevision() const { return m_textRevision; }
    // What the last change of the text did.
    const VviewTextChange& lastTextChange() const { return m_lastTextChange; }
    const QString& text() const { return m_value.text; }
    // A new text with no selection, as the field does when its text is replaced.
    void setText(const QString& text);
    const VviewTextSelection& selection() const { return m_value.selection; }
    void setSelection(const VviewTextSelection& selection);

    const QList<VviewFormatRun>& runs() const { return m_runs; }
    // Puts back a step's value with the runs it had (Undo and Redo): the runs are taken as
    // given, those that do not fit the text dropped, instead of being rebased. One change.
    void restore(const VviewHistoryStep& step);
    const QList<TextRange>& misspelledRanges() const { return m_misspelledRanges; }
    // The text as of the last rebase: every change rebases at once, so it is the text.
    const QString& lastText() const { return m_value.text; }

    // The format that text inserted from now on gets. Once set it stays in force.
    const std::optional<VviewTextFormat>& typingFormat() const { return m_typingFormat; }
    void setTypingFormat(const std::optional<VviewTextFormat>& format) { m_typingFormat = format; }

    // The format of the first run that covers `offset`; the empty format where none does.
    VviewTextFormat formatAt(int offset) const;
    // Applies `transform` to the format of every selected character (the selection clamped
    // to the text). False, and nothing changes, when nothing is selected or the text is empty.
    bool applyToSelection(const Transform& transform);
    // The same over [start, end) (clamped to the text), whatever is selected: the selection stays.
    bool applyToRange(int start, int end, const Transform& transform);
    // Freezes `defaults` into runs over the whole text wherever a character lacks one of the
    // five text attributes, so that a later change of the defaults leaves its look alone.
    // Backgrounds are never taken from the defaults. Emits nothing.
    void materializeDefaults(const VviewTextFormat& defaults);
    // The runs that carry a block background, in run order.
    QList<VviewFormatRun> blockBackgroundRuns() const;

    // Whether any marked range overlaps `range`.
    bool isMisspelled(const TextRange& range) const;
    // Replaces the marks with those of `ranges` that fit the text (not negative, not empty,
    // not reversed, not beyond the end). The marks keep their offsets through later edits.
    void markMisspelledRanges(const QList<TextRange>& ranges);

    // The text cut at every run and mark boundary, each piece styled from `base` with the
    // run's attributes; marked pieces get the misspelling underline. Block backgrounds are
    // not part of it: the block background painter draws them.
    // `withText` false leaves every segment's text empty: what only needs the looks (the
    // text field) skips copying the whole text.
    VviewTextSpan buildTextSpan(const VviewBaseTextStyle& base, bool withText = true) const;

    // Appends `run` to `list`, dropping it when empty in range or in attributes and joining
    // it to the last run when that ends where it starts with an equal format.
    static void appendMerged(QList<VviewFormatRun>& list, const VviewFormatRun& run);

signals:
    void changed();

private:
    // The text changed from `oldText` to the current one; `known`, when given, is where (with
    // `removed` what stood there), and oldText is then not read.
    void rebaseRunsAfterEdit(const QString& oldText,
                             const std::optional<VviewTextChange>& known = std::nullopt);

    VviewTextValue m_value;
    QList<VviewFormatRun> m_runs;
    QList<TextRange> m_misspelledRanges;
    quint64 m_textRevision = 0;
    VviewTextChange m_lastTextChange;
    std::optional<VviewTextFormat> m_typingFormat;
};

}  // namespace vexa::app
