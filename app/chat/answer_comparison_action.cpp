#include "app/chat/answer_comparison_action.h"

#include "app/chat/chat_answers_controller.h"
#include "app/chat/chat_answers_view.h"
#include "app/chat/chat_center_texts.h"
#include "app/kit/answer_outcome.h"
#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/ui/dialog_finish.h"
#include "app/workspace/vexa_home_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <utility>

namespace vexa::app {

AnswerComparison comparisonOf(const ChatAnswersController& answers, const QString& language) {
    AnswerComparison comparison;
    const QString title =
        AppLanguage::t(language, ChatAnswersView::kTitle, QStringLiteral("回答"), QStringLiteral("回答"),
                       QStringLiteral("Respuestas"), QStringLiteral("उत्तर"), QStringLiteral("الإجابات"),
                       QStringLiteral("جوابات"));
    const QList<AnswerColumn> judged = answers.judgedAnswers();
    // While a verdict shows, the document is about the turn it judged.
    const QList<AnswerColumn>& shown = answers.columns();
    const bool verdictShown = !judged.isEmpty() && !shown.isEmpty() &&
                              std::all_of(shown.cbegin(), shown.cend(),
                                          [](const AnswerColumn& c) { return !c.target.judgeMap.isEmpty(); });
    const AnswerTarget& first = verdictShown ? judged.first().target : AnswerTarget{};
    comparison.heading = ChatAnswersView::headingText(
        title, verdictShown ? std::optional(AnswersTurn{first.threadNumber, first.tag, first.prompt})
                            : answers.shownTurn());
    for (const AnswerColumn& column : judged) {
        // An AI that did not answer still has its column when its outcome says why; only an
        // answer's text goes in, never a limit message or the part of an answer not finished.
        const AnswerOutcome outcome = handedOnAs(column);
        if (column.text.trimmed().isEmpty() && outcome == AnswerOutcome::None)
            continue;
        const bool answer = outcome == AnswerOutcome::Answered;
        comparison.answers << ComparedAnswer{.aiName = column.target.provider.name,
                                             .outcome = outcome == AnswerOutcome::None
                                                            ? answerStateText(column.state, language)
                                                            : answer_texts::outcomeName(language, outcome),
                                             .times = answerTimesText(column, language),
                                             .text = answer ? column.text : QString(),
                                             .answered = answer,
                                             .sources = answer ? column.sources : QList<AnswerSource>()};
    }
    // The verdict shown, if the columns are a judge's and it answered: under the answers it judged.
    for (const AnswerColumn& column : answers.columns())
        if (!column.target.judgeMap.isEmpty() && handedOnAs(column) == AnswerOutcome::Answered) {
            comparison.judgeName = column.target.provider.name;
            comparison.verdict = verdictWithNames(column.text, column.target.judgeMap);
            break;
        }
    return comparison;
}

QCoro::Task<> exportComparisonAsked(QPointer<QWidget> parent, AnswerComparison comparison, QString language,
                                    std::function<void(const QString&)> notify) {
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                  .filePath(QStringLiteral("Comparison.docx"));
    QCoro::Task<std::optional<SaveFileChoice>> asking =
        chooseSaveFileOfType(parent, chat_center_texts::exportComparisonTitle(language), suggested,
                             {{chat_center_texts::wordDocumentFilter(language), QStringLiteral("docx")},
                              {chat_center_texts::excelWorkbookFilter(language), QStringLiteral("xlsx")}});
    const std::optional<SaveFileChoice> chosen = co_await asking;
    if (!chosen || !parent)
        co_return;
    const QString path = chosen->path;
    const ComparisonFile kind = chosen->type == 1 ? ComparisonFile::Workbook : ComparisonFile::Document;
    // The ranking of the user's AIs goes with it: this project's and all projects', read on the worker.
    const VexaHomeService home;
    const QString current = home.loadProjectName().value_or(QString());
    const QList<SearchProject> projects =
        answer_search_sources::listProjects(home.loadHomePath(), current, home.loadProjectRootPath());
    QString failure;
    try {
        QCoro::Task<bool> writing = runFileWork(
            path, FileWork::OnWorkerThread, [comparison, path, kind, language, projects, current] {
                AnswerComparison withRanking = comparison;
                QStringList unreadable;
                for (const ProjectRanking& ranking : rankProjects(projects, {}, unreadable))
                    if ((ranking.project.isEmpty() || ranking.project == current) &&
                        !ranking.ranking.ais.isEmpty())
                        withRanking.rankings << ranking;
                exportComparison(withRanking, path, kind, language);
                return true;
            });
        co_await writing;
    } catch (...) {
        failure = fileWorkFailureText(std::current_exception());
    }
    if (!parent)
        co_return;
    notify(failure.isEmpty() ? chat_center_texts::comparisonSaved(language, QDir::toNativeSeparators(path))
                             : chat_center_texts::comparisonNotSaved(language, failure));
}

}  // namespace vexa::app
