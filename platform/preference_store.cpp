#include "platform/preference_store.h"

#include "platform/atomic_file.h"
#include "platform/shared_file.h"
#include "platform/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace vexa::platform {

namespace {

constexpr int kFormatVersion = 1;

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");
const QString kVersion = QStringLiteral("version");
const QString kValues = QStringLiteral("values");
const QString kString = QStringLiteral("string");
const QString kBool = QStringLiteral("bool");
const QString kInt = QStringLiteral("int");
const QString kDouble = QStringLiteral("double");
const QString kStringList = QStringLiteral("stringList");
const QString kNaN = QStringLiteral("NaN");
const QString kInfinity = QStringLiteral("Infinity");
const QString kMinusInfinity = QStringLiteral("-Infinity");
const QString kMinusZero = QStringLiteral("-0");

std::optional<qint64> decodeInt(const QJsonValue& value) {
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok, 10);
        return ok ? std::optional(number) : std::nullopt;
    }
    if (value.isDouble()) {
        // toInteger answers the default for anything that is not a whole qint64.
        const qint64 a = value.toInteger(0);
        const qint64 b = value.toInteger(1);
        return a == b ? std::optional(a) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> decodeDouble(const QJsonValue& value) {
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text == kNaN)
        return std::numeric_limits<double>::quiet_NaN();
    if (text == kInfinity)
        return std::numeric_limits<double>::infinity();
    if (text == kMinusInfinity)
        return -std::numeric_limits<double>::infinity();
    if (text == kMinusZero)
        return -0.0;
    return std::nullopt;
}

std::optional<PreferenceValue> decodeEntry(const QJsonValue& entry) {
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QString type = object.value(kType).toString();
    const QJsonValue value = object.value(kValue);
    if (type == kString) {
        if (value.isString())
            return PreferenceValue(value.toString());
    } else if (type == kBool) {
        if (value.isBool())
            return PreferenceValue(value.toBool());
    } else if (type == kInt) {
        if (const auto number = decodeInt(value))
            return PreferenceValue(*number);
    } else if (type == kDouble) {
        if (const auto number = decodeDouble(value))
            return PreferenceValue(*number);
    } else if (type == kStringList) {
        if (!value.isArray())
            return std::nullopt;
        QStringList list;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return PreferenceValue(list);
    }
    return std::nullopt;
}

QJsonValue encodeDouble(double number) {
    if (std::isnan(number))
        return kNaN;
    if (std::isinf(number))
        return number > 0 ? kInfinity : kMinusInfinity;
    if (number == 0 && std::signbit(number))
        return kMinusZero;
    return number;
}

QJsonObject encodeEntry(const PreferenceValue& value) {
    struct Encoder {
        QJsonObject operator()(const QString& v) const { return {{kType, kString}, {kValue, v}}; }
        QJsonObject operator()(bool v) const { return {{kType, kBool}, {kValue, v}}; }
        QJsonObject operator()(qint64 v) const { return {{kType, kInt}, {kValue, QString::number(v)}}; }
        QJsonObject operator()(double v) const { return {{kType, kDouble}, {kValue, encodeDouble(v)}}; }
        QJsonObject operator()(const QStringList& v) const {
            return {{kType, kStringList}, {kValue, QJsonArray::fromStringList(v)}};
        }
    };
    return std::visit(Encoder{}, value);
}

// Ends the JSON string that starts at `i` (a quote); -1 when it does not end on its line.
qsizetype stringEnd(const QByteArray& bytes, qsizetype i) {
    for (qsizetype j = i + 1; j < bytes.size(); ++j) {
        const char c = bytes[j];
        if (c == '\\')
            ++j;
        else if (c == '"')
            return j + 1;
        else if (c == '\n')
            return -1;
    }
    return -1;
}

qsizetype skipSpace(const QByteArray& bytes, qsizetype i) {
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i;
}

