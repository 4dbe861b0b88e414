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
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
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

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The ASCII line's bytes without the white space QChar::isSpace sees at either end.
std::string_view trimmedAscii(std::string_view text) {
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The asset's own spelling of a score, "1.0" or "0.75": digits, optionally a point and more
// digits. Up to 15 digits the value and the power of ten are exact doubles, so one division
// rounds exactly as a full decimal parse does. Anything else is left to parseScore.
std::optional<double> parsePlainDecimal(std::string_view text) {
    constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1;  // digits after the point; -1 while there is no point
    for (const char c : text) {
        if (c == '.' && fraction < 0 && count > 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++count > 15)
            return std::nullopt;
        digits = digits * 10 + std::uint64_t(c - '0');
        if (fraction >= 0)
            ++fraction;
    }
    if (count == 0 || fraction == 0)
        return std::nullopt;
    return double(digits) / kPowersOfTen[std::max(fraction, 0)];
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
    const QByteArray& bytes = file.bytes;

    // The asset is ASCII; such lines are lower-cased straight into one buffer sized once (a
    // UTF-16 word never has more code units than its UTF-8 bytes). Any other line takes the
    // general path through QString.
    QString text(bytes.size(), Qt::Uninitialized);
    qsizetype used = 0;
    std::vector<quint32> starts{0};
    std::vector<float> scores;
    const auto expected = std::size_t(bytes.size() / 8);
    starts.reserve(expected + 1);
    scores.reserve(expected);
    const auto appendWide = [&](QStringView word, float score) {
        // Lower-casing can lengthen a word beyond its bytes.
        if (used + word.size() > text.size())
            text.resize(std::max(used + word.size(), 2 * text.size()));
        std::copy(word.begin(), word.end(), text.data() + used);
        used += word.size();
        starts.push_back(quint32(used));
        scores.push_back(score);
    };
    const std::string_view all(bytes.constData(), std::size_t(bytes.size()));
    // One pass over the whole file (vectorised) saves a look at every line of an ASCII file.
    unsigned char highBits = 0;
    for (const char c : all)
        highBits |= static_cast<unsigned char>(c);
    const bool allAscii = (highBits & 0x80) == 0;
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        if (line.empty() || tab == 0 || tab == std::string_view::npos)
            continue;
        const bool ascii =
            allAscii || std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; });
        if (!ascii) {
            const QString wide = QString::fromUtf8(line.data(), qsizetype(line.size()));
            const QStringView view(wide);
            const qsizetype wideTab = view.indexOf(QLatin1Char('\t'));
            const QString word = view.first(wideTab).trimmed().toString().toLower();
            // Trimming also drops the CR of a CRLF line.
            const std::optional<double> score = parseScore(view.sliced(wideTab + 1).trimmed());
            if (!word.isEmpty() && score)
                appendWide(word, clampScore(*score));
            continue;
        }
        const std::string_view word = trimmedAscii(line.substr(0, tab));
        const std::string_view scoreText = trimmedAscii(line.substr(tab + 1));
        std::optional<double> score = parsePlainDecimal(scoreText);
        if (!score)
            score = parseScore(QString::fromLatin1(scoreText.data(), qsizetype(scoreText.size())));
        if (word.empty() || !score)
            continue;
        if (used + qsizetype(word.size()) > text.size())
            text.resize(std::max(used + qsizetype(word.size()), 2 * text.size()));
        QChar* out = text.data() + used;
        for (const char c : word)
            *out++ = QLatin1Char(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        used += qsizetype(word.size());
        starts.push_back(quint32(used));
        scores.push_back(clampScore(*score));
    }
    text.truncate(used);
    m_text = std::move(text);
    m_starts = std::move(starts);
    m_scores = std::move(scores);
    m_loaded.store(true, std::memory_order_release);
}

int GeneralVocabularyService::lowerBound(QStringView key) const {
    int lo = 0;
    int hi = int(m_scores.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (word(mid).compare(key) < 0)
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
    return i < int(m_scores.size()) && this->word(i) == key;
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
        const QStringView w = word(i);
        if (w.size() > p.size() && w.startsWith(p))
            hits.push_back(i);
    }
    const auto better = [this](int a, int b) {
        if (m_scores[a] != m_scores[b])
            return m_scores[a] > m_scores[b];
        const QStringView wa = word(a);
        const QStringView wb = word(b);
        if (wa.size() != wb.size())
            return wa.size() < wb.size();
        return wa.compare(wb) < 0;
    };
    const auto count = std::min<std::size_t>(std::size_t(limit), hits.size());
    std::partial_sort(hits.begin(), hits.begin() + qsizetype(count), hits.end(), better);
    QStringList result;
    result.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i)
        result.append(word(hits[i]).toString());
    return result;
}

}  // namespace vexa::app
