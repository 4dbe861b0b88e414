#pragma once

#include "app/kit/file_io.h"
#include "app/writing/phrase_frequency.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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
// next load read it again.
//
// All work is synchronous on the caller's thread.
class VSmartInputService {
public:
    static inline const QString kFileName = QStringLiteral("VexaAI_Phrase_Frequency.xlsx");
    static inline const QString kSheetName = QStringLiteral("Phrase Frequency");
    static inline const QStringList kHeadings{QStringLiteral("Phrase"), QStringLiteral("Usage Count"),
                                              QStringLiteral("Last Used"), QStringLiteral("Language")};
    static constexpr int kMaxPhrases = 500;
    static constexpr int kMaxSuggestions = 8;

    // Keeps the workbook in <local application data>/VexaAI (a private temporary folder
    // when that is not available).
    explicit VSmartInputService(platform::Clock& clock = platform::SystemClock::instance());
    // Keeps the workbook at `workbookFile`; none means there is no workbook, so nothing is
    // read or learned.
    explicit VSmartInputService(std::optional<QString> workbookFile,
                                platform::Clock& clock = platform::SystemClock::instance());

    // Learns the 2- to 6-word windows of a sent prompt of 6 to 600 characters (after
    // trimming) and rewrites the workbook. Prompts holding a web address, an e-mail
    // address, a slash, a backslash or a digit teach nothing. An unreadable workbook is
    // kept as VexaAI_Phrase_Frequency_Backup<n>.xlsx before it is replaced. Throws
    // FileSystemError when the workbook cannot be written; the learned phrases then stay
    // as they were.
    void learnPrompt(const QString& prompt, const QString& uiLanguage);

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
    static QStringList phraseWindows(const QString& prompt);

    // The workbook file, its folder created when missing; none without one.
    std::optional<QString> frequencyFile() const;
    // The learned phrases as the workbook holds them now, in workbook order.
    QList<PhraseFrequency> learnedPhrases();

private:
    // Insertion-ordered phrases by key; a replaced entry keeps its place.
    class PhraseMap {
    public:
        const PhraseFrequency* find(const QString& key) const;
        void put(const PhraseFrequency& entry);
        const QList<PhraseFrequency>& entries() const { return m_entries; }

    private:
        QList<PhraseFrequency> m_entries;
        QHash<QString, qsizetype> m_index;
    };
    PhraseMap loadFrequency();
    void keepUnreadableWorkbook(const QString& path) const;

    platform::Clock& m_clock;
    bool m_useStandardFolder = true;
    std::optional<QString> m_workbookFile;

    std::optional<PhraseMap> m_cache;
    std::optional<FileStamp> m_cacheStamp;  // none: the file did not exist
    bool m_cacheUnreadable = false;         // the file at m_cacheStamp could not be decoded
};

}  // namespace vexa::app
