#include "app/providers/ai_provider_store.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_io.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/service_error.h"
#include "app/kit/workbook_text.h"
#include "office/xlsx_workbook.h"
#include "platform/lock_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

namespace vexa::app {

namespace {

using office::Sheet;
using office::Workbook;

const QString kProvider = QStringLiteral("Provider");
const QString kCompany = QStringLiteral("Company");
const QString kEnabled = QStringLiteral("Enabled");
const QString kSelected = QStringLiteral("Selected");
const QString kUrl = QStringLiteral("URL");
const QString kDomain = QStringLiteral("Domain");
const QString kTitlePatterns = QStringLiteral("Title Patterns");
const QString kDuplicateRule = QStringLiteral("Duplicate Rule");
const QString kBuiltIn = QStringLiteral("Built In");
const QString kLastUsed = QStringLiteral("Last Used");

const QStringList kProviderHeadings{kProvider, kCompany,       kEnabled,       kSelected, kUrl,
                                    kDomain,   kTitlePatterns, kDuplicateRule, kBuiltIn,  kLastUsed};

const QString kLastBrowser = QStringLiteral("Last Browser");
const QString kLastTitle = QStringLiteral("Last Title");
const QString kLastUpdated = QStringLiteral("Last Updated");
const QString kSuccessCount = QStringLiteral("Success Count");
const QString kAutomationId = QStringLiteral("Automation ID");
const QString kWindowHandle = QStringLiteral("Window Handle");
const QString kTabIndex = QStringLiteral("Tab Index");

const QStringList kMemoryHeadings{kProvider,     kLastBrowser,  kLastTitle,    kLastUpdated,
                                  kSuccessCount, kAutomationId, kWindowHandle, kTabIndex};

// Memory key of each Memory column after "Provider", in column order.
const QList<std::pair<QString, QString>>& memoryColumns() {
    static const QList<std::pair<QString, QString>> columns{
        {kLastBrowser, AiProviderStore::kMemoryBrowser},
        {kLastTitle, AiProviderStore::kMemoryTitle},
        {kLastUpdated, AiProviderStore::kMemoryUpdated},
        {kSuccessCount, AiProviderStore::kMemorySuccessCount},
        {kAutomationId, AiProviderStore::kMemoryAutomationId},
        {kWindowHandle, AiProviderStore::kMemoryWindowHandle},
        {kTabIndex, AiProviderStore::kMemoryTabIndex},
    };
    return columns;
}

// Waits this long for another window process that is rewriting the workbook.
constexpr int kLockWaitMs = 5000;
// A lock of a process that died on this machine is taken over at once by QLockFile.
constexpr int kStaleLockMs = 30000;

HeadingMap headingsOf(const QList<WorkbookRow>& rows) {
    return HeadingMap::fromRow(rows.value(0), HeadingMap::Match::Trimmed, HeadingMap::Duplicates::LastWins);
}

qint64 parseDecimal(const QString& text, qint64 fallback) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : fallback;
}

// While one is alive, the readers below decode its file once, not once each: a change reads
// the providers, the memory, the last used and the selection of one workbook. Only made
// under the change lock, so the file cannot change while it is alive.
class OneDecode {
public:
    explicit OneDecode(const QString& path) : m_path(path), m_outer(s_current) { s_current = this; }
    ~OneDecode() { s_current = m_outer; }
    OneDecode(const OneDecode&) = delete;
    OneDecode& operator=(const OneDecode&) = delete;

