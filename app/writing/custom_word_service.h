#pragma once

#include "app/kit/counted_saves.h"
#include "app/kit/file_io.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/worker_task.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/vocabulary_entry.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace vexa::app {

// The personal vocabulary of the current project, kept in VexaAI_Custom_Words.xlsx in the
// project's managed folder: Special words (added to the dictionary by the user, plus five seed
// words), which count as correctly spelled, and Personal words learned from typing, whose use
// and accepted-correction counts rank suggestions and completions.
//
// Every operation takes the screen's project folder; it only decides whether a vocabulary is
// available (a blank one means none). The workbook is always that of the current project.
// Reads are served from a cache keyed by the file's path, modification time and size; every
// write starts from the file as it is on disk, so words that another window wrote meanwhile
// stay. Usage counts are saved 1200 ms after the last one, as increments onto the file;
// pending counts are also saved when the service is destroyed, and its save timer never runs
// after that. No operation throws: failures answer false, none or an empty list.
//
// A vocabulary grows with every word typed, so a screen asks for its file work to run on a worker
// (FileWork::OnWorkerThread): reads then answer at once from the entries loaded so far (none until
// the first load is done; completions meanwhile from the index an earlier window kept of the same
// workbook, see VocabularyIndexFile) while a worker reads the file, and the delayed saves run on a
// worker too, in the file's queue one at a time, each re-reading the file under its lock and
// adding the counts to it. Changes the user asks for (add, remove) show at once in the words kept in
// memory (the spelling check and the menus); the file work (the workbook's lock, the read, the
// merge, one rename) waits in the file's queue behind the queued saves, and a change that cannot be
// saved is told with the shared files' notices and taken back from the words in memory. A service that
// goes away waits for none of its saves: those queued run on in their files' queues (another try of
// their counts follows one that fails), and counts recorded after them are queued for their files.
//
// Counts belong to the workbook they were recorded for: after a project switch those not yet saved
// stay with the left project's workbook, go there at once and, when that save fails, with that
// file's next save; they are never counted for another project.
class CustomWordService {
public:
    static inline const QString kFileName = QStringLiteral("VexaAI_Custom_Words.xlsx");
    static inline const QString kSheetName = QStringLiteral("Personal Vocabulary");
    static inline const QString kOlderSheetName = QStringLiteral("Custom Words");
    static inline const QStringList kHeadings = {
        QStringLiteral("Word / Term"), QStringLiteral("Type"),
        QStringLiteral("Use Count"),   QStringLiteral("Accepted Count"),
        QStringLiteral("Last Used"),   QStringLiteral("Description (Optional)")};
    static inline const QString kAddedDescription = QStringLiteral("Added from Vwrite");
    static inline const QString kSeedDescription = QStringLiteral("British spelling");
    static constexpr std::chrono::milliseconds kSaveDelay{1200};
    static constexpr int kMaxSuggestions = 8;
    static constexpr int kMaxCompletions = 5;

    using FileWork = app::FileWork;

    explicit CustomWordService(platform::Clock& clock = platform::SystemClock::instance(),
                               VexaHomeService home = VexaHomeService(),
                               FileWork fileWork = FileWork::OnCallerThread);
    // Saves counts still waiting for the save timer.
    ~CustomWordService();
    CustomWordService(const CustomWordService&) = delete;
    CustomWordService& operator=(const CustomWordService&) = delete;

    // The workbook, created with the seed words when missing; none without a vocabulary.
    // `error` gets why the file could not be made. With FileWork::OnWorkerThread a missing workbook
    // is made in its file's queue, ahead of what is queued next, and its path answered at once.
    std::optional<QString> ensureFile(const QString& project, QString* error = nullptr);
    // ensureFile for a screen that starts: with FileWork::OnWorkerThread a missing workbook is made
    // in its file's queue, and `done` hears on this thread, once it is there, the file (none, with
    // why, when it could not be made), unless the service is gone by then; at once otherwise.
    using FileReady = std::function<void(const std::optional<QString>& file, const QString& error)>;
    void ensureFileQueued(const QString& project, FileReady done);
    // Whether the word (trimmed, any case) is a Special entry.
    bool contains(const QString& project, const QString& word);
    // The same on the entries already in memory, without touching the file.
    bool containsCached(const QString& word) const;
    // The Special words, lower case, as the file holds them now: one read for many words.
    QSet<QString> specialWords(const QString& project);
    // Stores the word as Special (keeping its counts) and writes the workbook. With
    // FileWork::OnWorkerThread the word is Special at once and the write is queued: true then
    // means the change is made and on its way. A change that cannot be saved is told in the user's
    // words with the shared files' notices (platform/shared_file.h), once for a run of failures,
    // and a queued one is taken back from the words in memory (see setWordsChanged).
    bool add(const QString& project, const QString& word);
    // Deletes a Special word, or demotes it to Personal when it has counts, and writes the
    // workbook; false for a word that is not Special. On a worker as add.
    bool remove(const QString& project, const QString& word);
    // Told on this thread when the words in memory changed other than by a call just made: a queued
    // change that could not be saved was taken back, so spelling marks and menus read them again.
    void setWordsChanged(std::function<void()> changed) { m_wordsChanged = std::move(changed); }
    // Counts one use of a word of ASCII letters (at least two, with at most one inner
    // apostrophe) and schedules a save.
    void recordUsage(const QString& project, const QString& word, bool acceptedCorrection = false);
    // The speller's suggestions and similar vocabulary words, best first, at most 8.
    QStringList rankSuggestions(const QString& project, const QString& word,
                                const QStringList& spellerSuggestions);
    // Completions from the built-in words and the vocabulary, best first, at most 5.
    QStringList prefixCompletions(const QString& project, const QString& prefix);
    // Completions from the vocabulary only, best first, at most 5.
    QStringList personalPrefixCompletions(const QString& project, const QString& prefix);

