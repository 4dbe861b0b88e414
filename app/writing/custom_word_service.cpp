#include "app/writing/custom_word_service.h"

#include "app/kit/file_io.h"
#include "app/kit/service_error.h"
#include "app/writing/use_count.h"
#include "office/xlsx_workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace vexa::app {

using office::CellValue;
using office::Workbook;

namespace {

const QStringList kBuiltInWords = {
    "about",      "actually",    "again",    "another",   "available",     "because",     "better",
    "change",     "check",       "complete", "correct",   "correction",    "different",   "display",
    "example",    "future",      "general",  "help",      "helpful",       "however",     "important",
    "improve",    "improvement", "include",  "including", "inconvenience", "information", "instead",
    "language",   "message",     "personal", "possible",  "prediction",    "predictive",  "program",
    "really",     "recommend",   "review",   "setting",   "similar",       "simple",      "spelling",
    "suggestion", "suggestions", "testing",  "therefore", "understand",    "useful",      "version",
    "writing"};

const QStringList kSeedWords = {"Centre", "Colour", "Favourite", "Organisation", "Analyse"};

// Letters only, with at most one inner apostrophe, straight or typographic.
const QRegularExpression kUsageWord(QStringLiteral("^[A-Za-z]+(?:['\u2019][A-Za-z]+)?$"));

QString cellText(const QList<CellValue>& row, int column) {
    return column < row.size() ? row[column].toText() : QString();
}

// Counts written by hand or by other tools: text or numbers; anything else, and negative
// values (which would break the logarithms of the ranking), count as 0. Counts past the
// largest int stay the largest, as the counting itself does.
int parseCount(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return 0;
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

std::optional<QDateTime> parseTimestamp(const QString& text) {
    QString value = text.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (value.size() > 10 && value[10] == QLatin1Char(' '))
        value[10] = QLatin1Char('T');
    QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    if (time.timeSpec() != Qt::LocalTime)
        time = time.toLocalTime();
    return time;
}

// A workbook this program cannot read may still be the user's only copy of their words (a
// damaged download, a file saved by another program): it is kept beside the new one.
void keepUnreadableWorkbook(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return;
    try {
        Workbook::openFile(path);
        return;
    } catch (const std::exception&) {
    }
    const QString backup = keepBackupCopy(path);
    qInfo().noquote() << "Personal vocabulary: kept the unreadable workbook as"
                      << QDir::toNativeSeparators(backup);
}

CustomWordService::Entries seedEntries() {
    CustomWordService::Entries entries;
    for (const QString& word : kSeedWords) {
        VocabularyEntry entry;
        entry.word = word;
        entry.type = VocabularyEntry::kSpecial;
        entry.description = CustomWordService::kSeedDescription;
        entries.put(word.toLower(), entry);
    }
    return entries;
}

double similarity(const QString& a, const QString& b) {
    const qsizetype longer = std::max(a.size(), b.size());
    if (longer == 0)
        return 1.0;
    return 1.0 - double(CustomWordService::levenshtein(a, b)) / double(longer);
}

struct Scored {
    double score;
    QString word;
};

// Highest score first; equal scores put the shorter word first, then code-unit order.
QStringList bestCompletions(std::vector<Scored> taken) {
    // Words are unique per lower-case form, so the order is total and a partial sort picks the
    // same words a full sort would.
    const auto better = [](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.word.size() != b.word.size())
            return a.word.size() < b.word.size();
        return a.word < b.word;
    };
    const auto count = std::min<std::size_t>(CustomWordService::kMaxCompletions, taken.size());
    std::partial_sort(taken.begin(), taken.begin() + std::ptrdiff_t(count), taken.end(), better);
    QStringList words;
    for (std::size_t i = 0; i < count; ++i)
        words.append(taken[i].word);
    return words;
}

// The completions taken so far, one word per lower-case form; a later offer replaces an
// earlier one only with a strictly higher score. Vocabulary words are already one per
// lower-case form, so only the few built-in words taken need looking up.
struct Taken {
    std::vector<Scored> words;
    QHash<QString, std::size_t> builtIn;  // lower-case form of a built-in word taken -> index in words

    void offerBuiltIn(const QString& p, const QString& word, double score) {
        const QString lower = word.toLower();
        if (word.size() <= p.size() || !lower.startsWith(p) || replacedBuiltIn(lower, word, score))
            return;
        builtIn.insert(lower, words.size());
        words.push_back(Scored{score, word});
    }