    // The workbook at `path`, decoded once while a OneDecode of that path is alive.
    static Workbook open(const QString& path) {
        OneDecode* once = s_current;
        if (!once || once->m_path != path)
            return Workbook::openFile(path);
        if (!once->m_workbook && !once->m_failure) {
            try {
                once->m_workbook = Workbook::openFile(path);
            } catch (...) {
                once->m_failure = std::current_exception();
            }
        }
        if (once->m_failure)
            std::rethrow_exception(once->m_failure);
        return *once->m_workbook;
    }

private:
    static inline thread_local OneDecode* s_current = nullptr;
    QString m_path;
    OneDecode* m_outer;
    std::optional<Workbook> m_workbook;
    std::exception_ptr m_failure;
};

// The sheet's rows (heading row first); none when the file or the sheet is missing.
// Throws when the file cannot be read or is not a workbook.
std::optional<QList<WorkbookRow>> readSheetRows(const QString& path, const QString& sheetName) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const Workbook workbook = OneDecode::open(path);
    const Sheet* sheet = workbook.sheet(sheetName);
    if (!sheet)
        return std::nullopt;
    return sheet->rows();
}

AiProvider providerFromRow(const HeadingMap& headings, const WorkbookRow& row, const QString& name) {
    AiProvider provider;
    provider.name = name;
    provider.url = headings.text(row, kUrl).trimmed();
    provider.company = headings.text(row, kCompany).trimmed();

    const QString enabled = headings.text(row, kEnabled);
    provider.enabled = enabled.trimmed().isEmpty() || isYesValue(enabled);

    const QStringList parts = headings.text(row, kTitlePatterns).split(QLatin1Char('|'));
    for (const QString& part : parts) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            provider.titlePatterns.append(pattern);
    }
    if (provider.titlePatterns.isEmpty())
        provider.titlePatterns = {name};

    const QString rule = headings.text(row, kDuplicateRule).trimmed();
    provider.duplicateRule = rule.isEmpty() ? AiProvider::kFirstActive : rule;

    const QString builtIn = headings.text(row, kBuiltIn);
    provider.isBuiltIn = !builtIn.trimmed().isEmpty() && isYesValue(builtIn);
    return provider;
}

QList<AiProvider> builtInsAndLegacy() {
    return AiProvider::builtInProviders() + AiProviderStore::readLegacyCustom();
}

// Throws when the file exists but cannot be read or is not a workbook.
QList<AiProvider> readProvidersOrThrow(const QString& path) {
    if (!QFileInfo::exists(path))
        return builtInsAndLegacy();
    const auto rows = readSheetRows(path, AiProviderStore::kProvidersSheet);
    if (!rows || rows->size() < 2)
        return AiProvider::builtInProviders();
    const HeadingMap headings = headingsOf(*rows);
    QList<AiProvider> providers;
    for (qsizetype i = 1; i < rows->size(); ++i) {
        const QString name = headings.text(rows->at(i), kProvider).trimmed();
        if (!name.isEmpty())
            providers.append(providerFromRow(headings, rows->at(i), name));
    }
    return providers;
}

// For the writers, which keep the damaged file aside before replacing it.
QList<AiProvider> readProvidersAt(const QString& path) {
    try {
        return readProvidersOrThrow(path);
    } catch (const std::exception& error) {
        qWarning().noquote() << "AI providers: could not read" << QDir::toNativeSeparators(path) << "-"
                             << error.what();
        return builtInsAndLegacy();
    }
}

QStringList readSelectionAt(const QString& path) {
    try {
        const auto rows = readSheetRows(path, AiProviderStore::kProvidersSheet);
        if (!rows || rows->size() < 2)
            return AiProviderStore::defaultBuiltInSelection();
        const HeadingMap headings = headingsOf(*rows);
        const bool hasSelected = headings.contains(kSelected);
        QStringList names;
        for (qsizetype i = 1; i < rows->size(); ++i) {
            const WorkbookRow& row = rows->at(i);
            const QString name = headings.text(row, kProvider).trimmed();
            if (name.isEmpty() || names.contains(name))
                continue;
            bool selected = false;
            if (hasSelected) {
                selected = isYesValue(headings.text(row, kSelected));
            } else {
                // Older workbooks had no Selected column: every enabled provider was a recipient.
                const QString enabled = headings.text(row, kEnabled);
                selected = enabled.trimmed().isEmpty() || isYesValue(enabled);
            }
            if (selected)
                names.append(name);
        }
        return names;
    } catch (const std::exception&) {
        return AiProviderStore::defaultBuiltInSelection();
    }
}

