#include "app/workspace/search_text.h"

#include <QHash>

#include <algorithm>

namespace vexa::app::search_text {

namespace {

// Marks a reader passes over when looking for a word: Latin, Greek and Cyrillic accents (as
// decomposed), and the Arabic vowel marks, Quranic marks, the superscript alef and the tatweel.
bool isDroppedMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x0610 && c <= 0x061A) ||
           (c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x0640 || (c >= 0x06D6 && c <= 0x06DC) ||
           (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED);
}

// Alef forms that do not decompose to a bare alef plus a mark.
char32_t alefForm(char32_t c) { return (c == 0x0671 || c == 0x0672 || c == 0x0673) ? 0x0627 : c; }

void appendCodePoint(QString& out, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// The folded form of one code point (cached: a long text repeats few characters).
const QString& foldedCodePoint(char32_t c) {
    thread_local QHash<char32_t, QString> cache;
    const auto found = cache.constFind(c);
    if (found != cache.constEnd())
        return *found;
    QString out;
    // The index's own run mark is a blank in any text: no word of it can take the mark's place.
    if (c == kRunMark)
        out = QStringLiteral(" ");
    else if (!isDroppedMark(c)) {
        const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
        for (const char32_t d : decomposed.toUcs4()) {
            if (!isDroppedMark(d))
                appendCodePoint(out, alefForm(QChar::toCaseFolded(d)));
        }
    }
    return *cache.insert(c, out);
}

// Folds `text`; `origin`, when given, receives for each folded unit the index of the original
// unit it came from.
QString foldMapped(const QString& text, QList<int>* origin) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out.append(QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u));
            if (origin)
                origin->append(int(i));
            continue;
        }
        char32_t c = u;
        const qsizetype start = i;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(u, text[++i].unicode());
        const QString& folded = foldedCodePoint(c);
        out.append(folded);
        if (origin) {
            for (qsizetype k = 0; k < folded.size(); ++k)
                origin->append(int(start));
        }
    }
    return out;
}

bool hasLetterOrNumber(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

// What a text is split into: its words (the unspaced scripts blanked) and its runs of unspaced
// script, one per line.
struct Parts {
    QString words;
    QString characters;
};

// Adds one folded code point: to the words, or (script without spaces) to the runs, leaving a blank
// per UTF-16 unit in the words.
void addFolded(Parts& result, bool& inRun, char32_t c) {
    if (isUnspacedScript(c)) {
        if (!inRun && !result.characters.isEmpty())
            result.characters.append(u'\n');
        inRun = true;
        result.words.append(QChar::requiresSurrogates(c) ? QStringLiteral("  ") : QStringLiteral(" "));
        appendCodePoint(result.characters, c);
    } else {
        inRun = false;
        appendCodePoint(result.words, c);
    }
}

// Adds one folded code point to the index's words: a character of unspaced script is a word of its
// own, and each run of them begins with the run mark, so that a run's characters are found only
// next to each other within that run (a phrase of them), never across two runs.
void addIndexed(QString& words, bool& inRun, char32_t c) {
    if (isUnspacedScript(c)) {
        if (!inRun)
            words.append(u' ').append(kRunMark);
        inRun = true;
        words.append(u' ');
        appendCodePoint(words, c);
        words.append(u' ');
    } else {
        inRun = false;
        appendCodePoint(words, c);
    }
}

// The code points of `text`, a lone surrogate as itself.
template <typename Each> void forEachCodePoint(const QString& text, Each each) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        each(c);
    }
}

// Splits folded text into its unspaced-script runs and the rest (those runs blanked).
Parts split(const QString& folded) {
    Parts result;
    result.words.reserve(folded.size());
    bool inRun = false;
    forEachCodePoint(folded, [&](char32_t c) { addFolded(result, inRun, c); });
    return result;
}

struct Term {
    QString text;
    bool phrase = false;
    bool prefix = false;
    // Runs to the end of the input: no space after it, no closing quote.
    bool open = false;
};

QList<Term> terms(const QString& input) {
    QList<Term> result;
    const qsizetype n = input.size();
    qsizetype i = 0;
    while (i < n && result.size() < kMaxQueryTerms) {
        if (input[i].isSpace()) {
            ++i;
            continue;
        }
        Term term;
        if (input[i] == u'"') {
            const qsizetype close = input.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            term.text = input.mid(i + 1, end - i - 1);
            term.phrase = true;
            term.open = close < 0;
            i = end + 1;
        } else {
            const qsizetype start = i;
            while (i < n && !input[i].isSpace() && input[i] != u'"')
                ++i;
            term.text = input.mid(start, i - start);
            term.open = i == n;
        }
        // A `*` right after the term (or the closing quote) asks for a prefix.
        while (term.text.endsWith(u'*')) {
            term.text.chop(1);
            term.prefix = true;
        }
        while (i < n && input[i] == u'*') {
            ++i;
            term.prefix = true;
        }
        result.append(term);
    }
    return result;
}

QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// The folded words of `text` (its runs of letters and numbers), for marks.
QStringList wordsOf(const QString& folded) {
    QStringList words;
    QString current;
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing ||
            QChar::category(c) == QChar::Mark_SpacingCombining) {
            appendCodePoint(current, c);
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

}  // namespace

QString fold(const QString& text) { return foldMapped(text, nullptr); }

