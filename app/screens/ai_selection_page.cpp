#include "app/screens/ai_selection_page.h"

#include "app/screens/placeholder_page.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vexa::app {

AiSelectionPage::AiSelectionPage(AiSelectionPageArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("ai-selection-page"));
    QVBoxLayout* layout =
        placeholderCard(this, QStringLiteral("AI Selection"), QStringLiteral("ai-selection"));
    auto* save = placeholderButton(layout, QStringLiteral("Save"), QStringLiteral("ai-selection-save"));
    auto* cancel = placeholderButton(layout, QStringLiteral("Cancel"), QStringLiteral("ai-selection-cancel"));
    connect(save, &QPushButton::clicked, this, [this] {
        // Copies first: onClose may take the page away.
        const auto onSaved = m_args.onSaved;
        const auto onClose = m_args.onClose;
        if (onSaved)
            onSaved(QSet<QString>(m_selection));
        if (onClose)
            onClose();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { runCallback(m_args.onClose); });
}

}  // namespace vexa::app
