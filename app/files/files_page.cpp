#include "app/files/files_page.h"

#include "app/ui/placeholder_page.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vexa::app {

FilesPage::FilesPage(FilesPageArgs args, QWidget* parent) : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("files-page"));
    QVBoxLayout* layout = placeholderCard(this, QStringLiteral("Files"), QStringLiteral("files"));
    auto* help = placeholderButton(layout, QStringLiteral("Help"), QStringLiteral("files-help"));
    connect(help, &QPushButton::clicked, this,
            [this] { runCallback(m_args.onOpenHelp, QStringLiteral("files")); });
}

}  // namespace vexa::app
