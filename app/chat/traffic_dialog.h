#pragma once

#include "app/providers/traffic/traffic_record.h"
#include "app/providers/traffic/traffic_test_status.h"
#include "app/ui/draggable_dialog.h"

#include <QColor>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;

namespace vexa::app {

// "VexaAI Traffic Testing": the automatic traffic test's live status with its Start and Stop,
// the workbook's path and the recent observations as they were when the dialog opened. It only
// shows and asks; the Chat Center does the work behind each request.
class TrafficDialog : public DraggableDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 780;
    static constexpr int kObservationListMaxHeight = 330;
    static inline const QString kTitle = QStringLiteral("VexaAI Traffic Testing");
    static inline const QString kIntro = QStringLiteral(
        "Tests 17 free AI services every quarter hour, with a five-minute cycle limit. Wake-up and "
        "response timing are recorded only when VexaAI can verify the underlying event; unavailable "
        "measurements remain missing.");
    static inline const QString kNoObservations =
        QStringLiteral("No automated traffic-cycle observations yet.");

    TrafficDialog(QWidget* parent, const TrafficTestStatus& status,
                  const QList<RecentTrafficObservation>& observations, const QString& workbookPath);

    // Shows the test's new status in the status box.
    void showStatus(const TrafficTestStatus& status);

    // "<provider> — Wake <ms> ms — <outcome>", or "— Wake time missing —" without a wake time.
    static QString observationTitle(const RecentTrafficObservation& observation);
    // The observation's time in the trace's form, then " | " and the detail when there is one.
    static QString observationSubtitle(const RecentTrafficObservation& observation);
    // Green for a completed cycle entry, amber for an incomplete one, `error` otherwise.
    static QColor outcomeColour(const QString& outcome, const QColor& error);

signals:
    void startRequested();
    void stopRequested();
    void exportRequested();
    void openWorkbookRequested();

private:
    struct Parts;
    TrafficDialog(QWidget* parent, const Parts& parts);

    QLabel* m_state;
    QLabel* m_message;
    QLabel* m_currentAi;
    QLabel* m_progress;
    QLabel* m_nextCycle;
    QPushButton* m_start;
    QPushButton* m_stop;
};

}  // namespace vexa::app
