#include "app/screens/quick_markup_dialog.h"

#include "app/screens/placeholder_page.h"

namespace vexa::app {

QuickMarkupDialog::QuickMarkupDialog(QuickMarkupDialogArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("quick-markup-dialog"));
    placeholderCard(this, QStringLiteral("Quick Markup"), QStringLiteral("quick-markup"));
}

}  // namespace vexa::app
