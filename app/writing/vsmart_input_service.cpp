#include "app/writing/vsmart_input_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_io.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/kit/workbook_text.h"
#include "app/writing/best_words.h"
#include "app/writing/script_text.h"
#include "app/writing/use_count.h"
#include "office/xlsx_workbook.h"
#include "platform/preference_store.h"
#include "platform/shared_file.h"
#include "platform/shared_file_write.h"
#include "platform/standard_folders.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vexa::app {

namespace {

using office::CellValue;
using office::Workbook;
namespace st = script_text;

const QString kEnglish = QStringLiteral("English");
constexpr const char* kNotSaved = "Smart Input: the learned phrases could not be saved:";

const QRegularExpression& wordPattern() {
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z]+(?:['\u2019][A-Za-z]+)?"));
    return pattern;
}

QStringList wordsOf(const QString& text) {
    QStringList words;
    for (auto it = wordPattern().globalMatch(text); it.hasNext();)
        words.append(it.next().captured());
    return words;
}

// Web addresses, e-mail addresses, paths and numbers make poor phrases to offer back.
bool mustNotLearn(const QString& prompt) {
    static const QRegularExpression unlearnable(
        QStringLiteral("https?://|www\\.|%1@%1|[/\\\\0-9]").arg(st::nonWhiteSpaceClass()),
        QRegularExpression::CaseInsensitiveOption);
    return unlearnable.match(prompt).hasMatch();
}

QStringList splitAtWhiteSpace(const QString& text) {
    static const QRegularExpression runs(st::whiteSpaceClass() + QLatin1Char('+'));
    return text.split(runs);
}

// Most used first; of equal counts the most recently used. Stable, so the map order
// settles the rest.
template <typename T> void sortByUse(QList<T>& items) {
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.lastUsed > b.lastUsed;
    });
}

const QDateTime& epochLocal() {
    static const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0));
    return epoch;
}

QString formatLastUsed(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// ISO-8601 text (an offset or "Z" is turned into local time); a date serial when a
// spreadsheet program turned the cell into a date.
QDateTime parseLastUsed(const CellValue& cell) {
    if (cell.kind() == CellValue::Kind::Number) {
        const double serial = cell.toNumber();
        if (std::isfinite(serial) && serial >= 0 && serial < 2958466) {
            const qint64 ms = std::llround(serial * 86400000.0);
            return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms);
        }
        return epochLocal();
    }
    const QString text = st::trimmed(cell.toText());
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return epochLocal();
    return time.timeSpec() == Qt::LocalTime ? time : time.toLocalTime();
}

int parseCount(const CellValue& cell) {
    bool ok = false;
    const int count = st::trimmed(cell.toText()).toInt(&ok, 10);
    return ok ? count : 1;
}

const QStringList kEnglishPhrases{
    QStringLiteral("Please summarize the following information."),
    QStringLiteral("Please explain this in plain language."),
    QStringLiteral("Please compare the following options."),
    QStringLiteral("Please improve the writing below."),
    QStringLiteral("Please create a practical action plan."),
    QStringLiteral("Please identify the main conclusions and supporting reasons."),
    QStringLiteral("Attached is an image. Please explain the information shown in it."),
    QStringLiteral("Please review this and suggest the most useful next step."),
    QStringLiteral("Please compare the advantages and disadvantages."),
    QStringLiteral("Please explain why this happened and what I should do next."),
    QStringLiteral("This is another way to do it."),
    QStringLiteral("This is another way of doing it."),
    QStringLiteral("I would like to know more about this."),
    QStringLiteral("I think this is a good idea."),
    QStringLiteral("This is important because it helps the user."),
    QStringLiteral("Please correct my sentence here."),
    QStringLiteral("Please correct my spelling and grammar."),
    QStringLiteral("Please let me know what you think."),
    QStringLiteral("In the future, we can improve this further."),
    QStringLiteral("The main reason is that it works better."),
};

