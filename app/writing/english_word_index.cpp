#include "app/writing/english_word_index.h"

#include "app/writing/next_event_loop_turn.h"
#include "app/writing/smart_writing_engine.h"

#include <QRegularExpression>

#include <algorithm>

namespace vexa::app {

namespace {

int commonPrefix(const QString& a, const QString& b) {
    const qsizetype limit = std::min(a.size(), b.size());
    const auto mismatch = std::mismatch(a.cbegin(), a.cbegin() + limit, b.cbegin());
    return int(mismatch.first - a.cbegin());
}

// The length of the common end, which stays clear of the first `prefix` units of both.
int commonSuffix(const QString& a, const QString& b, int prefix) {
    const qsizetype limit = std::min(a.size(), b.size()) - prefix;
    qsizetype n = 0;
    while (n < limit && a.at(a.size() - 1 - n) == b.at(b.size() - 1 - n))
        ++n;
    return int(n);
}

}  // namespace

QCoro::Task<bool> EnglishWordIndex::follow(QString text, std::function<bool()> overtaken) {
    const QString old = m_text;
    const QList<TextRange> oldWords = m_words;
    const int prefix = commonPrefix(old, text);
    const int suffix = commonSuffix(old, text, prefix);
    const int delta = int(text.size() - old.size());
    const int tailStart = int(text.size()) - suffix;

    // A word may grow by an apostrophe and letters after it: a word is kept in front only when
    // the unit after it lies before the change too.
    const auto changedFrom = std::find_if(oldWords.cbegin(), oldWords.cend(),
                                          [prefix](const TextRange& word) { return word.end + 1 >= prefix; });
    QList<TextRange> words(oldWords.cbegin(), changedFrom);
    const int from = words.isEmpty() ? 0 : words.last().end;

    int read = 0;
    int slice = 0;
    QRegularExpressionMatchIterator matches =
        SmartWritingEngine::englishWordPattern().globalMatch(text, from);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const TextRange word{int(match.capturedStart()), int(match.capturedEnd())};
        if (word.start >= tailStart) {
            // From a word the old text had at the same place in the unchanged end on, reading
            // goes exactly as it went then.
            const TextRange before{word.start - delta, word.end - delta};
            const auto same =
                std::lower_bound(oldWords.cbegin(), oldWords.cend(), before,
                                 [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
            if (same != oldWords.cend() && *same == before) {
                words.reserve(words.size() + (oldWords.cend() - same));
                for (auto it = same; it != oldWords.cend(); ++it)
                    words.append(TextRange{it->start + delta, it->end + delta});
                break;
            }
        }
        words.append(word);
        ++read;
        if (++slice >= kWordsPerSlice) {
            slice = 0;
            co_await NextEventLoopTurn{};
            if (overtaken && overtaken())
                co_return false;
        }
    }
    // co-await-safe: the index lives and goes with the screen that owns it, and that screen's
    // `overtaken` answers true once it is gone, so a return to the event loop never got here.
    m_text = text;
    m_words = std::move(words);
    m_lastWordsRead = read;
    co_return true;
}

}  // namespace vexa::app
