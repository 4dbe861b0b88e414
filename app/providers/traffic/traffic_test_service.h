#pragma once

#include "app/kit/file_work_queue.h"
#include "app/providers/ai_company_entry.h"
#include "app/providers/ai_provider.h"
#include "app/providers/ai_window_service.h"
#include "app/providers/traffic/traffic_record.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/providers/traffic/traffic_test_status.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexa::app {

// Holds the current traffic-test status and tells its listeners about every new one.
class TrafficTestStatusHolder : public QObject {
    Q_OBJECT
public:
    explicit TrafficTestStatusHolder(QObject* parent = nullptr) : QObject(parent) {}

    const TrafficTestStatus& value() const { return m_value; }
    void setValue(TrafficTestStatus status);

signals:
    void changed(const vexa::app::TrafficTestStatus& status);

private:
    TrafficTestStatus m_value;
};

// The plain-text side of the system clipboard, as the traffic test uses it. Tests pass
// their own; the program uses the application's clipboard.
class TrafficClipboard {
public:
    virtual ~TrafficClipboard() = default;
    // The clipboard's plain text; none when it holds no text.
    virtual std::optional<QString> text() = 0;
    virtual void setText(const QString& text) = 0;
    virtual void clear() = 0;

    // QGuiApplication's clipboard; needs a GUI application.
    static TrafficClipboard& system();
};

// The automated traffic test: while switched on it runs one cycle at once and one at
// every quarter hour of the local clock. A cycle brings each AI of the directory to the
// front in its already open tab, sends the two fixed test prompts through the clipboard,
// times the page's responding state and writes one observation per AI to the traffic
// workbook, with its events in the journal at once and in the workbook at the end.
//
// The repository keeps no state and copies of a window service share theirs, so the
// service keeps its own copies: a cycle still finishing after dispose never reaches into
// a screen that is gone. The clock and the clipboard must outlive the service and any
// cycle in progress.
//
// Everything runs on the one event loop; the one-second tick is a loop of clock delays,
// so tests drive whole runs in virtual time. The workbook and journal writes run where `fileWork`
// says, on the traffic workbook's file-work queue in the program, and a cycle waits for each.
class TrafficTestService {
public:
    static inline const QString kStartedMessage =
        QStringLiteral("Traffic started. Initial cycle is beginning.");
    static inline const QString kCycleStartedMessage = QStringLiteral("Traffic cycle started.");
    static inline const QString kCompletedMessage = QStringLiteral("Cycle completed for all 17 AIs.");
    static inline const QString kTimeoutMessage =
        QStringLiteral("Cycle stopped at five minutes; unfinished observations are TIMEOUT.");
    static inline const QString kInterruptedMessage =
        QStringLiteral("Cycle interrupted by user; completed observations were retained.");
    static inline const QString kStoppedMessage =
        QStringLiteral("Stopped by user. The current workbook has been retained.");
    // A cycle that a failed workbook or journal write ended; followed by the error.
    static inline const QString kFailedMessagePrefix = QStringLiteral("Cycle ended by a failed write: ");

    static inline const QString kRunStartedDetail =
        QStringLiteral("17 free AIs; quarter-hour clock; five-minute cycle limit");
    static inline const QString kRunStoppedDetail = QStringLiteral("Stopped by user");

    static constexpr qint64 kBoundaryStepSeconds = 900;
    static constexpr qint64 kCycleLimitSeconds = 300;

    TrafficTestService(TrafficRepository repository, AiWindowService windowService,
                       platform::Clock& clock = platform::SystemClock::instance(),
                       TrafficClipboard& clipboard = TrafficClipboard::system(),
                       FileWork fileWork = FileWork::OnWorkerThread);
    ~TrafficTestService();
    TrafficTestService(const TrafficTestService&) = delete;
    TrafficTestService& operator=(const TrafficTestService&) = delete;

    // Switches the test on, writes the Run Info row "Started" and launches the first cycle
    // without waiting for it. Nothing happens when already running or disposed. A failure
    // of the workbook or the Run Info write is thrown (ServiceError) and leaves the test
    // stopped.
    QCoro::Task<> start();
    // Switches the test off, waits for a cycle in progress to end and writes the Run Info
    // row "Stopped"; a failure of that write is thrown after the stopped status is
    // published. Nothing happens when not running.
    QCoro::Task<> stop();
    // Switches off at once, without waiting or writing; no status is published any more.
    void dispose();

    TrafficTestStatusHolder& status();
    bool isRunning() const;

    // The AI a directory entry is tested as.
    static AiProvider providerFor(const AiCompanyEntry& entry);
    // The next quarter-hour boundary after `time`'s quarter-hour floor (local time).
    static QDateTime nextBoundary(const QDateTime& time);
    // The same date and hour with the minute rounded down to a multiple of 15 (local time).
    static QDateTime quarterHourFloor(const QDateTime& time);
    // "2026-01-05T10:15:00.000": local time, no zone.
    static QString isoText(const QDateTime& time);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace vexa::app
