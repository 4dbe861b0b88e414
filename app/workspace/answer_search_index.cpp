#include "app/workspace/answer_search_index.h"

#include "app/workspace/answer_search_handover.h"

#include "app/kit/service_error.h"
#include "platform/atomic_file.h"
#include "platform/shared_file.h"
#include "platform/shared_file_write.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <deque>
#include <future>
#include <numeric>
#include <stdexcept>
#include <variant>

namespace vexa::app {

struct AnswerSearchIndex::HitQuery {
    QByteArray sql;
    QList<std::variant<QString, qint64>> values;
    // Whether the last two values before the limit are a range of rows.
    bool ranges = false;
    // Whether the rows are only (id, score), their details looked up for the best ones after.
    bool bare = false;
    // The filters' conditions on the documents (d) and their sources (s), and their values, which
    // follow the words' in `values`.
    QByteArray narrowing;
    qsizetype narrowingValues = 0;
};

namespace {

const QString kSchemaVersion = QStringLiteral("6");
// How long a write waits for another process's write to end.
constexpr int kBusyTimeoutMs = 5000;

// What SQLite answered, with its code: a damaged file and a full disk are told apart by it.
class SqlError : public std::runtime_error {
public:
    SqlError(int code, const QString& message) : std::runtime_error(message.toStdString()), m_code(code) {}
    int code() const { return m_code; }
    // The file is not a sound index: it is built again.
    bool damaged() const {
        const int primary = m_code & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_CANTOPEN ||
               primary == SQLITE_SCHEMA;
    }

private:
    int m_code;
};

// The kept texts are stored compressed: the index stays smaller than the text it covers.
QByteArray packed(const QString& text) { return qCompress(text.toUtf8(), 1); }

QString unpacked(const char* bytes, int size) {
    return bytes && size > 0 ? QString::fromUtf8(qUncompress(reinterpret_cast<const uchar*>(bytes), size))
                             : QString();
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); rc != SQLITE_OK)
            throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(m_stmt, ++m_bound, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(const QByteArray& bytes) {
        check(sqlite3_bind_blob(m_stmt, ++m_bound, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(qint64 value) {
        check(sqlite3_bind_int64(m_stmt, ++m_bound, value));
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_bound = 0;
    }
    QString text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    sqlite3_stmt* handle() const { return m_stmt; }
    QByteArray blob(int column) const {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    }
    // A kept text, stored packed.
    QString keptText(int column) const {
        return unpacked(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                        sqlite3_column_bytes(m_stmt, column));
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK)
            throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_bound = 0;
};

void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw SqlError(rc, message);
    }
}

// texts.text: the kept text, packed, apart from the rows a ranking reads. Scripts without spaces are
// in the words' table too, a character a word (see search_text::indexedText()).
const char* const kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE sources(id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, project TEXT NOT NULL,
                     folder TEXT NOT NULL, type INTEGER NOT NULL, stamp TEXT, problem TEXT);
CREATE TABLE docs(id INTEGER PRIMARY KEY, source INTEGER NOT NULL, key TEXT NOT NULL, hash INTEGER NOT NULL,
                  kind INTEGER NOT NULL, turn INTEGER NOT NULL, ai TEXT NOT NULL, at INTEGER NOT NULL,
                  outcome INTEGER NOT NULL DEFAULT 0);
CREATE TABLE texts(id INTEGER PRIMARY KEY, text BLOB NOT NULL);
CREATE INDEX docs_source ON docs(source);
CREATE INDEX docs_ai ON docs(ai);
CREATE INDEX docs_at ON docs(at);
CREATE VIRTUAL TABLE words USING fts5(text, content='', tokenize='unicode61 remove_diacritics 2');
)sql";

// The stamp as the index keeps it: its five numbers, compared as a whole.
QString stampText(const std::optional<platform::FileStamp>& stamp) {
    if (!stamp)
        return QString();
    const qint64 numbers[] = {qint64(stamp->device), qint64(stamp->inode), stamp->size, stamp->modifiedNs,
                              stamp->changedNs};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(numbers), sizeof numbers).toHex());
}

qint64 documentHash(const SearchDocument& document) {
    const size_t text = qHash(document.text, 0x5eed);
    const size_t rest = qHash(document.ai, document.at.isValid() ? document.at.toMSecsSinceEpoch() : 0);
    return qint64(text ^ (rest * 0x9E3779B97F4A7C15ULL) ^ (size_t(document.turn) << 3) ^
                  size_t(document.kind) ^ (size_t(document.outcome) << 8));
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

// What the counting function below hands back besides each row's counts: the table's rows and words.
struct PhraseTotals {
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    // Each row's words by its number (-1: none), read once for the index as it stands at `version`
    // (SQLite's data version): a look-up per match was most of a common word's ranking.
    std::vector<int> lengths;
    qint64 version = -1;
};

struct AnswerSearchIndex::Database {
    sqlite3* db = nullptr;
    // Set once the counting function and the words' list are there on this connection.
    std::unique_ptr<PhraseTotals> totals;
    bool vocabulary = false;
    ~Database() { sqlite3_close_v2(db); }
};

QString AnswerSearchIndex::linkRefusal(const QString& path) {
    return platform::inTheWayRefusal(path, platform::entryKind(S_IFLNK), QStringLiteral("the search index"));
}

void AnswerSearchIndex::openConnection(Database& database, int flags) const {
    // Read only, without the write-ahead files or locks: the index as the file holds it, on a disk
    // where nothing can be written (a clean close leaves no write-ahead log behind).
    const QByteArray file =
        m_immutable ? QUrl::fromLocalFile(m_file).toEncoded() + "?immutable=1" : QFile::encodeName(m_file);
    const int access = m_immutable ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE | flags;
    const int rc = sqlite3_open_v2(file.constData(), &database.db,
                                   access | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(database.db, kBusyTimeoutMs);
        return;
    }
    const int code = database.db ? sqlite3_extended_errcode(database.db) : rc;
    // A link put at the index since the look for one: refused, not damage.
    if (code == SQLITE_CANTOPEN_SYMLINK)
        throw FileSystemError(linkRefusal(m_path));
    throw SqlError(code, QString::fromUtf8(sqlite3_errstr(code)));
}

QString AnswerSearchIndex::defaultPath() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath(QStringLiteral("VexaAI/search_index.sqlite"));
}

QString AnswerSearchIndex::missingModules() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    QStringList missing;
    const std::pair<const char*, const char*> checks[] = {
        {"full-text module FTS5", "CREATE VIRTUAL TABLE a USING fts5(t)"},
        {"unicode61 tokenizer with remove_diacritics",
         "CREATE VIRTUAL TABLE b USING fts5(t, tokenize='unicode61 remove_diacritics 2')"},
    };
    for (const auto& [name, sql] : checks) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            missing.append(QString::fromLatin1(name));
    }
    sqlite3_close(db);
    return missing.join(QStringLiteral(", "));
}

