#include "app/writing/general_vocabulary_service.h"

#include "app/kit/packaged_asset.h"
#include "app/kit/service_error.h"
#include "office/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace vexa::app {

namespace {

// Scores as the asset writes them, plus the spellings of the special values that other
// tools write for not-a-number and infinity.
std::optional<double> parseScore(QStringView text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok)
        return value;
    if (text == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == u"Infinity" || text == u"+Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == u"-Infinity")
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

float clampScore(double score) {
    if (std::isnan(score))
        return 1.0f;
    return float(std::clamp(score, 0.0, 1.0));
}

}  // namespace

GeneralVocabularyService& GeneralVocabularyService::instance() {
    static GeneralVocabularyService shared;
    return shared;
}

void GeneralVocabularyService::setAssetPath(const QString& path) {
    GeneralVocabularyService& shared = instance();
    const std::lock_guard lock(shared.m_mutex);
    shared.m_assetPath = path;
}

QString GeneralVocabularyService::packagedAssetPath() { return app::packagedAssetPath(kAssetRelativePath); }

GeneralVocabularyService::GeneralVocabularyService(QString assetPath) : m_assetPath(std::move(assetPath)) {}

void GeneralVocabularyService::load() {
    const std::lock_guard lock(m_mutex);
    if (m_loaded.load(std::memory_order_acquire))
        return;
    const QString path = m_assetPath.isEmpty() ? packagedAssetPath() : m_assetPath;
    const office::FileContent file = office::readRegularFile(path);
    if (!file.ok())
        throw FileSystemError(QStringLiteral("Could not read the general vocabulary %1: %2")
                                  .arg(QDir::toNativeSeparators(path), file.reason));
    const QString text = QString::fromUtf8(file.bytes);

    QStringList words;
    QList<float> scores;
    const qsizetype expected = text.count(QLatin1Char('\n')) + 1;
    words.reserve(expected);
    scores.reserve(expected);
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        const QStringView line = all.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        const QString word = line.first(tab).trimmed().toString().toLower();
        // Trimming also drops the CR of a CRLF line.
        const std::optional<double> score = parseScore(line.sliced(tab + 1).trimmed());
        if (word.isEmpty() || !score)
            continue;
        words.append(word);
        scores.append(clampScore(*score));
    }
    m_words = std::move(words);
    m_scores = std::move(scores);
    m_loaded.store(true, std::memory_order_release);
}

int GeneralVocabularyService::lowerBound(const QString& key) const {
    int lo = 0;
    int hi = int(m_words.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (m_words[mid] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool GeneralVocabularyService::containsExact(const QString& word) const {
    if (!isLoaded())
        return false;
    const QString key = word.trimmed().toLower();
    if (key.isEmpty())
        return false;
    const int i = lowerBound(key);
    return i < m_words.size() && m_words[i] == key;
}

QStringList GeneralVocabularyService::suggest(const QString& prefix, int limit) const {
    if (!isLoaded() || limit <= 0)
        return {};
    const QString p = prefix.trimmed().toLower();
    if (p.size() < 2)
        return {};
    // Every word that starts with p sorts below p followed by the highest code point.
    const int begin = lowerBound(p);
    const int end = lowerBound(p + QChar(0xDBFF) + QChar(0xDFFF));
    std::vector<int> hits;
    for (int i = begin; i < end; ++i) {
        const QString& word = m_words[i];
        if (word.size() > p.size() && word.startsWith(p))
            hits.push_back(i);
    }
    const auto better = [this](int a, int b) {
        if (m_scores[a] != m_scores[b])
            return m_scores[a] > m_scores[b];
        if (m_words[a].size() != m_words[b].size())
            return m_words[a].size() < m_words[b].size();
        return m_words[a] < m_words[b];
    };
    const auto count = std::min<std::size_t>(std::size_t(limit), hits.size());
    std::partial_sort(hits.begin(), hits.begin() + qsizetype(count), hits.end(), better);
    QStringList result;
    result.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i)
        result.append(m_words[hits[i]]);
    return result;
}

}  // namespace vexa::app