    // `lower` is the entry's key, word.toLower().
    void offerEntry(const QString& p, const QString& word, const QString& lower, double score) {
        if (word.size() <= p.size() || !lower.startsWith(p))
            return;
        if (builtIn.isEmpty() || !replacedBuiltIn(lower, word, score))
            words.push_back(Scored{score, word});
    }

private:
    // False when no built-in word of that form was taken.
    bool replacedBuiltIn(const QString& lower, const QString& word, double score) {
        const auto it = builtIn.constFind(lower);
        if (it == builtIn.constEnd())
            return false;
        if (score > words[*it].score)
            words[*it] = Scored{score, word};
        return true;
    }
};

}  // namespace

// ---- Entries ----

const VocabularyEntry* CustomWordService::Entries::find(const QString& key) const {
    const auto it = m_byKey.constFind(key);
    return it == m_byKey.constEnd() ? nullptr : &it.value();
}

void CustomWordService::Entries::put(const QString& key, const VocabularyEntry& entry) {
    if (!m_byKey.contains(key))
        m_keys.append(key);
    m_byKey.insert(key, entry);
}

void CustomWordService::Entries::erase(const QString& key) {
    if (m_byKey.remove(key))
        m_keys.removeOne(key);
}

// ---- the save timer ----

struct CustomWordService::TimerOwner {
    CustomWordService* service;
    quint64 generation = 0;  // a timer acts only while its generation is current
};

namespace {

QCoro::Task<> runSaveTimer(platform::Clock* clock, std::chrono::milliseconds delay, std::weak_ptr<void> owner,
                           std::function<void()> fire) {
    QCoro::Task<> wait = clock->delay(delay);
    co_await wait;
    if (const std::shared_ptr<void> alive = owner.lock())
        fire();
}

}  // namespace

CustomWordService::CustomWordService(platform::Clock& clock, VexaHomeService home)
    : m_clock(&clock), m_home(std::move(home)), m_timerOwner(std::make_shared<TimerOwner>(TimerOwner{this})) {
}

CustomWordService::~CustomWordService() {
    m_timerOwner.reset();
    if (m_dirty)
        flush(m_pendingProject);
}

void CustomWordService::startSaveTimer(std::chrono::milliseconds delay) {
    const quint64 generation = ++m_timerOwner->generation;
    TimerOwner* owner = m_timerOwner.get();
    // The timer holds its owner weakly and checks its generation, so a cancelled timer and a
    // timer that outlives the service both wake to nothing.
    QCoro::Task<> timer = runSaveTimer(m_clock, delay, m_timerOwner, [owner, generation] {
        if (owner->generation == generation)
            owner->service->flush(owner->service->m_pendingProject);
    });
}

// ---- files ----

void CustomWordService::rememberFile(const QString& file) {
    m_cachedPath = file;
    m_cachedStamp = FileStamp::of(file);
}

