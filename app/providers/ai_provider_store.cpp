#include "app/providers/ai_provider_store.h"

#include "app/kit/app_preferences.h"
#include "app/kit/counted_saves.h"
#include "app/kit/file_io.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/kit/whole_file_rewrite.h"
#include "app/kit/workbook_text.h"
#include "office/workbook_content.h"
#include "office/xlsx_workbook.h"
#include "platform/shared_file.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <memory>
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

HeadingMap headingsOf(const QList<WorkbookRow>& rows) {
    return HeadingMap::fromRow(rows.value(0), HeadingMap::Match::Trimmed, HeadingMap::Duplicates::LastWins);
}

qint64 parseDecimal(const QString& text, qint64 fallback) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : fallback;
}

using CachedWorkbook = std::optional<Workbook>;

// The workbook at `path`, decoded once for each version of the file (its stamp): the readers ask
// for the providers, the memory, the last used and the selection of one workbook, and windows ask
// often (every activation reads the window memory, several times a send). Any write, this window's
// or another's, replaces the file and so changes its stamp. None when there is no file; throws when
// the file cannot be read or is not a workbook.
CachedWorkbook workbookAt(const QString& path) {
    const platform::SharedFile file(path, office::kMaxPackageSize);
    return *sharedFileCache<CachedWorkbook>(file.path()).get(file, [&](const platform::FileContent& content) {
        if (content.status == platform::FileContent::Status::Missing)
            return CachedWorkbook();
        // What is no file to read is told as the workbook reader tells it.
        return CachedWorkbook(content.ok() ? Workbook::fromBytes(content.bytes)
                                           : office::workbookFromContent(content, path));
    });
}

// The sheet's rows (heading row first); none without a workbook or the sheet.
std::optional<QList<WorkbookRow>> sheetRows(const std::optional<Workbook>& workbook,
                                            const QString& sheetName) {
    const Sheet* sheet = workbook ? workbook->sheet(sheetName) : nullptr;
    if (!sheet)
        return std::nullopt;
    return sheet->rows();
}

bool hasText(const WorkbookRow& row) {
    return std::any_of(row.begin(), row.end(),
                       [](const office::CellValue& cell) { return !cell.toText().trimmed().isEmpty(); });
}

