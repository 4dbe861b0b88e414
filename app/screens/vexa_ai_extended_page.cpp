#include "app/screens/vexa_ai_extended_page.h"

#include "app/screens/placeholder_page.h"

namespace vexa::app {

VexaAiExtendedPage::VexaAiExtendedPage(VexaAiExtendedPageArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("explore-ai-page"));
    placeholderCard(this, QStringLiteral("Explore AI"), QStringLiteral("explore-ai"));
}

}  // namespace vexa::app
