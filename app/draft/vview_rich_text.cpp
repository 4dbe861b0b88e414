#include "app/draft/vview_rich_text.h"

#include <QColor>
#include <QHash>
#include <QHashFunctions>

namespace vexa::app {

namespace {

template <typename T> size_t hashOptional(const std::optional<T>& value, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.has_value());
    return value ? combine(seed, *value) : seed;
}

// Sorted offsets without duplicates.
QList<int> sortedBoundaries(QList<int> offsets) {
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

// formatAt for ascending offsets: the runs are sorted and do not overlap, so one walk over
// them answers every offset of a long draft instead of a walk from the start for each.
class RunSweep {
public:
    explicit RunSweep(const QList<VviewFormatRun>& runs) : m_runs(runs) {}
    const VviewTextFormat& formatAt(int offset) {
        while (m_next < m_runs.size() && m_runs[m_next].end <= offset)
            ++m_next;
        return m_next < m_runs.size() && m_runs[m_next].start <= offset ? m_runs[m_next].format
                                                                        : VviewTextFormat::empty();
    }

private:
    const QList<VviewFormatRun>& m_runs;
    qsizetype m_next = 0;
};

}  // namespace

const VviewTextFormat& VviewTextFormat::empty() {
    static const VviewTextFormat none;
    return none;
}

VviewTextFormat VviewTextFormat::copyWith(const VviewTextFormat& changes) const {
    VviewTextFormat copy = *this;
    if (changes.fontSize)
        copy.fontSize = changes.fontSize;
    if (changes.fontFamily)
        copy.fontFamily = changes.fontFamily;
    if (changes.textColor)
        copy.textColor = changes.textColor;
    if (changes.fontWeight)
        copy.fontWeight = changes.fontWeight;
    if (changes.fontStyle)
        copy.fontStyle = changes.fontStyle;
    if (changes.backgroundColor)
        copy.backgroundColor = changes.backgroundColor;
    if (changes.blockBackgroundColor)
        copy.blockBackgroundColor = changes.blockBackgroundColor;
    return copy;
}

VviewTextFormat VviewTextFormat::withoutBackground() const {
    VviewTextFormat copy = *this;
    copy.backgroundColor.reset();
    copy.blockBackgroundColor.reset();
    return copy;
}

size_t qHash(const VviewTextFormat& format, size_t seed) noexcept {
    seed = hashOptional(format.fontSize, seed);
    seed = hashOptional(format.fontFamily, seed);
    seed = hashOptional(format.textColor, seed);
    seed = hashOptional(format.fontWeight ? std::optional<int>(*format.fontWeight) : std::nullopt, seed);
    seed = hashOptional(format.fontStyle ? std::optional<int>(int(*format.fontStyle)) : std::nullopt, seed);
    seed = hashOptional(format.backgroundColor, seed);
    return hashOptional(format.blockBackgroundColor, seed);
}

double vviewPointSize(double pixels) { return pixels * 72.0 / 96.0; }

QFont VviewBaseTextStyle::font(double textScale) const {
    QFont font;
    if (!fontFamily.isEmpty())
        font.setFamilies({fontFamily});
    font.setPointSizeF(vviewPointSize(fontSize * textScale));
    font.setWeight(fontWeight);
    font.setItalic(fontStyle == VviewFontStyle::Italic);
    return font;
}

QTextCharFormat VviewBaseTextStyle::charFormat() const {
    QTextCharFormat format;
    if (!fontFamily.isEmpty())
        format.setFontFamilies(QStringList{fontFamily});
    format.setFontPointSize(vviewPointSize(fontSize));
    format.setFontWeight(fontWeight);
    format.setFontItalic(fontStyle == VviewFontStyle::Italic);
    if (color)
        format.setForeground(QColor::fromRgba(*color));
    return format;
}

QList<QTextLayout::FormatRange> VviewTextSpan::formatRanges(int from, int length) const {
    QList<QTextLayout::FormatRange> ranges;
    // The segments are in text order: the first one that reaches past `from` is found by halves,
    // so a block of a long draft costs only its own segments.
    auto segment = std::upper_bound(children.cbegin(), children.cend(), from,
                                    [](int offset, const VviewTextSegment& s) { return offset < s.end; });
    for (; segment != children.cend() && segment->start < from + length; ++segment) {
        const int start = std::max(segment->start, from);
        const int end = std::min(segment->end, from + length);
        if (start < end)
            ranges.append({start - from, end - start, segment->format});
    }
    return ranges;
}

VviewEditRange vviewEditBetween(const QString& oldText, const QString& newText) {
    const int a = int(oldText.size());
    const int b = int(newText.size());
    int p = 0;
    while (p < std::min(a, b) && oldText[p] == newText[p])
        ++p;
    int q = 0;
    while (q < a - p && q < b - p && oldText[a - 1 - q] == newText[b - 1 - q])
        ++q;
    return {p, a - q, b - q};
}

QString VviewHistoryStep::textFrom(const QString& current) const {
    if (wholeText)
        return *wholeText;
    QString text = current;
    const int length = int(text.size());
    const int from = std::clamp(start, 0, length);
    text.replace(from, std::clamp(end, from, length) - from, replacement);
    return text;
}

VviewRichTextController::VviewRichTextController(const QString& text, QObject* parent) : QObject(parent) {
    // The opener keeps its text: the copy that edits change in place is made now, with room
    // to type into, not at the first keystroke.
    m_value.text.reserve(text.size() + std::max<qsizetype>(text.size() / 16, 256));
    m_value.text.append(text);
}

void VviewRichTextController::setValue(const VviewTextValue& value) {
    if (value == m_value)
        return;
    // Shares the old text's data; nothing is copied.
    const QString oldText = m_value.text;
    m_value = value;
    // Before anyone hears of the change, so that every receiver sees runs that fit the text.
    rebaseRunsAfterEdit(oldText);
    emit changed();
}

void VviewRichTextController::setValue(const VviewTextValue& value, const QList<VviewFormatRun>& formats) {
    if (value == m_value && formats.isEmpty())
        return;
    const QString oldText = m_value.text;
    m_value = value;
    rebaseRunsAfterEdit(oldText);
    if (!formats.isEmpty()) {
        const int length = int(m_value.text.size());
        QList<int> offsets{0, length};
        for (const VviewFormatRun& run : m_runs)
            offsets << run.start << run.end;
        for (const VviewFormatRun& run : formats)
            offsets << std::clamp(run.start, 0, length) << std::clamp(run.end, 0, length);
        const QList<int> boundaries = sortedBoundaries(std::move(offsets));
        // Both lists are sorted: one sweep finds the run and the laid-over format of a piece.
        QList<VviewFormatRun> next;
        qsizetype own = 0;
        qsizetype over = 0;
        for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
            const int c = boundaries[i];
            while (own < m_runs.size() && m_runs[own].end <= c)
                ++own;
            while (over < formats.size() && formats[over].end <= c)
                ++over;
            VviewTextFormat format =
                own < m_runs.size() && m_runs[own].start <= c ? m_runs[own].format : VviewTextFormat::empty();
            if (over < formats.size() && formats[over].start <= c)
                format = format.copyWith(formats[over].format);
            appendMerged(next, {c, boundaries[i + 1], format});
        }
        m_runs = std::move(next);
    }
    emit changed();
}