bool hasDataRows(const QList<WorkbookRow>& rows) {
    return rows.size() > 1 && std::any_of(rows.begin() + 1, rows.end(), hasText);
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

// Throws when the workbook's providers cannot be told. Without a workbook: the defaults.
QList<AiProvider> readProvidersOrThrow(const std::optional<Workbook>& workbook) {
    if (!workbook)
        return builtInsAndLegacy();
    const auto rows = sheetRows(workbook, AiProviderStore::kProvidersSheet);
    if (!rows || rows->size() < 2)
        return AiProvider::builtInProviders();
    const HeadingMap headings = headingsOf(*rows);
    // Without the Provider column no row can be told: read as the defaults, a rewrite would
    // replace the user's rows with nothing.
    if (headings.column(kProvider) < 0 && hasDataRows(*rows))
        throw FileSystemError(AiProviderStore::kUnreadableMessage);
    QList<AiProvider> providers;
    for (qsizetype i = 1; i < rows->size(); ++i) {
        const QString name = headings.text(rows->at(i), kProvider).trimmed();
        if (!name.isEmpty())
            providers.append(providerFromRow(headings, rows->at(i), name));
    }
    return providers;
}

QStringList selectionIn(const std::optional<Workbook>& workbook) {
    try {
        const auto rows = sheetRows(workbook, AiProviderStore::kProvidersSheet);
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

std::optional<QString> lastUsedIn(const std::optional<Workbook>& workbook) {
    try {
        const auto rows = sheetRows(workbook, AiProviderStore::kProvidersSheet);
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

// The entry of `name`, added at the end when there is none.
ProviderWindowMemory& entryOf(ProviderMemoryList& memory, const QString& name) {
    const auto existing =
        std::find_if(memory.begin(), memory.end(), [&](const auto& e) { return e.first == name; });
    if (existing != memory.end())
        return existing->second;
    memory.append({name, {}});
    return memory.last().second;
}

ProviderMemoryList memoryFromRows(const QList<WorkbookRow>& rows) {
    ProviderMemoryList memory;
    const HeadingMap headings = headingsOf(rows);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const WorkbookRow& row = rows.at(i);
        const QString name = headings.text(row, kProvider).trimmed();
        if (name.isEmpty())
            continue;
        ProviderWindowMemory& entry = entryOf(memory, name);
        entry.clear();
        for (const auto& [heading, key] : memoryColumns())
            entry.insert(key, headings.text(row, heading));
    }
    return memory;
}

ProviderMemoryList memoryIn(const std::optional<Workbook>& workbook) {
    const auto rows = sheetRows(workbook, AiProviderStore::kMemorySheet);
    return rows ? memoryFromRows(*rows) : ProviderMemoryList{};
}

// The workbook at `path` as it is now; none without a path, a file or a readable workbook.
CachedWorkbook readableWorkbookAt(const QString& path) {
    if (path.isEmpty())
        return {};
    try {
        return workbookAt(path);
    } catch (const std::exception&) {
        return {};
    }
}

bool isListed(const QList<AiProvider>& providers, const QString& name) {
    return std::any_of(providers.begin(), providers.end(),
                       [&](const AiProvider& p) { return p.name == name; });
}

std::optional<ProviderWindowMemory> findMemory(const ProviderMemoryList& memory, const QString& name) {
    for (const auto& [entryName, entry] : memory) {
        if (entryName == name)
            return entry;
    }
    return std::nullopt;
}

// Whether rewriting the workbook from what this program reads of it would drop something the user
// wrote: a sheet, a column or a heading it does not keep, or rows whose provider cannot be told
// (a renamed "Provider" heading).
bool sheetWouldLoseText(const Sheet* sheet, const QStringList& kept) {
    if (!sheet)
        return false;
    const QList<WorkbookRow> rows = sheet->rows();
    if (rows.isEmpty())
        return false;
    const WorkbookRow& headingRow = rows.first();
    for (const office::CellValue& cell : headingRow) {
        const QString heading = cell.toText().trimmed();
        if (!heading.isEmpty() && !kept.contains(heading))
            return true;
    }
    const int nameColumn = headingsOf(rows).column(kProvider);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const WorkbookRow& row = rows.at(i);
        if (!hasText(row))
            continue;
        if (nameColumn < 0 || cellText(row, nameColumn).trimmed().isEmpty())
            return true;
        for (qsizetype column = headingRow.size(); column < row.size(); ++column)
            if (!row.at(column).toText().trimmed().isEmpty())
                return true;
        for (qsizetype column = 0; column < std::min(headingRow.size(), row.size()); ++column)
            if (headingRow.at(column).toText().trimmed().isEmpty() &&
                !row.at(column).toText().trimmed().isEmpty())
                return true;
    }
    return false;
}

bool rewriteWouldLoseText(const Workbook& workbook) {
    const Sheet* providers = workbook.sheet(AiProviderStore::kProvidersSheet);
    if (!providers)
        return true;
    for (const QString& name : workbook.sheetNames()) {
        if (name == AiProviderStore::kProvidersSheet || name == AiProviderStore::kMemorySheet)
            continue;
        const Sheet* other = workbook.sheet(name);
        const QList<WorkbookRow> rows = other ? other->rows() : QList<WorkbookRow>{};
        if (std::any_of(rows.begin(), rows.end(), hasText))
            return true;
    }
    return sheetWouldLoseText(providers, kProviderHeadings) ||
           sheetWouldLoseText(workbook.sheet(AiProviderStore::kMemorySheet), kMemoryHeadings);
}

// A rewrite replaces the file with what this program reads of it. When that would lose what the
// user wrote (a damaged file, a hand edit this program cannot follow, a sheet or column of their
// own), their file is kept beside the new one first and the user is told where.
void keepUnrecognisedFile(const QString& path, const Workbook& workbook) {
    if (!rewriteWouldLoseText(workbook))
        return;
    // Whole and on disk before the caller replaces the original, or not there at all.
    const QString backup = firstFreeBackupPath(path);
    if (const QString reason = platform::SharedFile(path, office::kMaxPackageSize).keepCopyAs(backup);
        !reason.isEmpty())
        throw FileSystemError(
            QStringLiteral("Could not keep a copy of %1 as %2 before replacing it: %3")
                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(backup), reason));
    qInfo().noquote() << "AI providers: kept the user's workbook as" << QDir::toNativeSeparators(backup);
    platform::tellSharedFileNotice(
        QStringLiteral("%1 held what VexaAI does not keep (a damaged file, a renamed heading, or a "
                       "sheet or column of your own); your copy was kept as %2.")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(backup)));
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

QByteArray encodeWorkbook(const QString& lastUsed, const ProviderMemoryList& memory,
                          const QList<AiProvider>& providers, const QStringList& selection) {
    Workbook workbook = workbookWithSheet(AiProviderStore::kProvidersSheet, kProviderHeadings);
    Sheet& providerSheet = *workbook.sheet(AiProviderStore::kProvidersSheet);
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
        if (const std::optional<ProviderWindowMemory> entry = findMemory(memory, p.name))
            memorySheet.appendRow(memoryRow(p.name, *entry));
    }
    // Memory of providers that left the list is kept: they may come back.
    for (const auto& [name, entry] : memory) {
        if (!listed.contains(name))
            memorySheet.appendRow(memoryRow(name, entry));
    }

    return encodedWorkbook<ServiceError>(workbook, AiProviderStore::kEncodeFailedMessage);
}

// Patches the Selected cells in place; leaves the workbook alone in every other case.
platform::SharedFile::Change repairChatGptOnlyDefault(const platform::FileContent& current) {
    if (!current.ok())
        return platform::SharedFile::Change::keep();
    try {
        Workbook workbook = Workbook::fromBytes(current.bytes);
        Sheet* sheet = workbook.sheet(AiProviderStore::kProvidersSheet);
        if (!sheet || sheet->rowCount() < 2)
            return platform::SharedFile::Change::keep();
        const QList<WorkbookRow> rows = sheet->rows();
        const HeadingMap headings = headingsOf(rows);
        const int selectedColumn = headings.column(kSelected);
        if (selectedColumn < 0)
            return platform::SharedFile::Change::keep();
        QSet<QString> selected;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QString name = headings.text(rows.at(i), kProvider).trimmed();
            if (!name.isEmpty() && isYesValue(cellText(rows.at(i), selectedColumn)))
                selected.insert(name);
        }
        if (selected != QSet<QString>{QStringLiteral("ChatGPT")})
            return platform::SharedFile::Change::keep();
        const QStringList builtIns = AiProviderStore::defaultBuiltInSelection();
        for (qsizetype i = 1; i < rows.size(); ++i) {
            if (builtIns.contains(headings.text(rows.at(i), kProvider).trimmed()))
                sheet->setCell(selectedColumn, static_cast<int>(i),
                               office::CellValue::text(QStringLiteral("Yes")));
        }
        const QByteArray bytes = workbook.encode();
        if (!bytes.isEmpty())
            return platform::SharedFile::Change::replace(bytes);
    } catch (const std::exception& error) {
        qWarning().noquote() << "AI providers: the selection repair was skipped -" << error.what();
    }
    return platform::SharedFile::Change::keep();
}

