#include "app/chat/chat_search_state.h"

#include "app/chat/chat_search_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace vexa::app {

namespace {

struct UpdateResult {
    SearchUpdateReport report;
    QStringList projects;
    QStringList ais;
    std::optional<SearchNotice> notice;
};

std::optional<SearchHit>& keptHit() {
    static std::optional<SearchHit> hit;
    return hit;
}

}  // namespace

void ChatSearchState::keepForOpening(const SearchHit& hit) { keptHit() = hit; }

std::optional<SearchHit> ChatSearchState::takeKeptFor(const QString& projectFolder) {
    std::optional<SearchHit>& kept = keptHit();
    if (!kept || QDir::cleanPath(kept->projectFolder) != QDir::cleanPath(projectFolder))
        return std::nullopt;
    return std::exchange(kept, std::nullopt);
}

ChatSearchState::ChatSearchState(FileWork fileWork, QString indexPath, QObject* parent)
    : QObject(parent), m_fileWork(fileWork), m_indexPath(std::move(indexPath)),
      m_updating(std::make_shared<AnswerSearchIndex>(m_indexPath)),
      m_searching(std::make_shared<AnswerSearchIndex>(m_indexPath)),
      m_latest(std::make_shared<std::atomic<quint64>>(0)) {}

void ChatSearchState::refresh(const Scope& scope) {
    m_scope = scope;
    if (m_updatingNow)
        return;
    m_updatingNow = true;
    const QPointer<ChatSearchState> self(this);
    auto result = std::make_shared<UpdateResult>();
    // The progress is handed to this thread between the worker's steps.
    const auto progress = [self](int done, int total) {
        QMetaObject::invokeMethod(
            qApp,
            [self, done, total] {
                // Told after the update ended (its steps run on this thread in a test): nothing to show.
                if (!self || !self->m_updatingNow || !self->m_progress)
                    return;
                const int percent = total > 0 ? done * 100 / total : 100;
                if (percent == *self->m_progress)
                    return;
                self->m_progress = percent;
                emit self->progressChanged();
                // What the first build has indexed so far is searched while it goes on.
                if (!self->m_query.trimmed().isEmpty())
                    self->search();
            },
            Qt::QueuedConnection);
    };
    const std::shared_ptr<AnswerSearchIndex> index = m_updating;
    queueFileWork(
        m_indexPath + QStringLiteral(".update"), m_fileWork,
        [index, scope, result, progress, self] {
            const QList<SearchProject> projects =
                answer_search_sources::listProjects(scope.homeFolder, scope.homeName, scope.projectsFolder);
            if (index->isEmpty()) {
                QMetaObject::invokeMethod(
                    qApp,
                    [self] {
                        if (self && self->m_updatingNow && !self->m_progress) {
                            self->m_progress = 0;
                            emit self->progressChanged();
                        }
                    },
                    Qt::QueuedConnection);
            }
            result->report = index->update(projects, progress);
            result->projects = index->projects();
            result->ais = index->ais();
            result->notice = index->takeSearchNotice();
        },
        [self, result] {
            if (self)
                self->updated(result->report, result->projects, result->ais, result->notice);
        },
        [self](const QString& error) {
            if (!self)
                return;
            self->m_updatingNow = false;
            // Said once, however often the next refreshes meet it again.
            if (!self->m_errors.contains(error))
                self->m_errors.append(error);
            emit self->footerChanged();
        });
}

void ChatSearchState::updated(const SearchUpdateReport& report, const QStringList& projects,
                              const QStringList& ais, const std::optional<SearchNotice>& notice) {
    m_updatingNow = false;
    m_unreadable = report.problems;
    if (notice && !m_notices.contains(*notice))
        m_notices.append(*notice);
    if (m_progress) {
        m_progress.reset();
        emit progressChanged();
    }
    if (projects != m_projects || ais != m_ais) {
        m_projects = projects;
        m_ais = ais;
        emit choicesChanged();
    }
    emit footerChanged();
    if (report.changed)
        search();
}

void ChatSearchState::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    // Only the stamps are looked at when nothing was kept meanwhile.
    if (m_scope)
        refresh(*m_scope);
    search();
}

void ChatSearchState::setFilters(const SearchFilters& filters) {
    m_filters = filters;
    search();
}

void ChatSearchState::search() {
    const quint64 asked = ++*m_latest;
    // The search of what was typed before stops where it is.
    m_searching->interrupt();
    if (m_query.trimmed().isEmpty()) {
        m_hits.clear();
        emit hitsChanged();
        return;
    }
    // First the matches most recently indexed, as many as fit on screen, at once whatever the words;
    // then the ranked list. A ranked list already shown is not replaced by the quick page.
    auto rankedShown = std::make_shared<bool>(false);
    SearchFilters ranked = m_filters;
    ranked.mode = search_text::QueryMode::AsTyped;
    SearchFilters quick = ranked;
    quick.ranked = false;
    quick.limit = std::min(m_filters.limit, kFirstPage);
    searchWith(asked, quick, rankedShown);
    searchWith(asked, ranked, rankedShown);
}

void ChatSearchState::searchWith(quint64 asked, const SearchFilters& filters,
                                 const std::shared_ptr<bool>& rankedShown) {
    const QPointer<ChatSearchState> self(this);
    auto hits = std::make_shared<std::optional<QList<SearchHit>>>();
    queueFileWork(
        m_indexPath, m_fileWork,
        [index = m_searching, latest = m_latest, asked, query = m_query, filters, hits] {
            // Typed past already: the newer query's search follows. Stopped by a newer query that
            // came just as this one started: asked again while still the latest.
            while (latest->load() == asked && !*hits)
                *hits = index->searchUnlessInterrupted(query, filters);
        },
        [self, latest = m_latest, asked, hits, rankedShown, ranked = filters.ranked] {
            if (!self || !*hits || latest->load() != asked || *rankedShown)
                return;
            *rankedShown = ranked;
            self->m_hits = std::move(**hits);
            emit self->hitsChanged();
        },
        [](const QString&) {});
}

void ChatSearchState::setLanguage(const QString& language) {
    if (language == m_language)
        return;
    m_language = language;
    emit footerChanged();
}

QString ChatSearchState::footer() const {
    QStringList lines;
    for (const SearchNotice& notice : m_notices) {
        lines.append(notice.kind == SearchNotice::Kind::Rebuilt
                         ? chat_search_texts::rebuiltNotice(m_language)
                         : chat_search_texts::writeFailedNotice(m_language).arg(notice.detail));
    }
    lines.append(m_errors);
    if (!m_unreadable.isEmpty()) {
        QStringList sentences;
        for (const SearchProblem& problem : m_unreadable)
            sentences.append(problem.sentence(chat_search_texts::cannotBeRead(m_language)));
        lines.append(
            chat_search_texts::unreadableFooter(m_language).arg(sentences.join(QStringLiteral("; "))));
    }
    return lines.join(u'\n');
}

}  // namespace vexa::app
