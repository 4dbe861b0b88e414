#include "app/chat/answer_comparison_action.h"

#include "app/chat/chat_answers_controller.h"
#include "app/chat/chat_answers_view.h"
#include "app/chat/chat_center_texts.h"
#include "app/kit/answer_outcome.h"
#include "app/kit/app_language.h"
#include "app/kit/file_work_queue.h"
#include "app/ui/dialog_finish.h"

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
        // An AI that did not answer still has its column when its outcome says why.
        if (column.text.trimmed().isEmpty() && column.outcome == AnswerOutcome::None)
            continue;
        comparison.answers << ComparedAnswer{.aiName = column.target.provider.name,
                                             .outcome = answer_texts::outcomeName(language, column.outcome),
                                             .times = answerTimesText(column, language),
                                             .text = column.text};
    }
    // The verdict shown, if the columns are a judge's: under the answers it judged.
    for (const AnswerColumn& column : answers.columns())
        if (!column.target.judgeMap.isEmpty() && !column.text.trimmed().isEmpty()) {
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
    QCoro::Task<std::optional<QString>> asking =
        chooseSaveFile(parent, chat_center_texts::exportComparisonTitle(language), suggested,
                       chat_center_texts::wordDocumentFilter(language));
    std::optional<QString> chosen = co_await asking;
    if (!chosen || !parent)
        co_return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".docx");
    QString failure;
    try {
        QCoro::Task<bool> writing = runFileWork(path, FileWork::OnWorkerThread, [comparison, path, language] {
            exportComparison(comparison, path, language);
            return true;
        });
        co_await writing;
    } catch (...) {
        failure = fileWorkFailureText(std::current_exception());
    }
    if (!parent)
        co_return;
    notify(failure.isEmpty()
               ? chat_center_texts::comparisonSaved(language, QDir::toNativeSeparators(path),
                                                    QFileInfo(comparisonWorkbookPath(path)).fileName())
               : chat_center_texts::comparisonNotSaved(language, failure));
}

}  // namespace vexa::app
