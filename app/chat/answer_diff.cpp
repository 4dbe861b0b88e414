#include "app/chat/answer_diff.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace vexa::app {

namespace {

using Script = std::vector<DiffKind>;

// Lines with their line breaks, so joined they give the text back.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        lines << text.mid(start, next - start);
        start = next;
    }
    return lines;
}

// Runs of white space and runs of everything else.
QStringList splitWords(const QString& text) {
    QStringList words;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i)
        if (i == text.size() || text[i].isSpace() != text[i - 1].isSpace()) {
            words << text.mid(start, i - start);
            start = i;
        }
    return words;
}

// The pieces as numbers, equal texts equal numbers: the diff compares integers.
std::pair<std::vector<int>, std::vector<int>> numbered(const QStringList& a, const QStringList& b) {
    QHash<QString, int> ids;
    const auto number = [&ids](const QStringList& pieces) {
        std::vector<int> out;
        out.reserve(size_t(pieces.size()));
        for (const QString& piece : pieces) {
            auto found = ids.constFind(piece);
            if (found == ids.constEnd())
                found = ids.insert(piece, int(ids.size()));
            out.push_back(*found);
        }
        return out;
    };
    std::vector<int> left = number(a);
    std::vector<int> right = number(b);
    return {std::move(left), std::move(right)};
}

// Myers' greedy diff of a[0..n) and b[0..m) with nothing in common at either end; none when more
// than maxEdits edits are needed. Keeps each round's frontier to walk back the path.
std::optional<Script> myers(const int* a, int n, const int* b, int m, int maxEdits) {
    const int maxD = std::min(n + m, maxEdits);
    const int offset = maxD + 1;
    std::vector<int> v(size_t(2 * maxD + 3), 0);
    std::vector<std::vector<int>> trace;
    int last = -1;
    for (int d = 0; d <= maxD && last < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                   : v[offset + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y])
                ++x, ++y;
            v[offset + k] = x;
            if (x >= n && y >= m) {
                last = d;
                break;
            }
        }
    }
    if (last < 0)
        return std::nullopt;
    Script script;
    int x = n;
    int y = m;
    for (int d = last; d >= 0; --d) {
        const std::vector<int>& before = trace[size_t(d)];
        const auto at = [&before, d](int k) { return before[size_t(k + d + 1)]; };
        const int k = x - y;
        const int previousK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
        const int previousX = at(previousK);
        const int previousY = previousX - previousK;
        while (x > previousX && y > previousY) {
            script.push_back(DiffKind::Same);
            --x, --y;
        }
        if (d > 0)
            script.push_back(x == previousX ? DiffKind::Added : DiffKind::Removed);
        x = previousX;
        y = previousY;
    }
    std::reverse(script.begin(), script.end());
    return script;
}

// The edit script of two piece lists; what the bound refuses is removed and added whole.
Script editScript(const QStringList& aPieces, const QStringList& bPieces, int maxEdits) {
    const auto [a, b] = numbered(aPieces, bPieces);
    const int n = int(a.size());
    const int m = int(b.size());
    int prefix = 0;
    while (prefix < n && prefix < m && a[size_t(prefix)] == b[size_t(prefix)])
        ++prefix;
    int suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix &&
           a[size_t(n - 1 - suffix)] == b[size_t(m - 1 - suffix)])
        ++suffix;
    const int innerA = n - prefix - suffix;
    const int innerB = m - prefix - suffix;
    Script script(size_t(prefix), DiffKind::Same);
    std::optional<Script> inner;
    if (innerA > 0 && innerB > 0)
        inner = myers(a.data() + prefix, innerA, b.data() + prefix, innerB, maxEdits);
    if (inner) {
        script.insert(script.end(), inner->begin(), inner->end());
    } else {
        script.insert(script.end(), size_t(innerA), DiffKind::Removed);
        script.insert(script.end(), size_t(innerB), DiffKind::Added);
    }
    script.insert(script.end(), size_t(suffix), DiffKind::Same);
    return script;
}

class PieceList {
public:
    void add(DiffKind kind, const QString& text) {
        if (text.isEmpty())
            return;
        if (!m_pieces.isEmpty() && m_pieces.last().kind == kind)
            m_pieces.last().text += text;
        else
            m_pieces.append({kind, text});
    }
    QList<DiffPiece> take() { return std::move(m_pieces); }

private:
    QList<DiffPiece> m_pieces;
};

// Word diff of one changed stretch. A lone space kept between two changes is shown as changed on
// both sides: "a b" against "c d" reads as one replacement, not as two with a shared space.
void diffWords(const QString& left, const QString& right, int maxEdits, PieceList& out) {
    const QStringList a = splitWords(left);
    const QStringList b = splitWords(right);
    const Script script = editScript(a, b, maxEdits);
    QString removed;
    QString added;
    int i = 0;
    int j = 0;
    const auto flush = [&] {
        out.add(DiffKind::Removed, removed);
        out.add(DiffKind::Added, added);
        removed.clear();
        added.clear();
    };
    for (size_t s = 0; s < script.size(); ++s) {
        if (script[s] == DiffKind::Removed) {
            removed += a[i++];
        } else if (script[s] == DiffKind::Added) {
            added += b[j++];
        } else {
            const bool between = !(removed.isEmpty() && added.isEmpty()) && s + 1 < script.size() &&
                                 script[s + 1] != DiffKind::Same && a[i].trimmed().isEmpty();
            if (between) {
                removed += a[i++];
                added += b[j++];
                continue;
            }
            flush();
            out.add(DiffKind::Same, a[i]);
            ++i, ++j;
        }
    }
    flush();
}

// A stretch of lines changed on both sides. As many lines on each side are edits of each other,
// line by line: a word changed in every line is marked as that word, where the whole stretch
// would need more edits than the bound allows and be shown as removed and added whole. Lines
// with no word in common stay one replacement, as they read.
void diffChangedLines(const QStringList& removed, const QStringList& added, int maxEdits, PieceList& out) {
    if (removed.size() == added.size() && removed.size() > 1) {
        PieceList byLine;
        for (qsizetype k = 0; k < removed.size(); ++k)
            diffWords(removed[k], added[k], maxEdits, byLine);
        QList<DiffPiece> pieces = byLine.take();
        const bool shared = std::any_of(pieces.cbegin(), pieces.cend(), [](const DiffPiece& piece) {
            return piece.kind == DiffKind::Same && !piece.text.trimmed().isEmpty();
        });
        if (shared) {
            for (const DiffPiece& piece : std::as_const(pieces))
                out.add(piece.kind, piece.text);
            return;
        }
    }
    diffWords(removed.join(QString()), added.join(QString()), maxEdits, out);
}

}  // namespace

QList<DiffPiece> diffAnswers(const QString& left, const QString& right, int maxEdits) {
    const QStringList a = splitLines(left);
    const QStringList b = splitLines(right);
    const Script lines = editScript(a, b, maxEdits);
    PieceList out;
    QStringList removed;
    QStringList added;
    int i = 0;
    int j = 0;
    for (const DiffKind kind : lines) {
        if (kind == DiffKind::Removed) {
            removed << a[i++];
        } else if (kind == DiffKind::Added) {
            added << b[j++];
        } else {
            diffChangedLines(removed, added, maxEdits, out);
            removed.clear();
            added.clear();
            out.add(DiffKind::Same, a[i]);
            ++i, ++j;
        }
    }
    diffChangedLines(removed, added, maxEdits, out);
    return out.take();
}

}  // namespace vexa::app