void VviewRichTextController::restore(const VviewHistoryStep& step) {
    const int length = int(m_value.text.size());
    const int from = std::clamp(step.start, 0, length);
    const int to = std::clamp(step.end, from, length);
    const bool sameText = step.wholeText
                              ? *step.wholeText == m_value.text
                              : QStringView(m_value.text).sliced(from, to - from) == step.replacement;
    const int newLength =
        step.wholeText ? int(step.wholeText->size()) : length - (to - from) + int(step.replacement.size());
    QList<VviewFormatRun> runs;
    for (const VviewFormatRun& run : step.runs)
        if (run.start >= 0 && run.end <= newLength && run.start < run.end)
            runs.append(run);
    std::sort(runs.begin(), runs.end(),
              [](const VviewFormatRun& a, const VviewFormatRun& b) { return a.start < b.start; });
    if (sameText && step.selection == m_value.selection && step.composing == m_value.composing &&
        runs == m_runs)
        return;
    if (!sameText) {
        if (step.wholeText) {
            const QString oldText = m_value.text;
            m_value.text = *step.wholeText;
            const VviewEditRange range = vviewEditBetween(oldText, m_value.text);
            ++m_textRevision;
            m_lastTextChange = {range, oldText.mid(range.start, range.oldEnd - range.start)};
        } else {
            // In place: the history keeps no other reference to the text.
            QString removed = m_value.text.mid(from, to - from);
            m_value.text.replace(from, to - from, step.replacement);
            ++m_textRevision;
            m_lastTextChange = {{from, to, from + int(step.replacement.size())}, std::move(removed)};
        }
    }
    m_value.selection = step.selection;
    m_value.composing = step.composing;
    m_runs = std::move(runs);
    emit changed();
}

