#include "app/main/answer_find_command.h"

#include "app/workspace/answer_search_index.h"
#include "app/workspace/vexa_home_service.h"

namespace vexa::app {

namespace {

void printLine(std::FILE* file, const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fputc('\n', file);
}

// A field of a line: tabs and line breaks would split it.
QString field(QString text) {
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

}  // namespace

int runAnswerFind(const QStringList& words, std::FILE* out, std::FILE* err) {
    const VexaHomeService home;
    const QList<SearchProject> projects = answer_search_sources::listProjects(
        home.loadHomePath(), home.loadProjectName().value_or(QString()), home.loadProjectRootPath());
    AnswerSearchIndex index;
    const SearchUpdateReport report = index.update(projects);
    SearchFilters filters;
    filters.limit = 1000;
    const QList<SearchHit> hits = index.search(words.join(u' '), filters);
    for (const QString& unreadable : report.unreadable)
        printLine(err, unreadable);
    if (const std::optional<QString> notice = index.takeNotice())
        printLine(err, *notice);
    for (const SearchHit& hit : hits) {
        printLine(out, QStringList{field(hit.project), hit.at.toString(QStringLiteral("yyyy-MM-dd")),
                                   QString::number(hit.turn), field(hit.ai), field(hit.snippet.text)}
                           .join(u'\t'));
    }
    std::fflush(out);
    return 0;
}

}  // namespace vexa::app