    // Whether usage counts are waiting to be written.
    bool hasUnsavedChanges() const { return m_counts.hasUnwritten(); }
    // Starts reading the project's vocabulary (on a worker with FileWork::OnWorkerThread), so that
    // the first completions of a screen find it loaded.
    void preload(const QString& project);
    // Whether a read or a save runs on a worker now.
    bool isBusy() const { return m_counts.loading() || m_counts.saving() || !m_edits.isEmpty(); }

    // Edit distance over UTF-16 code units.
    static int levenshtein(const QString& a, const QString& b);
    // How many times a word was compared with every word of the vocabulary to rank its
    // suggestions; a word ranked again, while the vocabulary keeps its words, is not.
    int vocabularyPasses() const { return m_vocabularyPasses; }

    // Entries keyed by the lower-cased word, in insertion order (a replaced entry keeps its place).
    class Entries {
    public:
        using Indexed = IndexedWord;

        // Entries in the order given, as putting them one by one would leave them; the index is
        // sorted once at the end, whatever order a hand-edited file holds its rows in.
        static Entries fromList(const QList<std::pair<QString, VocabularyEntry>>& items);

        const VocabularyEntry* find(const QString& key) const;
        void put(const QString& key, const VocabularyEntry& entry);
        void erase(const QString& key);
        bool isEmpty() const { return m_keys.isEmpty(); }
        int size() const { return int(m_keys.size()); }
        const QStringList& keys() const { return m_keys; }
        const VocabularyEntry& at(const QString& key) const { return m_byKey.find(key).value(); }
        // The keys of the special words, kept as entries are put, for the spelling check of
        // every word typed.
        const QSet<QString>& specialKeys() const { return m_specialKeys; }
        // Whether both are copies of one another, untouched since: then they hold the same words.
        bool isSharedWith(const Entries& other) const {
            return m_byKey.isSharedWith(other.m_byKey) && m_keys.isSharedWith(other.m_keys);
        }
        // Whether both hold the same keys, told from their number and a sum of their hashes kept
        // as keys come and go (two different sets agreeing on both is not a real concern).
        bool hasKeysOf(const Entries& other) const {
            return size() == other.size() && m_keySum == other.m_keySum;
        }
        // The words whose key begins with `prefix` (a lower-cased prefix), in the code-unit order
        // of their keys: one range of the sorted index, found by binary search, so completions
        // never walk the words that cannot complete what was typed.
        std::span<const Indexed> withPrefix(const QString& prefix) const;
        // The same range of any index sorted by key.
        static std::span<const Indexed> withPrefix(std::span<const Indexed> index, const QString& prefix);
        // Every word in key order, as the completions search them.
        const QList<Indexed>& index() const { return m_index; }

    private:
        qsizetype indexPosition(const QString& key) const;

        QStringList m_keys;
        QHash<QString, VocabularyEntry> m_byKey;
        QSet<QString> m_specialKeys;
        QList<Indexed> m_index;  // one per key, sorted by key; shared between copies like the rest
        quint64 m_keySum = 0;    // see hasKeysOf
    };

private:
    struct TimerOwner;
    // A change of the words the user asked for, or none (a save of counts); kept as bytes beside
    // the workbook while another window holds it (platform/shared_file.h).
    struct WordEdit {
        enum class Op : quint8 { None, Add, Remove };
        Op op = Op::None;
        QString word;  // trimmed
        // Makes the change in `entries`; false when there it changes nothing.
        bool apply(Entries& entries) const;
    };
    // What a rewrite of the file did (its error is empty when `change` declined); see rewriteFile.
    using Rewritten = CountsSaved<Entries>;

