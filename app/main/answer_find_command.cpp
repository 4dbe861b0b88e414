#include "app/main/answer_find_command.h"

#include "app/workspace/vexa_home_service.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexa::app {

const QString kAnswerFindHelp = QStringLiteral(
    "Usage: vexa_ai --find [options] WORDS...\n"
    "Finds the kept prompts, answers, notes and tags of every project, best first, and prints each hit\n"
    "as soon as it is ready, one a line: project, date, turn, AI and a snippet, separated by tabs.\n"
    "Words are found whatever their case and accents; \"a phrase\" in double quotes is found as a\n"
    "phrase, and a word ending in * as the start of a word.\n"
    "\n"
    "Options:\n"
    "  --limit N       print at most N hits (default 50)\n"
    "  --project NAME  only the hits of that project\n"
    "  --ai NAME       only the hits of that AI\n"
    "  --since DATE    only what was kept on DATE or later (YYYY-MM-DD)\n"
    "  --json          one JSON object a line, with project, date, turn, ai, outcome, snippet and\n"
    "                  workbook (the file the hit is kept in)\n"
    "  --help          show this text\n"
    "\n"
    "Nothing is printed when nothing matches. Files that cannot be read are named on the error output.\n");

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

QString hitLine(const SearchHit& hit, bool json) {
    if (!json) {
        return QStringList{field(hit.project), hit.at.toString(QStringLiteral("yyyy-MM-dd")),
                           QString::number(hit.turn), field(hit.ai), field(hit.snippet.text)}
            .join(u'\t');
    }
    const QJsonObject object{
        {QStringLiteral("project"), hit.project},
        {QStringLiteral("date"), hit.at.toString(Qt::ISODate)},
        {QStringLiteral("turn"), hit.turn},
        {QStringLiteral("ai"), hit.ai},
        {QStringLiteral("outcome"), answerOutcomeName(hit.outcome)},
        {QStringLiteral("snippet"), hit.snippet.text},
        {QStringLiteral("workbook"), QDir::toNativeSeparators(hit.sourcePath)},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

std::variant<AnswerFindRequest, QString> parseAnswerFind(const QStringList& arguments) {
    AnswerFindRequest request;
    QStringList words;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || !argument.startsWith(QStringLiteral("--"))) {
            words.append(argument);
            continue;
        }
        if (argument == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QStringLiteral("--help")) {
            request.help = true;
            continue;
        }
        if (argument == QStringLiteral("--json")) {
            request.json = true;
            continue;
        }
        const bool takesValue = argument == QStringLiteral("--limit") ||
                                argument == QStringLiteral("--project") ||
                                argument == QStringLiteral("--ai") || argument == QStringLiteral("--since");
        if (!takesValue)
            return QStringLiteral("%1 is not an option of --find.").arg(argument);
        if (i + 1 >= arguments.size())
            return QStringLiteral("%1 needs a value.").arg(argument);
        const QString value = arguments[++i];
        if (argument == QStringLiteral("--limit")) {
            bool number = false;
            request.filters.limit = value.toInt(&number);
            if (!number || request.filters.limit < 1)
                return QStringLiteral("--limit takes a number of hits, 1 or more.");
        } else if (argument == QStringLiteral("--project")) {
            request.filters.project = value;
        } else if (argument == QStringLiteral("--ai")) {
            request.filters.ai = value;
        } else {
            const QDate day = QDate::fromString(value, Qt::ISODate);
            if (!day.isValid())
                return QStringLiteral("--since takes a day as YYYY-MM-DD, such as 2025-04-02.");
            request.filters.from = day;
        }
    }
    request.words = words.join(u' ');
    return request;
}

int runAnswerFind(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    const std::variant<AnswerFindRequest, QString> parsed = parseAnswerFind(arguments);
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        printLine(err, *problem + QStringLiteral(" vexa_ai --find --help lists the options."));
        return 2;
    }
    AnswerFindRequest request = std::get<AnswerFindRequest>(parsed);
    if (request.help || request.words.trimmed().isEmpty()) {
        std::fputs(kAnswerFindHelp.toUtf8().constData(), request.help ? out : err);
        return request.help ? 0 : 2;
    }
    const VexaHomeService home;
    const QList<SearchProject> projects = answer_search_sources::listProjects(
        home.loadHomePath(), home.loadProjectName().value_or(QString()), home.loadProjectRootPath());
    AnswerSearchIndex index;
    if (index.isEmpty()) {
        printLine(err, QStringLiteral("The search index is built for the first time: this takes a while."));
        std::fflush(err);
    }
    const SearchUpdateReport report = index.update(projects);
    for (const QString& unreadable : report.unreadable)
        printLine(err, unreadable);
    if (const std::optional<QString> notice = index.takeNotice())
        printLine(err, *notice);
    std::fflush(err);
    // Ranked without snippets, then each hit printed as soon as its snippet is made: the first line
    // does not wait for the others' snippets.
    request.filters.snippets = 0;
    QList<SearchHit> hits = index.search(request.words, request.filters);
    for (qsizetype from = 0, batch = 1; from < hits.size(); from += batch, batch = 8) {
        index.addSnippets(request.words, hits, from, from + batch);
        for (qsizetype i = from; i < std::min(hits.size(), from + batch); ++i)
            printLine(out, hitLine(hits[i], request.json));
        std::fflush(out);
    }
    return 0;
}

}  // namespace vexa::app