// The end of an entry object `{"type": ..., "value": ...}` that starts at `i`, or -1. An entry
// holds at most one array and no further object, which keeps a scan that starts in the wrong
// place short.
qsizetype entryObjectEnd(const QByteArray& bytes, qsizetype i) {
    bool inArray = false;
    for (qsizetype j = i + 1; j < bytes.size(); ++j) {
        const char c = bytes[j];
        if (c == '"') {
            const qsizetype end = stringEnd(bytes, j);
            if (end < 0)
                return -1;
            j = end - 1;
        } else if (c == '{') {
            return -1;
        } else if (c == '[') {
            if (inArray)
                return -1;
            inArray = true;
        } else if (c == ']') {
            if (!inArray)
                return -1;
            inArray = false;
        } else if (c == '}') {
            return inArray ? -1 : j + 1;
        }
    }
    return -1;
}

// For a file that is not valid JSON: every `"key": {entry}` that still reads on its own, so a
// damaged byte loses only the entry it sits in, and a file cut short keeps what came before
// the cut. A partly damaged entry is dropped, never shortened.
QJsonObject salvageEntries(const QByteArray& bytes) {
    QJsonObject entries;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '"')
            continue;
        const qsizetype keyEnd = stringEnd(bytes, i);
        if (keyEnd < 0)
            continue;
        const qsizetype colon = skipSpace(bytes, keyEnd);
        if (colon >= bytes.size() || bytes[colon] != ':')
            continue;
        const qsizetype open = skipSpace(bytes, colon + 1);
        if (open >= bytes.size() || bytes[open] != '{')
            continue;
        const qsizetype end = entryObjectEnd(bytes, open);
        if (end < 0)
            continue;
        QJsonParseError error{};
        const QJsonDocument member = QJsonDocument::fromJson('{' + bytes.mid(i, end - i) + '}', &error);
        const QJsonObject object = member.object();
        if (error.error != QJsonParseError::NoError || object.size() != 1)
            continue;
        if (!object.begin().value().toObject().value(kType).isString())
            continue;
        entries.insert(object.begin().key(), object.begin().value());
        i = end - 1;
    }
    return entries;
}

// Equal as stored: a double bit for bit, so -0 differs from 0 and NaN equals NaN.
bool sameValue(const PreferenceValue& a, const PreferenceValue& b) {
    const double* x = std::get_if<double>(&a);
    const double* y = std::get_if<double>(&b);
    if (x && y)
        return std::bit_cast<quint64>(*x) == std::bit_cast<quint64>(*y) || (std::isnan(*x) && std::isnan(*y));
    return a == b;
}

bool sameChange(const std::optional<PreferenceValue>& a, const std::optional<PreferenceValue>& b) {
    return a && b ? sameValue(*a, *b) : a.has_value() == b.has_value();
}

bool sameValues(const PreferenceMap& a, const PreferenceMap& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && sameValue(x.second, y.second);
    });
}

template <typename T> std::optional<T> typed(const std::optional<PreferenceValue>& value) {
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
}

}  // namespace

PreferenceStore::PreferenceStore() : PreferenceStore(defaultFilePath()) {}

PreferenceStore::PreferenceStore(QString filePath, Clock& clock)
    : m_filePath(std::move(filePath)), m_clock(clock), m_file(m_filePath, kMaxFileSize, clock),
      m_handle(std::make_shared<FlushHandle>()) {
    m_handle->store = this;
    reload();
}

PreferenceStore::~PreferenceStore() {
    {
        const std::lock_guard guard(m_handle->mutex);
        m_handle->store = nullptr;
    }
    bool unsaved = false;
    {
        const std::lock_guard guard(m_mutex);
        unsaved = m_lastSerial > m_keptSerial && !m_pending.empty();
    }
    // A store goes as its process ends: what no file write took yet has no later chance, unless the
    // shared file keeps it beside the file. A process told to end must end: the wait is short, and
    // behind changes already kept there is none (the new ones are kept after them).
    if (unsaved)
        syncWithin(kDestroyWait);
}