void VviewRichTextController::replaceText(int start, int end, const QString& replacement,
                                          const VviewTextSelection& selection) {
    const int length = int(m_value.text.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    const bool sameText = QStringView(m_value.text).sliced(start, end - start) == replacement;
    if (sameText && selection == m_value.selection && m_value.composing == TextRange{-1, -1})
        return;
    m_value.selection = selection;
    m_value.composing = {-1, -1};
    if (!sameText) {
        VviewTextChange change{{start, end, start + int(replacement.size())},
                               m_value.text.mid(start, end - start)};
        // In place: a keystroke in a long draft moves its tail at most, it never copies it.
        m_value.text.replace(start, end - start, replacement);
        rebaseRunsAfterEdit(QString(), change);
    }
    emit changed();
}

void VviewRichTextController::setText(const QString& text) { setValue({text, {}, {-1, -1}}); }

void VviewRichTextController::setSelection(const VviewTextSelection& selection) {
    VviewTextValue value = m_value;
    value.selection = selection;
    setValue(value);
}

VviewTextFormat VviewRichTextController::formatAt(int offset) const {
    for (const VviewFormatRun& run : m_runs) {
        if (run.start > offset)
            break;
        if (offset < run.end)
            return run.format;
    }
    return VviewTextFormat::empty();
}

void VviewRichTextController::appendMerged(QList<VviewFormatRun>& list, const VviewFormatRun& run) {
    if (run.start >= run.end || run.format.isEmpty())
        return;
    if (!list.isEmpty() && list.back().end == run.start && list.back().format == run.format) {
        list.back().end = run.end;
        return;
    }
    list.append(run);
}

namespace {

// Typed just before the same letter ("a|b", then "b"), an insertion could be either letter as far
// as the two texts go; where the edit was made says which. A pure insertion or removal slides
// back, whole characters at a time, towards the known edit's start, so that the change is
// recorded where the caret made it (and typing there goes on in the same undo step).
template <typename OldAt>
void slideToKnownEdit(const QString& newText, const OldAt& oldAt, int knownStart, int& p, int& q, int a) {
    const int b = int(newText.size());
    const bool inserted = a - q == p;
    if (!inserted && b - q != p)
        return;
    const auto at = [&](int i) { return inserted ? newText[i] : oldAt(i); };
    const int end = inserted ? b : a;
    const auto whole = [&](int start, int stop) {
        return !(start > 0 && newText[start - 1].isHighSurrogate()) &&
               !(stop < b && newText[stop].isLowSurrogate());
    };
    int slid = 0;
    int best = 0;
    // Slid by s, the stretch is [p - s, end - q - s) of its text.
    while (p - slid > knownStart && at(p - slid - 1) == at(end - q - slid - 1)) {
        ++slid;
        if (whole(p - slid, b - q - slid))
            best = slid;
    }
    p -= best;
    q += best;
}

}  // namespace

void VviewRichTextController::rebaseRunsAfterEdit(const QString& oldText,
                                                  const std::optional<VviewTextChange>& known) {
    const QString& newText = m_value.text;
    const int b = int(newText.size());
    // With a known edit the old text is the new one with the edited stretch put back; the
    // rest of a long draft is never read.
    const int a = known ? b - (known->range.newEnd - known->range.start) + int(known->removed.size())
                        : int(oldText.size());
    const auto oldAt = [&](int i) {
        if (!known)
            return oldText[i];
        if (i < known->range.start)
            return newText[i];
        if (i < known->range.oldEnd)
            return known->removed[i - known->range.start];
        return newText[i - known->range.oldEnd + known->range.newEnd];
    };
    if (known ? a == b && QStringView(newText).sliced(
                              known->range.start, known->range.newEnd - known->range.start) == known->removed
              : oldText == newText)
        return;

    // The common prefix and suffix, counted on from where a known edit leaves off: the same
    // counts as comparing from the very ends.
    int p = known ? known->range.start : 0;
    while (p < std::min(a, b) && oldAt(p) == newText[p])
        ++p;
    // An edit that changes only the low half of a surrogate pair still replaces the whole
    // character; a run must never end or begin between the two halves.
    if (p > 0 && newText[p - 1].isHighSurrogate())
        --p;
    int q = known ? std::min({a - known->range.oldEnd, a - p, b - p}) : 0;
    while (q < a - p && q < b - p && oldAt(a - 1 - q) == newText[b - 1 - q])
        ++q;
    if (q > 0 && newText[b - q].isLowSurrogate())
        --q;
    if (known)
        slideToKnownEdit(newText, oldAt, known->range.start, p, q, a);
    QString removed;
    removed.reserve(a - q - p);
    for (int i = p; i < a - q; ++i)
        removed += oldAt(i);
    ++m_textRevision;
    m_lastTextChange = {{p, a - q, b - q}, std::move(removed)};

    // The edit replaced old [p, a - q) by new [p, b - q).
    const int shift = b - a;
    QList<VviewFormatRun> rebased;
    for (const VviewFormatRun& run : m_runs) {
        if (run.end <= p) {
            appendMerged(rebased, run);
        } else if (run.start >= a - q) {
            appendMerged(rebased, {run.start + shift, run.end + shift, run.format});
        } else {
            if (run.start < p)
                appendMerged(rebased, {run.start, p, run.format});
            if (run.end > a - q)
                appendMerged(rebased, {b - q, run.end + shift, run.format});
        }
    }
    // Typed text takes the typing format as a run of its own, even beside an equal run; the
    // next format command joins them. An empty typing format would only add a run that
    // formats nothing.
    if (m_typingFormat && !m_typingFormat->isEmpty() && p < b - q) {
        rebased.append({p, b - q, *m_typingFormat});
        std::stable_sort(rebased.begin(), rebased.end(),
                         [](const VviewFormatRun& x, const VviewFormatRun& y) { return x.start < y.start; });
    }
    rebased.removeIf([b](const VviewFormatRun& run) { return run.start < 0 || run.end > b; });
    m_runs = std::move(rebased);

    // Marks follow their words until the next check replaces them: a mark left at its old
    // offsets would underline the wrong letters, and would restyle every line after the edit.
    // A word the edit touched is checked again, so its mark goes.
    QList<TextRange> marks;
    marks.reserve(m_misspelledRanges.size());
    for (const TextRange& marked : std::as_const(m_misspelledRanges)) {
        if (marked.end <= p)
            marks.append(marked);
        else if (marked.start >= a - q)
            marks.append({marked.start + shift, marked.end + shift});
    }
    m_misspelledRanges = std::move(marks);
}

bool VviewRichTextController::applyToSelection(const Transform& transform) {
    const VviewTextSelection& selection = m_value.selection;
    if (selection.start() < 0 || selection.isCollapsed())
        return false;
    return applyToRange(selection.start(), selection.end(), transform);
}

bool VviewRichTextController::applyToRange(int start, int end, const Transform& transform) {
    const int length = int(m_value.text.size());
    const int s = std::clamp(start, 0, length);
    const int e = std::clamp(end, 0, length);
    if (s >= e)
        return false;

    QList<int> offsets{0, length, s, e};
    for (const VviewFormatRun& run : m_runs)
        offsets << run.start << run.end;
    const QList<int> boundaries = sortedBoundaries(std::move(offsets));

    QList<VviewFormatRun> next;
    next.reserve(m_runs.size() + 2);
    RunSweep sweep(m_runs);
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
        const int c = boundaries[i];
        const int d = boundaries[i + 1];
        const VviewTextFormat& own = sweep.formatAt(c);
        appendMerged(next, {c, d, s <= c && d <= e ? transform(own) : own});
    }
    m_runs = std::move(next);
    emit changed();
    return true;
}

