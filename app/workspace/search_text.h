#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vexa::app::search_text {

// The search finds words whatever their case, accents and Arabic vowel marks, and either form of
// alef: both the kept text and what the user types go through this one folding before the index
// sees them, so the two always agree. Lower case (Unicode case folding), compatibility forms
// decomposed, combining accents, Arabic marks and the tatweel dropped, alef with hamza, madda or
// wasla made a bare alef.
QString fold(const QString& text);

// Whether the character belongs to a script written without spaces between words (Chinese,
// Japanese kana): such text is found by its characters, not by words.
bool isUnspacedScript(char32_t character);

// What the index is given of one text: its folded words, each character of a script without spaces
// a word of its own and each run of those begun by kRunMark (a character no folded word holds).
inline constexpr char16_t kRunMark = u'\uE000';
QString indexedText(const QString& text);

// What a user typed, taken as words and nothing else: every term is quoted before it reaches
// the index, so quotes, `*`, `-`, NEAR, AND or a lone bracket are words (or nothing), never syntax.
// "a phrase" in double quotes is a phrase, a term ending in `*` a prefix, all terms must match.
struct ParsedQuery {
    // One phrase of the expression: its folded words, spaced, and whether its last word is a prefix.
    struct Phrase {
        QString words;
        bool prefix = false;
        // The phrase as the full-text module reads it.
        QString expression() const;
    };
    // The full-text expression for the words' table (a run of unspaced script a phrase of its
    // characters); empty when no term has a word. All its phrases must match.
    QString wordsMatch;
    QList<Phrase> phrases;
    // The folded pieces to mark in a snippet.
    QStringList marks;

    bool isEmpty() const { return wordsMatch.isEmpty(); }
};
// A query of more terms than this keeps the first ones: 10,000 pasted characters still answer at once.
inline constexpr int kMaxQueryTerms = 64;
// How the last term is taken. As typed (a field searching while the user types): a last word not yet
// followed by a space, or a phrase whose quote is not yet closed, is a prefix ("Lisb" finds Lisbon),
// once it has two characters (one would match nearly every answer). As written: every term as it is.
enum class QueryMode { AsWritten, AsTyped };
ParsedQuery parseQuery(const QString& input, QueryMode mode = QueryMode::AsWritten);

// A piece of a kept text around the first word found, with the found words marked (positions in
// `text`, UTF-16 units). `text` has no line breaks.
struct Snippet {
    QString text;
    QList<QPair<int, int>> marks;  // start, length
};
Snippet snippet(const QString& text, const QStringList& marks, int width = 160);

}  // namespace vexa::app::search_text