void PreferenceStore::setWriteScheduler(WriteScheduler scheduler) {
    bool unsaved = false;
    {
        const std::lock_guard guard(m_mutex);
        m_scheduler = std::move(scheduler);
        unsaved = !m_pending.empty() || m_repairWanted;
    }
    if (unsaved)
        requestFlush();
}

QString PreferenceStore::defaultFilePath() {
    return QDir(StandardFolders::roamingAppData()).filePath(QStringLiteral("VexaAI/preferences.json"));
}

std::optional<PreferenceValue> PreferenceStore::value(const QString& key) const {
    std::lock_guard guard(m_mutex);
    return viewValue(key);
}

std::optional<QString> PreferenceStore::getString(const QString& key) const {
    return typed<QString>(value(key));
}
std::optional<bool> PreferenceStore::getBool(const QString& key) const { return typed<bool>(value(key)); }
std::optional<qint64> PreferenceStore::getInt(const QString& key) const { return typed<qint64>(value(key)); }

std::optional<double> PreferenceStore::getDouble(const QString& key) const {
    const auto stored = value(key);
    if (const auto whole = typed<qint64>(stored))
        return static_cast<double>(*whole);
    return typed<double>(stored);
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
    return typed<QStringList>(value(key));
}

bool PreferenceStore::containsKey(const QString& key) const {
    std::lock_guard guard(m_mutex);
    return m_values.count(key) != 0;
}

QStringList PreferenceStore::keys() const {
    std::lock_guard guard(m_mutex);
    QStringList result;
    result.reserve(static_cast<qsizetype>(m_values.size()));
    for (const auto& entry : m_values)
        result.append(entry.first);
    return result;
}

bool PreferenceStore::sync() { return syncWithin(std::chrono::milliseconds(-1)); }

bool PreferenceStore::syncWithin(std::chrono::milliseconds bound) {
    std::unique_lock fileGuard(m_fileMutex, std::defer_lock);
    const auto start = std::chrono::steady_clock::now();
    if (bound.count() < 0)
        fileGuard.lock();
    else if (!fileGuard.try_lock_for(bound))
        return false;  // the running work still has the changes it took, and saves them itself
    if (bound.count() < 0) {
        flush();
    } else {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const int left = int(std::max<qint64>(0, (bound - spent).count()));
        flush(nullptr, {}, false, left, left);
    }
    const std::lock_guard guard(m_mutex);
    return m_pending.empty();
}

bool PreferenceStore::setValue(const QString& key, const PreferenceValue& value) { return write(key, value); }

bool PreferenceStore::remove(const QString& key) { return write(key, std::nullopt); }

bool PreferenceStore::reload() {
    const std::optional<Refresh> refresh = reloadUnlessWriting();
    return !refresh || *refresh != Refresh::Failed;
}

bool PreferenceStore::reloadIfChanged() {
    const std::optional<Refresh> refresh = reloadUnlessWriting();
    return refresh == Refresh::Read;
}

void PreferenceStore::refreshIfChanged() {
    bool deferred = false;
    {
        const std::lock_guard guard(m_mutex);
        deferred = static_cast<bool>(m_scheduler);
        // Even the look at the file's stamp is the scheduler's work: a stat of a file on a hung
        // share waits as long as a read, and the asking thread is a window's GUI thread.
        if (deferred)
            m_refreshWanted = true;
    }
    if (deferred)
        requestFlush();
    else
        reloadIfChanged();
}

bool PreferenceStore::reloadCurrent(std::chrono::milliseconds bound) {
    // Queued file work of this store holds the file while it saves; its end leaves the view as
    // the file it wrote, and a read after it sees what other windows wrote since.
    const std::unique_lock fileGuard(m_fileMutex, bound);
    if (!fileGuard.owns_lock())
        return false;
    if (reloadLocked() == Refresh::Failed)
        return false;
    bool repair = false;
    {
        const std::lock_guard guard(m_mutex);
        repair = m_repairWanted;
    }
    if (repair)
        flush();
    return true;
}

