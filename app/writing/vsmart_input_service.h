#pragma once

#include "app/kit/counted_saves.h"
#include "app/kit/file_io.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/worker_task.h"
#include "app/writing/phrase_frequency.h"
#include "platform/clock.h"
#include "platform/shared_file.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vexa::platform {
class PreferenceStore;
}

namespace vexa::app {

// The Smart Input mode of the Chat Center input, in the order the mode menu lists them.
enum class VSmartInputMode { off, general, generalPersonal };

struct VSmartInputModeX {
    // Preference keys (the per-user preference store).
    static inline const QString kModeKey = QStringLiteral("vSmartInputMode");
    static inline const QString kGeneralPersonalDefaultKey =
        QStringLiteral("vSmartInputGeneralPersonalDefaultV1");
    static inline const QString kPersonalPhrasesKey = QStringLiteral("vSmartInputPersonalPhrasesV1");

    static bool personalEnabled(VSmartInputMode mode) { return mode == VSmartInputMode::generalPersonal; }

    // "off", "general", "generalPersonal".
    static QString storedName(VSmartInputMode mode);
    // The mode a stored name stands for; none for any other text (compared exactly).
    static std::optional<VSmartInputMode> fromStoredName(const QString& name);

    // The mode to start with. A missing key stores and answers generalPersonal; a stored
    // "general" stays general, so the user's choice survives a restart (the one-time
    // migration flag is neither read nor written). An unknown value answers
    // generalPersonal and is left as it is.
    static VSmartInputMode readStoredMode(platform::PreferenceStore& preferences);
    // False when the store could not write the value (it is still in effect for this process).
    static bool storeMode(platform::PreferenceStore& preferences, VSmartInputMode mode);
};

// Learns the phrases the user sends and offers them back while the user types: continuations
// of the last words typed and word completions from built-in words, built-in prompt phrases
// and learned phrases.
//
// Learned phrases are kept per user (not per project) in VexaAI_Phrase_Frequency.xlsx in the
// VexaAI folder of the local application data. One instance per screen; instances in other
// window processes write the same file, and a change of its modification time makes the
// next load read it again. Every write holds the workbook's lock, reads the file as it is then
// and adds this window's new uses to it, so phrases another window learned meanwhile survive.
//
// With FileWork::OnCallerThread all work is synchronous on the caller's thread. A screen asks
// for FileWork::OnWorkerThread, since the workbook is read and written whole: learned phrases
// are then offered at once and saved on a worker, in the file's queue one save at a time; reads
// answer from what is loaded so far while a worker reads the file again. A service that goes
// away waits for none of its saves: those queued run on in the file's queue, each followed there by
// another try of its phrases should it fail, and phrases learned after them are queued too.
class VSmartInputService {
public:
    using FileWork = app::FileWork;

    static inline const QString kFileName = QStringLiteral("VexaAI_Phrase_Frequency.xlsx");
    static inline const QString kSheetName = QStringLiteral("Phrase Frequency");
    static inline const QStringList kHeadings{QStringLiteral("Phrase"), QStringLiteral("Usage Count"),
                                              QStringLiteral("Last Used"), QStringLiteral("Language")};
    static constexpr int kMaxPhrases = 500;
    static constexpr int kMaxSuggestions = 8;

    // Keeps the workbook in <local application data>/VexaAI (a private temporary folder
    // when that is not available).
    explicit VSmartInputService(platform::Clock& clock = platform::SystemClock::instance(),
                                FileWork fileWork = FileWork::OnCallerThread);
    // Keeps the workbook at `workbookFile`; none means there is no workbook, so nothing is
    // read or learned.
    explicit VSmartInputService(std::optional<QString> workbookFile,
                                platform::Clock& clock = platform::SystemClock::instance(),
                                FileWork fileWork = FileWork::OnCallerThread);
    // Saves the phrases still waiting for a save.
    ~VSmartInputService();
    VSmartInputService(const VSmartInputService&) = delete;
    VSmartInputService& operator=(const VSmartInputService&) = delete;

    // Learns the 2- to 6-word windows of a sent prompt of 6 to 600 characters (after
    // trimming) and rewrites the workbook. Prompts holding a web address, an e-mail
    // address, a slash, a backslash or a digit teach nothing. A workbook that cannot be read is
    // never written over. Throws FileSystemError, naming the file, when the workbook cannot be
    // read or written; the learned phrases then stay as they were. On a worker (FileWork::OnWorkerThread) the
    // phrases are offered at once and nothing throws: a failed save is told with the shared files'
    // notices (platform/shared_file.h) and tried again with the next one.
    void learnPrompt(const QString& prompt, const QString& uiLanguage);

