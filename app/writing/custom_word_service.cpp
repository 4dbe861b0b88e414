#include "app/writing/custom_word_service.h"

#include "app/kit/file_io.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/kit/workbook_text.h"
#include "app/writing/best_words.h"
#include "app/writing/use_count.h"
#include "app/writing/vocabulary_index_file.h"
#include "office/workbook_content.h"
#include "office/xlsx_workbook.h"
#include "platform/shared_file.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtDebug>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <bit>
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

// Words ranked per vocabulary change before the memo of similar words starts afresh, and words
// that may come or go at once before it is not worth keeping in step.
constexpr qsizetype kMaxSimilarMemo = 256;
constexpr qsizetype kMaxSimilarChanges = 64;

// A bit per code unit (folded onto 64): which letters a word holds.
quint64 letterBits(const QString& word) {
    quint64 bits = 0;
    for (const QChar c : word)
        bits |= quint64(1) << (c.unicode() & 63);
    return bits;
}

// Which vocabulary keys are close enough to a lower-cased word to be offered for it: not the
// word itself, at most four code units longer or shorter, and similar enough for its length.
class Closeness {
public:
    explicit Closeness(const QString& word)
        : m_word(word), m_threshold(word.size() <= 3   ? 0.34
                                    : word.size() <= 5 ? 0.42
                                                       : 0.48),
          m_bits(letterBits(word)) {}

    double threshold() const { return m_threshold; }
    // The key's similarity when it is close enough; none otherwise.
    std::optional<double> similarityOf(const QString& key) const {
        const qsizetype gap = std::abs(key.size() - m_word.size());
        if (gap > 4 || key == m_word)
            return std::nullopt;
        // Each letter that one word holds and the other lacks takes an edit of its own: a lower
        // bound of the distance that spares most of a vocabulary the full comparison.
        const quint64 bits = letterBits(key);
        const qsizetype lacking = std::max(std::popcount(bits & ~m_bits), std::popcount(m_bits & ~bits));
        const qsizetype longer = std::max(key.size(), m_word.size());
        if (1.0 - double(std::max(gap, lacking)) / double(longer) < m_threshold)
            return std::nullopt;
        const double s = similarity(m_word, key);
        return s >= m_threshold ? std::optional<double>(s) : std::nullopt;
    }

private:
    QString m_word;
    double m_threshold;
    quint64 m_bits;
};

// How a vocabulary word ranks among the built-in words and the vocabulary.
double completionScore(const VocabularyEntry& e) {
    double score =
        1.08 + std::min(0.025 * std::log(e.useCount + 1.0), 0.12) + std::min(0.02 * e.acceptedCount, 0.08);
    if (e.isSpecial())
        score += 0.04;
    return score;
}

// How a vocabulary word ranks among the vocabulary only.
double personalCompletionScore(const VocabularyEntry& e) {
    return (e.isSpecial() ? 2.0 : 1.5) + std::min(0.04 * std::log(e.useCount + 1.0), 0.2) +
           std::min(0.03 * e.acceptedCount, 0.15);
}

CustomWordService::Entries::Indexed indexed(const QString& key, const VocabularyEntry& entry) {
    return {key, entry.word, completionScore(entry), personalCompletionScore(entry)};
}

bool keyBefore(const CustomWordService::Entries::Indexed& a, const QString& key) { return a.key < key; }

// The same for a key in every process and run, unlike QHash's own seeded hash.
quint64 keyHash(const QString& key) { return quint64(qHash(key, 0)) * 0x9E3779B97F4A7C15ull; }

// What a vocabulary word's counts and type add to its similarity when it is ranked, at most: the
// ranking stops early on their sum.
constexpr double kMaxUseBonus = 0.1;
constexpr double kMaxAcceptedBonus = 0.06;
constexpr double kSpecialBonus = 0.025;
constexpr double kMaxVocabularyBonus = kMaxUseBonus + kMaxAcceptedBonus + kSpecialBonus;

constexpr const char* kNotSaved = "Personal vocabulary: could not save -";

bool isSpecialIn(const CustomWordService::Entries& entries, const QString& word) {
    const VocabularyEntry* entry = entries.find(word.trimmed().toLower());
    return entry && entry->isSpecial();
}

}  // namespace

// ---- Entries ----

CustomWordService::Entries
CustomWordService::Entries::fromList(const QList<std::pair<QString, VocabularyEntry>>& items) {
    Entries entries;
    entries.m_byKey.reserve(items.size());
    entries.m_keys.reserve(items.size());
    for (const auto& [key, entry] : items) {
        if (const auto known = entries.m_byKey.find(key); known != entries.m_byKey.end()) {
            *known = entry;
        } else {
            entries.m_keys.append(key);
            entries.m_byKey.emplace(key, entry);
            entries.m_keySum += keyHash(key);
        }
        if (entry.isSpecial())
            entries.m_specialKeys.insert(key);
        else if (!entries.m_specialKeys.isEmpty())
            entries.m_specialKeys.remove(key);
    }
    entries.m_index.reserve(entries.m_keys.size());
    for (const QString& key : std::as_const(entries.m_keys))
        entries.m_index.append(indexed(key, *entries.find(key)));
    // The file is written in key order, so the index mostly needs no sorting.
    const auto byKey = [](const Indexed& a, const Indexed& b) { return a.key < b.key; };
    if (!std::is_sorted(entries.m_index.cbegin(), entries.m_index.cend(), byKey))
        std::sort(entries.m_index.begin(), entries.m_index.end(), byKey);
    return entries;
}

