#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <mutex>
#include <vector>

namespace vexa::app {

// The process-wide list of general English words with scores in 0..1, read once from the
// packaged asset assets/dict/en_general_30k.tsv ("word<TAB>score" per line, sorted by the
// lower-cased words in ascending UTF-16 code-unit order; the order is trusted, not checked,
// because every lookup is a binary search).
//
// Loading is thread-safe and happens at most once per instance; queries before a successful
// load answer false or an empty list. Once loaded, the lists never change, so queries from
// any thread need no lock.
class GeneralVocabularyService {
public:
    static inline const QString kAssetRelativePath = QStringLiteral("assets/dict/en_general_30k.tsv");

    // The one shared instance, created on first use with nothing loaded.
    static GeneralVocabularyService& instance();
    // Where the shared instance reads its asset: the given path from now on (tests point it at
    // the source tree); an empty path restores the packaged location. Has no effect once the
    // shared instance has loaded.
    static void setAssetPath(const QString& path);
    // The packaged asset: <program folder>/data/assets/..., else <module folder>/assets/...
    // (the application module lives in the data folder).
    static QString packagedAssetPath();

    // A separate instance over the given file (tests, benchmarks).
    explicit GeneralVocabularyService(QString assetPath);
    GeneralVocabularyService(const GeneralVocabularyService&) = delete;
    GeneralVocabularyService& operator=(const GeneralVocabularyService&) = delete;

    // Reads the asset unless it has been read. Throws FileSystemError when the asset cannot
    // be read; the service then stays not loaded and a later call tries again. Lines that do
    // not parse are skipped.
    void load();
    bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }
    int size() const { return isLoaded() ? int(m_scores.size()) : 0; }

    // Whether the word, trimmed and lower-cased, is in the list.
    bool containsExact(const QString& word) const;
    // Up to `limit` words strictly longer than the trimmed, lower-cased prefix (at least two
    // characters) that start with it: highest score first, then shorter, then code-unit order.
    QStringList suggest(const QString& prefix, int limit) const;

private:
    GeneralVocabularyService() = default;
    // The first index whose word is not less than `key` in code-unit order.
    int lowerBound(QStringView key) const;
    QStringView word(int i) const {
        return QStringView(m_text).sliced(m_starts[i], m_starts[i + 1] - m_starts[i]);
    }

    QString m_assetPath;         // empty: the packaged asset
    mutable std::mutex m_mutex;  // guards loading and m_assetPath
    std::atomic<bool> m_loaded{false};
    // Written once, before m_loaded turns true. All words back to back in one string, so a
    // load makes a handful of allocations rather than one per word.
    QString m_text;
    std::vector<quint32> m_starts;  // word i is m_text[m_starts[i], m_starts[i + 1])
    std::vector<float> m_scores;
};

}  // namespace vexa::app