bool isUnspacedScript(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// One pass instead of fold() then the split into words: a first build folds every kept text, and
// runs of ASCII, most of most answers, are lowered in place without a call per character.
QString indexedText(const QString& text) {
    QString words;
    words.reserve(text.size() + 16);
    bool inRun = false;
    const auto* in = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        while (end < n && in[end] < 0x80)
            ++end;
        if (end > i) {
            const qsizetype at = words.size();
            words.resize(at + (end - i));
            char16_t* out = reinterpret_cast<char16_t*>(words.data()) + at;
            for (qsizetype k = i; k < end; ++k)
                *out++ = (in[k] >= u'A' && in[k] <= u'Z') ? char16_t(in[k] + 32) : in[k];
            inRun = false;
            i = end;
            continue;
        }
        char32_t c = in[i++];
        if (QChar::isHighSurrogate(c) && i < n && QChar::isLowSurrogate(in[i]))
            c = QChar::surrogateToUcs4(char16_t(c), in[i++]);
        forEachCodePoint(foldedCodePoint(c), [&](char32_t f) { addIndexed(words, inRun, f); });
    }
    return words;
}

QString ParsedQuery::Phrase::expression() const {
    return quoted(words) + (prefix ? QStringLiteral(" *") : QString());
}

ParsedQuery parseQuery(const QString& input, QueryMode mode) {
    ParsedQuery query;
    QStringList expressions;
    QList<Term> all = terms(input);
    // Only the term at the very end is still being typed (a 65th term is not the one typed).
    if (mode == QueryMode::AsTyped && !all.isEmpty() && all.last().open && !input.isEmpty() &&
        !input.back().isSpace()) {
        const QStringList words = wordsOf(split(fold(all.last().text)).words);
        if (!words.isEmpty() && words.last().size() >= 2)
            all.last().prefix = true;
    }
    for (const Term& term : std::as_const(all)) {
        const Parts parts = split(fold(term.text));
        if (hasLetterOrNumber(parts.words)) {
            query.phrases.append({parts.words.simplified(), term.prefix});
            query.marks.append(wordsOf(parts.words));
        }
        // A run is found where its characters stand next to each other, as indexedText() wrote them.
        for (const QString& run : parts.characters.split(u'\n', Qt::SkipEmptyParts)) {
            QString spaced;
            forEachCodePoint(run, [&](char32_t c) {
                if (!spaced.isEmpty())
                    spaced.append(u' ');
                appendCodePoint(spaced, c);
            });
            query.phrases.append({spaced, false});
            query.marks.append(run);
        }
    }
    for (const ParsedQuery::Phrase& phrase : std::as_const(query.phrases))
        expressions.append(phrase.expression());
    query.wordsMatch = expressions.join(u' ');
    query.marks.removeDuplicates();
    return query;
}

namespace {

// Where each mark is found in folded text (start, length; sorted), at the start of a word for words.
QList<QPair<int, int>> marksIn(const QString& folded, const QStringList& marks) {
    QList<QPair<int, int>> found;
    for (const QString& mark : marks) {
        if (mark.isEmpty())
            continue;
        const bool unspaced = isUnspacedScript(mark.at(0).unicode());
        for (qsizetype at = folded.indexOf(mark); at >= 0; at = folded.indexOf(mark, at + mark.size())) {
            if (!unspaced && at > 0 && folded[at - 1].isLetterOrNumber())
                continue;
            // A word is marked whole: "tomato*" marks "tomatoes".
            qsizetype end = at + mark.size();
            while (!unspaced && end < folded.size() && folded[end].isLetterOrNumber())
                ++end;
            found.append({int(at), int(end - at)});
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The original position of the first mark; 0 when none is found. Folds a growing beginning of the
// text: the word is mostly near the start, and an answer may be long.
int firstMarkAt(const QString& text, const QStringList& marks) {
    for (qsizetype length = 4096;; length *= 8) {
        QList<int> origin;
        const QString folded = foldMapped(text.left(length), &origin);
        const QList<QPair<int, int>> found = marksIn(folded, marks);
        if (!found.isEmpty())
            return origin.value(found.first().first);
        if (length >= text.size())
            return 0;
    }
}

}  // namespace

Snippet snippet(const QString& text, const QStringList& marks, int width) {
    const int first = firstMarkAt(text, marks);
    // The window starts a little before the first word found, at a word's start.
    int start = std::max(0, first - width / 4);
    while (start > 0 && start < first && !text[start - 1].isSpace())
        --start;
    if (first - start > width / 2)
        start = first;
    int end = std::min(int(text.size()), start + width);
    while (end < text.size() && end - start < width + 20 && !text[end].isSpace())
        ++end;
    QList<int> origin;
    const QString windowText = text.mid(start, end - start);
    const QString folded = foldMapped(windowText, &origin);
    const QList<QPair<int, int>> found = marksIn(folded, marks);

    Snippet result;
    const QString prefix = start > 0 ? QStringLiteral("… ") : QString();
    QString body = windowText;
    for (QChar& c : body) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    result.text = prefix + body + (end < text.size() ? QStringLiteral(" …") : QString());
    int lastEnd = -1;
    for (const auto& [foldedStart, foldedLength] : std::as_const(found)) {
        const int from = start + origin.value(foldedStart);
        const int lastUnit = foldedStart + foldedLength - 1;
        int to =
            start + ((lastUnit + 1 < origin.size()) ? origin.value(lastUnit + 1) : int(windowText.size()));
        // A folded unit that ends a mark may stand for a whole original character.
        to = std::max(to, start + origin.value(lastUnit) + 1);
        if (to > end || from < lastEnd)
            continue;
        result.marks.append({int(prefix.size()) + from - start, to - from});
        lastEnd = to;
    }
    return result;
}

}  // namespace vexa::app::search_text