const VocabularyEntry* CustomWordService::Entries::find(const QString& key) const {
    const auto it = m_byKey.constFind(key);
    return it == m_byKey.constEnd() ? nullptr : &it.value();
}

qsizetype CustomWordService::Entries::indexPosition(const QString& key) const {
    // Words mostly come in key order (the file is written sorted): those go at the end at once.
    if (m_index.isEmpty() || m_index.constLast().key < key)
        return m_index.size();
    return std::lower_bound(m_index.cbegin(), m_index.cend(), key, keyBefore) - m_index.cbegin();
}

void CustomWordService::Entries::put(const QString& key, const VocabularyEntry& entry) {
    const qsizetype at = indexPosition(key);
    if (!m_byKey.contains(key)) {
        m_keys.append(key);
        m_index.insert(at, indexed(key, entry));
        m_keySum += keyHash(key);
    } else {
        m_index[at] = indexed(key, entry);
    }
    m_byKey.insert(key, entry);
    if (entry.isSpecial())
        m_specialKeys.insert(key);
    else if (!m_specialKeys.isEmpty())
        m_specialKeys.remove(key);
}

void CustomWordService::Entries::erase(const QString& key) {
    if (m_byKey.remove(key)) {
        m_keySum -= keyHash(key);
        m_keys.removeOne(key);
        m_index.removeAt(indexPosition(key));
    }
    m_specialKeys.remove(key);
}

std::span<const CustomWordService::Entries::Indexed>
CustomWordService::Entries::withPrefix(const QString& prefix) const {
    return withPrefix(std::span<const Indexed>(m_index.constData(), std::size_t(m_index.size())), prefix);
}

std::span<const CustomWordService::Entries::Indexed>
CustomWordService::Entries::withPrefix(std::span<const Indexed> index, const QString& prefix) {
    const Indexed* begin = index.data();
    const Indexed* end = begin + index.size();
    // Keys that begin with the prefix sort together, right from its lower bound on.
    const Indexed* first = std::lower_bound(begin, end, prefix, keyBefore);
    const Indexed* last = std::partition_point(
        first, end, [&prefix](const Indexed& word) { return word.key.startsWith(prefix); });
    return {first, last};
}

// ---- the save timer ----