const QStringList kSimplifiedChinesePhrases{
    QStringLiteral("请总结以下信息。"),
    QStringLiteral("请用简单易懂的语言解释。"),
    QStringLiteral("请比较以下选项。"),
    QStringLiteral("请改进下面的文字。"),
    QStringLiteral("请制定一个实用的行动计划。"),
    QStringLiteral("请指出主要结论及其支持理由。"),
    QStringLiteral("附件是一张图片。请解释其中显示的信息。"),
};

const QStringList kTraditionalChinesePhrases{
    QStringLiteral("請總結以下資訊。"),
    QStringLiteral("請用簡單易懂的語言解釋。"),
    QStringLiteral("請比較以下選項。"),
    QStringLiteral("請改進下面的文字。"),
    QStringLiteral("請制定一個實用的行動計畫。"),
    QStringLiteral("請指出主要結論及其支持理由。"),
    QStringLiteral("附件是一張圖片。請解釋其中顯示的資訊。"),
};

const QStringList kSpanishPhrases{
    QStringLiteral("Por favor, resuma la siguiente información."),
    QStringLiteral("Por favor, explique esto en lenguaje sencillo."),
    QStringLiteral("Por favor, compare las siguientes opciones."),
    QStringLiteral("Por favor, mejore el texto que aparece a continuación."),
    QStringLiteral("Por favor, cree un plan de acción práctico."),
    QStringLiteral("Por favor, identifique las conclusiones principales y sus razones."),
    QStringLiteral("Adjunto hay una imagen. Por favor, explique la información que muestra."),
};

const QStringList kHindiPhrases{
    QStringLiteral("कृपया निम्न जानकारी का सारांश दें।"),
    QStringLiteral("कृपया इसे सरल भाषा में समझाएँ।"),
    QStringLiteral("कृपया निम्न विकल्पों की तुलना करें।"),
    QStringLiteral("कृपया नीचे दिए गए लेखन को बेहतर करें।"),
    QStringLiteral("कृपया एक व्यावहारिक कार्य योजना बनाएँ।"),
    QStringLiteral("कृपया मुख्य निष्कर्ष और उनके समर्थन के कारण बताएँ।"),
    QStringLiteral("एक चित्र संलग्न है। कृपया उसमें दिखाई गई जानकारी समझाएँ।"),
};

const QStringList kArabicPhrases{
    QStringLiteral("يرجى تلخيص المعلومات التالية."),
    QStringLiteral("يرجى شرح هذا بلغة بسيطة."),
    QStringLiteral("يرجى مقارنة الخيارات التالية."),
    QStringLiteral("يرجى تحسين النص أدناه."),
    QStringLiteral("يرجى إعداد خطة عمل عملية."),
    QStringLiteral("يرجى تحديد الاستنتاجات الرئيسية والأسباب الداعمة لها."),
    QStringLiteral("تم إرفاق صورة. يرجى شرح المعلومات الظاهرة فيها."),
};

const QStringList kUrduPhrases{
    QStringLiteral("براہ کرم درج ذیل معلومات کا خلاصہ کریں۔"),
    QStringLiteral("براہ کرم اسے سادہ زبان میں سمجھائیں۔"),
    QStringLiteral("براہ کرم درج ذیل اختیارات کا موازنہ کریں۔"),
    QStringLiteral("براہ کرم نیچے دی گئی تحریر کو بہتر کریں۔"),
    QStringLiteral("براہ کرم ایک عملی منصوبۂ عمل بنائیں۔"),
    QStringLiteral("براہ کرم اہم نتائج اور ان کی تائیدی وجوہات بتائیں۔"),
    QStringLiteral("ایک تصویر منسلک ہے۔ براہ کرم اس میں دکھائی گئی معلومات سمجھائیں۔"),
};

struct Continuation {
    QString completion;
    int count = 0;
    QDateTime lastUsed;
};

}  // namespace

// ---- VSmartInputModeX ----