std::optional<PreferenceStore::Refresh> PreferenceStore::reloadUnlessWriting() {
    bool deferred = false;
    {
        const std::lock_guard guard(m_mutex);
        deferred = static_cast<bool>(m_scheduler);
    }
    std::unique_lock fileGuard(m_fileMutex, std::defer_lock);
    if (!deferred)
        fileGuard.lock();
    else if (!fileGuard.try_lock())
        return std::nullopt;  // a write is at the file: its end brings the view up to date
    const Refresh refresh = reloadLocked();
    bool repair = false;
    {
        const std::lock_guard guard(m_mutex);
        repair = m_repairWanted;
    }
    if (repair) {
        if (deferred) {
            fileGuard.unlock();
            requestFlush();
        } else {
            flush();
        }
    }
    return refresh;
}

PreferenceStore::Refresh PreferenceStore::reloadLocked() {
    // Readers take no lock: the file is only ever replaced whole, by rename. A file that could not
    // be read is said again on each reload, from the cache while it stays as it is.
    const std::optional<FileStamp> version = m_file.stamp();
    if (!m_cache.changedSince(m_file) && m_fileValues && !m_fileValues->failure)
        return Refresh::Unchanged;  // the view is already the file plus what waits to be saved
    // Read where the view is asked for (the window's own sync turn reads only a changed file, as
    // queued work).
    const FileContent content = m_file.read();
    auto decoded = std::make_shared<FileValues>();
    if (content.ok())
        decoded->values = parse(content.bytes, &decoded->complete);
    else if (content.status != FileContent::Status::Missing)
        decoded->failure = content.reason;
    decoded->bytes = content.bytes;
    const std::shared_ptr<const FileValues> read = decoded;
    if (m_file.stamp() == version)
        m_cache.put(version, read);
    if (read->failure) {
        const std::lock_guard guard(m_mutex);
        m_readFailure = read->failure;
        return Refresh::Failed;
    }
    // A damaged file is put aside and replaced by what could be read at once: waiting for the
    // next write would leave other windows reading the damage, and a copy made later could
    // already hold a later damage. Tried once per damaged content, so a file that cannot be
    // replaced is not copied again on every reload.
    const bool repair = !read->complete && read->bytes != m_backedUpBytes;
    if (repair)
        backupDamagedFile(read->bytes);
    m_fileValues = read;
    const std::lock_guard guard(m_mutex);
    rebuildView(read, version);
    if (repair)
        m_repairWanted = true;
    return Refresh::Read;
}

void PreferenceStore::rebuildView(const std::shared_ptr<const FileValues>& file,
                                  const std::optional<FileStamp>& version) {
    m_values = file ? file->values : PreferenceMap();
    for (const auto& [key, pending] : m_pending)
        apply(m_values, key, pending.change);
    m_viewKnown = file && file->complete && !file->failure;
    m_viewVersion = version;
}

std::optional<QString> PreferenceStore::takeReadFailure() {
    std::lock_guard guard(m_mutex);
    return std::exchange(m_readFailure, std::nullopt);
}

std::optional<QString> PreferenceStore::takeWriteFailure() { return m_writeFailure.take(); }

std::optional<QString> PreferenceStore::writeFailure() const { return m_writeFailure.message(); }

bool PreferenceStore::lastWriteFailed() const { return m_writeFailure.failing(); }

std::optional<QString> PreferenceStore::takeDamagedFileCopy() {
    std::lock_guard guard(m_mutex);
    return std::exchange(m_damagedFileCopy, std::nullopt);
}

