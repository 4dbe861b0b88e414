#pragma once

// The merge dialog: layout, outer margin and gap for the images being merged, Cancel and
// Arrange. A choice takes effect in the dialog at once; only Arrange goes on with the merge.

#include "app/markup/markup_merge.h"
#include "app/ui/draggable_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;

namespace vexa::app {

class MergeDialog : public DraggableDialog {
    Q_OBJECT
public:
    MergeDialog(QWidget* parent, int fileCount);

    // Shows the dialog over `parent`'s window and waits: the choices on Arrange, else none.
    static QCoro::Task<std::optional<MergeOptions>> ask(QWidget* parent, int fileCount);

    const MergeOptions& options() const { return m_options; }
    std::optional<MergeOptions> dialogResult() const { return m_options; }

private:
    struct Parts;
    MergeDialog(QWidget* parent, int fileCount, const Parts& parts);

    MergeOptions m_options;
};

}  // namespace vexa::app