void VviewRichTextController::materializeDefaults(const VviewTextFormat& defaults) {
    QList<int> offsets{0, int(m_value.text.size())};
    for (const VviewFormatRun& run : m_runs)
        offsets << run.start << run.end;
    const QList<int> boundaries = sortedBoundaries(std::move(offsets));

    QList<VviewFormatRun> next;
    next.reserve(boundaries.size());
    RunSweep sweep(m_runs);
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
        const VviewTextFormat& own = sweep.formatAt(boundaries[i]);
        VviewTextFormat frozen;
        frozen.fontSize = own.fontSize ? own.fontSize : defaults.fontSize;
        frozen.fontFamily = own.fontFamily ? own.fontFamily : defaults.fontFamily;
        frozen.textColor = own.textColor ? own.textColor : defaults.textColor;
        frozen.fontWeight = own.fontWeight ? own.fontWeight : defaults.fontWeight;
        frozen.fontStyle = own.fontStyle ? own.fontStyle : defaults.fontStyle;
        frozen.backgroundColor = own.backgroundColor;
        frozen.blockBackgroundColor = own.blockBackgroundColor;
        appendMerged(next, {boundaries[i], boundaries[i + 1], frozen});
    }
    m_runs = std::move(next);
}

QList<VviewFormatRun> VviewRichTextController::blockBackgroundRuns() const {
    QList<VviewFormatRun> result;
    for (const VviewFormatRun& run : m_runs) {
        if (run.format.blockBackgroundColor)
            result.append(run);
    }
    return result;
}

