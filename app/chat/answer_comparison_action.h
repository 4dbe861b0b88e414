#pragma once

#include "app/chat/answer_comparison_export.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace vexa::app {

class ChatAnswersController;

// The comparison of what the Answers view shows: each column's AI, times and text (columns with
// no text yet are left out), under the view's heading, with the latest verdict on these answers.
AnswerComparison comparisonOf(const ChatAnswersController& answers, const QString& language);

// "Export comparison...": asks where the document goes, writes it and the workbook beside it on a
// file worker, then tells `notify` what became of them. Nothing is written when the user cancels.
QCoro::Task<> exportComparisonAsked(QPointer<QWidget> parent, AnswerComparison comparison, QString language,
                                    std::function<void(const QString&)> notify);

}  // namespace vexa::app