    Entries loadEntries(const QString& project);
    // The cache's entries change through these two, which keep the similar words in step.
    void setEntries(Entries entries);
    void putEntry(const QString& key, const VocabularyEntry& entry);
    // A vocabulary key close enough to a word to be offered for it (see rankSuggestions).
    struct SimilarWord {
        double similarity;
        QString key;
    };
    // The vocabulary keys close enough to a lower-cased word to be offered for it, most similar
    // first, from the memo when `entries` are the cache's.
    QList<SimilarWord> similarKeys(const QString& word, const Entries& entries);
    void keepSimilarWordsFor(const Entries& before, const Entries& after);
    // Puts a new key among a word's similar keys, in order, when it is close enough.
    static void addSimilarKey(QList<SimilarWord>& similar, const QString& word, const QString& key);
    // The file's entries as they are on disk now, plus the counts not yet saved to it; none
    // when it cannot be read.
    std::optional<Entries> readEntries(const QString& file);
    // The file's entries and its stamp taken before reading; no entries when it cannot be read.
    // Touches nothing but the file, so it may run on a worker.
    static std::pair<std::optional<Entries>, std::optional<FileStamp>> readFile(const QString& file);
    // Holding the vocabulary's lock: reads the file as it is now, adds `uses` (counts as
    // increments), applies `change` and writes the result. Touches nothing but the file.
    static Rewritten rewriteFile(const QString& file, const Entries& uses, const WordEdit& change);
    // The same with the lock held, for every change in order.
    static Rewritten rewriteLocked(const QString& file, const QList<std::pair<Entries, WordEdit>>& changes);
    // The same for changes as kept beside the file (keptChange); registered at start so that any
    // window that reads the vocabulary writes those another kept behind a lock now free.
    static Rewritten rewriteKept(const QString& file, const QList<QByteArray>& changes);
    static const bool kKeptWriterRegistered;
    static QByteArray keptChange(const Entries& uses, const WordEdit& change);
    static std::pair<Entries, WordEdit> changeKept(const QByteArray& bytes);
    static void writeEntries(const QString& file, const Entries& entries);
    // Makes the workbook with the seed words under its lock unless something is at its path by
    // then; true when made. Throws what keeps the lock from it. Touches nothing but the file.
    static bool createFile(const QString& file);
    // ensureFile; a making queued for a screen's service hands `made` (when given) on, to hear once it has
    // run.
    std::optional<QString> findOrMake(const QString& project, QString* error, FileReady* made);
    // Queues createFile for a screen's service; `done` (when given) hears once it has run.
    void startCreating(const QString& file, FileReady done);
    // Adds counts (increments) to entries.
    static void mergeUses(Entries& entries, const Entries& uses);
    void addPendingUses(const QString& file, Entries& entries) const;
    // Re-reads the file, applies the pending counts and `change`, and writes the result;
    // false when `change` declines or the write fails.
    // `error` gets why it could not be saved.
    bool rewrite(const QString& file, const WordEdit& change, QString* error);
    void startSaveTimer(std::chrono::milliseconds delay);
    void armSaveTimer(std::chrono::milliseconds delay);
    // Saves the counts waiting, each to its own workbook: those of the projects the user has left, and
    // with `current` the current one's.
    void saveUnsaved(bool current);
    // Takes `file`'s entries as read or written at `stamp` as this window's words.
    void takeFile(const QString& file, std::optional<FileStamp> stamp, Entries entries);
    // The worker side: a read of the file, a save of the pending counts, and the wait for the
    // queued saves.
    void startLoad(const QString& file);
    // The vocabulary words that begin with a lower-cased prefix: those of `entries`, and while the
    // first read of the workbook runs, those of its ready index that `entries` lack.
    template <typename Visit>
    void visitWordsWithPrefix(const Entries& entries, const QString& prefix, Visit visit) const;
    void startSave(const QString& file, Entries uses);
    // A change the user asked for: made in memory at once with FileWork::OnWorkerThread, and
    // written in the file's queue; on the caller's thread otherwise.
    bool edit(const QString& project, WordEdit change);
    // Queued changes, each with its change as the save's `uses`.
    using Edits = QueuedSaves<WordEdit, Rewritten>;
    void editDone(const Edits::Save& edit, Rewritten result);
    // Tells the shared files' notices how a change the user asked for went (`error` empty: well).
    static void tellEdit(const QString& file, const QString& word, const QString& error);

    platform::Clock* m_clock;
    VexaHomeService m_home;
    std::optional<QString> m_cachedPath;
    std::optional<FileStamp> m_cachedStamp;
    Entries m_entries;  // the cached file's entries with the pending counts added
    // Per lower-cased word ranked, the keys of m_entries similar to it: a scan ranks the same
    // misspellings again after every key, and comparing each with every word of a large
    // vocabulary each time made typing stutter. Kept in step as words come and go.
    QHash<QString, QList<SimilarWord>> m_similar;
    int m_vocabularyPasses = 0;
    // Uses not yet written (counts are increments), by workbook: the current project's (m_pendingFile)
    // and those of projects the user has left; the saves that write them, and the cache's load.
    CountedSaves<Entries> m_counts;
    QString m_pendingFile;
    // Shared with the running save timer, which holds it weakly: gone with the service.
    std::shared_ptr<TimerOwner> m_timerOwner;

    QString m_creatingFile;  // the workbook being made in its queue: not made again meanwhile
    // The completion index kept for the workbook being read (see VocabularyIndexFile), which
    // answers completions until the read is done.
    struct ReadyIndex {
        QString file;
        QList<IndexedWord> words;
    };
    std::optional<ReadyIndex> m_readyIndex;
    // The user's changes queued and not yet in the file, in the order made: a read of the file
    // meanwhile gets them applied again.
    Edits m_edits;
    std::function<void()> m_wordsChanged;
};

}  // namespace vexa::app
