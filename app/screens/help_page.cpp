#include "app/screens/help_page.h"

#include "app/screens/placeholder_page.h"

#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vexa::app {

HelpPage::HelpPage(HelpPageArgs args, QWidget* parent) : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("help-page"));
    QVBoxLayout* layout = placeholderCard(this, QStringLiteral("Help"), QStringLiteral("help"));
    m_return = new QPushButton(this);
    m_return->setObjectName(QStringLiteral("help-return"));
    m_return->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    layout->insertWidget(0, m_return, 0, Qt::AlignLeading);
    connect(m_return, &QPushButton::clicked, this, [this] { runCallback(m_args.onReturn); });
    setArgs(m_args);
}

void HelpPage::setArgs(HelpPageArgs args) {
    m_args = std::move(args);
    m_return->setText(m_args.returnLabel.value_or(kDefaultReturnLabel));
    m_return->setVisible(static_cast<bool>(m_args.onReturn));
}

QPushButton* HelpPage::returnButton() const { return m_args.onReturn ? m_return : nullptr; }

}  // namespace vexa::app