std::optional<QString> CustomWordService::ensureFile(const QString& project) {
    if (project.trimmed().isEmpty())
        return std::nullopt;
    try {
        const QString file = m_home.managedFile(kFileName);
        if (QFileInfo::exists(file))
            return file;
        const Entries seeds = seedEntries();
        writeEntries(file, seeds);
        rememberFile(file);
        m_entries = seeds;
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CustomWordService::Entries CustomWordService::loadEntries(const QString& project) {
    const std::optional<QString> file = ensureFile(project);
    if (!file || !QFileInfo::exists(*file))
        return {};
    if (m_cachedPath == *file && m_cachedStamp == FileStamp::of(*file) && !m_entries.isEmpty())
        return m_entries;
    return readEntries(*file).value_or(Entries());
}

std::optional<CustomWordService::Entries> CustomWordService::readEntries(const QString& file) {
    try {
        // Taken before reading: a write that lands meanwhile makes the next look read again.
        const std::optional<FileStamp> stamp = FileStamp::of(file);
        const Workbook workbook = Workbook::openFile(file);
        const office::Sheet* sheet = workbook.sheet(kSheetName);
        if (!sheet)
            sheet = workbook.sheet(kOlderSheetName);
        if (!sheet)
            sheet = workbook.sheetAt(0);
        Entries entries;
        if (sheet) {
            const QList<QList<CellValue>> rows = sheet->rows();
            for (qsizetype r = 1; r < rows.size(); ++r) {
                const QList<CellValue>& row = rows[r];
                if (row.isEmpty())
                    continue;
                VocabularyEntry entry;
                entry.word = cellText(row, 0).trimmed();
                if (entry.word.isEmpty())
                    continue;
                const QString typeText = cellText(row, 1).trimmed();
                const QString lowerType = typeText.toLower();
                entry.type = lowerType == QLatin1String("personal") ? VocabularyEntry::kPersonal
                                                                    : VocabularyEntry::kSpecial;
                if (lowerType == QLatin1String("personal") || lowerType == QLatin1String("special")) {
                    entry.useCount = parseCount(cellText(row, 2));
                    entry.acceptedCount = parseCount(cellText(row, 3));
                    entry.lastUsed = parseTimestamp(cellText(row, 4));
                    entry.description = cellText(row, 5).trimmed();
                } else {
                    // The older two-column layout: word and description.
                    entry.description = typeText;
                }
                entries.put(entry.word.toLower(), entry);
            }
        }
        // The cache and its stamp change together, so a cached read always matches the stamp.
        addPendingUses(file, entries);
        m_cachedPath = file;
        m_cachedStamp = stamp;
        m_entries = entries;
        return entries;
    } catch (const std::exception& error) {
        qWarning().noquote() << "Personal vocabulary: could not read" << QDir::toNativeSeparators(file) << "-"
                             << error.what();
        return std::nullopt;
    }
}

void CustomWordService::addPendingUses(const QString& file, Entries& entries) const {
    if (file != m_pendingFile)
        return;
    for (const QString& key : m_pendingUses.keys()) {
        const VocabularyEntry& use = m_pendingUses.at(key);
        const VocabularyEntry* existing = entries.find(key);
        if (!existing) {
            entries.put(key, use);
            continue;
        }
        VocabularyEntry entry = *existing;
        entry.useCount = addUses(existing->useCount, use.useCount);
        entry.acceptedCount = addUses(existing->acceptedCount, use.acceptedCount);
        entry.lastUsed = use.lastUsed;
        entries.put(key, entry);
    }
}

bool CustomWordService::rewrite(const QString& file, const std::function<bool(Entries&)>& change) {
    // From the file as it is now, never from what this window read before: another window may
    // have added a word since, within the same file-system time stamp.
    Entries entries;
    if (std::optional<Entries> read = readEntries(file))
        entries = std::move(*read);
    else
        addPendingUses(file, entries);
    if (!change(entries))
        return false;
    try {
        writeEntries(file, entries);
    } catch (const std::exception& error) {
        // Pending counts stay and go out with the next save.
        qWarning().noquote() << "Personal vocabulary: could not save -" << error.what();
        return false;
    }
    if (file == m_pendingFile) {
        m_pendingUses = Entries();
        m_dirty = false;
    }
    rememberFile(file);
    m_entries = entries;
    return true;
}

void CustomWordService::writeEntries(const QString& file, const Entries& entries) {
    Workbook workbook = Workbook::create();
    const QString defaultSheet = workbook.sheetAt(0)->name();
    office::Sheet& sheet = workbook.createSheet(kSheetName);
    workbook.deleteSheet(defaultSheet);

    QList<CellValue> heading;
    for (const QString& text : kHeadings)
        heading.append(CellValue::text(text));
    sheet.appendRow(heading);

    QStringList keys = entries.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        const VocabularyEntry& e = entries.at(key);
        sheet.appendRow(
            {CellValue::text(e.word), CellValue::text(e.type), CellValue::text(QString::number(e.useCount)),
             CellValue::text(QString::number(e.acceptedCount)),
             CellValue::text(e.lastUsed ? VexaHomeService::formatLocalTimestamp(*e.lastUsed) : QString()),
             CellValue::text(e.description)});
    }
    const QByteArray bytes = workbook.encode();
    if (bytes.isEmpty())
        throw FileSystemError(QStringLiteral("Could not encode %1.").arg(kFileName));
    // Only a file that we last read or wrote ourselves is known to be readable.
    if (!(m_cachedPath == file && m_cachedStamp == FileStamp::of(file)))
        keepUnreadableWorkbook(file);
    // Replaced in one rename: a crash while saving leaves the previous vocabulary intact.
    writeFileAtomically(file, bytes);
}

// ---- operations ----

bool CustomWordService::contains(const QString& project, const QString& word) {
    const Entries entries = loadEntries(project);
    const VocabularyEntry* entry = entries.find(word.trimmed().toLower());
    return entry && entry->isSpecial();
}

QSet<QString> CustomWordService::specialWords(const QString& project) {
    const Entries entries = loadEntries(project);
    QSet<QString> words;
    for (const QString& key : entries.keys())
        if (entries.at(key).isSpecial())
            words.insert(key);
    return words;
}

bool CustomWordService::containsCached(const QString& word) const {
    const VocabularyEntry* entry = m_entries.find(word.trimmed().toLower());
    return entry && entry->isSpecial();
}

bool CustomWordService::add(const QString& project, const QString& word) {
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return false;
    const std::optional<QString> file = ensureFile(project);
    if (!file)
        return false;
    const QString key = trimmed.toLower();
    // Written at once: a change the user made deliberately is not deferred.
    return rewrite(*file, [&](Entries& entries) {
        const VocabularyEntry* existing = entries.find(key);
        VocabularyEntry entry;
        entry.word = trimmed;
        entry.type = VocabularyEntry::kSpecial;
        if (existing) {
            entry.useCount = existing->useCount;
            entry.acceptedCount = existing->acceptedCount;
            entry.lastUsed = existing->lastUsed;
        }
        entry.description =
            existing && !existing->description.isEmpty() ? existing->description : kAddedDescription;
        entries.put(key, entry);
        return true;
    });
}

bool CustomWordService::remove(const QString& project, const QString& word) {
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return false;
    const std::optional<QString> file = ensureFile(project);
    if (!file)
        return false;
    const QString key = trimmed.toLower();
    return rewrite(*file, [&](Entries& entries) {
        const VocabularyEntry* existing = entries.find(key);
        if (!existing || !existing->isSpecial())
            return false;
        if (existing->useCount > 0 || existing->acceptedCount > 0)
            entries.put(key, existing->copyWith(VocabularyEntry::kPersonal));
        else
            entries.erase(key);
        return true;
    });
}

void CustomWordService::recordUsage(const QString& project, const QString& word, bool acceptedCorrection) {
    const QString trimmed = word.trimmed();
    if (trimmed.size() < 2 || !kUsageWord.match(trimmed).hasMatch())
        return;
    const std::optional<QString> file = ensureFile(project);
    if (!file)
        return;
    if (m_dirty && m_pendingFile != *file) {
        // The counts waiting belong to another project's workbook: they go there first, and
        // are dropped if that fails rather than counted for this one.
        flush(m_pendingProject);
        m_pendingUses = Entries();
    }
    m_pendingFile = *file;

    Entries entries = loadEntries(project);
    const QString key = trimmed.toLower();
    const int accepted = acceptedCorrection ? 1 : 0;
    const VocabularyEntry* existing = entries.find(key);
    VocabularyEntry entry;
    entry.word = existing ? existing->word : trimmed;
    entry.type = existing ? existing->type : VocabularyEntry::kPersonal;
    entry.useCount = addUses(existing ? existing->useCount : 0, 1);
    entry.acceptedCount = addUses(existing ? existing->acceptedCount : 0, accepted);
    entry.lastUsed = m_clock->now();
    entry.description = existing ? existing->description : QString();
    entries.put(key, entry);
    m_entries = entries;

    // The save adds these increments to the file as it is then.
    const VocabularyEntry* pending = m_pendingUses.find(key);
    VocabularyEntry use = entry;
    use.useCount = addUses(pending ? pending->useCount : 0, 1);
    use.acceptedCount = addUses(pending ? pending->acceptedCount : 0, accepted);
    m_pendingUses.put(key, use);
    scheduleSave(project);
}

void CustomWordService::scheduleSave(const QString& project) {
    m_dirty = true;
    m_pendingProject = project;
    startSaveTimer(kSaveDelay);
}

void CustomWordService::flush(const QString& project) {
    if (!m_dirty)
        return;
    // The counts belong to the workbook they were read from: after a project switch they must
    // not go to the new project's vocabulary.
    const std::optional<QString> current = ensureFile(project);
    if (!current)
        return;
    const QString file = m_pendingFile.isEmpty() ? *current : m_pendingFile;
    if (QFileInfo::exists(file))
        rewrite(file, [](Entries&) { return true; });
}

int CustomWordService::levenshtein(const QString& a, const QString& b) {
    if (a == b)
        return 0;
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    std::vector<int> previous(std::size_t(b.size()) + 1);
    std::vector<int> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 0; i < a.size(); ++i) {
        current[0] = int(i) + 1;
        for (qsizetype j = 0; j < b.size(); ++j) {
            const int substitution = previous[std::size_t(j)] + (a[i] == b[j] ? 0 : 1);
            current[std::size_t(j) + 1] =
                std::min({previous[std::size_t(j) + 1] + 1, current[std::size_t(j)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous.back();
}

QStringList CustomWordService::rankSuggestions(const QString& project, const QString& word,
                                               const QStringList& spellerSuggestions) {
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString w = trimmed.toLower();
    const qsizetype n = w.size();
    const double threshold = n <= 3 ? 0.34 : n <= 5 ? 0.42 : 0.48;
    const Entries entries = loadEntries(project);

    struct Candidate {
        int baseRank;
        QString word;
    };
    std::vector<Candidate> candidates;
    QHash<QString, bool> seen;
    int nextRank = 0;
    for (const QString& suggestion : spellerSuggestions) {
        const QString text = suggestion.trimmed();
        const QString lower = text.toLower();
        if (text.isEmpty() || lower == w)
            continue;
        const int rank = nextRank++;
        if (seen.contains(lower))
            continue;
        seen.insert(lower, true);
        candidates.push_back(Candidate{rank, text});
    }
    for (const QString& key : entries.keys()) {
        if (key == w || std::abs(key.size() - n) > 4 || seen.contains(key))
            continue;
        if (similarity(w, key) < threshold)
            continue;
        seen.insert(key, true);
        candidates.push_back(Candidate{999, entries.at(key).word});
    }

    std::vector<Scored> scored;
    for (const Candidate& c : candidates) {
        const QString lower = c.word.toLower();
        const double s = similarity(w, lower);
        if (s < threshold)
            continue;
        double score = s;
        if (c.baseRank < 999)
            score += std::max(0.0, 0.08 - 0.008 * c.baseRank);
        if (const VocabularyEntry* entry = entries.find(lower)) {
            score += std::min(0.018 * std::log(entry->useCount + 1.0), 0.1) +
                     std::min(0.015 * entry->acceptedCount, 0.06);
            if (entry->isSpecial())
                score += 0.025;
        }
        scored.push_back(Scored{score, c.word});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.word < b.word;
    });
    QStringList result;
    for (std::size_t i = 0; i < scored.size() && result.size() < kMaxSuggestions; ++i)
        result.append(scored[i].word);
    return result;
}

QStringList CustomWordService::prefixCompletions(const QString& project, const QString& prefix) {
    const QString trimmed = prefix.trimmed();
    if (trimmed.size() < 2)
        return {};
    const QString p = trimmed.toLower();
    const qsizetype n = p.size();
    const Entries entries = loadEntries(project);
    Taken taken;
    for (const QString& word : kBuiltInWords)
        taken.offerBuiltIn(p, word, 1.0 - 0.004 * double(word.size() - n));
    for (const QString& key : entries.keys()) {
        // Entries are keyed by their lower-cased word, so the key is the word's lower form.
        if (!key.startsWith(p))
            continue;
        const VocabularyEntry& e = entries.at(key);
        double score = 1.08 + std::min(0.025 * std::log(e.useCount + 1.0), 0.12) +
                       std::min(0.02 * e.acceptedCount, 0.08);
        if (e.isSpecial())
            score += 0.04;
        taken.offerEntry(p, e.word, key, score);
    }
    return bestCompletions(std::move(taken.words));
}

QStringList CustomWordService::personalPrefixCompletions(const QString& project, const QString& prefix) {
    const QString trimmed = prefix.trimmed();
    if (trimmed.size() < 2)
        return {};
    const QString p = trimmed.toLower();
    const Entries entries = loadEntries(project);
    Taken taken;
    for (const QString& key : entries.keys()) {
        if (!key.startsWith(p))
            continue;
        const VocabularyEntry& e = entries.at(key);
        const double score = (e.isSpecial() ? 2.0 : 1.5) + std::min(0.04 * std::log(e.useCount + 1.0), 0.2) +
                             std::min(0.03 * e.acceptedCount, 0.15);
        taken.offerEntry(p, e.word, key, score);
    }
    return bestCompletions(std::move(taken.words));
}

}  // namespace vexa::app
