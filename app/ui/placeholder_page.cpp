#include "app/ui/placeholder_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa::app {

QVBoxLayout* placeholderCard(QWidget* page, const QString& title, const QString& prefix) {
    auto* outer = new QVBoxLayout(page);
    auto* card = new QFrame(page);
    card->setObjectName(prefix + QStringLiteral("-card"));
    card->setProperty("vexaCard", true);
    card->setMinimumWidth(360);
    card->setMaximumWidth(720);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* heading = new QLabel(title, card);
    heading->setObjectName(prefix + QStringLiteral("-title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    // The root sizes headings relative to the window's text, so they follow the font scale.
    heading->setProperty("vexaHeadingFactor", 1.5);
    layout->addWidget(heading);

    auto* status = new QLabel(QStringLiteral("This page is being built."), card);
    status->setObjectName(prefix + QStringLiteral("-status"));
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    layout->addWidget(status);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return layout;
}

QPushButton* placeholderButton(QVBoxLayout* layout, const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text, layout->parentWidget());
    button->setObjectName(objectName);
    layout->addWidget(button);
    return button;
}

}  // namespace vexa::app