struct CustomWordService::TimerOwner {
    CustomWordService* service;
    bool timerRunning = false;
    qint64 saveDueMs = 0;  // on the clock's elapsed time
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

CustomWordService::CustomWordService(platform::Clock& clock, VexaHomeService home, FileWork fileWork)
    : m_clock(&clock), m_home(std::move(home)),
      m_counts(
          fileWork,
          [](const QString& file, const Entries& uses) { return rewriteFile(file, uses, WordEdit{}); },
          &mergeUses, kNotSaved),
      m_timerOwner(std::make_shared<TimerOwner>(TimerOwner{this})) {}

CustomWordService::~CustomWordService() {
    m_timerOwner.reset();
    // A closing window loses no counts and never waits for them: the saves it queued run on in
    // their files' queues, which outlive it (the process waits for them as it exits), each followed
    // there by another try of its counts should it fail; then what is left joins the queues.
    m_counts.unsaved().removeIf([](const auto& unsaved) { return !QFileInfo::exists(unsaved.key()); });
    m_counts.saveOnClose();
}

void CustomWordService::startSaveTimer(std::chrono::milliseconds delay) {
    // One timer for a burst of words, not one per word (a list of timers that grows with the
    // typing is slow to wake): each word moves the save's time on, and a timer that wakes
    // before it sleeps again for the rest.
    m_timerOwner->saveDueMs = m_clock->elapsedMs() + delay.count();
    if (!m_timerOwner->timerRunning)
        armSaveTimer(delay);
}

void CustomWordService::armSaveTimer(std::chrono::milliseconds delay) {
    m_timerOwner->timerRunning = true;
    TimerOwner* owner = m_timerOwner.get();
    // The timer holds its owner weakly, so a timer that outlives the service wakes to nothing.
    QCoro::Task<> timer = runSaveTimer(m_clock, delay, m_timerOwner, [owner] {
        CustomWordService* self = owner->service;
        owner->timerRunning = false;
        const qint64 left = owner->saveDueMs - self->m_clock->elapsedMs();
        if (left > 0)
            self->armSaveTimer(std::chrono::milliseconds(left));
        else
            self->saveUnsaved(true);
    });
}

// ---- files ----

void CustomWordService::takeFile(const QString& file, std::optional<FileStamp> stamp, Entries entries) {
    // The file's words, with the counts and changes not in it yet on top, are what this window shows.
    addPendingUses(file, entries);
    m_cachedPath = file;
    m_cachedStamp = stamp;
    setEntries(std::move(entries));
    m_counts.cacheSet();
}

std::optional<QString> CustomWordService::ensureFile(const QString& project, QString* error) {
    return findOrMake(project, error, {});
}

std::optional<QString> CustomWordService::findOrMake(const QString& project, QString* error,
                                                     FileReady* made) {
    if (project.trimmed().isEmpty())
        return std::nullopt;
    try {
        const QString file = m_home.managedFile(kFileName);
        // A workbook being made in its queue is this one: a screen never makes it on its thread.
        if (QFileInfo::exists(file) || file == m_creatingFile)
            return file;
        // A click or a typed word of a screen whose workbook went missing: it is made in the
        // file's queue, ahead of the save or read queued next.
        if (m_counts.where() == FileWork::OnWorkerThread) {
            startCreating(file, made ? std::exchange(*made, {}) : FileReady());
            return file;
        }
        if (createFile(file))
            takeFile(file, FileStamp::of(file), seedEntries());
        return file;
    } catch (const std::exception& failure) {
        if (error)
            *error = serviceErrorText(failure);
        return std::nullopt;
    }
}

void CustomWordService::ensureFileQueued(const QString& project, FileReady done) {
    QString error;
    const std::optional<QString> file = findOrMake(project, &error, &done);
    if (done)  // not handed on to a making in the file's queue
        done(file, error);
}

bool CustomWordService::createFile(const QString& file) {
    bool made = false;
    // Under the workbook's lock: another window that made it meanwhile, and wrote its words
    // there, keeps them.
    platform::SharedFile shared(file, office::kMaxPackageSize);
    withSharedLock(shared, [&] {
        const QFileInfo at(file);
        if (at.exists() || at.isSymLink())
            return;
        writeEntries(file, seedEntries());
        made = true;
    });
    return made;
}

void CustomWordService::startCreating(const QString& file, FileReady done) {
    m_creatingFile = file;
    // The stamp of the workbook made is taken in the queue too: none when it was not made here.
    using Made = std::optional<std::optional<FileStamp>>;
    QFuture<Made> making = queueFileJob(file, FileWork::OnWorkerThread, [file] {
        return createFile(file) ? Made(std::in_place, FileStamp::of(file)) : Made();
    });
    TimerOwner* owner = m_timerOwner.get();
    whenFileJobEnds<Made>(
        making, m_timerOwner,
        [owner, file, done](Made made) {
            CustomWordService* self = owner->service;
            self->m_creatingFile.clear();
            if (made && self->m_cachedPath != file)
                self->takeFile(file, *made, seedEntries());
            if (done)
                done(file, QString());
        },
        [owner, done](const QString& error) {
            owner->service->m_creatingFile.clear();
            qWarning().noquote() << "Personal vocabulary: could not create the workbook -" << error;
            if (done)
                done(std::nullopt, error);
        });
}

CustomWordService::Entries CustomWordService::loadEntries(const QString& project) {
    const std::optional<QString> file = ensureFile(project);
    if (!file || !QFileInfo::exists(*file))
        return {};
    const bool cached = m_cachedPath == *file;
    if (m_counts.where() == FileWork::OnCallerThread) {
        if (cached && m_cachedStamp == FileStamp::of(*file) && !m_entries.isEmpty())
            return m_entries;
        return runFileJobHere(*file, [this, file = *file] { return readEntries(file).value_or(Entries()); });
    }
    // Answers from what is loaded so far; whether another window changed the file is looked at on
    // a worker, which reads it again only then.
    startLoad(*file);
    if (cached)
        return m_entries;
    Entries pending;
    addPendingUses(*file, pending);
    return pending;
}

void CustomWordService::preload(const QString& project) { loadEntries(project); }

std::pair<std::optional<CustomWordService::Entries>, std::optional<FileStamp>>
CustomWordService::readFile(const QString& file) {
    // Taken before reading: a write that lands meanwhile makes the next look read again.
    const std::optional<FileStamp> stamp = FileStamp::of(file);
    try {
        QList<std::pair<QString, VocabularyEntry>> read;
        for (const WorkbookRow& row :
             rowsUnderHeadings(office::workbookFromContent(
                                   platform::SharedFile(file, office::kMaxPackageSize).read(), file),
                               {kSheetName, kOlderSheetName})
                 .value_or(QList<WorkbookRow>())) {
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
            read.append({entry.word.toLower(), entry});
        }
        return {Entries::fromList(read), stamp};
    } catch (const std::exception& error) {
        qWarning().noquote() << "Personal vocabulary: could not read" << QDir::toNativeSeparators(file) << "-"
                             << error.what();
        return {std::nullopt, stamp};
    }
}

std::optional<CustomWordService::Entries> CustomWordService::readEntries(const QString& file) {
    auto [entries, stamp] = readFile(file);
    // The cache and its stamp change together, so a cached read always matches the stamp.
    if (!entries)
        return std::nullopt;
    takeFile(file, stamp, std::move(*entries));
    return m_entries;
}

void CustomWordService::startLoad(const QString& file) {
    if (!m_counts.beginLoad(file))
        return;
    const quint64 generation = m_counts.generation();
    // The file's stamp when what is loaded was read, if it is this file.
    using Loaded = std::optional<std::optional<FileStamp>>;
    const Loaded loaded = m_cachedPath == file ? Loaded(std::in_place, m_cachedStamp) : Loaded();
    TimerOwner* owner = m_timerOwner.get();
    // The ready index comes first: reading and indexing a large workbook takes long enough for the
    // first keys of a window to find no words. A file read again answers from its older entries.
    if (m_cachedPath != file && (!m_readyIndex || m_readyIndex->file != file)) {
        m_readyIndex.reset();
        QFuture<std::optional<QList<IndexedWord>>> indexing =
            queueFileJob(VocabularyIndexFile::pathFor(file), FileWork::OnWorkerThread,
                         [file] { return VocabularyIndexFile::read(file); });
        whenDone<std::optional<QList<IndexedWord>>>(
            indexing, m_timerOwner,
            [owner, file, generation](const std::optional<QList<IndexedWord>>& index) {
                CustomWordService* self = owner->service;
                if (index && generation == self->m_counts.generation() && self->m_counts.loadingFor(file))
                    self->m_readyIndex = ReadyIndex{file, *index};
            });
    }
    QFuture<std::pair<std::optional<Entries>, std::optional<FileStamp>>> reading =
        // In the index's queue, as it writes the index: not behind the workbook's saves, since a save
        // waiting for another window's lock must not hold up what the user sees; a save that ends
        // meanwhile sets the cache itself.
        queueFileJob(VocabularyIndexFile::pathFor(file), FileWork::OnWorkerThread, [file, loaded] {
            using Read = std::pair<std::optional<Entries>, std::optional<FileStamp>>;
            // No entries: nothing new to take.
            if (loaded && FileStamp::of(file) == *loaded)
                return Read{std::nullopt, *loaded};
            auto read = readFile(file);
            // Kept for the next window that opens this vocabulary (and made anew when damaged).
            if (read.first && read.second && !VocabularyIndexFile::read(file))
                VocabularyIndexFile::write(file, *read.second, read.first->index());
            return read;
        });
    m_counts.whenLoaded<std::pair<std::optional<Entries>, std::optional<FileStamp>>>(
        file, reading, [this, file](const auto& read, bool fresh) {
            if (m_readyIndex && m_readyIndex->file == file)
                m_readyIndex.reset();
            // A save or another read that set the cache meanwhile knows better.
            if (read.first && fresh)
                takeFile(file, read.second, *read.first);
        });
}

void CustomWordService::mergeUses(Entries& entries, const Entries& uses) {
    for (const QString& key : uses.keys()) {
        const VocabularyEntry& use = uses.at(key);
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

void CustomWordService::addPendingUses(const QString& file, Entries& entries) const {
    // Counts the queued saves are writing are not in the file read before them.
    m_counts.addUnwritten(file, entries);
    // So are the user's changes still queued.
    for (const Edits::Save& edit : m_edits.saves())
        if (edit.file == file)
            edit.uses.apply(entries);
}

bool CustomWordService::WordEdit::apply(Entries& entries) const {
    const QString key = word.toLower();
    const VocabularyEntry* existing = entries.find(key);
    switch (op) {
    case Op::None:
        return true;
    case Op::Add: {
        VocabularyEntry entry;
        entry.word = word;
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
    }
    case Op::Remove:
        if (!existing || !existing->isSpecial())
            return false;
        if (existing->useCount > 0 || existing->acceptedCount > 0)
            entries.put(key, existing->copyWith(VocabularyEntry::kPersonal));
        else
            entries.erase(key);
        return true;
    }
    return false;
}

namespace {

// Counts and changes that wait behind another window's lock are kept beside the workbook as
// bytes (platform/shared_file.h), and written, in the order made, with the next save in any window.
const QString kKeptKind = QStringLiteral("vocabulary");

}  // namespace

QByteArray CustomWordService::keptChange(const Entries& uses, const WordEdit& change) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint8(change.op) << change.word;
    writeKeptRecords(out, uses.keys(), [&uses](QDataStream& out, const QString& key) {
        const VocabularyEntry& use = uses.at(key);
        out << key << use.word << use.type << qint32(use.useCount) << qint32(use.acceptedCount)
            << use.lastUsed.has_value() << use.lastUsed.value_or(QDateTime()) << use.description;
    });
    return bytes;
}

std::pair<CustomWordService::Entries, CustomWordService::WordEdit>
CustomWordService::changeKept(const QByteArray& bytes) {
    QDataStream in(bytes);
    quint8 op = 0;
    WordEdit change;
    in >> op >> change.word;
    change.op = op <= quint8(WordEdit::Op::Remove) ? WordEdit::Op(op) : WordEdit::Op::None;
    using Use = std::pair<QString, VocabularyEntry>;
    const std::optional<QList<Use>> uses = readKeptRecords<Use>(in, [](QDataStream& in) {
        Use use;
        qint32 useCount = 0;
        qint32 acceptedCount = 0;
        bool hasLastUsed = false;
        QDateTime lastUsed;
        in >> use.first >> use.second.word >> use.second.type >> useCount >> acceptedCount >> hasLastUsed >>
            lastUsed >> use.second.description;
        use.second.useCount = useCount;
        use.second.acceptedCount = acceptedCount;
        if (hasLastUsed)
            use.second.lastUsed = lastUsed;
        return use;
    });
    if (!uses)
        return {};
    return {Entries::fromList(*uses), change};
}

CustomWordService::Rewritten CustomWordService::rewriteKept(const QString& file,
                                                            const QList<QByteArray>& changes) {
    QList<std::pair<Entries, WordEdit>> all;
    for (const QByteArray& bytes : changes)
        all.append(changeKept(bytes));
    return rewriteLocked(file, all);
}

const bool CustomWordService::kKeptWriterRegistered = platform::registerKeptChangesWriter(
    kKeptKind, office::kMaxPackageSize, [](const QString& file, const QList<QByteArray>& changes) {
        if (const Rewritten written = rewriteKept(file, changes); !written.error.isEmpty())
            throw FileSystemError(written.error);
    });

CustomWordService::Rewritten CustomWordService::rewriteFile(const QString& file, const Entries& uses,
                                                            const WordEdit& change) {
    auto result = std::make_shared<Rewritten>();
    // The shared files' one lock and bounded wait: nothing is written without it.
    platform::SharedFile shared(file, office::kMaxPackageSize);
    platform::SharedFileResult locked;
    try {
        locked = saveKeeping(shared, kKeptKind, keptChange(uses, change),
                             [file, result](const QList<QByteArray>& changes) {
                                 *result = rewriteKept(file, changes);
                                 // Thrown, so that the kept changes stay kept for the next write.
                                 if (!result->error.isEmpty())
                                     throw FileSystemError(result->error);
                             });
    } catch (const FileSystemError&) {
        return *result;  // its error says why
    }
    if (locked.status == platform::SharedFileResult::Status::Kept)
        result->kept = true;
    else if (!locked.ok() && result->error.isEmpty())
        result->error = locked.message;
    return *result;
}

CustomWordService::Rewritten
CustomWordService::rewriteLocked(const QString& file, const QList<std::pair<Entries, WordEdit>>& changes) {
    Rewritten result;
    // From the file as it is now, never from what this window read before: another window may
    // have added a word since, within the same file-system time stamp.
    auto [read, stamp] = readFile(file);
    Entries entries = read.value_or(Entries());
    bool changed = false;
    for (const auto& [uses, change] : changes) {
        mergeUses(entries, uses);
        changed = change.apply(entries) || changed;
    }
    if (!changed)
        return result;
    // A workbook this program cannot read may still be the user's only copy of their words: it is
    // theirs to repair or replace, and is never written over. What is no workbook at all (a link, a
    // folder, a pipe) the write refuses in the shared files' words.
    if (const QFileInfo at(file); !read && at.isFile() && at.size() > 0) {
        result.error = QStringLiteral("%1 could not be read, so the word was not saved; the file was left "
                                      "unchanged. Repair or replace it to save words again.")
                           .arg(QDir::toNativeSeparators(file));
        return result;
    }
    try {
        writeEntries(file, entries);
    } catch (const std::exception& error) {
        result.error = QString::fromUtf8(error.what());
        return result;
    }
    result.written = true;
    result.stamp = FileStamp::of(file);
    // Still under the lock: no other window's write comes between the file and its index.
    if (result.stamp)
        VocabularyIndexFile::write(file, *result.stamp, entries.index());
    result.content = std::move(entries);
    return result;
}

bool CustomWordService::rewrite(const QString& file, const WordEdit& change, QString* error) {
    Rewritten result = rewriteFile(file, m_counts.unsaved().value(file), change);
    if (!result.through()) {
        // Pending counts stay and go out with the next save.
        if (!result.error.isEmpty())
            qWarning().noquote() << kNotSaved << result.error;
        if (error)
            *error = result.error;
        return false;
    }
    // Written, or kept beside the file with the pending counts: never counted twice.
    m_counts.unsaved().remove(file);
    if (result.written)
        takeFile(file, result.stamp, std::move(result.content));
    else if (m_cachedPath == file)
        change.apply(m_entries);  // shown in memory
    return true;
}

void CustomWordService::startSave(const QString& file, Entries uses) {
    // Each save takes the counts recorded since the one before and waits in the file's queue.
    if (uses.isEmpty())
        return;
    // Counts that fail go out with their own workbook's next save: those of a workbook the user has
    // left are never counted for another.
    m_counts.save(file, std::move(uses), [this](const QString& file, Rewritten result) {
        takeFile(file, result.stamp, std::move(result.content));
    });
}

void CustomWordService::writeEntries(const QString& file, const Entries& entries) {
    QStringList keys = entries.keys();
    std::sort(keys.begin(), keys.end());
    QList<QStringList> rows;
    for (const QString& key : keys) {
        const VocabularyEntry& e = entries.at(key);
        rows.append({e.word, e.type, QString::number(e.useCount), QString::number(e.acceptedCount),
                     e.lastUsed ? VexaHomeService::formatLocalTimestamp(*e.lastUsed) : QString(),
                     e.description});
    }
    const QByteArray bytes = encodedTextSheet(kSheetName, kHeadings, rows, kFileName);
    // Replaced in one rename, under the lock its callers hold: a crash while saving leaves the
    // previous vocabulary intact.
    throwUnlessOk(platform::SharedFile(file, office::kMaxPackageSize).replaceHeld(bytes));
}

// ---- operations ----

bool CustomWordService::contains(const QString& project, const QString& word) {
    return isSpecialIn(loadEntries(project), word);
}

QSet<QString> CustomWordService::specialWords(const QString& project) {
    return loadEntries(project).specialKeys();
}

bool CustomWordService::containsCached(const QString& word) const { return isSpecialIn(m_entries, word); }

bool CustomWordService::add(const QString& project, const QString& word) {
    return edit(project, WordEdit{WordEdit::Op::Add, word.trimmed()});
}

bool CustomWordService::remove(const QString& project, const QString& word) {
    return edit(project, WordEdit{WordEdit::Op::Remove, word.trimmed()});
}

void CustomWordService::tellEdit(const QString& file, const QString& word, const QString& error) {
    // A change the user asked for that cannot be saved is said once for a run of failures; one that
    // was saved, or kept to be saved, ends the run.
    tellWorkbookSave(file,
                     error.isEmpty()
                         ? std::nullopt
                         : std::optional<QString>(
                               QStringLiteral("Could not save \u201C%1\u201D to the Personal Dictionary. %2")
                                   .arg(word, error)));
}

bool CustomWordService::edit(const QString& project, WordEdit change) {
    // Saved at once: a change the user made deliberately is not deferred.
    const QString& word = change.word;
    if (word.isEmpty())
        return false;
    QString error;
    const std::optional<QString> file = ensureFile(project, &error);
    // What keeps the workbook from being found (a link where it belongs) is said as a failed save.
    tellEdit(QDir(project).filePath(kFileName), word, file ? QString() : error);
    if (!file)
        return false;
    if (m_counts.where() == FileWork::OnCallerThread) {
        const bool saved = runFileJobHere(*file, [&] { return rewrite(*file, change, &error); });
        tellEdit(*file, word, saved ? QString() : error);
        return saved;
    }
    // Shown at once in the words kept in memory, which the spelling check and the menus read; the
    // file's own words are read under its lock, in the file's queue, and the change merged there.
    if (m_cachedPath == *file) {
        const int before = m_entries.size();
        if (!change.apply(m_entries))
            return false;
        // A word that came or went changes the similar words of any misspelling.
        if (m_entries.size() != before)
            m_similar.clear();
    }
    m_edits.queue(
        *file, change,
        [](const QString& file, const WordEdit& change) { return rewriteFile(file, Entries(), change); },
        m_timerOwner,
        [this](const Edits::Save& edit, Rewritten result) { editDone(edit, std::move(result)); });
    return true;
}

void CustomWordService::editDone(const Edits::Save& edit, Rewritten result) {
    tellEdit(edit.file, edit.uses.word, result.through() ? QString() : result.error);
    if (result.kept)
        return;  // kept beside the file, and already made in memory
    if (result.written) {
        takeFile(edit.file, result.stamp, std::move(result.content));
        return;
    }
    // Taken back: the words in memory are read from the file again (with the changes still queued).
    if (m_cachedPath == edit.file) {
        m_cachedStamp.reset();
        startLoad(edit.file);
    }
    if (result.error.isEmpty())
        return;  // the file, as another window left it, had nothing to change
    qWarning().noquote() << kNotSaved << result.error;
    if (m_wordsChanged)
        m_wordsChanged();
}

void CustomWordService::recordUsage(const QString& project, const QString& word, bool acceptedCorrection) {
    const QString trimmed = word.trimmed();
    if (trimmed.size() < 2 || !kUsageWord.match(trimmed).hasMatch())
        return;
    const std::optional<QString> file = ensureFile(project);
    if (!file)
        return;
    if (m_pendingFile != *file) {
        // The counts waiting belong to another project's workbook: they stay that workbook's,
        // go there now and, when that fails, with its next save; never to this one. Counts kept
        // for this workbook since the user left it are this one's again.
        m_pendingFile = *file;
        saveUnsaved(false);
    }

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
    // Moved in first, so the cache is changed in place rather than copied for every word.
    setEntries(std::move(entries));
    putEntry(key, entry);

    // The save adds these increments to the file as it is then.
    Entries& uses = m_counts.unsaved()[*file];
    const VocabularyEntry* pending = uses.find(key);
    VocabularyEntry use = entry;
    use.useCount = addUses(pending ? pending->useCount : 0, 1);
    use.acceptedCount = addUses(pending ? pending->acceptedCount : 0, accepted);
    uses.put(key, use);
    startSaveTimer(kSaveDelay);
}

void CustomWordService::saveUnsaved(bool current) {
    const QHash<QString, Entries> unsaved = std::exchange(m_counts.unsaved(), {});
    for (auto it = unsaved.cbegin(); it != unsaved.cend(); ++it) {
        // The counts belong to the workbook they were read from, whatever project is current now.
        // A workbook being made in its queue takes the save queued after it; one that went with its
        // project takes none.
        const QString& file = it.key();
        const bool here = QFileInfo::exists(file) || (file == m_pendingFile && file == m_creatingFile);
        if (file == m_pendingFile && !(current && here))
            m_counts.unsaved().insert(file, it.value());
        else if (here)
            startSave(file, it.value());
    }
}

int CustomWordService::levenshtein(const QString& a, const QString& b) {
    if (a == b)
        return 0;
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    // Two rows of the table; on the stack for words, since a ranking compares many.
    constexpr qsizetype kShort = 64;
    std::array<int, 2 * (kShort + 1)> rows{};
    std::vector<int> longRows;
    int* previous = rows.data();
    if (b.size() > kShort) {
        longRows.resize(2 * (std::size_t(b.size()) + 1));
        previous = longRows.data();
    }
    int* current = previous + b.size() + 1;
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 0; i < a.size(); ++i) {
        current[0] = int(i) + 1;
        for (qsizetype j = 0; j < b.size(); ++j) {
            const int substitution = previous[j] + (a[i] == b[j] ? 0 : 1);
            current[j + 1] = std::min({previous[j + 1] + 1, current[j] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

QList<CustomWordService::SimilarWord> CustomWordService::similarKeys(const QString& word,
                                                                     const Entries& entries) {
    // The memo holds the cache's words only; other entries (read while the cache loads) are few.
    const bool cached = entries.isSharedWith(m_entries);
    if (cached)
        if (const auto known = m_similar.constFind(word); known != m_similar.cend())
            return *known;
    ++m_vocabularyPasses;
    const Closeness closeness(word);
    QList<SimilarWord> similar;
    for (const QString& key : entries.keys())
        if (const std::optional<double> s = closeness.similarityOf(key))
            similar.append({*s, key});
    std::sort(similar.begin(), similar.end(),
              [](const SimilarWord& a, const SimilarWord& b) { return a.similarity > b.similarity; });
    if (cached) {
        if (m_similar.size() >= kMaxSimilarMemo)
            m_similar.clear();
        m_similar.insert(word, similar);
    }
    return similar;
}

void CustomWordService::setEntries(Entries entries) {
    // A save brings back the words the cache held, counted anew: only another window's words, or
    // another vocabulary, change the similar words.
    if (!m_similar.isEmpty() && !entries.isSharedWith(m_entries) && !entries.hasKeysOf(m_entries))
        keepSimilarWordsFor(m_entries, entries);
    m_entries = std::move(entries);
}

void CustomWordService::putEntry(const QString& key, const VocabularyEntry& entry) {
    const bool added = !m_entries.find(key);
    m_entries.put(key, entry);
    // New counts are read when a word is ranked; only a new word can join its similar words.
    if (added)
        for (auto it = m_similar.begin(); it != m_similar.end(); ++it)
            addSimilarKey(*it, it.key(), key);
}

void CustomWordService::addSimilarKey(QList<SimilarWord>& similar, const QString& word, const QString& key) {
    const std::optional<double> s = Closeness(word).similarityOf(key);
    if (!s)
        return;
    const auto at = std::find_if(similar.begin(), similar.end(),
                                 [&s](const SimilarWord& other) { return other.similarity < *s; });
    similar.insert(at, SimilarWord{*s, key});
}

void CustomWordService::keepSimilarWordsFor(const Entries& before, const Entries& after) {
    // A save or a read again mostly brings back the words the cache held: only those that came
    // or went are looked at, unless many did (the first read, another project's vocabulary).
    const auto missing = [](const Entries& from, const Entries& in, QStringList& keys) {
        for (const QString& key : from.keys()) {
            if (in.find(key))
                continue;
            keys.append(key);
            if (keys.size() > kMaxSimilarChanges)
                return false;
        }
        return true;
    };
    QStringList added;
    QStringList removed;
    if (std::abs(after.size() - before.size()) > kMaxSimilarChanges || !missing(after, before, added) ||
        !missing(before, after, removed)) {
        m_similar.clear();
        return;
    }
    for (auto it = m_similar.begin(); it != m_similar.end(); ++it) {
        it->removeIf([&removed](const SimilarWord& s) { return removed.contains(s.key); });
        for (const QString& key : added)
            addSimilarKey(*it, it.key(), key);
    }
}

QStringList CustomWordService::rankSuggestions(const QString& project, const QString& word,
                                               const QStringList& spellerSuggestions) {
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString w = trimmed.toLower();
    const double threshold = Closeness(w).threshold();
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
    const auto score = [&](const QString& word, double s, int baseRank) {
        double total = s;
        if (baseRank < 999)
            total += std::max(0.0, 0.08 - 0.008 * baseRank);
        if (const VocabularyEntry* entry = entries.find(word.toLower())) {
            total += std::min(0.018 * std::log(entry->useCount + 1.0), kMaxUseBonus) +
                     std::min(0.015 * entry->acceptedCount, kMaxAcceptedBonus);
            if (entry->isSpecial())
                total += kSpecialBonus;
        }
        return total;
    };
    const auto before = [](const ScoredWord& a, const ScoredWord& b) {
        return a.score != b.score ? a.score > b.score : a.word < b.word;
    };
    std::vector<ScoredWord> scored;
    for (const Candidate& c : candidates) {
        const double s = similarity(w, c.word.toLower());
        if (s >= threshold)
            scored.push_back(ScoredWord{score(c.word, s, c.baseRank), c.word});
    }
    // Vocabulary words come most similar first: once even the largest bonus cannot lift the next
    // one into the best eight, none after it can, however many thousands are alike.
    std::sort(scored.begin(), scored.end(), before);
    for (const SimilarWord& similar : similarKeys(w, entries)) {
        if (scored.size() >= std::size_t(kMaxSuggestions) &&
            similar.similarity + kMaxVocabularyBonus + 1e-9 < scored[std::size_t(kMaxSuggestions) - 1].score)
            break;
        const VocabularyEntry* entry = entries.find(similar.key);
        if (!entry || seen.contains(similar.key))
            continue;
        seen.insert(similar.key, true);
        const ScoredWord next{score(entry->word, similar.similarity, 999), entry->word};
        scored.insert(std::upper_bound(scored.begin(), scored.end(), next, before), next);
        if (scored.size() > std::size_t(kMaxSuggestions))
            scored.pop_back();
    }
    QStringList result;
    for (std::size_t i = 0; i < scored.size() && result.size() < kMaxSuggestions; ++i)
        result.append(scored[i].word);
    return result;
}

template <typename Visit>
void CustomWordService::visitWordsWithPrefix(const Entries& entries, const QString& prefix,
                                             Visit visit) const {
    for (const Entries::Indexed& e : entries.withPrefix(prefix))
        visit(e);
    if (!m_readyIndex || !m_counts.loadingFor(m_readyIndex->file) || m_cachedPath == m_readyIndex->file)
        return;
    const QList<IndexedWord>& ready = m_readyIndex->words;
    for (const Entries::Indexed& e : Entries::withPrefix(
             std::span<const IndexedWord>(ready.constData(), std::size_t(ready.size())), prefix))
        if (!entries.find(e.key))
            visit(e);
}

QStringList CustomWordService::prefixCompletions(const QString& project, const QString& prefix) {
    const QString trimmed = prefix.trimmed();
    if (trimmed.size() < 2)
        return {};
    const QString p = trimmed.toLower();
    const qsizetype n = p.size();
    const Entries entries = loadEntries(project);
    // The built-in words that complete the prefix; a vocabulary word of the same lower-case form
    // takes a built-in word's place only with a strictly higher score.
    std::vector<ScoredWord> builtIn;
    for (const QString& word : kBuiltInWords)
        if (word.size() > n && word.startsWith(p))
            builtIn.push_back(ScoredWord{1.0 - 0.004 * double(word.size() - n), word});
    BestWords best(kMaxCompletions);
    visitWordsWithPrefix(entries, p, [&](const Entries::Indexed& e) {
        if (e.word.size() <= n)
            return;
        // Built-in words are lower case: the same lower-case form is the same text as the key.
        const auto same = std::find_if(builtIn.begin(), builtIn.end(),
                                       [&e](const ScoredWord& b) { return b.word == e.key; });
        if (same == builtIn.end())
            best.offer(e.completionScore, e.word);
        else if (e.completionScore > same->score)
            *same = ScoredWord{e.completionScore, e.word};
    });
    for (const ScoredWord& b : builtIn)
        best.offer(b.score, b.word);
    return best.words();
}

QStringList CustomWordService::personalPrefixCompletions(const QString& project, const QString& prefix) {
    const QString trimmed = prefix.trimmed();
    if (trimmed.size() < 2)
        return {};
    const QString p = trimmed.toLower();
    const Entries entries = loadEntries(project);
    BestWords best(kMaxCompletions);
    visitWordsWithPrefix(entries, p, [&](const Entries::Indexed& e) {
        if (e.word.size() > p.size())
            best.offer(e.personalScore, e.word);
    });
    return best.words();
}

}  // namespace vexa::app
