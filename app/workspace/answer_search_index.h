#pragma once

#include "app/workspace/answer_search_sources.h"
#include "app/workspace/search_text.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

namespace vexa::app {

// What the search narrows its hits to; empty fields narrow nothing. Days are local and inclusive.
struct SearchFilters {
    QString ai{};
    QString project{};
    std::optional<QDate> from{};
    std::optional<QDate> to{};
    int limit = 50;
    // False: the matches most recently indexed, without ranking them all (a word found in nearly
    // every answer answers as quickly as a rare one); a page to show while the ranked list comes.
    bool ranked = true;
    // How many of the first hits come with their snippet (a screen's worth is enough); the others
    // get theirs from addSnippets() when they are shown.
    int snippets = std::numeric_limits<int>::max();
    // How the words are taken: as typed in the search field (the last word a prefix) or as written.
    search_text::QueryMode mode = search_text::QueryMode::AsWritten;
};

struct SearchHit {
    QString project;
    QString projectFolder;
    QString sourcePath;
    SearchDocument::Kind kind = SearchDocument::Kind::Prompt;
    qint64 turn = 0;
    QString ai;
    QDateTime at;
    // How the AI's part of the turn ended, for an answer.
    AnswerOutcome outcome = AnswerOutcome::None;
    search_text::Snippet snippet;
    // The first words found in the kept text, as written there (a phrase whole), for marking them
    // where the Answers view shows the turn; made with the snippet.
    QString firstMark;
    // The hit's row in the index, for a snippet made later.
    qint64 document = 0;
};

// A workbook or document that could not be read, and why.
struct SearchProblem {
    QString path;
    QString reason;
    // "%1 cannot be read: %2" with the file and the reason; a reason that names the file already is
    // the whole sentence.
    QString sentence(const QString& cannotBeRead = kCannotBeRead) const;
    static inline const QString kCannotBeRead = QStringLiteral("%1 cannot be read: %2");
};

// What the index has to tell the user once.
struct SearchNotice {
    enum class Kind { Rebuilt, WriteFailed };
    Kind kind = Kind::Rebuilt;
    // What the database answered, for a failed write.
    QString detail;
    bool operator==(const SearchNotice&) const = default;
};

// What an update found that the user is to hear of.
struct SearchUpdateReport {
    // One sentence per workbook or document that could not be read (searched as last indexed).
    QStringList unreadable;
    // The same, as file and reason.
    QList<SearchProblem> problems;
    int sourcesRead = 0;
    int sourcesTotal = 0;
    // Whether the update wrote anything: a search made before it may miss what it added.
    bool changed = false;
};

// The index over every kept prompt, answer, note and tag of the projects, for the search: an SQLite
// database with its full-text module in the user's cache folder. It is never the record: it is
// brought up to date from the workbooks and session documents by their change stamps, and deleted,
// damaged or put out of reach it is built again from them. Each source's change is one transaction,
// so a process killed during an update leaves the index as it was before that source.
//
// Plain class; the database connection is its own. It reads and writes files: use it from a worker,
// one call at a time (a second object on the same file may search while this one updates).
class AnswerSearchIndex {
public:
    // "<XDG cache folder>/VexaAI/search_index.sqlite".
    static QString defaultPath();
    // Empty when this SQLite has the full-text module and both tokenizers the index uses; else which
    // is missing.
    static QString missingModules();

    explicit AnswerSearchIndex(QString path = defaultPath());
    ~AnswerSearchIndex();
    AnswerSearchIndex(const AnswerSearchIndex&) = delete;
    AnswerSearchIndex& operator=(const AnswerSearchIndex&) = delete;

    const QString& path() const { return m_path; }

    // Reads every source whose change stamp differs from the one it was indexed at, drops what
    // belongs to files that are gone, and tells `progress` (sources done, sources in all).
    SearchUpdateReport update(const QList<SearchProject>& projects,
                              const std::function<void(int done, int total)>& progress = {});
    // Whether nothing was ever indexed here (the first build is then under way).
    bool isEmpty();

    // The hits for what the user typed, best first (relevance, then newest); none for a query
    // without a word. Hits whose file is gone are left out.
    QList<SearchHit> search(const QString& query, const SearchFilters& filters = {});
    // The same; none when interrupt() stopped it.
    std::optional<QList<SearchHit>> searchUnlessInterrupted(const QString& query,
                                                            const SearchFilters& filters);
    // Makes the snippets of hits [from, to) of `hits` that have none yet, for the query they were found by.
    void addSnippets(const QString& query, QList<SearchHit>& hits, qsizetype from, qsizetype to,
                     search_text::QueryMode mode = search_text::QueryMode::AsWritten);
    // Stops the search running now on another thread (a newer query was typed). Thread-safe.
    void interrupt();
    // A step run after each row an update writes, with the source and the row's number in it (from
    // 0), inside that source's transaction: where a test stops the process part way through a file.
    using RowWritten = std::function<void(const QString& sourcePath, int row)>;
    void setRowWritten(RowWritten step) { m_rowWritten = std::move(step); }

    // The projects and AIs that have something indexed, for the filters.
    QStringList projects();
    QStringList ais();

    // What the user is to hear once: the index was rebuilt, or could not be written.
    std::optional<QString> takeNotice();
    std::optional<SearchNotice> takeSearchNotice();
    static QString noticeText(const SearchNotice& notice);

    static inline const QString kRebuiltNotice =
        QStringLiteral("The search index was damaged or out of reach and is being built again.");
    static inline const QString kWriteFailedNotice = QStringLiteral(
        "The search index could not be updated (%1). Search goes on with what is already indexed.");
    // What a link at the index (or at one of its companions, `path`) is refused with.
    static QString linkRefusal(const QString& path);

    struct HitQuery;
    struct MatchRow;

private:
    struct Database;
    sqlite3* reader(size_t n);
    std::vector<MatchRow> rankedRows(const HitQuery& query, const SearchFilters& filters);
    std::optional<std::vector<MatchRow>> rankedByPhrases(const search_text::ParsedQuery& parsed,
                                                         const HitQuery& query, const SearchFilters& filters);
    std::vector<MatchRow> matchesOf(const search_text::ParsedQuery& parsed, const HitQuery& query,
                                    const SearchFilters& filters);
    QList<SearchHit> hitsOf(const search_text::ParsedQuery& parsed, const HitQuery& query,
                            const SearchFilters& filters);
    void forgetLengths();
    void open();
    // Opens `database` on the index file as open() found it; `flags` adds SQLite's open flags.
    void openConnection(Database& database, int flags) const;
    void rebuild();
    void closeConnections();
    template <typename Work> auto guarded(Work work) -> decltype(work());
    QStringList names(const char* sql);

    QString m_path;
    // m_path with the folders above it resolved: what the connections open.
    QString m_file;
    std::unique_ptr<Database> m_db;
    // Connections for the parts of a ranking.
    std::vector<std::unique_ptr<Database>> m_readers;
    // Held while a connection is opened or closed, and by interrupt().
    std::mutex m_connections;
    std::optional<SearchNotice> m_notice;
    bool m_writeFailed = false;
    // Opened read only, as the file is, because nothing could be written beside it; and why.
    bool m_immutable = false;
    QString m_openFailure;
    RowWritten m_rowWritten;
};

}  // namespace vexa::app