void PreferenceStore::apply(PreferenceMap& values, const QString& key, const Change& change) {
    if (change)
        values.insert_or_assign(key, *change);
    else
        values.erase(key);
}

bool PreferenceStore::write(const QString& key, Change change) {
    bool deferred = false;
    bool answer = true;
    {
        const std::lock_guard guard(m_mutex);
        // The view is the file while nothing waits and the file is the one it was made from: a
        // value it already holds needs no lock and no read. A window saves where it is every
        // second, and mostly it has not moved.
        deferred = static_cast<bool>(m_scheduler);
        bool unconfirmed = false;
        if (m_pending.empty() && m_viewKnown && sameChange(viewValue(key), change)) {
            // With a write scheduler the file is not looked at here: the queued work writes the
            // value only when the file is no longer the one the view was made from.
            if (!deferred && m_file.stamp() == m_viewVersion)
                return true;
            unconfirmed = deferred;
        }
        if (unconfirmed) {
            m_unconfirmed.insert_or_assign(key, Unconfirmed{change, m_viewVersion});
        } else {
            m_unconfirmed.erase(key);
            m_pending.insert_or_assign(key, PendingChange{change, ++m_lastSerial});
            apply(m_values, key, change);
            answer = !m_writeFailure.failing();
        }
    }
    if (deferred) {
        requestFlush();
        return answer;
    }
    const std::lock_guard fileGuard(m_fileMutex);
    return flush();
}

bool PreferenceStore::update(const QString& key, const Transform& transform) {
    const std::lock_guard fileGuard(m_fileMutex);
    return flush(&transform, key);
}

bool PreferenceStore::removeIfUnchanged(const QString& key) {
    const std::optional<PreferenceValue> seen = value(key);
    if (!seen)
        return true;
    return update(key, [seen](const std::optional<PreferenceValue>& stored) {
        return stored == seen ? std::nullopt : stored;
    });
}

void PreferenceStore::requestFlush() {
    WriteScheduler scheduler;
    {
        const std::lock_guard guard(m_mutex);
        // One file write at a time is enough: the one queued takes every change made until it runs.
        if (!m_scheduler || m_flushQueued)
            return;
        m_flushQueued = true;
        scheduler = m_scheduler;
    }
    scheduler([handle = m_handle] {
        const std::lock_guard guard(handle->mutex);
        if (handle->store)
            handle->store->runQueuedFlush();
    });
}

void PreferenceStore::runQueuedFlush() {
    const std::lock_guard fileGuard(m_fileMutex);
    flush(nullptr, {}, true);
    bool refresh = false;
    {
        const std::lock_guard guard(m_mutex);
        refresh = std::exchange(m_refreshWanted, false);
    }
    if (!refresh || reloadLocked() != Refresh::Read)
        return;
    bool repair = false;
    {
        const std::lock_guard guard(m_mutex);
        repair = m_repairWanted;
    }
    if (repair)
        flush();
}

namespace {

// A change kept beside the file behind another window's lock: each key with its entry, or null
// for a key removed.
QByteArray encodeKept(const std::map<QString, std::optional<PreferenceValue>>& changes) {
    QJsonObject object;
    for (const auto& [key, change] : changes)
        object.insert(key, change ? QJsonValue(encodeEntry(*change)) : QJsonValue());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void applyKept(PreferenceMap& values, const QByteArray& bytes) {
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isNull())
            values.erase(it.key());
        else if (std::optional<PreferenceValue> value = decodeEntry(it.value()))
            values.insert_or_assign(it.key(), std::move(*value));
    }
}

const QString kKeptKind = QStringLiteral("preferences");

