#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vexa::app {

// What the home shell hands the Communication Center, in its order.
struct CommunicationCenterPageArgs {
    QString language;
    std::function<void()> onShareNow;             // its "Share Now…" button
    std::function<void()> onOpenSchedules;        // its "Open Schedules…" button
    bool communicationSchedulingEnabled = false;  // only then the scheduling part shows
};

// The Communication Center (page 1). Until its own work lands: the two buttons.
class CommunicationCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit CommunicationCenterPage(CommunicationCenterPageArgs args, QWidget* parent = nullptr);
    const CommunicationCenterPageArgs& args() const { return m_args; }
    void setArgs(CommunicationCenterPageArgs args);

private:
    CommunicationCenterPageArgs m_args;
    QPushButton* m_openSchedules;
};

}  // namespace vexa::app
