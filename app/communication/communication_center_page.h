#pragma once

#include "app/communication/communication_center_page_state.h"
#include "app/kit/periodic_timer.h"
#include "platform/clock.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vexa::app {

struct VexaTheme;

// What the home shell hands the Communication Center, in its order.
struct CommunicationCenterPageArgs {
    QString language;
    std::function<void()> onShareNow;             // its "Share Now…" button
    std::function<void()> onOpenSchedules;        // its "Open Schedules…" button
    bool communicationSchedulingEnabled = false;  // only then the Reminder and Schedules cards show
};

// The Communication Center (page 1): sharing now, reminders and scheduled messages, the
// communication profile and the list of reminders and notes.
class CommunicationCenterPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 22;
    static constexpr int kCardWidth = 350;
    static constexpr int kCardGap = 14;
    // How often the page looks for changes that other windows stored.
    static constexpr std::chrono::milliseconds kRefreshInterval{600};

    // `clock` gives the Reminder dialog its "now"; `timerFactory` makes the refresh timer (a
    // real one when empty).
    explicit CommunicationCenterPage(CommunicationCenterPageArgs args, QWidget* parent = nullptr,
                                     const platform::Clock& clock = platform::SystemClock::instance(),
                                     const PeriodicTimerFactory& timerFactory = {});
    const CommunicationCenterPageArgs& args() const { return m_args; }
    // The shell's new values; the page is built again with them.
    void setArgs(CommunicationCenterPageArgs args);
    CommunicationCenterPageState& state() { return *m_state; }

    static QString titleText(const QString& language);

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    QVBoxLayout* buildContent(const VexaTheme& theme);
    void addTitle(QVBoxLayout* layout);
    QWidget* featureCards(const VexaTheme& theme);
    QWidget* remindersList();
    void addNotice(QVBoxLayout* layout);
    QWidget* featureCard(QPushButton* button, const QString& description, const QString& icon,
                         const QString& title, const QString& status, const QString& key, QWidget* parent);
    QWidget* profileCard(QWidget* parent);
    QWidget* entryCard(const ScheduledShare& entry, QWidget* parent);
    QString t(const char* english, const char* traditional, const char* simplified,
              const char* spanish) const;

    CommunicationCenterPageArgs m_args;
    CommunicationCenterPageState* m_state = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;  // rebuilt on every change
    std::unique_ptr<PeriodicTimer> m_refreshTimer;
};

}  // namespace vexa::app