// Any window that reads the preferences writes the changes another window kept behind a lock now
// free. A file that does not read whole is left for its store, which repairs it first.
[[maybe_unused]] const bool kKeptWriterRegistered = registerKeptChangesWriter(
    kKeptKind, PreferenceStore::kMaxFileSize, [](const QString& path, const QList<QByteArray>& changes) {
        const SharedFileResult written =
            SharedFile(path, PreferenceStore::kMaxFileSize).updateHeld([&](const FileContent& current) {
                bool complete = true;
                PreferenceMap values =
                    current.ok() ? PreferenceStore::parse(current.bytes, &complete) : PreferenceMap();
                if (!complete)
                    throw std::runtime_error("the preferences do not read whole");
                for (const QByteArray& change : changes)
                    applyKept(values, change);
                return SharedFile::Change::replace(PreferenceStore::serialize(values));
            });
        if (!written.ok())
            throw std::runtime_error(written.message.toStdString());
    });

// Thrown out of a merge to write nothing, with the kept changes left for the next write.
struct MergeRefused {
    QString message;
};

}  // namespace

void PreferenceStore::confirmUnchangedWrites() {
    std::map<QString, Unconfirmed> unconfirmed;
    {
        const std::lock_guard guard(m_mutex);
        unconfirmed.swap(m_unconfirmed);
    }
    if (unconfirmed.empty())
        return;
    const std::optional<FileStamp> now = m_file.stamp();
    for (const auto& [key, write] : unconfirmed) {
        if (now == write.version)
            continue;
        const std::lock_guard guard(m_mutex);
        // A later write of the key stands.
        if (m_pending.count(key))
            continue;
        m_pending.insert_or_assign(key, PendingChange{write.change, ++m_lastSerial});
        apply(m_values, key, write.change);
    }
}

bool PreferenceStore::flush(const Transform* transform, const QString& transformKey, bool queued, int waitMs,
                            int boundMs) {
    confirmUnchangedWrites();
    // Handed to the shared file now, and kept by it behind a hung holder: the changes not kept yet.
    Pending handed;
    std::map<QString, std::optional<PreferenceValue>> kept;
    // A store given no write scheduler writes where it is called because a test asked for it: the
    // program's store has its writes queued.
    std::unique_ptr<QueuedFileWorkHere> onCallerThread;
    {
        const std::lock_guard guard(m_mutex);
        if (m_pending.empty() && !m_repairWanted && !transform && !m_file.keepsChanges(kKeptKind)) {
            if (queued)
                m_flushQueued = false;
            return true;
        }
        if (!m_scheduler)
            onCallerThread.reset(new QueuedFileWorkHere);
        for (const auto& [key, change] : m_pending)
            if (change.serial > m_keptSerial) {
                handed.insert_or_assign(key, change);
                kept.insert_or_assign(key, change.change);
            }
    }
    Pending taken = handed;
    std::shared_ptr<const FileValues> written;
    const auto merge = [&](const FileContent& current, const QList<QByteArray>& changes) {
        // The file is always read here, as a stamp alone can miss another writer, but parsed again
        // only when its bytes changed.
        auto decoded = std::make_shared<FileValues>();
        decoded->bytes = current.bytes;
        if (m_fileValues && !m_fileValues->failure && current.ok() && current.bytes == m_fileValues->bytes)
            *decoded = *m_fileValues;
        else if (current.ok())
            decoded->values = parse(current.bytes, &decoded->complete);
        if (!decoded->complete && !backupDamagedFile(decoded->bytes))
            throw MergeRefused{
                QStringLiteral("Could not keep a copy of the damaged %1, so it was not replaced.")
                    .arg(QDir::toNativeSeparators(m_filePath))};
        PreferenceMap merged = decoded->values;
        for (const QByteArray& change : changes)
            applyKept(merged, change);
        {
            // Taken only now: every change made while this write waited for the lock goes with it.
            const std::lock_guard guard(m_mutex);
            for (const auto& [key, change] : m_pending) {
                const auto it = handed.find(key);
                if (change.serial > m_keptSerial &&
                    (it == handed.end() || it->second.serial != change.serial)) {
                    taken.insert_or_assign(key, change);
                    apply(merged, key, change.change);
                }
            }
            if (queued)
                m_flushQueued = false;
        }
        if (transform) {
            const auto now = merged.find(transformKey);
            apply(merged, transformKey,
                  (*transform)(now == merged.end() ? std::nullopt : std::optional(now->second)));
        }
        // A write that changes nothing leaves a sound file as it is.
        if (current.ok() && decoded->complete && sameValues(merged, decoded->values)) {
            written = decoded;
            return SharedFile::Change::keep();
        }
        auto result = std::make_shared<FileValues>();
        result->bytes = serialize(merged);
        result->values = std::move(merged);
        written = result;
        return SharedFile::Change::replace(result->bytes);
    };

    SharedFileResult result;
    try {
        result =
            m_file.updateKeeping(kKeptKind, handed.empty() ? std::nullopt : std::optional(encodeKept(kept)),
                                 merge, waitMs, boundMs);
    } catch (const MergeRefused& refused) {
        result = {SharedFileResult::Status::WriteFailed, refused.message, std::nullopt};
    }
    const std::lock_guard guard(m_mutex);
    if (queued)
        m_flushQueued = false;
    if (result.status == SharedFileResult::Status::Kept) {
        // The shared file writes them with the next write of the preferences, in any window; the
        // view keeps showing them meanwhile. A transform is made under the lock only: not made.
        for (const auto& [key, change] : handed)
            m_keptSerial = std::max(m_keptSerial, change.serial);
        if (transform)
            m_writeFailure.failed(result.message);
        return !transform;
    }
    if (!result.ok()) {
        m_writeFailure.failed(result.message);
        return false;
    }
    // The file as just written or found unchanged, for the stamp the write left.
    if (!written)
        written = m_fileValues;
    m_cache.put(result.stamp, written);
    m_fileValues = written;
    // Only what this write saved: a change made meanwhile waits for the next one. What the shared
    // file kept was written first.
    std::erase_if(m_pending, [&](const auto& entry) {
        const auto it = taken.find(entry.first);
        return entry.second.serial <= m_keptSerial ||
               (it != taken.end() && it->second.serial == entry.second.serial);
    });
    m_repairWanted = false;
    m_writeFailure.succeeded();
    rebuildView(written, result.stamp);
    return true;
}

