#include "app/screens/reading_view_dialog.h"

#include "app/screens/placeholder_page.h"

namespace vexa::app {

ReadingViewDialog::ReadingViewDialog(ReadingViewDialogArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("reading-view-dialog"));
    placeholderCard(this, QStringLiteral("VexaAI Editor"), QStringLiteral("reading-view"));
}

}  // namespace vexa::app