std::optional<QString> readLastAt(const QString& path) {
    try {
        const auto rows = readSheetRows(path, AiProviderStore::kProvidersSheet);
        if (!rows)
            return std::nullopt;
        const HeadingMap headings = headingsOf(*rows);
        for (qsizetype i = 1; i < rows->size(); ++i) {
            const QString name = headings.text(rows->at(i), kProvider).trimmed();
            if (!name.isEmpty() && isYesValue(headings.text(rows->at(i), kLastUsed)))
                return name;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

ProviderMemoryList readMemoryAt(const QString& path) {
    ProviderMemoryList memory;
    try {
        const auto rows = readSheetRows(path, AiProviderStore::kMemorySheet);
        if (!rows)
            return {};
        const HeadingMap headings = headingsOf(*rows);
        for (qsizetype i = 1; i < rows->size(); ++i) {
            const WorkbookRow& row = rows->at(i);
            const QString name = headings.text(row, kProvider).trimmed();
            if (name.isEmpty())
                continue;
            ProviderWindowMemory entry;
            for (const auto& [heading, key] : memoryColumns())
                entry.insert(key, headings.text(row, heading));
            auto existing =
                std::find_if(memory.begin(), memory.end(), [&](const auto& e) { return e.first == name; });
            if (existing != memory.end())
                existing->second = entry;
            else
                memory.append({name, entry});
        }
    } catch (const std::exception&) {
        return {};
    }
    return memory;
}

// Every activation reads the window memory, several times a send: the Memory sheet of the file as
// it was last decoded is kept, and used again while the file has not changed. Any write, this
// window's or another's, replaces the file and so changes its stamp.
class DecodedMemory {
public:
    ProviderMemoryList read(const QString& path) {
        const std::optional<FileStamp> before = FileStamp::of(path);
        {
            const QMutexLocker locker(&m_mutex);
            if (before && m_path == path && m_stamp == *before)
                return m_memory;
        }
        ProviderMemoryList memory = readMemoryAt(path);
        // Kept only when the file stood still while it was read.
        if (before && FileStamp::of(path) == before) {
            const QMutexLocker locker(&m_mutex);
            m_path = path;
            m_stamp = *before;
            m_memory = memory;
        }
        return memory;
    }

private:
    QMutex m_mutex;
    QString m_path;
    FileStamp m_stamp;
    ProviderMemoryList m_memory;
};

ProviderMemoryList readMemoryOnceAt(const QString& path) {
    static DecodedMemory decoded;
    return decoded.read(path);
}

bool isListed(const QList<AiProvider>& providers, const QString& name) {
    return std::any_of(providers.begin(), providers.end(),
                       [&](const AiProvider& p) { return p.name == name; });
}

const ProviderWindowMemory* findMemory(const ProviderMemoryList& memory, const QString& name) {
    for (const auto& [entryName, entry] : memory) {
        if (entryName == name)
            return &entry;
    }
    return nullptr;
}

// A rewrite replaces the file with what this program could read of it. When it could read
// nothing (a damaged file, or a workbook without a Providers sheet), the user's file is kept
// beside the new one, so a hand edit that went wrong can still be recovered.
void keepUnrecognisedFile(const QString& path) {
    if (!QFileInfo::exists(path))
        return;
    try {
        if (OneDecode::open(path).sheet(AiProviderStore::kProvidersSheet))
            return;
    } catch (const std::exception&) {
    }
    const QString backup = keepBackupCopy(path);
    qInfo().noquote() << "AI providers: kept the unreadable workbook as" << QDir::toNativeSeparators(backup);
}

QList<office::CellValue> textRow(const QStringList& texts) {
    QList<office::CellValue> cells;
    for (const QString& text : texts)
        cells.append(office::CellValue::text(text));
    return cells;
}

QString yesNo(bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); }

QList<office::CellValue> memoryRow(const QString& name, const ProviderWindowMemory& entry) {
    const auto value = [&](const QString& key) { return entry.value(key); };
    return {
        office::CellValue::text(name),
        office::CellValue::text(value(AiProviderStore::kMemoryBrowser)),
        office::CellValue::text(value(AiProviderStore::kMemoryTitle)),
        office::CellValue::text(value(AiProviderStore::kMemoryUpdated)),
        office::CellValue::integer(parseDecimal(value(AiProviderStore::kMemorySuccessCount), 0)),
        office::CellValue::text(value(AiProviderStore::kMemoryAutomationId)),
        office::CellValue::text(value(AiProviderStore::kMemoryWindowHandle)),
        office::CellValue::integer(parseDecimal(value(AiProviderStore::kMemoryTabIndex), -1)),
    };
}

void writeWorkbookAt(const QString& path, const QString& lastUsed, const ProviderMemoryList& memory,
                     const QList<AiProvider>& providers, const QStringList& selection) {
    Workbook workbook = Workbook::create();
    const QString defaultSheet = workbook.sheetAt(0)->name();
    workbook.createSheet(AiProviderStore::kProvidersSheet);
    workbook.deleteSheet(defaultSheet);

    Sheet& providerSheet = *workbook.sheet(AiProviderStore::kProvidersSheet);
    providerSheet.appendRow(textRow(kProviderHeadings));
    for (const AiProvider& p : providers) {
        providerSheet.appendRow(
            textRow({p.name, p.displayCompany(), yesNo(p.enabled), yesNo(selection.contains(p.name)), p.url,
                     p.host(), p.titlePatterns.join(QStringLiteral(" | ")), p.duplicateRule,
                     yesNo(p.isBuiltIn), yesNo(p.name == lastUsed)}));
    }

    Sheet& memorySheet = workbook.createSheet(AiProviderStore::kMemorySheet);
    memorySheet.appendRow(textRow(kMemoryHeadings));
    QSet<QString> listed;
    for (const AiProvider& p : providers) {
        listed.insert(p.name);
        if (const ProviderWindowMemory* entry = findMemory(memory, p.name))
            memorySheet.appendRow(memoryRow(p.name, *entry));
    }
    // Memory of providers that left the list is kept: they may come back.
    for (const auto& [name, entry] : memory) {
        if (!listed.contains(name))
            memorySheet.appendRow(memoryRow(name, entry));
    }

    const QByteArray bytes = workbook.encode();
    if (bytes.isEmpty())
        throw ServiceError(AiProviderStore::kEncodeFailedMessage);
    keepUnrecognisedFile(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Replaced in one rename: a reader in another window never sees half a workbook.
    writeFileAtomically(path, bytes);
}

// Patches the Selected cells in place; leaves the workbook alone in every other case.
void repairChatGptOnlyDefault(const QString& path) {
    try {
        Workbook workbook = Workbook::openFile(path);
        Sheet* sheet = workbook.sheet(AiProviderStore::kProvidersSheet);
        if (!sheet || sheet->rowCount() < 2)
            return;
        const QList<WorkbookRow> rows = sheet->rows();
        const HeadingMap headings = headingsOf(rows);
        const int selectedColumn = headings.column(kSelected);
        if (selectedColumn < 0)
            return;
        QSet<QString> selected;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QString name = headings.text(rows.at(i), kProvider).trimmed();
            if (!name.isEmpty() && isYesValue(cellText(rows.at(i), selectedColumn)))
                selected.insert(name);
        }
        if (selected != QSet<QString>{QStringLiteral("ChatGPT")})
            return;
        const QStringList builtIns = AiProviderStore::defaultBuiltInSelection();
        for (qsizetype i = 1; i < rows.size(); ++i) {
            if (builtIns.contains(headings.text(rows.at(i), kProvider).trimmed()))
                sheet->setCell(selectedColumn, static_cast<int>(i),
                               office::CellValue::text(QStringLiteral("Yes")));
        }
        const QByteArray bytes = workbook.encode();
        if (!bytes.isEmpty())
            writeFileAtomically(path, bytes);
    } catch (const std::exception& error) {
        qWarning().noquote() << "AI providers: the selection repair was skipped -" << error.what();
    }
}

// Serialises read-change-write of the workbook between window processes, so two windows
// that record an activation at the same moment both keep their change. When the lock
// cannot be had in time the change still goes ahead (the later write then wins). What sits in
// the way of the lock (a folder with content) stays until the user moves it: every window would
// write without the lock meanwhile and drop the others' changes, so the change is refused with
// a FileSystemError that says what is in the way.
class ChangeLock {
public:
    explicit ChangeLock(const QString& path) : m_lock(path + QStringLiteral(".lock")) {
        m_lock.setStaleLockTime(kStaleLockMs);
        platform::LockAttempt attempt;
        if (QDir().mkpath(QFileInfo(path).absolutePath()) &&
            (attempt = platform::tryLockFile(m_lock, path + QStringLiteral(".lock"), kLockWaitMs)))
            return;
        if (!attempt.refusal.isEmpty())
            throw FileSystemError(attempt.refusal);
        qWarning().noquote() << "AI providers: writing" << QDir::toNativeSeparators(path)
                             << "without the lock (error" << int(m_lock.error()) << ")";
    }

private:
    QLockFile m_lock;
};

// One recorded activation: the remembered window (every memory key but the count, which the write
// adds one to) and what the write needs besides the file.
struct MemoryChange {
    QString path;
    QString name;
    ProviderWindowMemory window;
    bool specialAiSelected = false;
};

// Holding the lock: reads the providers and all memory, counts the activation, and rewrites the
// workbook. Touches nothing but the file, so it may run on a worker.
void writeMemoryAt(const MemoryChange& change) {
    const QString& path = change.path;
    const ChangeLock lock(path);
    const OneDecode once(path);
    const QList<AiProvider> providers = readProvidersAt(path);
    ProviderMemoryList memory = readMemoryAt(path);

    qint64 count = 0;
    if (const ProviderWindowMemory* previous = findMemory(memory, change.name))
        count = parseDecimal(previous->value(AiProviderStore::kMemorySuccessCount), 0);
    if (count < std::numeric_limits<qint64>::max())
        ++count;
    ProviderWindowMemory entry = change.window;
    entry.insert(AiProviderStore::kMemorySuccessCount, QString::number(count));
    auto existing =
        std::find_if(memory.begin(), memory.end(), [&](const auto& e) { return e.first == change.name; });
    if (existing != memory.end())
        existing->second = entry;
    else
        memory.append({change.name, entry});

    QStringList selection = readSelectionAt(path);
    if (change.specialAiSelected && !selection.contains(AiProviderStore::kSpecialAiName))
        selection.append(AiProviderStore::kSpecialAiName);
    writeWorkbookAt(path, readLastAt(path).value_or(change.name), memory, providers, selection);
}

// The activations of this process that a worker has not written yet, in the order they came.
class UnwrittenMemory {
public:
    quint64 add(const MemoryChange& change) {
        const QMutexLocker locker(&m_mutex);
        m_changes.append({++m_lastId, change});
        return m_lastId;
    }
    void remove(quint64 id) {
        const QMutexLocker locker(&m_mutex);
        m_changes.removeIf([id](const auto& c) { return c.first == id; });
    }
    // The changes for `path` not written yet. Taken before the file is read: a change that a
    // worker writes and forgets while the file is read is then in one or the other.
    QList<MemoryChange> snapshot(const QString& path) const {
        const QMutexLocker locker(&m_mutex);
        QList<MemoryChange> changes;
        for (const auto& [id, change] : m_changes)
            if (change.path == path)
                changes.append(change);
        return changes;
    }
    // The remembered windows go over what the file holds; the count stays the file's.
    static void applyTo(const QList<MemoryChange>& changes, ProviderMemoryList& memory) {
        for (const MemoryChange& change : changes) {
            auto existing = std::find_if(memory.begin(), memory.end(),
                                         [&](const auto& e) { return e.first == change.name; });
            if (existing == memory.end()) {
                memory.append({change.name, {{AiProviderStore::kMemorySuccessCount, QString()}}});
                existing = std::prev(memory.end());
            }
            for (auto it = change.window.cbegin(); it != change.window.cend(); ++it)
                existing->second.insert(it.key(), it.value());
        }
    }

private:
    mutable QMutex m_mutex;
    QList<std::pair<quint64, MemoryChange>> m_changes;
    quint64 m_lastId = 0;
};

UnwrittenMemory& unwrittenMemory() {
    static UnwrittenMemory memory;
    return memory;
}

}  // namespace

AiProviderStore::AiProviderStore(platform::Clock& clock) : m_home(clock), m_clock(&clock) {}

AiProviderStore::AiProviderStore(VexaHomeService home, platform::Clock& clock)
    : m_home(std::move(home)), m_clock(&clock) {}

QStringList AiProviderStore::defaultBuiltInSelection() {
    QStringList names;
    for (const AiProvider& p : AiProvider::builtInProviders())
        names.append(p.name);
    return names;
}

std::optional<QString> AiProviderStore::file() {
    if (!m_home.loadHomePath())
        return std::nullopt;
    return m_home.managedFile(kFileName);
}

QList<AiProvider> AiProviderStore::readLegacyCustom() {
    const auto json = AppPreferences::instance().getString(kLegacyCustomKey);
    if (!json || json->trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<AiProvider> providers;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            return {};
        AiProvider provider = AiProvider::fromJson(element.toObject());
        if (!provider.name.isEmpty() && !provider.url.isEmpty())
            providers.append(provider);
    }
    return providers;
}

void AiProviderStore::ensureWorkbook() {
    const auto path = file();
    if (!path)
        return;
    platform::PreferenceStore& preferences = AppPreferences::instance();
    if (!QFileInfo::exists(*path)) {
        const ChangeLock lock(*path);
        if (!QFileInfo::exists(*path))
            writeWorkbookAt(*path, QStringLiteral("ChatGPT"), {}, builtInsAndLegacy(),
                            defaultBuiltInSelection());
        preferences.setBool(kDefaultAppliedKey, true);
        return;
    }
    if (preferences.getBool(kDefaultAppliedKey).value_or(false))
        return;
    {
        const ChangeLock lock(*path);
        repairChatGptOnlyDefault(*path);
    }
    preferences.setBool(kDefaultAppliedKey, true);
}

QList<AiProvider> AiProviderStore::readAll() {
    if (!m_home.loadHomePath())
        return builtInsAndLegacy();
    ensureWorkbook();
    std::optional<QString> path;
    try {
        path = file();
    } catch (const std::exception&) {
    }
    if (!path)
        return builtInsAndLegacy();
    try {
        return readProvidersOrThrow(*path);
    } catch (const std::exception& error) {
        // Said, not papered over with the defaults: a caller that wrote those back would
        // replace the user's providers.
        qWarning().noquote() << "AI providers: could not read" << QDir::toNativeSeparators(*path) << "-"
                             << error.what();
        throw FileSystemError(kUnreadableMessage);
    }
}

QStringList AiProviderStore::readSelectedProviderNames() {
    QStringList names = defaultBuiltInSelection();
    try {
        if (const auto path = file())
            names = readSelectionAt(*path);
    } catch (const std::exception&) {
    }
    if (AppPreferences::instance().getBool(kSpecialAiSelectedKey).value_or(false) &&
        !names.contains(kSpecialAiName))
        names.append(kSpecialAiName);
    return names;
}

void AiProviderStore::setSelectedProviderNames(const QStringList& names) {
    ensureWorkbook();
    if (const auto path = file()) {
        const ChangeLock lock(*path);
        const OneDecode once(*path);
        const QList<AiProvider> providers = readProvidersAt(*path);
        QStringList kept;
        for (const QString& name : names) {
            if (isListed(providers, name) && !kept.contains(name))
                kept.append(name);
        }
        QString lastUsed = readLastAt(*path).value_or(QString());
        if (lastUsed.isEmpty())
            lastUsed = kept.isEmpty() ? QStringLiteral("ChatGPT") : kept.first();
        writeWorkbookAt(*path, lastUsed, readMemoryAt(*path), providers, kept);
    }
    AppPreferences::instance().setBool(kSpecialAiSelectedKey, names.contains(kSpecialAiName));
}

std::optional<QString> AiProviderStore::readLastProviderName() {
    try {
        if (const auto path = file())
            return readLastAt(*path);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void AiProviderStore::setLastProviderName(const QString& name) {
    ensureWorkbook();
    const auto path = file();
    if (!path)
        return;
    const ChangeLock lock(*path);
    const OneDecode once(*path);
    const QList<AiProvider> providers = readProvidersAt(*path);
    if (isListed(providers, name))
        writeWorkbookAt(*path, name, readMemoryAt(*path), providers, readSelectedProviderNames());
}

ProviderMemoryList AiProviderStore::readAllMemory() {
    try {
        if (const auto path = file()) {
            const QList<MemoryChange> unwritten = unwrittenMemory().snapshot(*path);
            ProviderMemoryList memory = readMemoryOnceAt(*path);
            UnwrittenMemory::applyTo(unwritten, memory);
            return memory;
        }
    } catch (const std::exception&) {
    }
    return {};
}

std::optional<ProviderWindowMemory> AiProviderStore::readMemory(const QString& name) {
    const ProviderMemoryList memory = readAllMemory();
    if (const ProviderWindowMemory* entry = findMemory(memory, name))
        return *entry;
    return std::nullopt;
}

void AiProviderStore::writeMemory(const QString& name, const QString& automationId, const QString& browser,
                                  const QString& tabIndex, const QString& title,
                                  const QString& windowHandle) {
    recordMemory(name, automationId, browser, tabIndex, title, windowHandle, FileWork::OnCallerThread);
}

void AiProviderStore::recordMemory(const QString& name, const QString& automationId, const QString& browser,
                                   const QString& tabIndex, const QString& title, const QString& windowHandle,
                                   FileWork where) {
    ensureWorkbook();
    const auto path = file();
    if (!path)
        return;
    const MemoryChange change{*path,
                              name,
                              {
                                  {kMemoryBrowser, browser},
                                  {kMemoryTitle, title},
                                  {kMemoryUpdated, VexaHomeService::formatLocalTimestamp(m_clock->now())},
                                  {kMemoryAutomationId, automationId},
                                  {kMemoryWindowHandle, windowHandle},
                                  {kMemoryTabIndex, tabIndex},
                              },
                              AppPreferences::instance().getBool(kSpecialAiSelectedKey).value_or(false)};
    if (where == FileWork::OnCallerThread) {
        writeMemoryAt(change);
        return;
    }
    const quint64 id = unwrittenMemory().add(change);
    queueFileWork(*path, where, [change, id] {
        // Taken off once the file holds it, whether or not the write succeeded.
        const auto forget = qScopeGuard([id] { unwrittenMemory().remove(id); });
        writeMemoryAt(change);
    });
}

}  // namespace vexa::app