QString VSmartInputModeX::storedName(VSmartInputMode mode) {
    switch (mode) {
    case VSmartInputMode::off:
        return QStringLiteral("off");
    case VSmartInputMode::general:
        return QStringLiteral("general");
    case VSmartInputMode::generalPersonal:
        break;
    }
    return QStringLiteral("generalPersonal");
}

std::optional<VSmartInputMode> VSmartInputModeX::fromStoredName(const QString& name) {
    for (VSmartInputMode mode :
         {VSmartInputMode::off, VSmartInputMode::general, VSmartInputMode::generalPersonal}) {
        if (storedName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

VSmartInputMode VSmartInputModeX::readStoredMode(platform::PreferenceStore& preferences) {
    const std::optional<QString> stored = preferences.getString(kModeKey);
    if (!stored) {
        storeMode(preferences, VSmartInputMode::generalPersonal);
        return VSmartInputMode::generalPersonal;
    }
    return fromStoredName(*stored).value_or(VSmartInputMode::generalPersonal);
}

bool VSmartInputModeX::storeMode(platform::PreferenceStore& preferences, VSmartInputMode mode) {
    return preferences.setString(kModeKey, storedName(mode));
}

// ---- PhraseMap ----

const PhraseFrequency* VSmartInputService::PhraseMap::find(const QString& key) const {
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? nullptr : &m_entries.at(*it);
}

void VSmartInputService::PhraseMap::put(const PhraseFrequency& entry) {
    const QString key = entry.key();
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        m_entries[*it] = entry;
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.append(entry);
}

// ---- VSmartInputService ----

VSmartInputService::VSmartInputService(platform::Clock& clock, FileWork fileWork)
    : m_clock(clock), m_counts(fileWork, &trySaveFile, &addUses, kNotSaved) {}

VSmartInputService::VSmartInputService(std::optional<QString> workbookFile, platform::Clock& clock,
                                       FileWork fileWork)
    : m_clock(clock), m_useStandardFolder(false), m_workbookFile(std::move(workbookFile)),
      m_counts(fileWork, &trySaveFile, &addUses, kNotSaved) {}

VSmartInputService::~VSmartInputService() {
    // A closing window loses no phrases and never waits for them: its queued saves run on in the
    // file's queue, which outlives it (the process waits for that queue as it exits), each followed
    // there by another try of its phrases should it fail; then what is left joins the queue.
    m_counts.saveOnClose();
}

std::optional<QString> VSmartInputService::frequencyFile() const {
    if (m_useStandardFolder) {
        const QString folder =
            platform::StandardFolders::localAppDataOrTempFallback(QStringLiteral("VexaAI"));
        if (folder.isEmpty())
            return std::nullopt;
        return QDir(folder).filePath(kFileName);
    }
    if (!m_workbookFile || m_workbookFile->trimmed().isEmpty())
        return std::nullopt;
    const QString folder = QFileInfo(*m_workbookFile).absolutePath();
    if (!platform::makeSharedFolder(folder).isEmpty())
        return std::nullopt;
    return *m_workbookFile;
}

VSmartInputService::FileRead VSmartInputService::readFile(const QString& file) {
    const platform::SharedFile shared(file, office::kMaxPackageSize);
    const std::optional<FileStamp> stamp = shared.stamp();
    FileRead read = decodeFile(shared.read());
    read.stamp = stamp;
    return read;
}

VSmartInputService::FileRead VSmartInputService::decodeFile(const platform::FileContent& content) {
    FileRead read;
    if (content.status == platform::FileContent::Status::Missing)
        return read;
    try {
        if (!content.ok())
            throw FileSystemError(content.reason);
        const std::optional<QList<WorkbookRow>> rows =
            rowsUnderHeadings(Workbook::fromBytes(content.bytes), {kSheetName});
        read.unreadable = !rows;
        for (const WorkbookRow& row : rows.value_or(QList<WorkbookRow>())) {
            PhraseFrequency entry;
            entry.phrase = st::trimmed(cellText(row, 0));
            if (entry.phrase.isEmpty())
                continue;
            entry.count = row.size() >= 2 ? parseCount(row.at(1)) : 1;
            entry.lastUsed = row.size() >= 3 ? parseLastUsed(row.at(2)) : epochLocal();
            entry.language = row.size() >= 4 ? st::trimmed(cellText(row, 3)) : kEnglish;
            read.phrases.put(entry);
        }
    } catch (const std::exception& error) {
        // Read what could be read; a save leaves the file as it is.
        qWarning().noquote() << "Smart Input: the phrase workbook could not be read:" << error.what();
        read.unreadable = true;
    }
    return read;
}

void VSmartInputService::addUses(PhraseMap& phrases, const PhraseMap& uses) {
    for (const PhraseFrequency& use : uses.entries()) {
        const PhraseFrequency* existing = phrases.find(use.key());
        phrases.put(PhraseFrequency{existing ? existing->phrase : use.phrase,
                                    existing ? app::addUses(existing->count, use.count) : use.count,
                                    use.lastUsed, use.language});
    }
}

void VSmartInputService::setCache(const QString& file, PhraseMap phrases, std::optional<FileStamp> stamp) {
    // Phrases learned here and not written yet are offered as if they were.
    m_counts.addUnwritten(file, phrases);
    m_cache = std::move(phrases);
    m_cacheStamp = stamp;
    m_counts.cacheSet();
}

VSmartInputService::PhraseMap VSmartInputService::loadFrequency() {
    const std::optional<QString> file = frequencyFile();
    if (!file)
        return {};
    const std::optional<FileStamp> stamp = FileStamp::of(*file);
    if (m_cache && m_cacheStamp == stamp)
        return *m_cache;
    if (m_counts.where() == FileWork::OnWorkerThread) {
        // Answers from what is loaded so far; the file is read again on a worker.
        startLoad(*file);
        if (m_cache)
            return *m_cache;
        PhraseMap learned;
        m_counts.addUnwritten(*file, learned);
        return learned;
    }
    FileRead read = readFile(*file);
    setCache(*file, std::move(read.phrases), read.stamp);
    return *m_cache;
}

void VSmartInputService::startLoad(const QString& file) {
    if (!m_counts.beginLoad(file))
        return;
    // Behind this window's saves of the file, so it reads what they wrote.
    m_counts.whenLoaded<FileRead>(
        file, queueFileJob(file, FileWork::OnWorkerThread, [file] { return readFile(file); }),
        [this, file](const FileRead& read, bool fresh) {
            // A save that set the cache meanwhile knows better.
            if (fresh)
                setCache(file, read.phrases, read.stamp);
        });
}

QList<PhraseFrequency> VSmartInputService::learnedPhrases() { return loadFrequency().entries(); }

QStringList VSmartInputService::phraseWindows(const QString& prompt) {
    if (mustNotLearn(prompt))
        return {};
    static const QRegularExpression sentenceEnds(QStringLiteral("[.!?\\n]+"));
    QStringList windows;
    QSet<QString> seen;
    for (const QString& sentence : prompt.split(sentenceEnds)) {
        const QStringList words = wordsOf(sentence);
        for (qsizetype j = 0; j < words.size(); ++j) {
            for (qsizetype k = 2; k <= 6 && j + k <= words.size(); ++k) {
                const QString window = words.mid(j, k).join(QLatin1Char(' '));
                if (!seen.contains(window)) {
                    seen.insert(window);
                    windows.append(window);
                }
            }
        }
    }
    return windows;
}

namespace {

// Uses that wait behind another window's lock are kept beside the workbook as bytes
// (platform/shared_file.h), and added with the next save in any window.
const QString kKeptKind = QStringLiteral("phrases");

QByteArray keptUses(const QList<PhraseFrequency>& uses) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeKeptRecords(out, uses, [](QDataStream& out, const PhraseFrequency& use) {
        out << use.phrase << qint32(use.count) << use.lastUsed << use.language;
    });
    return bytes;
}

QList<PhraseFrequency> usesKept(const QByteArray& bytes) {
    QDataStream in(bytes);
    return readKeptRecords<PhraseFrequency>(in,
                                            [](QDataStream& in) {
                                                PhraseFrequency use;
                                                qint32 count = 0;
                                                in >> use.phrase >> count >> use.lastUsed >> use.language;
                                                use.count = count;
                                                return use;
                                            })
        .value_or(QList<PhraseFrequency>());
}

}  // namespace

platform::SharedFile::Change VSmartInputService::mergedKept(const QString& file,
                                                            const platform::FileContent& current,
                                                            const QList<QByteArray>& changes, Saved& saved) {
    PhraseMap all;
    for (const QByteArray& change : changes) {
        PhraseMap kept;
        for (const PhraseFrequency& use : usesKept(change))
            kept.put(use);
        addUses(all, kept);
    }
    return merged(file, current, all, saved);
}

const bool VSmartInputService::kKeptWriterRegistered =
    registerKeptMerge(kKeptKind, office::kMaxPackageSize, [](const QString& file) {
        return [file](const platform::FileContent& current, const QList<QByteArray>& changes) {
            Saved saved;
            return mergedKept(file, current, changes, saved);
        };
    });

VSmartInputService::Saved VSmartInputService::saveFile(const QString& file, const PhraseMap& uses) {
    auto saved = std::make_shared<Saved>();
    platform::SharedFile shared(file, office::kMaxPackageSize);
    const platform::SharedFileResult result = throwUnlessSettled(
        updateKeeping(shared, kKeptKind, keptUses(uses.entries()),
                      [file, saved](const platform::FileContent& current, const QList<QByteArray>& changes) {
                          return mergedKept(file, current, changes, *saved);
                      }));
    saved->kept = result.status == platform::SharedFileResult::Status::Kept;
    saved->written = !saved->kept;
    saved->stamp = result.stamp;
    return *saved;
}

platform::SharedFile::Change VSmartInputService::merged(const QString& file,
                                                        const platform::FileContent& current,
                                                        const PhraseMap& uses, Saved& saved) {
    // From the file as it is now, never from what this window read before: another window may
    // have learned phrases since.
    FileRead read = decodeFile(current);
    // A workbook this program cannot read may hold the user's only copy of their phrases: it is
    // theirs to repair or replace, and is never written over.
    if (read.unreadable)
        throw FileSystemError(
            QStringLiteral("%1 could not be read, so the phrases were not saved; the file "
                           "was left unchanged. Repair or replace it to save phrases again.")
                .arg(QDir::toNativeSeparators(file)));
    addUses(read.phrases, uses);
    QList<PhraseFrequency> kept = read.phrases.entries();
    sortByUse(kept);
    if (kept.size() > kMaxPhrases)
        kept.resize(kMaxPhrases);

    QList<QStringList> rows;
    saved.content = PhraseMap();
    for (const PhraseFrequency& entry : kept) {
        rows.append(
            {entry.phrase, QString::number(entry.count), formatLastUsed(entry.lastUsed), entry.language});
        saved.content.put(entry);
    }
    return platform::SharedFile::Change::replace(encodedTextSheet(kSheetName, kHeadings, rows, kFileName));
}

VSmartInputService::Saved VSmartInputService::trySaveFile(const QString& file, const PhraseMap& uses) {
    try {
        Saved saved = saveFile(file, uses);
        tellWorkbookSave(file, std::nullopt);
        return saved;
    } catch (const std::exception& error) {
        Saved failed;
        failed.error = QString::fromUtf8(error.what());
        tellWorkbookSave(file, failed.error);
        return failed;
    }
}

VSmartInputService::PhraseMap VSmartInputService::usesOf(const QStringList& windows,
                                                         const QString& uiLanguage, const QDateTime& now) {
    // The prompt's phrases as uses: each window counts once, the same phrase in another case too.
    PhraseMap uses;
    for (const QString& window : windows) {
        const PhraseFrequency* earlier = uses.find(PhraseFrequency::keyOf(uiLanguage, window));
        uses.put(PhraseFrequency{earlier ? earlier->phrase : window, earlier ? earlier->count + 1 : 1, now,
                                 uiLanguage});
    }
    return uses;
}

QStringList VSmartInputService::learnableWindows(const QString& prompt) {
    // Too short to hold a phrase, or too long to be one typed by hand.
    const QString text = st::trimmed(prompt);
    if (text.size() < 6 || text.size() > 600)
        return {};
    return phraseWindows(text);
}

void VSmartInputService::learnPromptQueued(const QString& prompt, const QString& uiLanguage,
                                           platform::Clock& clock, FileWork where,
                                           std::optional<QString> workbookFile) {
    const QStringList windows = learnableWindows(prompt);
    if (windows.isEmpty())
        return;
    // Only the file's name is asked of a service: nothing of it is left to settle.
    const std::optional<QString> file =
        workbookFile ? VSmartInputService(std::move(workbookFile), clock).frequencyFile()
                     : VSmartInputService(clock).frequencyFile();
    if (!file)
        return;
    queueFileWork(*file, where, [file = *file, uses = usesOf(windows, uiLanguage, clock.now())] {
        CountedSaves<PhraseMap>::saveUnheard(&trySaveFile, kNotSaved, file, uses);
    });
}

void VSmartInputService::learnPrompt(const QString& prompt, const QString& uiLanguage) {
    const QStringList windows = learnableWindows(prompt);
    if (windows.isEmpty())
        return;
    const std::optional<QString> file = frequencyFile();
    if (!file)
        return;
    const PhraseMap uses = usesOf(windows, uiLanguage, m_clock.now());
    if (m_counts.where() == FileWork::OnWorkerThread) {
        // Each save takes the phrases learned since the one before and waits in the file's queue.
        PhraseMap learned = m_counts.unsaved().take(*file);
        addUses(learned, uses);
        m_counts.save(*file, std::move(learned), [this](const QString& file, const Saved& saved) {
            setCache(file, saved.content, saved.stamp);
        });
    } else {
        if (const Saved saved = runFileJobHere(*file, [&] { return saveFile(*file, uses); }); !saved.kept)
            return setCache(*file, saved.content, saved.stamp);
    }
    // Offered at once: on their way to the file, or kept beside it behind another window's lock.
    if (m_cache)
        addUses(*m_cache, uses);
}

QStringList VSmartInputService::personalSuggestions(const QString& textBeforeCaret,
                                                    const QString& uiLanguage) {
    const QString text = st::trimmedStart(textBeforeCaret);
    if (text.size() < 3)
        return {};
    const QString language = uiLanguage.toLower();
    const PhraseMap learned = loadFrequency();
    QList<PhraseFrequency> phrases;
    for (const PhraseFrequency& entry : learned.entries()) {
        if (entry.language.toLower() == language)
            phrases.append(entry);
    }

    const QStringList words = splitAtWhiteSpace(text);
    QList<Continuation> taken;
    QSet<QString> takenKeys;
    for (qsizetype n = std::min<qsizetype>(words.size(), 3); n > 0 && taken.isEmpty(); --n) {
        const QString tail = words.mid(words.size() - n).join(QLatin1Char(' ')).toLower();
        const QString lead = tail + QLatin1Char(' ');
        for (const PhraseFrequency& entry : phrases) {
            const QString lower = entry.phrase.toLower();
            if (!lower.startsWith(lead) || lower == tail)
                continue;
            const QString completion = st::trimmedStart(entry.phrase.mid(tail.size()));
            if (completion.isEmpty() || takenKeys.contains(completion.toLower()))
                continue;
            takenKeys.insert(completion.toLower());
            taken.append(Continuation{completion, entry.count, entry.lastUsed});
        }
    }
    QStringList result;
    if (!taken.isEmpty()) {
        sortByUse(taken);
        for (const Continuation& c : taken.mid(0, kMaxSuggestions))
            result.append(c.completion);
        return result;
    }

    const QString lowerText = text.toLower();
    const QStringList stored = AppPreferences::instance()
                                   .getStringList(VSmartInputModeX::kPersonalPhrasesKey)
                                   .value_or(QStringList());
    for (const QString& phrase : stored) {
        const QString lower = phrase.toLower();
        if (!lower.startsWith(lowerText) || lower == lowerText)
            continue;
        const QString completion = st::trimmedStart(phrase.mid(text.size()));
        if (!completion.isEmpty())
            result.append(completion);
        if (result.size() == kMaxSuggestions)
            break;
    }
    return result;
}

QStringList VSmartInputService::wordPrefixSuggestions(const QString& prefix, const QString& uiLanguage) {
    const QString trimmedPrefix = st::trimmed(prefix);
    if (trimmedPrefix.size() < 2)
        return {};
    const QString p = trimmedPrefix.toLower();
    const qsizetype n = p.size();

    // Each word once, at its best score.
    QHash<QString, ScoredWord> byKey;
    const auto offer = [&](const QString& offered, double score) {
        const QString word = st::trimmed(offered);
        const QString key = word.toLower();
        if (word.size() <= n || !key.startsWith(p))
            return;
        if (const auto it = byKey.constFind(key); it == byKey.constEnd() || score > it->score)
            byKey.insert(key, ScoredWord{score, word});
    };

    if (uiLanguage == kEnglish) {
        for (const QString& word : builtInWords())
            offer(word, 1 - 0.002 * double(word.size() - n));
    }
    for (const QString& phrase : generalPhrases(uiLanguage)) {
        for (const QString& word : wordsOf(phrase))
            offer(word, 1.02);
    }
    const QString language = uiLanguage.toLower();
    const PhraseMap learned = loadFrequency();
    for (const PhraseFrequency& entry : learned.entries()) {
        if (entry.language.toLower() != language)
            continue;
        const double score = entry.count > 20 ? 1.16 : 1.06 + 0.005 * entry.count;
        for (const QString& word : wordsOf(entry.phrase))
            offer(word, score);
    }

    BestWords best(kMaxSuggestions);
    for (const ScoredWord& candidate : std::as_const(byKey))
        best.offer(candidate.score, candidate.word);
    return best.words();
}

QStringList VSmartInputService::generalPhrases(const QString& uiLanguage) {
    if (uiLanguage == QStringLiteral("简体中文"))
        return kSimplifiedChinesePhrases;
    if (uiLanguage == QStringLiteral("繁體中文"))
        return kTraditionalChinesePhrases;
    if (uiLanguage == QStringLiteral("Español"))
        return kSpanishPhrases;
    if (uiLanguage == QStringLiteral("हिन्दी"))
        return kHindiPhrases;
    if (uiLanguage == QStringLiteral("العربية"))
        return kArabicPhrases;
    if (uiLanguage == QStringLiteral("اردو"))
        return kUrduPhrases;
    return kEnglishPhrases;
}

const QStringList& VSmartInputService::builtInWords() {
    static const QStringList words =
        QStringLiteral(
            "about above accept according actually address after again almost already also although always "
            "another answer anyone anything application approach around available because before better "
            "between "
            "both button change check choice clear complete consider continue correct correction could "
            "current "
            "different display document during easier example excellent feature first following future "
            "general "
            "grammar great help helpful however idea immediate important improve improved improvement "
            "include "
            "included including inconvenience information inline input instead intelligent language later "
            "likely "
            "manage message more most need next option other personal phrase possible prediction predictive "
            "probably program provide really recommend review right same setting should similar simple "
            "spelling "
            "suggest suggestion suggestions testing than that their then there therefore these thing think "
            "this "
            "through typing understand useful version what when which while with word words work working "
            "write "
            "writing would")
            .split(QLatin1Char(' '));
    return words;
}

}  // namespace vexa::app
