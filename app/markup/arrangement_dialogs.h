#pragma once

// The Arrange Images dialogs, the Divider Thickness dialog, the replace question and the
// Fit/Fill menu of the markup editor's header.

#include "app/markup/markup_model.h"

#include <QPixmap>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vexa::app {

// The ratio button's tile: a box in the aspect's proportions with its short label in the middle.
QPixmap aspectChoicePreview(ArrangementAspect aspect);

// "1. Choose Output Ratio" and "2. Choose Image Arrangement": the choice, or none on Cancel.
QCoro::Task<std::optional<ArrangementAspect>> askArrangementAspect(QWidget* parent);
QCoro::Task<std::optional<ArrangementChoice>> askArrangementChoice(QWidget* parent);
// "Divider Thickness": the step 0 … 9, or none.
QCoro::Task<std::optional<int>> askDividerStep(QWidget* parent);
// "Replace image in this cell?": true on Replace.
QCoro::Task<bool> askReplaceCellImage(QWidget* parent);
// The Fit/Fill menu just below `button`: true for Fill, false for Fit, none when dismissed.
QCoro::Task<std::optional<bool>> askFitFill(QWidget* button);

}  // namespace vexa::app