AnswerSearchIndex::AnswerSearchIndex(QString path) : m_path(std::move(path)) {}

AnswerSearchIndex::~AnswerSearchIndex() = default;

namespace {

// Whether the index's tables are this version's; none when it has no tables yet.
std::optional<bool> schemaIsCurrent(sqlite3* db) {
    {
        Statement tables(db, "SELECT count(*) FROM sqlite_schema");
        tables.step();
        if (tables.integer(0) == 0)
            return std::nullopt;
    }
    try {
        Statement version(db, "SELECT value FROM meta WHERE key = 'version'");
        return version.step() && version.text(0) == kSchemaVersion;
    } catch (const SqlError& error) {
        // Tables of something else; a busy or unreadable file is no answer.
        if ((error.code() & 0xff) != SQLITE_ERROR)
            throw;
        return false;
    }
}

// Makes the tables of a new index, or checks those of one already there. Each look ends before the
// next begins, and the tables are made inside a write transaction begun as one (a read upgraded to a
// write fails at once, without the busy timeout, when another process wrote meanwhile): two processes
// making a new index at once take turns, and the second finds the first one's tables.
void prepareSchema(sqlite3* db) {
    // A garbage file answers its first read here. A new file is set, before anything is written to
    // it, to give back to the disk the pages a merge of the full-text segments frees (see update());
    // only a new one: the setting is a write, which would wait for a build writing meanwhile.
    if (!schemaIsCurrent(db))
        execute(db, "PRAGMA auto_vacuum=INCREMENTAL");
    // The switch to write-ahead logging takes the file to itself and is refused at once, past any
    // busy timeout, while another process makes the same new index: asked again until the timeout.
    for (int waited = 0;; waited += 10) {
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if ((rc & 0xff) != SQLITE_BUSY || waited >= kBusyTimeoutMs) {
            if (rc != SQLITE_OK)
                throw SqlError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
            break;
        }
        sqlite3_sleep(10);
    }
    execute(db, "PRAGMA synchronous=NORMAL");
    std::optional<bool> current = schemaIsCurrent(db);
    if (!current) {
        execute(db, "BEGIN IMMEDIATE");
        try {
            current = schemaIsCurrent(db);
            if (!current) {
                execute(db, kSchema);
                Statement version(db, "INSERT INTO meta(key, value) VALUES('version', ?)");
                version.bind(kSchemaVersion).step();
                current = true;
            }
            execute(db, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    if (!*current)
        throw SqlError(SQLITE_SCHEMA, QStringLiteral("an index of another version"));
}

}  // namespace

void AnswerSearchIndex::open() {
    if (m_db)
        return;
    platform::makeSharedFolder(QFileInfo(m_path).absolutePath());
    // The folders above the index are the user's own choice (a cache folder on a second disk,
    // reached through a link): SQLite, which refuses a link anywhere on the path it is given, gets
    // them resolved. A link at the index or its companions would write elsewhere: it is refused,
    // and said; building again would meet the same link.
    const QString file = platform::canonicalSharedPath(m_path);
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (QFileInfo(file + suffix).isSymLink())
            throw FileSystemError(linkRefusal(m_path + suffix));
    }
    // Something else than a file where the index belongs is moved out of the way, and the index is
    // built again.
    const QFileInfo entry(file);
    if (entry.exists() && !entry.isFile()) {
        if (entry.isDir()) {
            QString aside = file + QStringLiteral(".moved-aside");
            for (int n = 2; QFileInfo::exists(aside); ++n)
                aside = file + QStringLiteral(".moved-aside%1").arg(n);
            platform::SharedFile(file, 0).moveAside(aside);
        } else {
            platform::SharedFile(file, 0).remove();
        }
        m_notice = SearchNotice{SearchNotice::Kind::Rebuilt, {}};
    }
    m_file = file;
    m_immutable = false;
    auto database = std::make_unique<Database>();
    try {
        openConnection(*database, SQLITE_OPEN_CREATE);
        prepareSchema(database->db);
    } catch (const SqlError& error) {
        // The file is sound but nothing can be written beside it (a full disk, a folder made read
        // only): the index is searched as it is, and an update says it cannot write.
        const int primary = error.code() & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_SCHEMA ||
            QFileInfo(file).size() == 0)
            throw;
        database = std::make_unique<Database>();
        m_immutable = true;
        try {
            openConnection(*database, 0);
            if (!schemaIsCurrent(database->db).value_or(false))
                throw error;
        } catch (const SqlError&) {
            m_immutable = false;
            throw error;
        }
        m_openFailure = QString::fromUtf8(error.what());
    }
    const std::lock_guard guard(m_connections);
    m_db = std::move(database);
}

void AnswerSearchIndex::closeConnections() {
    const std::lock_guard guard(m_connections);
    m_readers.clear();
    m_db.reset();
}

void AnswerSearchIndex::rebuild() {
    closeConnections();
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        platform::SharedFile(m_path + suffix, 0).remove();
    m_notice = SearchNotice{SearchNotice::Kind::Rebuilt, {}};
    open();
}

// Runs `work` on the open index; a damaged one is built afresh and the work run again on it.
template <typename Work> auto AnswerSearchIndex::guarded(Work work) -> decltype(work()) {
    try {
        open();
        return work();
    } catch (const SqlError& error) {
        if (!error.damaged())
            throw;
        qWarning().noquote() << "Search index:" << shown(m_path) << "is built again -" << error.what();
    }
    rebuild();
    return work();
}

std::optional<SearchNotice> AnswerSearchIndex::takeSearchNotice() {
    return std::exchange(m_notice, std::nullopt);
}

std::optional<QString> AnswerSearchIndex::takeNotice() {
    const std::optional<SearchNotice> notice = takeSearchNotice();
    return notice ? std::optional<QString>(noticeText(*notice)) : std::nullopt;
}

QString AnswerSearchIndex::noticeText(const SearchNotice& notice) {
    return notice.kind == SearchNotice::Kind::Rebuilt ? kRebuiltNotice
                                                      : kWriteFailedNotice.arg(notice.detail);
}

QString SearchProblem::sentence(const QString& cannotBeRead) const {
    const QString file = QDir::toNativeSeparators(path);
    return reason.contains(file) ? reason : cannotBeRead.arg(file, reason);
}

bool AnswerSearchIndex::isEmpty() {
    return guarded([&] {
        Statement count(m_db->db, "SELECT count(*) FROM sources");
        count.step();
        return count.integer(0) == 0;
    });
}

namespace {

// A document made ready for the index away from the database's thread: folded, packed, hashed.
struct PreparedDocument {
    SearchDocument document;  // without its text, which `packed` holds
    QString key;
    qint64 hash = 0;
    QString words;
    QByteArray packed;
};

PreparedDocument prepared(SearchDocument document, QString key) {
    PreparedDocument ready;
    ready.hash = documentHash(document);
    ready.words = search_text::indexedText(document.text);
    ready.packed = packed(document.text);
    document.text.clear();
    ready.document = std::move(document);
    ready.key = std::move(key);
    return ready;
}

// A source's documents read and made ready; what read() throws passes through.
QList<PreparedDocument> preparedSource(const SearchSource& source) {
    QList<PreparedDocument> ready;
    QHash<QString, int> uses;
    for (SearchDocument& document : answer_search_sources::read(source)) {
        // A number used twice in a workbook still makes two rows.
        const int use = uses[document.key]++;
        QString key = use == 0 ? document.key : document.key + QStringLiteral("#%1").arg(use);
        ready.append(prepared(std::move(document), std::move(key)));
    }
    return ready;
}

// The index's writes for one source, inside the caller's transaction.
class SourceWriter {
public:
    explicit SourceWriter(sqlite3* db)
        : m_db(db), m_text(db, "SELECT text FROM texts WHERE id = ?"),
          m_deleteWords(db, "INSERT INTO words(words, rowid, text) VALUES('delete', ?, ?)"),
          m_deleteDoc(db, "DELETE FROM docs WHERE id = ?"),
          m_deleteText(db, "DELETE FROM texts WHERE id = ?"),
          m_insertDoc(db, "INSERT INTO docs(source, key, hash, kind, turn, ai, at, outcome) "
                          "VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
          m_insertText(db, "INSERT INTO texts(id, text) VALUES(?, ?)"),
          m_insertWords(db, "INSERT INTO words(rowid, text) VALUES(?, ?)") {}

    // A contentless index forgets a row only when told the words it was given.
    void remove(qint64 id) {
        m_text.reset();
        m_text.bind(id);
        if (m_text.step())
            run(m_deleteWords, id, search_text::indexedText(m_text.keptText(0)));
        m_deleteDoc.reset();
        m_deleteDoc.bind(id).step();
        m_deleteText.reset();
        m_deleteText.bind(id).step();
    }

    void insert(qint64 source, const PreparedDocument& ready) {
        const SearchDocument& document = ready.document;
        m_insertDoc.reset();
        m_insertDoc.bind(source)
            .bind(ready.key)
            .bind(ready.hash)
            .bind(qint64(document.kind))
            .bind(document.turn);
        m_insertDoc.bind(document.ai)
            .bind(document.at.isValid() ? document.at.toMSecsSinceEpoch() : qint64(0));
        m_insertDoc.bind(qint64(document.outcome)).step();
        const qint64 id = sqlite3_last_insert_rowid(m_db);
        m_insertText.reset();
        m_insertText.bind(id).bind(ready.packed).step();
        run(m_insertWords, id, ready.words);
        if (rowWritten)
            rowWritten(m_inserted);
        ++m_inserted;
    }

    std::function<void(int row)> rowWritten;

private:
    static void run(Statement& statement, qint64 id, const QString& text) {
        statement.reset();
        statement.bind(id).bind(text).step();
    }
    sqlite3* m_db;
    Statement m_text, m_deleteWords, m_deleteDoc, m_deleteText, m_insertDoc, m_insertText, m_insertWords;
    int m_inserted = 0;
};

struct KnownSource {
    qint64 id = 0;
    QString stamp;
    QString problem;
    QString project;
    QString folder;
};

QHash<QString, KnownSource> knownSources(sqlite3* db) {
    QHash<QString, KnownSource> known;
    Statement rows(db, "SELECT id, path, stamp, problem, project, folder FROM sources");
    while (rows.step())
        known.insert(rows.text(1), {rows.integer(0), rows.text(2), rows.text(3), rows.text(4), rows.text(5)});
    return known;
}

void removeSource(sqlite3* db, qint64 id) {
    SourceWriter writer(db);
    QList<qint64> ids;
    Statement docs(db, "SELECT id FROM docs WHERE source = ?");
    docs.bind(id);
    while (docs.step())
        ids.append(docs.integer(0));
    for (const qint64 doc : ids)
        writer.remove(doc);
    Statement source(db, "DELETE FROM sources WHERE id = ?");
    source.bind(id).step();
}

// Brings one source's rows to `documents`, touching only those that changed.
void writeSource(sqlite3* db, const SearchSource& source, const QString& stamp,
                 const QList<PreparedDocument>& documents, const AnswerSearchIndex::RowWritten& rowWritten) {
    Statement upsert(
        db, "INSERT INTO sources(path, project, folder, type, stamp, problem) VALUES(?, ?, ?, ?, ?, NULL) "
            "ON CONFLICT(path) DO UPDATE SET project = excluded.project, folder = excluded.folder, "
            "type = excluded.type, stamp = excluded.stamp, problem = NULL");
    upsert.bind(source.path)
        .bind(source.project)
        .bind(source.projectFolder)
        .bind(qint64(source.type))
        .bind(stamp);
    upsert.step();
    Statement id(db, "SELECT id FROM sources WHERE path = ?");
    id.bind(source.path).step();
    const qint64 sourceId = id.integer(0);

    QHash<QString, std::pair<qint64, qint64>> existing;  // key -> id, hash
    Statement rows(db, "SELECT id, key, hash FROM docs WHERE source = ?");
    rows.bind(sourceId);
    while (rows.step())
        existing.insert(rows.text(1), {rows.integer(0), rows.integer(2)});

    SourceWriter writer(db);
    if (rowWritten)
        writer.rowWritten = [&](int row) { rowWritten(source.path, row); };
    for (const PreparedDocument& document : documents) {
        const auto found = existing.find(document.key);
        if (found != existing.end()) {
            const auto [docId, docHash] = *found;
            existing.erase(found);
            if (docHash == document.hash)
                continue;
            writer.remove(docId);
        }
        writer.insert(sourceId, document);
    }
    for (const auto& [docId, docHash] : std::as_const(existing))
        writer.remove(docId);
}

// One transaction: a process killed inside it leaves the index as it was (SQLite's journal).
template <typename Work> void inTransaction(sqlite3* db, Work work) {
    execute(db, "BEGIN IMMEDIATE");
    try {
        work();
        execute(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Sources read and made ready on other threads, handed back in the order they were added; a few
// at a time, so that no more than those few decoded workbooks are held at once.
class ReadAhead {
public:
    explicit ReadAhead(qsizetype expected) { m_sources.reserve(expected); }
    ~ReadAhead() {
        for (auto& running : m_running)
            running.wait();
    }
    void add(const SearchSource& source) { m_sources.append(&source); }
    // The next source's documents; what its read threw is thrown here.
    QList<PreparedDocument> next() {
        fill();
        std::future<QList<PreparedDocument>> first = std::move(m_running.front());
        m_running.pop_front();
        fill();
        return first.get();
    }

private:
    void fill() {
        const size_t ahead = size_t(std::clamp(QThread::idealThreadCount(), 2, 4));
        while (m_running.size() < ahead && m_started < m_sources.size()) {
            const SearchSource* source = m_sources.at(m_started++);
            m_running.push_back(std::async(std::launch::async, [source] { return preparedSource(*source); }));
        }
    }
    QList<const SearchSource*> m_sources;
    qsizetype m_started = 0;
    std::deque<std::future<QList<PreparedDocument>>> m_running;
};

// What this process kept since the last update, written without reading the workbooks again. Only
// where the index was current with the file right before the write: the source's stamp then moves on
// to the one the write left. Anything else is read from the file by its stamp. Whether it wrote any.
bool takeHandedOver(sqlite3* db, QHash<QString, KnownSource>& known) {
    bool wrote = false;
    for (const answer_search_sources::KeptAnswer& kept : answer_search_sources::takeHandedOver()) {
        const auto source = known.find(kept.path);
        if (source == known.end() || !source->problem.isEmpty() || !kept.before || !kept.after ||
            source->stamp != stampText(kept.before))
            continue;
        const SearchDocument document = answer_search_sources::answerDocument(kept.answer, kept.turnTime);
        const PreparedDocument ready = prepared(document, document.key);
        inTransaction(db, [&] {
            Statement row(db, "SELECT id, hash FROM docs WHERE source = ? AND key = ?");
            row.bind(source->id).bind(ready.key);
            const bool found = row.step();
            const qint64 id = found ? row.integer(0) : 0;
            const bool same = found && row.integer(1) == ready.hash;
            row.reset();
            if (!same) {
                SourceWriter writer(db);
                if (found)
                    writer.remove(id);
                writer.insert(source->id, ready);
            }
            Statement stamp(db, "UPDATE sources SET stamp = ? WHERE id = ?");
            stamp.bind(stampText(kept.after)).bind(source->id).step();
        });
        source->stamp = stampText(kept.after);
        wrote = true;
    }
    return wrote;
}

// A first build writes a segment of words per workbook and merges them once, at its end, instead of
// every few segments (the usual settings come back when it ends). Being only a cache, it waits for no
// disk flush meanwhile: a kill leaves the journal sound, and an index a crash of the machine damaged
// is built again. Every write to the full-text tables is inside a transaction begun as a write: on its
// own, such a write begins as a read that the module upgrades, which fails at once, without the busy
// timeout, when another process wrote meanwhile.
void beginFirstBuild(sqlite3* db) {
    execute(db, "PRAGMA cache_size=-65536; PRAGMA synchronous=OFF; PRAGMA wal_autocheckpoint=16384");
    inTransaction(db, [&] {
        execute(db, "INSERT INTO words(words, rank) VALUES('automerge', 0); "
                    "INSERT INTO words(words, rank) VALUES('hashsize', 67108864); "
                    "INSERT INTO words(words, rank) VALUES('crisismerge', 64)");
    });
}

// After an update that wrote. A first build leaves many small segments and a long write-ahead log:
// merged and folded back into the file, the index is smaller and quicker to search. The usual
// settings come back (also after a first build that was stopped part way), and the pages the merges
// left free go back to the disk: after a first build they are a third of the file.
void settleAfterWrites(sqlite3* db, bool firstBuild) {
    if (firstBuild)
        inTransaction(db, [&] { execute(db, "INSERT INTO words(words) VALUES('optimize')"); });
    inTransaction(db, [&] {
        execute(db, "INSERT INTO words(words, rank) VALUES('automerge', 4); "
                    "INSERT INTO words(words, rank) VALUES('hashsize', 1048576); "
                    "INSERT INTO words(words, rank) VALUES('crisismerge', 16); "
                    "PRAGMA incremental_vacuum");
    });
    execute(db, "PRAGMA cache_size=-8192; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=1000");
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

void recordProblem(sqlite3* db, const SearchSource& source, const QString& stamp, const QString& problem) {
    Statement upsert(
        db, "INSERT INTO sources(path, project, folder, type, stamp, problem) VALUES(?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(path) DO UPDATE SET stamp = excluded.stamp, problem = excluded.problem");
    upsert.bind(source.path).bind(source.project).bind(source.projectFolder).bind(qint64(source.type));
    upsert.bind(stamp).bind(problem).step();
}

}  // namespace

SearchUpdateReport AnswerSearchIndex::update(const QList<SearchProject>& projects,
                                             const std::function<void(int, int)>& progress) {
    QList<SearchSource> wanted;
    for (const SearchProject& project : projects)
        wanted.append(answer_search_sources::sourcesOf(project));
    // Opened read only when nothing could be written: tried again, the disk may have room now.
    if (m_immutable)
        closeConnections();
    try {
        return guarded([&] {
            if (m_immutable)
                throw SqlError(SQLITE_READONLY, m_openFailure);
            sqlite3* db = m_db->db;
            SearchUpdateReport report;
            report.sourcesTotal = int(wanted.size());
            QHash<QString, KnownSource> known = knownSources(db);
            report.changed = takeHandedOver(db, known);
            QSet<QString> wantedPaths;
            for (const SearchSource& source : wanted)
                wantedPaths.insert(source.path);
            // A file removed, or a project renamed or removed, leaves no hit behind.
            for (auto it = known.cbegin(); it != known.cend(); ++it) {
                if (!wantedPaths.contains(it.key())) {
                    inTransaction(db, [&] { removeSource(db, it->id); });
                    report.changed = true;
                }
            }
            // Which sources are to be read, by their stamps taken before the read.
            struct Step {
                const SearchSource* source;
                QString stamp;
                KnownSource was;
                bool read;
            };
            QList<Step> steps;
            for (const SearchSource& source : wanted) {
                const QString stamp = stampText(platform::FileStamp::of(source.path));
                const KnownSource was = known.value(source.path);
                const bool renamed =
                    was.id && (was.project != source.project || was.folder != source.projectFolder);
                steps.append({&source, stamp, was, !(was.id && was.stamp == stamp && !renamed)});
            }
            if (known.isEmpty())
                beginFirstBuild(db);
            // Workbooks are read, folded and packed on other threads, a few ahead of the writes,
            // which stay on this one (one connection, one transaction per source).
            ReadAhead ahead(steps.size());
            for (const Step& step : steps) {
                if (step.read)
                    ahead.add(*step.source);
            }
            int done = 0;
            for (const Step& step : steps) {
                const SearchSource& source = *step.source;
                if (!step.read) {
                    if (!step.was.problem.isEmpty())
                        report.problems.append({source.path, step.was.problem});
                } else {
                    try {
                        const QList<PreparedDocument> documents = ahead.next();
                        inTransaction(db,
                                      [&] { writeSource(db, source, step.stamp, documents, m_rowWritten); });
                        ++report.sourcesRead;
                    } catch (const ServiceError& error) {
                        // Searched as last indexed, and said.
                        report.problems.append({source.path, error.message()});
                        inTransaction(db, [&] { recordProblem(db, source, step.stamp, error.message()); });
                    }
                }
                if (progress)
                    progress(++done, report.sourcesTotal);
            }
            report.changed = report.changed || report.sourcesRead > 0;
            if (report.sourcesRead > 0)
                settleAfterWrites(db, known.isEmpty());
            for (const SearchProblem& problem : std::as_const(report.problems))
                report.unreadable.append(problem.sentence());
            forgetLengths();
            m_writeFailed = false;
            return report;
        });
    } catch (const SqlError& error) {
        forgetLengths();
        // A full disk or a folder out of reach: what is indexed stays searchable; said once.
        if (!m_writeFailed)
            m_notice = SearchNotice{SearchNotice::Kind::WriteFailed, QString::fromUtf8(error.what())};
        m_writeFailed = true;
        return {};
    }
}

namespace {

AnswerSearchIndex::HitQuery hitQuery(const search_text::ParsedQuery& parsed, const SearchFilters& filters) {
    AnswerSearchIndex::HitQuery query;
    QByteArray where = "words MATCH ?";
    query.values.append(parsed.wordsMatch);
    if (!filters.ai.isEmpty()) {
        where += " AND d.ai = ? COLLATE NOCASE";
        query.values.append(filters.ai);
    }
    if (!filters.project.isEmpty()) {
        where += " AND s.project = ?";
        query.values.append(filters.project);
    }
    if (filters.from) {
        where += " AND d.at >= ?";
        query.values.append(QDateTime(*filters.from, QTime(0, 0)).toMSecsSinceEpoch());
    }
    if (filters.to) {
        where += " AND d.at < ?";
        query.values.append(QDateTime(filters.to->addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
    }
    query.narrowing = where.mid(int(qstrlen("words MATCH ?")));
    query.narrowingValues = query.values.size() - 1;
    // A ranking is split by rows, each part on a connection and a core of its own; the scores are
    // the same as of one ranking (the full-text module counts a word's documents over the table).
    query.ranges = filters.ranked;
    if (query.ranges)
        where += " AND words.rowid BETWEEN ? AND ?";
    // The kept text is read for the hits shown only, not for every match the ranking sorts.
    // Unranked, the full-text table hands its matches newest row first and stops at the limit.
    // Ranked on the full-text table alone where nothing else narrows the hits: no row of the
    // documents is joined for every match, only for the best ones (a word found in most answers
    // ranks tens of thousands).
    query.bare =
        query.ranges && filters.ai.isEmpty() && filters.project.isEmpty() && !filters.from && !filters.to;
    if (query.bare) {
        query.sql =
            "SELECT words.rowid, bm25(words) AS score FROM words WHERE " + where + " ORDER BY score LIMIT ?";
        query.values.append(qint64(std::max(1, filters.limit) * 2));
        return query;
    }
    query.sql = "SELECT s.project, s.folder, s.path, d.kind, d.turn, d.ai, d.at, d.id, " +
                QByteArray(filters.ranked ? "bm25(words)" : "0") +
                " AS score, d.outcome FROM words JOIN docs d ON d.id = words.rowid JOIN sources s ON s.id = "
                "d.source WHERE " +
                where + " ORDER BY " + (filters.ranked ? "score, d.at DESC" : "words.rowid DESC") +
                " LIMIT ?";
    query.values.append(qint64(std::max(1, filters.limit) * 2));
    return query;
}

}  // namespace

struct AnswerSearchIndex::MatchRow {
    QString project, folder, path, ai;
    qint64 kind = 0, turn = 0, at = 0, id = 0;
    double score = 0;
    qint64 outcome = 0;
};

namespace {

using MatchRow = AnswerSearchIndex::MatchRow;

// The query's rows, `range` its rows' bounds when it takes them.
std::vector<MatchRow> matchRows(sqlite3* db, const AnswerSearchIndex::HitQuery& query,
                                std::pair<qint64, qint64> range) {
    Statement rows(db, query.sql.constData());
    for (qsizetype i = 0; i < query.values.size(); ++i) {
        if (query.ranges && i == query.values.size() - 1) {
            rows.bind(range.first).bind(range.second);
        }
        std::visit([&](const auto& v) { rows.bind(v); }, query.values[i]);
    }
    std::vector<MatchRow> found;
    if (query.bare) {
        while (rows.step())
            found.push_back(
                {{}, {}, {}, {}, 0, 0, 0, rows.integer(0), sqlite3_column_double(rows.handle(), 1), 0});
        return found;
    }
    while (rows.step()) {
        found.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(5), rows.integer(3),
                         rows.integer(4), rows.integer(6), rows.integer(7),
                         sqlite3_column_double(rows.handle(), 8), rows.integer(9)});
    }
    return found;
}

// Best first: the most relevant, then the newest.
bool betterMatch(const MatchRow& a, const MatchRow& b) {
    return a.score != b.score ? a.score < b.score : a.at > b.at;
}

// Where and when each row's document was kept, for rows ranked on the words alone.
void addDetails(sqlite3* db, std::vector<MatchRow>& rows) {
    Statement details(db,
                      "SELECT s.project, s.folder, s.path, d.kind, d.turn, d.ai, d.at, d.outcome FROM docs d "
                      "JOIN sources s ON s.id = d.source WHERE d.id = ?");
    for (MatchRow& row : rows) {
        details.reset();
        if (!details.bind(row.id).step())
            continue;  // not written yet: its path stays empty and it is left out
        row.project = details.text(0);
        row.folder = details.text(1);
        row.path = details.text(2);
        row.kind = details.integer(3);
        row.turn = details.integer(4);
        row.ai = details.text(5);
        row.at = details.integer(6);
        row.outcome = details.integer(7);
    }
    std::stable_sort(rows.begin(), rows.end(), betterMatch);
}

// One row's counts for the phrase it was found by: the phrase's instances in it (high half) and the
// row's words (low half); the table's rows and words are kept aside, once per search.
void phraseCounts(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int count,
                  sqlite3_value** values) {
    auto* totals = static_cast<PhraseTotals*>(api->xUserData(fts));
    int instances = 0;
    int words = 0;
    int rc = api->xInstCount(fts, &instances);
    // The row's words only when asked for (the first argument): they are a look-up of their own.
    if (rc == SQLITE_OK && count > 0 && sqlite3_value_int(values[0]) != 0)
        rc = api->xColumnSize(fts, -1, &words);
    if (rc == SQLITE_OK && totals->rows == 0) {
        rc = api->xRowCount(fts, &totals->rows);
        if (rc == SQLITE_OK)
            rc = api->xColumnTotalSize(fts, -1, &totals->tokens);
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(result, rc);
        return;
    }
    sqlite3_result_int64(result, (sqlite3_int64(instances) << 32) | sqlite3_int64(quint32(words)));
}

// The counting function on `db`, registered the first time; none where the module takes none.
PhraseTotals* countingOn(sqlite3* db, std::unique_ptr<PhraseTotals>& totals) {
    if (totals)
        return totals.get();
    fts5_api* api = nullptr;
    {
        Statement ask(db, "SELECT fts5(?1)");
        sqlite3_bind_pointer(ask.handle(), 1, &api, "fts5_api_ptr", nullptr);
        ask.step();
    }
    auto made = std::make_unique<PhraseTotals>();
    if (!api || api->iVersion < 2 ||
        api->xCreateFunction(api, "vexa_phrase_counts", made.get(), &phraseCounts, nullptr) != SQLITE_OK)
        return nullptr;
    totals = std::move(made);
    return totals.get();
}

struct PhraseRow {
    qint64 id = 0;
    double instances = 0;
    int words = 0;
};

// The rows one phrase is found in, by row, with their counts (their lengths too when `lengths`).
std::vector<PhraseRow> phraseRows(sqlite3* db, const QString& expression, bool lengths) {
    Statement rows(
        db, "SELECT rowid, vexa_phrase_counts(words, ?) FROM words WHERE words MATCH ? ORDER BY rowid");
    rows.bind(qint64(lengths)).bind(expression);
    std::vector<PhraseRow> found;
    while (rows.step()) {
        const quint64 counts = quint64(rows.integer(1));
        found.push_back({rows.integer(0), double(counts >> 32), int(quint32(counts))});
    }
    return found;
}

// The rows every phrase is found in, each scored as the module's bm25() scores it (the same
// constants, terms and order of operations, so the same numbers): the relevance of each phrase by how
// few rows hold it, its count in the row, and the row's length beside the average one.
// The first number of a row of the module's sizes: SQLite's variable-length integer, seven bits a
// byte, the highest first (a row's words fit in four bytes).
int firstVarint(const void* data, int size) {
    const auto* bytes = static_cast<const uchar*>(data);
    quint64 value = 0;
    for (int i = 0; i < size && i < 8; ++i) {
        value = (value << 7) | quint64(bytes[i] & 0x7f);
        if (!(bytes[i] & 0x80))
            break;
    }
    return int(value);
}

// A row's words as the full-text module counted them.
int storedLength(sqlite3* db, qint64 id) {
    Statement size(db, "SELECT sz FROM words_docsize WHERE id = ?");
    if (!size.bind(id).step())
        return 0;
    return firstVarint(sqlite3_column_blob(size.handle(), 0), sqlite3_column_bytes(size.handle(), 0));
}

// Every row's words, read again only when the index changed since.
const std::vector<int>& rowLengths(sqlite3* db, PhraseTotals& totals) {
    qint64 version = 0;
    {
        Statement now(db, "PRAGMA data_version");
        now.step();
        version = now.integer(0);
    }
    if (version == totals.version)
        return totals.lengths;
    Statement last(db, "SELECT max(id) FROM words_docsize");
    last.step();
    // Rows numbered far past their count (years of rewrites) are looked up one by one instead.
    if (last.integer(0) > 16'000'000) {
        totals.lengths.clear();
        return totals.lengths;
    }
    std::vector<int> lengths(size_t(last.integer(0) + 1), -1);
    Statement rows(db, "SELECT id, sz FROM words_docsize");
    while (rows.step()) {
        const qint64 id = rows.integer(0);
        if (id >= 0 && size_t(id) < lengths.size())
            lengths[size_t(id)] =
                firstVarint(sqlite3_column_blob(rows.handle(), 1), sqlite3_column_bytes(rows.handle(), 1));
    }
    totals.lengths = std::move(lengths);
    totals.version = version;
    return totals.lengths;
}

std::vector<MatchRow> scoredRows(const std::vector<std::vector<PhraseRow>>& phrases,
                                 const PhraseTotals& totals, sqlite3* db) {
    const double k1 = 1.2;
    const double b = 0.75;
    const double averageLength = double(totals.tokens) / double(totals.rows);
    std::vector<double> weights;
    size_t fewest = 0;
    for (size_t i = 0; i < phrases.size(); ++i) {
        const qint64 found = qint64(phrases[i].size());
        const double weight = std::log((double(totals.rows - found) + 0.5) / (double(found) + 0.5));
        weights.push_back(weight <= 0.0 ? 1e-6 : weight);
        if (phrases[i].size() < phrases[fewest].size())
            fewest = i;
    }
    std::vector<size_t> at(phrases.size(), 0);
    std::vector<double> frequencies(phrases.size(), 0);
    std::vector<MatchRow> rows;
    rows.reserve(phrases[fewest].size());
    for (const PhraseRow& candidate : phrases[fewest]) {
        bool everywhere = true;
        for (size_t i = 0; i < phrases.size() && everywhere; ++i) {
            const std::vector<PhraseRow>& list = phrases[i];
            at[i] = size_t(std::lower_bound(list.begin() + qsizetype(at[i]), list.end(), candidate.id,
                                            [](const PhraseRow& row, qint64 id) { return row.id < id; }) -
                           list.begin());
            everywhere = at[i] < list.size() && list[at[i]].id == candidate.id;
            if (everywhere)
                frequencies[i] = list[at[i]].instances;
        }
        if (!everywhere)
            continue;
        const std::vector<int>& lengths = totals.lengths;
        const size_t id = size_t(candidate.id);
        // A row written after the lengths were read is looked up.
        const double length = lengths.empty() ? double(candidate.words)
                              : id < lengths.size() && lengths[id] >= 0
                                  ? double(lengths[id])
                                  : double(storedLength(db, candidate.id));
        double score = 0.0;
        for (size_t i = 0; i < phrases.size(); ++i) {
            score += weights[i] * ((frequencies[i] * (k1 + 1.0)) /
                                   (frequencies[i] + k1 * (1 - b + b * length / averageLength)));
        }
        MatchRow row;
        row.id = candidate.id;
        row.score = -1.0 * score;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The documents the filters leave, by number.
std::vector<qint64> narrowedDocuments(sqlite3* db, const AnswerSearchIndex::HitQuery& query) {
    const QByteArray sql = "SELECT d.id FROM docs d JOIN sources s ON s.id = d.source WHERE 1" +
                           query.narrowing + " ORDER BY d.id";
    Statement rows(db, sql.constData());
    for (qsizetype i = 1; i <= query.narrowingValues; ++i)
        std::visit([&](const auto& v) { rows.bind(v); }, query.values[i]);
    std::vector<qint64> ids;
    while (rows.step())
        ids.push_back(rows.integer(0));
    return ids;
}

// A query of more phrases than this is ranked by the full-text module.
constexpr qsizetype kMostPhrasesRankedHere = 6;

// At most this many words of the index beginning with the word being typed are spelled out.
constexpr int kMostCompletions = 4096;

// The words' expression with the word being typed spelled out as the words of the index that begin
// with it, either of them: the module merges all of a prefix's words before it hands back a first
// match, an either-or of words hands back the newest matches at once. None where there are too many,
// none or the word is not asked for as it is (it holds what the module splits words at).
std::optional<QString> completedMatch(sqlite3* db, bool& vocabulary, const search_text::ParsedQuery& parsed) {
    if (!vocabulary) {
        execute(db,
                "CREATE VIRTUAL TABLE IF NOT EXISTS temp.vexa_vocabulary USING fts5vocab(main, words, row)");
        vocabulary = true;
    }
    const auto quote = [](QString text) { return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    QStringList expressions;
    for (const search_text::ParsedQuery::Phrase& phrase : parsed.phrases) {
        if (!phrase.prefix) {
            expressions.append(phrase.expression());
            continue;
        }
        const QString head = phrase.words.left(phrase.words.lastIndexOf(u' ') + 1);
        const QString last = phrase.words.mid(head.size());
        if (last.isEmpty() ||
            !std::all_of(last.cbegin(), last.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            return std::nullopt;
        Statement terms(db, "SELECT term FROM temp.vexa_vocabulary WHERE term >= ?");
        terms.bind(last);
        QStringList either;
        while (terms.step()) {
            const QString term = terms.text(0);
            if (!term.startsWith(last))
                break;
            if (either.size() == kMostCompletions)
                return std::nullopt;
            either.append(quote(head + term));
        }
        if (either.isEmpty())
            return std::nullopt;
        expressions.append(u'(' + either.join(QStringLiteral(" OR ")) + u')');
    }
    // The module takes a bracketed either-or beside other phrases only with an explicit AND.
    return expressions.join(QStringLiteral(" AND "));
}

}  // namespace

// This connection's own writes leave SQLite's data version as it was: the lengths are read again.
void AnswerSearchIndex::forgetLengths() {
    if (m_db && m_db->totals)
        m_db->totals->version = -1;
}

void AnswerSearchIndex::interrupt() {
    const std::lock_guard guard(m_connections);
    if (m_db)
        sqlite3_interrupt(m_db->db);
    for (const auto& reader : m_readers)
        sqlite3_interrupt(reader->db);
}

// Another connection to the index for a part of a ranking; the main one has checked the file.
sqlite3* AnswerSearchIndex::reader(size_t n) {
    const std::lock_guard guard(m_connections);
    while (m_readers.size() <= n) {
        auto database = std::make_unique<Database>();
        openConnection(*database, 0);
        m_readers.push_back(std::move(database));
    }
    return m_readers[n]->db;
}

std::vector<AnswerSearchIndex::MatchRow> AnswerSearchIndex::rankedRows(const HitQuery& query,
                                                                       const SearchFilters& filters) {
    if (!query.ranges)
        return matchRows(m_db->db, query, {});
    Statement last(m_db->db, "SELECT max(id) FROM docs");
    last.step();
    const qint64 maxId = last.integer(0);
    const qint64 parts = maxId < 8192 ? 1 : std::clamp(QThread::idealThreadCount(), 1, 4);
    const qint64 width = maxId / parts + 1;
    std::vector<std::future<std::vector<MatchRow>>> running;
    for (qint64 part = 1; part < parts; ++part) {
        sqlite3* db = reader(size_t(part - 1));
        const std::pair<qint64, qint64> range{part * width,
                                              part + 1 == parts ? maxId : (part + 1) * width - 1};
        running.push_back(
            std::async(std::launch::async, [db, &query, range] { return matchRows(db, query, range); }));
    }
    std::vector<MatchRow> rows;
    std::optional<SqlError> failed;
    try {
        rows = matchRows(m_db->db, query, {0, width - 1});
    } catch (const SqlError& error) {
        failed = error;
    }
    for (auto& part : running) {
        try {
            std::vector<MatchRow> more = part.get();
            rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                        std::make_move_iterator(more.end()));
        } catch (const SqlError& error) {
            failed = failed.value_or(error);
        }
    }
    if (failed)
        throw *failed;
    std::sort(rows.begin(), rows.end(), betterMatch);
    rows.resize(std::min(rows.size(), size_t(std::max(1, filters.limit) * 2)));
    if (query.bare)
        addDetails(m_db->db, rows);
    return rows;
}

std::optional<std::vector<AnswerSearchIndex::MatchRow>>
AnswerSearchIndex::rankedByPhrases(const search_text::ParsedQuery& parsed, const HitQuery& query,
                                   const SearchFilters& filters) {
    sqlite3* db = m_db->db;
    PhraseTotals* totals = countingOn(db, m_db->totals);
    if (!totals)
        return std::nullopt;
    totals->rows = 0;
    const bool lengthsKnown = !rowLengths(db, *totals).empty();
    std::vector<std::vector<PhraseRow>> phrases;
    for (const search_text::ParsedQuery::Phrase& phrase : parsed.phrases) {
        phrases.push_back(phraseRows(db, phrase.expression(), !lengthsKnown));
        if (phrases.back().empty())
            return std::vector<MatchRow>();
    }
    std::vector<MatchRow> rows = scoredRows(phrases, *totals, db);
    if (!query.narrowing.isEmpty()) {
        const std::vector<qint64> chosen = narrowedDocuments(db, query);
        std::erase_if(rows, [&](const MatchRow& row) {
            return !std::binary_search(chosen.begin(), chosen.end(), row.id);
        });
    }
    const size_t kept = std::min(rows.size(), size_t(std::max(1, filters.limit) * 2));
    std::partial_sort(rows.begin(), rows.begin() + qsizetype(kept), rows.end(),
                      [](const MatchRow& a, const MatchRow& b) {
                          return a.score != b.score ? a.score < b.score : a.id > b.id;
                      });
    rows.resize(kept);
    addDetails(db, rows);
    return rows;
}

QList<SearchHit> AnswerSearchIndex::search(const QString& text, const SearchFilters& filters) {
    return searchUnlessInterrupted(text, filters).value_or(QList<SearchHit>());
}

std::optional<QList<SearchHit>> AnswerSearchIndex::searchUnlessInterrupted(const QString& text,
                                                                           const SearchFilters& filters) {
    const search_text::ParsedQuery parsed = search_text::parseQuery(text, filters.mode);
    if (parsed.isEmpty())
        return QList<SearchHit>();
    const HitQuery query = hitQuery(parsed, filters);
    try {
        return hitsOf(parsed, query, filters);
    } catch (const SqlError& error) {
        if ((error.code() & 0xff) == SQLITE_INTERRUPT)
            return std::nullopt;
        if (!m_writeFailed)
            m_notice = SearchNotice{SearchNotice::Kind::WriteFailed, QString::fromUtf8(error.what())};
        m_writeFailed = true;
        // An empty list, not "interrupted": a caller asks again only after an interruption.
        return QList<SearchHit>();
    }
}

namespace {

// The first marked words of a snippet as written there, with the marked words right after them that
// only a blank or a stop parts from them: a phrase is marked whole where the answer is shown.
QString firstMarkedRun(const search_text::Snippet& snippet) {
    if (snippet.marks.isEmpty())
        return QString();
    const int start = snippet.marks[0].first;
    int end = start + snippet.marks[0].second;
    for (qsizetype k = 1; k < snippet.marks.size(); ++k) {
        const auto [at, length] = snippet.marks[k];
        const QStringView gap = QStringView(snippet.text).mid(end, std::max(0, at - end));
        if (gap.size() > 2 ||
            std::any_of(gap.begin(), gap.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            break;
        end = std::max(end, at + length);
    }
    return snippet.text.mid(start, end - start);
}

// The snippets of hits [from, to), made on every core from their packed kept texts: for a long list
// of long answers, they are most of a search's work.
void makeSnippets(sqlite3* db, const QStringList& marks, QList<SearchHit>& hits, qsizetype from,
                  qsizetype to) {
    to = std::min(to, hits.size());
    if (from >= to)
        return;
    Statement text(db, "SELECT text FROM texts WHERE id = ?");
    QList<qsizetype> order;
    QList<QByteArray> packedTexts(hits.size());
    for (qsizetype i = from; i < to; ++i) {
        if (!hits[i].snippet.text.isEmpty() || !hits[i].document)
            continue;
        text.reset();
        if (text.bind(hits[i].document).step())
            packedTexts[i] = text.blob(0);
        order.append(i);
    }
    QtConcurrent::blockingMap(order, [&](qsizetype i) {
        SearchHit& hit = hits[i];
        hit.snippet =
            search_text::snippet(unpacked(packedTexts[i].constData(), int(packedTexts[i].size())), marks);
        hit.firstMark = firstMarkedRun(hit.snippet);
    });
}

}  // namespace

std::vector<AnswerSearchIndex::MatchRow> AnswerSearchIndex::matchesOf(const search_text::ParsedQuery& parsed,
                                                                      const HitQuery& query,
                                                                      const SearchFilters& filters) {
    const bool typing =
        std::any_of(parsed.phrases.cbegin(), parsed.phrases.cend(),
                    [](const search_text::ParsedQuery::Phrase& phrase) { return phrase.prefix; });
    // Each phrase is read whole here (the module reads them whole as well, to count their
    // documents, but more cheaply a row): a long query pasted in keeps the module's own ranking.
    if (typing && filters.ranked && parsed.phrases.size() <= kMostPhrasesRankedHere) {
        if (std::optional<std::vector<MatchRow>> rows = rankedByPhrases(parsed, query, filters))
            return std::move(*rows);
    }
    if (typing && !filters.ranked) {
        std::optional<QString> completed;
        try {
            completed = completedMatch(m_db->db, m_db->vocabulary, parsed);
        } catch (const SqlError& error) {
            // Asked as typed instead (a connection that cannot make the words' list).
            if ((error.code() & 0xff) == SQLITE_INTERRUPT)
                throw;
        }
        if (completed) {
            HitQuery spelledOut = query;
            spelledOut.values[0] = *completed;
            return rankedRows(spelledOut, filters);
        }
    }
    return rankedRows(query, filters);
}

QList<SearchHit> AnswerSearchIndex::hitsOf(const search_text::ParsedQuery& parsed, const HitQuery& query,
                                           const SearchFilters& filters) {
    return guarded([&] {
        const std::vector<MatchRow> rows = matchesOf(parsed, query, filters);
        QList<SearchHit> hits;
        QHash<QString, bool> present;
        for (auto row = rows.begin(); hits.size() < filters.limit && row != rows.end(); ++row) {
            const QString& path = row->path;
            if (path.isEmpty())
                continue;
            // A file gone since the last update opens nothing: left out.
            auto found = present.find(path);
            if (found == present.end())
                found = present.insert(path, QFileInfo::exists(path));
            if (!*found)
                continue;
            SearchHit hit;
            hit.project = row->project;
            hit.projectFolder = row->folder;
            hit.sourcePath = path;
            hit.kind = SearchDocument::Kind(row->kind);
            hit.turn = row->turn;
            hit.ai = row->ai;
            hit.at = QDateTime::fromMSecsSinceEpoch(row->at);
            hit.outcome = AnswerOutcome(row->outcome);
            hit.document = row->id;
            hits.append(std::move(hit));
        }
        makeSnippets(m_db->db, parsed.marks, hits, 0, std::max(0, filters.snippets));
        return hits;
    });
}

void AnswerSearchIndex::addSnippets(const QString& query, QList<SearchHit>& hits, qsizetype from,
                                    qsizetype to, search_text::QueryMode mode) {
    const search_text::ParsedQuery parsed = search_text::parseQuery(query, mode);
    try {
        guarded([&] { makeSnippets(m_db->db, parsed.marks, hits, from, to); });
    } catch (const SqlError&) {
        // Shown without their snippets: the search itself has said what went wrong.
    }
}

QStringList AnswerSearchIndex::names(const char* sql) {
    return guarded([&] {
        QStringList names;
        Statement rows(m_db->db, sql);
        while (rows.step())
            names.append(rows.text(0));
        return names;
    });
}

QStringList AnswerSearchIndex::projects() {
    return names("SELECT DISTINCT project FROM sources ORDER BY project COLLATE NOCASE");
}

QStringList AnswerSearchIndex::ais() {
    return names("SELECT DISTINCT ai FROM docs WHERE ai <> '' ORDER BY ai COLLATE NOCASE");
}

}  // namespace vexa::app
