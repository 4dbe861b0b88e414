#include "app/screens/about_vexa_ai_page.h"

#include "app/main/vexa_theme.h"
#include "app/screens/placeholder_page.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vexa::app {

QString AboutVexaAiPage::mainButtonLabel(const QString& language, bool inToolBox) {
    // The page's own work adds the translations.
    Q_UNUSED(language);
    return inToolBox ? QStringLiteral("Return to ToolBox") : QStringLiteral("Continue to Chat Center");
}

AboutVexaAiPage::AboutVexaAiPage(AboutVexaAiPageArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("about-page"));
    QVBoxLayout* layout = placeholderCard(this, QStringLiteral("About VexaAI"), QStringLiteral("about"));
    m_main = placeholderButton(layout, QString(), QStringLiteral("about-return"));
    markFilledButton(m_main);
    m_explore = placeholderButton(layout, QStringLiteral("Explore AI"), QStringLiteral("about-explore"));
    connect(m_main, &QPushButton::clicked, this, [this] { runCallback(m_args.onReturn); });
    connect(m_explore, &QPushButton::clicked, this, [this] { runCallback(m_args.onExplorePage); });
    setArgs(m_args);
}

void AboutVexaAiPage::setArgs(AboutVexaAiPageArgs args) {
    m_args = std::move(args);
    m_main->setText(mainButtonLabel(m_args.language, m_args.inToolBox));
}

}  // namespace vexa::app