    // Learns a prompt with no service to keep it: for a screen that went before its prompt was
    // delivered. The save owns its phrases and the file's name and waits in the file's queue; the
    // caller never waits for it (a failed save is logged: no screen is left to tell).
    // `workbookFile`: as the constructor's; none for the standard folder.
    static void learnPromptQueued(const QString& prompt, const QString& uiLanguage, platform::Clock& clock,
                                  FileWork where, std::optional<QString> workbookFile = std::nullopt);

    // At most 8 continuations of the last (up to three) words of `textBeforeCaret` from the
    // phrases learned under `uiLanguage`, most used first; without any, from the preference
    // list vSmartInputPersonalPhrasesV1.
    QStringList personalSuggestions(const QString& textBeforeCaret, const QString& uiLanguage);

    // At most 8 words that complete `prefix` (2 or more characters): learned words first,
    // then words of the built-in phrases, then (English only) the built-in words.
    QStringList wordPrefixSuggestions(const QString& prefix, const QString& uiLanguage);

    // The built-in prompt phrases of a UI language; any name outside the six translated
    // languages gets the English ones.
    static QStringList generalPhrases(const QString& uiLanguage);
    // The 130 built-in English words, in their fixed order.
    static const QStringList& builtInWords();

    // The distinct 2- to 6-word windows of a prompt, sentence by sentence, in order of first
    // appearance; none for prompts that must not be learned.
    // The phrase windows of a prompt worth learning from; none for one too short or too long.
    static QStringList learnableWindows(const QString& prompt);
    static QStringList phraseWindows(const QString& prompt);

    // The workbook file, its folder created when missing; none without one.
    std::optional<QString> frequencyFile() const;
    // The learned phrases as the workbook holds them now, in workbook order (with a worker:
    // as loaded so far, with the phrases learned since).
    QList<PhraseFrequency> learnedPhrases();
    // Starts reading the workbook (on a worker with FileWork::OnWorkerThread), so that the first
    // suggestions of a screen find the phrases loaded.
    void preload() { loadFrequency(); }
    // Whether a read or a save runs on a worker now.
    bool isBusy() const { return m_counts.loading() || m_counts.saving(); }

private:
    // Insertion-ordered phrases by key; a replaced entry keeps its place.
    class PhraseMap {
    public:
        const PhraseFrequency* find(const QString& key) const;
        void put(const PhraseFrequency& entry);
        const QList<PhraseFrequency>& entries() const { return m_entries; }
        bool isEmpty() const { return m_entries.isEmpty(); }

    private:
        QList<PhraseFrequency> m_entries;
        QHash<QString, qsizetype> m_index;
    };
    // The workbook as read: the rows read, whether it could not be read whole, and its stamp
    // taken before reading. Touches nothing but the file, so it may run on a worker.
    struct FileRead {
        PhraseMap phrases;
        bool unreadable = false;
        std::optional<FileStamp> stamp;
    };
    // What a save wrote (the kept phrases and the new stamp), or why it wrote nothing.
    using Saved = CountsSaved<PhraseMap>;
    static FileRead readFile(const QString& file);
    static FileRead decodeFile(const platform::FileContent& content);
    static PhraseMap usesOf(const QStringList& windows, const QString& uiLanguage, const QDateTime& now);
    // Holding the workbook's lock: reads it as it is now, adds `uses` (counts as increments),
    // keeps the 500 most used and replaces the file. Throws FileSystemError.
    static Saved saveFile(const QString& file, const PhraseMap& uses);
    // The workbook `current` with `uses` added, as saveFile replaces it; the phrases kept go to `saved`.
    static platform::SharedFile::Change merged(const QString& file, const platform::FileContent& current,
                                               const PhraseMap& uses, Saved& saved);
    // The same for uses as kept beside the file; registered at start so that any window that reads
    // the phrases writes those another kept behind a lock now free.
    static platform::SharedFile::Change mergedKept(const QString& file, const platform::FileContent& current,
                                                   const QList<QByteArray>& changes, Saved& saved);
    static const bool kKeptWriterRegistered;
    // saveFile, its failure told in Saved::error and with the shared files' notices.
    static Saved trySaveFile(const QString& file, const PhraseMap& uses);
    // Adds `uses` onto `phrases`: counts add up, the last use and language are the use's.
    static void addUses(PhraseMap& phrases, const PhraseMap& uses);

    PhraseMap loadFrequency();
    // Takes the phrases `file` holds at `stamp`, with those learned here and not written yet.
    void setCache(const QString& file, PhraseMap phrases, std::optional<FileStamp> stamp);
    void startLoad(const QString& file);

    platform::Clock& m_clock;
    bool m_useStandardFolder = true;
    std::optional<QString> m_workbookFile;

    std::optional<PhraseMap> m_cache;
    std::optional<FileStamp> m_cacheStamp;  // none: the file did not exist
    // The phrases learned and not written yet, the saves that write them, and the cache's load.
    CountedSaves<PhraseMap> m_counts;
};

}  // namespace vexa::app
