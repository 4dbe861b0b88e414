#include "app/main/ai_ranking_command.h"

#include "app/workspace/ai_ranking_sources.h"
#include "app/workspace/vexa_home_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexa::app {

namespace {

void print(std::FILE* file, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
}

const char kUsage[] =
    "Usage: vexa_ai --ranking [--project NAME] [--json]\n"
    "The ranking of your AIs, from the verdicts both of a judge's orders agreed on and your blind votes:\n"
    "each project's, then over all projects; with --project only that project's.\n"
    "Estimates are ratings (1000 is an AI of average strength), with a 95 % bootstrap interval and\n"
    "the estimate with the answers' lengths controlled for.\n"
    "  --project NAME  only the project of that name\n"
    "  --json          one JSON document instead of tables\n"
    "  --help          this text\n";

QString rating(double estimate) { return QString::number(ratingOf(estimate), 'f', 0); }

QString table(const ProjectRanking& project) {
    const QString title = project.project.isEmpty() ? QStringLiteral("All projects") : project.project;
    QString text = QStringLiteral("%1: %2 comparisons\n").arg(title).arg(project.ranking.comparisons);
    if (project.ranking.ais.isEmpty())
        return text + QStringLiteral("No kept verdicts or votes yet.\n");
    const QStringList headings{QStringLiteral("#"),           QStringLiteral("AI"),
                               QStringLiteral("Estimate"),    QStringLiteral("95 % interval"),
                               QStringLiteral("Comparisons"), QStringLiteral("Length-controlled"),
                               QStringLiteral("Note")};
    QList<QStringList> rows{headings};
    int place = 0;
    for (const RankedAi& ai : project.ranking.ais)
        rows << QStringList{QString::number(++place),
                            ai.name,
                            rating(ai.estimate),
                            QStringLiteral("%1 to %2").arg(rating(ai.lower), rating(ai.upper)),
                            QString::number(ai.comparisons),
                            rating(ai.lengthControlled),
                            ai.fewComparisons ? QStringLiteral("Too few comparisons") : QString()};
    QList<qsizetype> widths(headings.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    for (const QStringList& row : rows) {
        QStringList cells;
        for (qsizetype c = 0; c < row.size(); ++c)
            cells << row[c].leftJustified(widths[c]);
        text += cells.join(QStringLiteral("  ")).trimmed() + u'\n';
    }
    return text;
}

QJsonObject json(const ProjectRanking& project) {
    QJsonArray ais;
    for (const RankedAi& ai : project.ranking.ais)
        ais.append(QJsonObject{{QStringLiteral("ai"), ai.name},
                               {QStringLiteral("estimate"), ai.estimate},
                               {QStringLiteral("lower"), ai.lower},
                               {QStringLiteral("upper"), ai.upper},
                               {QStringLiteral("rating"), ratingOf(ai.estimate)},
                               {QStringLiteral("lengthControlled"), ai.lengthControlled},
                               {QStringLiteral("lengthLower"), ai.lengthLower},
                               {QStringLiteral("lengthUpper"), ai.lengthUpper},
                               {QStringLiteral("comparisons"), ai.comparisons},
                               {QStringLiteral("tooFewComparisons"), ai.fewComparisons}});
    return QJsonObject{
        {QStringLiteral("project"), project.project.isEmpty() ? QJsonValue() : project.project},
        {QStringLiteral("comparisons"), project.ranking.comparisons},
        {QStringLiteral("ais"), ais}};
}

}  // namespace

int runAiRanking(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    QString only;
    bool asJson = false;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        const QString& argument = arguments[k];
        if (argument == u"--help" || argument == u"-h") {
            print(out, QString::fromUtf8(kUsage));
            return 0;
        }
        if (argument == u"--json") {
            asJson = true;
        } else if (argument == u"--project" && k + 1 < arguments.size()) {
            only = arguments[++k];
        } else {
            print(err, QStringLiteral("Unknown argument: %1\n").arg(argument) + QString::fromUtf8(kUsage));
            return 2;
        }
    }
    const VexaHomeService home;
    const QList<SearchProject> projects = answer_search_sources::listProjects(
        home.loadHomePath(), home.loadProjectName().value_or(QString()), home.loadProjectRootPath());
    QStringList unreadable;
    QList<ProjectRanking> rankings = rankProjects(projects, only, unreadable);
    for (const QString& line : unreadable)
        print(err, line + u'\n');
    // A project named but without comparisons is said as such, not left out.
    if (!only.isEmpty() && rankings.isEmpty())
        rankings << ProjectRanking{only, {}};
    if (asJson) {
        QJsonArray list;
        for (const ProjectRanking& ranking : rankings)
            list.append(json(ranking));
        print(out, QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("rankings"), list}})
                                         .toJson(QJsonDocument::Indented)));
    } else {
        QStringList tables;
        for (const ProjectRanking& ranking : rankings)
            tables << table(ranking);
        print(out, tables.join(u'\n'));
    }
    std::fflush(out);
    return 0;
}

}  // namespace vexa::app