std::optional<PreferenceValue> PreferenceStore::viewValue(const QString& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool PreferenceStore::backupDamagedFile(const QByteArray& bytes) {
    if (bytes == m_backedUpBytes)
        return true;
    const QString stamp = m_clock.now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString base = m_filePath + QStringLiteral(".corrupt-") + stamp;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString target = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (!m_file.keepCopyAs(target, bytes).isEmpty()) {
            if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
                continue;
            return false;
        }
        m_backedUpBytes = bytes;
        const std::lock_guard guard(m_mutex);
        m_damagedFileCopy = target;
        return true;
    }
    return false;
}

PreferenceMap PreferenceStore::parse(const QByteArray& bytes, bool* complete) {
    bool whole = true;
    PreferenceMap result;
    if (!bytes.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        const QJsonObject root = document.object();
        QJsonValue values = root.value(kValues);
        if (error.error != QJsonParseError::NoError) {
            whole = false;
            values = salvageEntries(bytes);
        } else if (!values.isObject() || root.value(kVersion).toInt(-1) != kFormatVersion) {
            whole = false;
        }
        const QJsonObject entries = values.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (auto value = decodeEntry(it.value()))
                result.insert_or_assign(it.key(), std::move(*value));
            else
                whole = false;
        }
    }
    if (complete)
        *complete = whole;
    return result;
}

QByteArray PreferenceStore::serialize(const PreferenceMap& values) {
    QJsonObject entries;
    for (const auto& [key, value] : values)
        entries.insert(key, encodeEntry(value));
    const QJsonObject root{{kVersion, kFormatVersion}, {kValues, entries}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace vexa::platform
