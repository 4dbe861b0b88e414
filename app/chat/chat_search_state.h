#pragma once

#include "app/kit/file_work_queue.h"
#include "app/workspace/answer_search_index.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace vexa::app {

// What the Chat Center's search holds: the words typed, the filters, the hits, the first build's
// progress and what the footer says. Every read of the index and the workbooks runs on the file-work
// queue; a hit list arrives only for the query that is still the latest.
class ChatSearchState : public QObject {
    Q_OBJECT
public:
    // Where the search's projects are: the current one and the folder of projects.
    struct Scope {
        std::optional<QString> homeFolder;
        QString homeName;
        std::optional<QString> projectsFolder;
    };

    // The hits a first, unranked look shows.
    static constexpr int kFirstPage = 20;

    ChatSearchState(FileWork fileWork, QString indexPath, QObject* parent = nullptr);

    // Brings the index up to date (a first build shows its progress), then searches again when it
    // wrote anything.
    void refresh(const Scope& scope);
    // Searches as typed (the last word a prefix until a space follows it); an answer kept since the
    // last look is indexed first, so it is found while the search stays open.
    void setQuery(const QString& query);
    void setFilters(const SearchFilters& filters);
    // The UI language the footer speaks.
    void setLanguage(const QString& language);

    const QString& query() const { return m_query; }
    const SearchFilters& filters() const { return m_filters; }
    const QList<SearchHit>& hits() const { return m_hits; }
    const QStringList& projects() const { return m_projects; }
    const QStringList& ais() const { return m_ais; }
    // The first build's progress (0 to 100) while it runs; none otherwise.
    std::optional<int> progress() const { return m_progress; }
    // The workbooks that could not be read and what the index has to say, for the footer.
    QString footer() const;

    // A hit of another project, kept while the Chat Center is built again for that project.
    static void keepForOpening(const SearchHit& hit);
    // The hit kept for `projectFolder`, taken; none when the one kept is another project's.
    static std::optional<SearchHit> takeKeptFor(const QString& projectFolder);

signals:
    void hitsChanged();
    void progressChanged();
    void footerChanged();
    void choicesChanged();

private:
    void search();
    void searchWith(quint64 asked, const SearchFilters& filters, const std::shared_ptr<bool>& rankedShown);
    void updated(const SearchUpdateReport& report, const QStringList& projects, const QStringList& ais,
                 const std::optional<SearchNotice>& notice);

    FileWork m_fileWork;
    QString m_indexPath;
    // One index for updates and one for searches: a search answers while an update writes.
    std::shared_ptr<AnswerSearchIndex> m_updating;
    std::shared_ptr<AnswerSearchIndex> m_searching;
    // The query each search was asked for; a search queued behind a newer one is skipped.
    std::shared_ptr<std::atomic<quint64>> m_latest;
    QString m_query;
    SearchFilters m_filters;
    QList<SearchHit> m_hits;
    QStringList m_projects;
    QStringList m_ais;
    QList<SearchProblem> m_unreadable;
    // What the index said and what a failed update answered (told as it came).
    QList<SearchNotice> m_notices;
    QStringList m_errors;
    QString m_language;
    std::optional<int> m_progress;
    bool m_updatingNow = false;
    // The scope of the last refresh, which each new query brings up to date again.
    std::optional<Scope> m_scope;
};

}  // namespace vexa::app
