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

// "Export comparison...": asks for one file, a Word document or an Excel workbook as the user
// picks in the save dialog (which asks before replacing a file there), writes only that file on a
// file worker, then tells `notify` what became of it. Nothing is written when the user cancels.
QCoro::Task<> exportComparisonAsked(QPointer<QWidget> parent, AnswerComparison comparison, QString language,
                                    std::function<void(const QString&)> notify);

}  // namespace vexa::app