// One recorded activation: the remembered window (every memory key but the count, which the write
// adds one to) and what the write needs besides the file.
struct MemoryChange {
    QString path;
    QString name;
    ProviderWindowMemory window;
    bool specialAiSelected = false;
};

// Counts one activation into `memory` and remembers its window.
void applyActivation(ProviderMemoryList& memory, const MemoryChange& change) {
    qint64 count = 0;
    if (const std::optional<ProviderWindowMemory> previous = findMemory(memory, change.name))
        count = parseDecimal(previous->value(AiProviderStore::kMemorySuccessCount), 0);
    if (count < std::numeric_limits<qint64>::max())
        ++count;
    ProviderWindowMemory& entry = entryOf(memory, change.name);
    entry = change.window;
    entry.insert(AiProviderStore::kMemorySuccessCount, QString::number(count));
}

// The activations handed to a worker that has not written them yet, in the order they came: a
// look-up shows their windows meanwhile.
class QueuedMemory {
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
    QList<MemoryChange> of(const QString& path) const {
        const QMutexLocker locker(&m_mutex);
        QList<MemoryChange> changes;
        for (const auto& [id, change] : m_changes)
            if (change.path == path)
                changes.append(change);
        return changes;
    }

private:
    mutable QMutex m_mutex;
    QList<std::pair<quint64, MemoryChange>> m_changes;
    quint64 m_lastId = 0;
};

QueuedMemory& queuedMemory() {
    static QueuedMemory memory;
    return memory;
}

