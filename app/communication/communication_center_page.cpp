#include "app/communication/communication_center_page.h"

#include "app/ui/placeholder_page.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vexa::app {

CommunicationCenterPage::CommunicationCenterPage(CommunicationCenterPageArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("communication-center-page"));
    QVBoxLayout* layout =
        placeholderCard(this, QStringLiteral("Communication Center"), QStringLiteral("communication-center"));
    auto* share = placeholderButton(layout, QStringLiteral("Share Now…"),
                                    QStringLiteral("communication-center-share-now"));
    m_openSchedules = placeholderButton(layout, QStringLiteral("Open Schedules…"),
                                        QStringLiteral("communication-center-open-schedules"));
    connect(share, &QPushButton::clicked, this, [this] { runCallback(m_args.onShareNow); });
    connect(m_openSchedules, &QPushButton::clicked, this, [this] { runCallback(m_args.onOpenSchedules); });
    setArgs(m_args);
}

void CommunicationCenterPage::setArgs(CommunicationCenterPageArgs args) {
    m_args = std::move(args);
    m_openSchedules->setVisible(m_args.communicationSchedulingEnabled);
}

}  // namespace vexa::app
