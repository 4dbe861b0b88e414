#pragma once

// The few best words offered for what the user types (the vocabulary's completions, Smart Input's
// word completions), kept as they are offered.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace vexa::app {

struct ScoredWord {
    double score = 0;
    QString word;
};

// Highest score first; equal scores put the shorter word first, then code-unit order. Words are
// unique per lower-case form, so the order is total: the best words do not depend on the order
// they are offered in.
inline bool ranksBefore(double score, const QString& word, const ScoredWord& other) {
    if (score != other.score)
        return score > other.score;
    if (word.size() != other.word.size())
        return word.size() < other.word.size();
    return word < other.word;
}

// The best words offered so far, best first, at most `limit`: a prefix that thousands of words
// share costs a comparison per word, not a list of them all.
class BestWords {
public:
    explicit BestWords(int limit) : m_limit(std::size_t(limit)) {}

    void offer(double score, const QString& word) {
        if (m_best.size() == m_limit && !ranksBefore(score, word, m_best.back()))
            return;
        auto at = m_best.begin();
        while (at != m_best.end() && !ranksBefore(score, word, *at))
            ++at;
        m_best.insert(at, ScoredWord{score, word});
        if (m_best.size() > m_limit)
            m_best.pop_back();
    }
    QStringList words() const {
        QStringList words;
        for (const ScoredWord& s : m_best)
            words.append(s.word);
        return words;
    }

private:
    std::size_t m_limit;
    std::vector<ScoredWord> m_best;
};

}  // namespace vexa::app