// What the workbook holds as a change finds it under the lock.
struct Holding {
    std::optional<Workbook> workbook;
    QList<AiProvider> providers;
    ProviderMemoryList memory;
    QStringList selection;
    std::optional<QString> lastUsed;
};

// None when the workbook's providers cannot be told (damaged, the "Provider" heading renamed).
std::optional<Holding> holdingIn(const platform::FileContent& current) {
    Holding holding;
    try {
        if (current.ok())
            holding.workbook = Workbook::fromBytes(current.bytes);
        holding.providers = readProvidersOrThrow(holding.workbook);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    holding.memory = memoryIn(holding.workbook);
    holding.selection = selectionIn(holding.workbook);
    holding.lastUsed = lastUsedIn(holding.workbook);
    return holding;
}

// The workbook at `path` as every change reads it and rewrites it whole. A workbook whose providers
// cannot be told is the user's to repair: written over, their rows would live on only in a copy
// beside it.
WholeFileFormat<Holding> workbookFormat(const QString& path) {
    return {holdingIn, AiProviderStore::kNotWrittenMessage, [path](const Holding& holding) {
                const QByteArray bytes = encodeWorkbook(holding.lastUsed.value_or(QStringLiteral("ChatGPT")),
                                                        holding.memory, holding.providers, holding.selection);
                if (holding.workbook)
                    keepUnrecognisedFile(path, *holding.workbook);
                return bytes;
            }};
}

// One change of the workbook: read, merged and replaced under its lock. What keeps it from being
// written is thrown as a FileSystemError in the user's words.
void update(const QString& path, platform::Clock& clock, const std::function<bool(Holding&)>& edit) {
    rewriteSharedFile(platform::SharedFile(path, office::kMaxPackageSize, clock), workbookFormat(path), edit);
}

// A change of the workbook that waits behind another window's lock is kept as bytes beside it
// (platform/shared_file.h): an activation or a new selection, written in the order made. An activation
// a worker could not write for another reason is kept in this process alone, for the next write.
const QString kKeptKind = QStringLiteral("providers");
enum class KeptChange : quint8 { Activation = 1, Selection = 2 };

QByteArray keptActivation(const MemoryChange& change) {
    return keptChangeBytes(quint8(KeptChange::Activation), change.name, change.window,
                           change.specialAiSelected);
}

QByteArray keptSelection(const QStringList& names) {
    return keptChangeBytes(quint8(KeptChange::Selection), names);
}

// The activation a kept change holds; none for a selection or bytes that are no change.
std::optional<MemoryChange> activationIn(const QByteArray& bytes, const QString& path) {
    QDataStream in(bytes);
    quint8 kind = 0;
    in >> kind;
    if (kind != quint8(KeptChange::Activation))
        return std::nullopt;
    MemoryChange change{path, {}, {}, false};
    in >> change.name >> change.window >> change.specialAiSelected;
    return in.status() == QDataStream::Ok ? std::optional(change) : std::nullopt;
}

// Makes one change. Touches nothing but the file, so it may run on a worker.
void applyKeptChange(const QString& path, const QByteArray& bytes, Holding& holding) {
    if (const std::optional<MemoryChange> change = activationIn(bytes, path)) {
        applyActivation(holding.memory, *change);
        if (change->specialAiSelected && !holding.selection.contains(AiProviderStore::kSpecialAiName))
            holding.selection.append(AiProviderStore::kSpecialAiName);
        if (!holding.lastUsed || holding.lastUsed->isEmpty())
            holding.lastUsed = change->name;
        return;
    }
    QDataStream in(bytes);
    quint8 kind = 0;
    QStringList names;
    in >> kind >> names;
    if (kind != quint8(KeptChange::Selection) || in.status() != QDataStream::Ok)
        return;
    holding.selection.clear();
    for (const QString& name : names)
        if (isListed(holding.providers, name) && !holding.selection.contains(name))
            holding.selection.append(name);
    if (!holding.lastUsed || holding.lastUsed->isEmpty())
        holding.lastUsed =
            holding.selection.isEmpty() ? QStringLiteral("ChatGPT") : holding.selection.first();
}

// The activations of this process that are not in the file yet, taken before the file is read: a
// change that a worker writes and forgets meanwhile is then in one or the other. The queued ones are
// taken first, as a worker keeps a change it could not write before it forgets it.
QList<MemoryChange> unwrittenActivations(const QString& path) {
    QList<MemoryChange> changes = queuedMemory().of(path);
    QList<MemoryChange> kept;
    for (const QByteArray& bytes :
         platform::sharedFileChangesKept(platform::SharedFile(path, office::kMaxPackageSize), kKeptKind))
        if (const std::optional<MemoryChange> change = activationIn(bytes, path))
            kept.append(*change);
    return kept + changes;
}

// The remembered windows go over what the file holds; the count stays the file's.
ProviderMemoryList showingUnwritten(ProviderMemoryList memory, const QList<MemoryChange>& changes) {
    for (const MemoryChange& change : changes) {
        ProviderWindowMemory& entry = entryOf(memory, change.name);
        if (!entry.contains(AiProviderStore::kMemorySuccessCount))
            entry.insert(AiProviderStore::kMemorySuccessCount, QString());
        entry.insert(change.window);
    }
    return memory;
}

// One change of the workbook under its lock, kept when another window holds it past the bound.
// What sits in the way of the lock is thrown as a FileSystemError in the user's words.
void writeKeeping(const QString& path, const QByteArray& change, platform::Clock& clock) {
    platform::SharedFile file(path, office::kMaxPackageSize, clock);
    rewriteSharedFileKeeping<Holding>(
        file, kKeptKind, change, workbookFormat(path),
        [path](Holding& holding, const QByteArray& kept) { applyKeptChange(path, kept, holding); });
}

// Any window that reads the workbook writes the changes another window kept behind a lock now free.
[[maybe_unused]] const bool kKeptWriterRegistered =
    registerKeptMerge(kKeptKind, office::kMaxPackageSize, [](const QString& path) {
        return keptRewrite<Holding>(workbookFormat(path), [path](Holding& holding, const QByteArray& kept) {
            applyKeptChange(path, kept, holding);
        });
    });

// Counts the activation (and those kept unwritten before) into the workbook.
void writeMemoryAt(const MemoryChange& change, platform::Clock& clock) {
    writeKeeping(change.path, keptActivation(change), clock);
    tellWorkbookSave(change.path, std::nullopt);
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

QString AiProviderStore::fileKey() {
    try {
        return file().value_or(QString());
    } catch (const std::exception&) {
        return {};
    }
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
        update(*path, *m_clock, [](const Holding& holding) { return !holding.workbook; });
        preferences.setBool(kDefaultAppliedKey, true);
        return;
    }
    if (preferences.getBool(kDefaultAppliedKey).value_or(false))
        return;
    throwUnlessOk(
        platform::SharedFile(*path, office::kMaxPackageSize, *m_clock).update(repairChatGptOnlyDefault));
    preferences.setBool(kDefaultAppliedKey, true);
}

QList<AiProvider> AiProviderStore::readAll() {
    ensureWorkbook();
    const QString path = fileKey();
    if (path.isEmpty())
        return builtInsAndLegacy();
    try {
        return readProvidersOrThrow(workbookAt(path));
    } catch (const std::exception& error) {
        // Said, not papered over with the defaults: a caller that wrote those back would
        // replace the user's providers.
        qWarning().noquote() << "AI providers: could not read" << QDir::toNativeSeparators(path) << "-"
                             << error.what();
        throw FileSystemError(kUnreadableMessage);
    }
}

QStringList AiProviderStore::readSelectedProviderNames() {
    QStringList names = selectionIn(readableWorkbookAt(fileKey()));
    if (AppPreferences::instance().getBool(kSpecialAiSelectedKey).value_or(false) &&
        !names.contains(kSpecialAiName))
        names.append(kSpecialAiName);
    return names;
}

void AiProviderStore::setSelectedProviderNames(const QStringList& names) {
    ensureWorkbook();
    if (const auto path = file())
        writeKeeping(*path, keptSelection(names), *m_clock);
    AppPreferences::instance().setBool(kSpecialAiSelectedKey, names.contains(kSpecialAiName));
}

std::optional<QString> AiProviderStore::readLastProviderName() {
    return lastUsedIn(readableWorkbookAt(fileKey()));
}

void AiProviderStore::setLastProviderName(const QString& name) {
    ensureWorkbook();
    const auto path = file();
    if (!path)
        return;
    const bool specialAiSelected = AppPreferences::instance().getBool(kSpecialAiSelectedKey).value_or(false);
    update(*path, *m_clock, [&](Holding& holding) {
        if (!isListed(holding.providers, name))
            return false;
        holding.lastUsed = name;
        if (specialAiSelected && !holding.selection.contains(kSpecialAiName))
            holding.selection.append(kSpecialAiName);
        return true;
    });
}

ProviderMemoryList AiProviderStore::readAllMemory() {
    const QString path = fileKey();
    if (path.isEmpty())
        return {};
    const QList<MemoryChange> unwritten = unwrittenActivations(path);
    return showingUnwritten(memoryIn(readableWorkbookAt(path)), unwritten);
}

std::optional<ProviderWindowMemory> AiProviderStore::readMemory(const QString& name) {
    return findMemory(readAllMemory(), name);
}

void AiProviderStore::readMemoryAhead() {
    const std::optional<QString> path = file();
    if (!path)
        return;
    // Whether another window changed it is looked at in the queue too: the cache reads the sheet
    // again only then, and the asking thread (a window's) never even looks at the file's stamp.
    queueFileWork(*path, FileWork::OnWorkerThread, [path = *path] { memoryIn(readableWorkbookAt(path)); });
}

std::optional<ProviderWindowMemory> AiProviderStore::rememberedWindow(const QString& name) {
    const std::optional<QString> path = file();
    if (!path)
        return std::nullopt;
    readMemoryAhead();
    const QList<MemoryChange> unwritten = unwrittenActivations(*path);
    const std::shared_ptr<const CachedWorkbook> kept =
        sharedFileCache<CachedWorkbook>(platform::canonicalSharedPath(*path)).kept();
    return findMemory(showingUnwritten(kept ? memoryIn(*kept) : ProviderMemoryList{}, unwritten), name);
}

namespace {

MemoryChange activationAt(const QString& path, platform::Clock& clock, const QString& name,
                          const QString& automationId, const QString& browser, const QString& tabIndex,
                          const QString& title, const QString& windowHandle) {
    return MemoryChange{
        path,
        name,
        {
            {AiProviderStore::kMemoryBrowser, browser},
            {AiProviderStore::kMemoryTitle, title},
            {AiProviderStore::kMemoryUpdated, VexaHomeService::formatLocalTimestamp(clock.now())},
            {AiProviderStore::kMemoryAutomationId, automationId},
            {AiProviderStore::kMemoryWindowHandle, windowHandle},
            {AiProviderStore::kMemoryTabIndex, tabIndex},
        },
        AppPreferences::instance().getBool(AiProviderStore::kSpecialAiSelectedKey).value_or(false)};
}

}  // namespace

void AiProviderStore::recordMemory(const QString& name, const QString& automationId, const QString& browser,
                                   const QString& tabIndex, const QString& title,
                                   const QString& windowHandle) {
    ensureWorkbook();
    if (const auto path = file())
        writeMemoryAt(
            activationAt(*path, *m_clock, name, automationId, browser, tabIndex, title, windowHandle),
            *m_clock);
}

void AiProviderStore::queueMemory(const QString& name, const QString& automationId, const QString& browser,
                                  const QString& tabIndex, const QString& title,
                                  const QString& windowHandle) {
    const auto path = file();
    if (!path)
        return;
    const MemoryChange change =
        activationAt(*path, *m_clock, name, automationId, browser, tabIndex, title, windowHandle);
    const quint64 id = queuedMemory().add(change);
    // The job holds the preferences it was queued with: they may be let go while it runs.
    queueFileWork(change.path, FileWork::OnWorkerThread,
                  [change, id, home = m_home, preferences = AppPreferences::shared()] {
                      Q_UNUSED(preferences);
                      try {
                          // On the program's clock: a screen's clock (a test's manual one) is its own
                          // thread's.
                          AiProviderStore(home, platform::SystemClock::instance()).ensureWorkbook();
                          writeMemoryAt(change, platform::SystemClock::instance());
                      } catch (const std::exception& error) {
                          // Kept, and written with the workbook's next write; the user hears of it once.
                          platform::keepSharedFileChange(
                              platform::SharedFile(change.path, office::kMaxPackageSize), kKeptKind,
                              keptActivation(change));
                          tellWorkbookSave(change.path, serviceErrorText(error));
                          qWarning().noquote() << "AI providers: the window memory waits for the next write -"
                                               << serviceErrorText(error);
                      }
                      // Written or kept: either way no later write of this window counts it again.
                      queuedMemory().remove(id);
                  });
}

}  // namespace vexa::app