bool VviewRichTextController::isMisspelled(const TextRange& range) const {
    return std::any_of(m_misspelledRanges.cbegin(), m_misspelledRanges.cend(), [&](const TextRange& marked) {
        return marked.start < range.end && range.start < marked.end;
    });
}

void VviewRichTextController::markMisspelledRanges(const QList<TextRange>& ranges) {
    QList<TextRange> kept;
    for (const TextRange& range : ranges) {
        if (range.fitsText(m_value.text.size()))
            kept.append(range);
    }
    m_misspelledRanges = std::move(kept);
    emit changed();
}

VviewTextSpan VviewRichTextController::buildTextSpan(const VviewBaseTextStyle& base, bool withText) const {
    const QString& text = m_value.text;
    const int length = int(text.size());
    VviewTextSpan span{base.charFormat(), {}};

    QList<int> offsets{0, length};
    for (const VviewFormatRun& run : m_runs)
        offsets << run.start << run.end;
    for (const TextRange& marked : m_misspelledRanges)
        offsets << marked.start << marked.end;
    offsets.removeIf([length](int offset) { return offset < 0 || offset > length; });
    const QList<int> boundaries = sortedBoundaries(std::move(offsets));

    // A long draft repeats a few looks over thousands of pieces: each look's char format is
    // made once and shared.
    QHash<VviewTextFormat, QTextCharFormat> looks;
    const auto charFormatOf = [&](const VviewTextFormat& f) {
        auto known = looks.constFind(f);
        if (known != looks.cend())
            return *known;
        QTextCharFormat format = span.style;
        if (f.fontSize)
            format.setFontPointSize(vviewPointSize(*f.fontSize));
        if (f.fontFamily)
            format.setFontFamilies(QStringList{*f.fontFamily});
        if (f.textColor)
            format.setForeground(QColor::fromRgba(*f.textColor));
        if (f.fontWeight)
            format.setFontWeight(*f.fontWeight);
        if (f.fontStyle)
            format.setFontItalic(*f.fontStyle == VviewFontStyle::Italic);
        if (f.backgroundColor)
            format.setBackground(QColor::fromRgba(*f.backgroundColor));
        looks.insert(f, format);
        return format;
    };

    // The runs are sorted and the boundaries ascend: one sweep finds each piece's run.
    qsizetype run = 0;
    span.children.reserve(boundaries.size());
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
        const int c = boundaries[i];
        const int d = boundaries[i + 1];
        while (run < m_runs.size() && m_runs[run].end <= c)
            ++run;
        const VviewTextFormat& f =
            run < m_runs.size() && m_runs[run].start <= c ? m_runs[run].format : VviewTextFormat::empty();
        QTextCharFormat format = charFormatOf(f);
        if (isMisspelled({c, d})) {
            format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            format.setUnderlineColor(QColor::fromRgba(kMisspellingUnderlineColour));
        }
        span.children.append({c, d, withText ? text.mid(c, d - c) : QString(), format});
    }
    return span;
}

}  // namespace vexa::app
