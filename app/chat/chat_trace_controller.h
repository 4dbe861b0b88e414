#pragma once

#include "app/chat/chat_center_controller.h"
#include "app/kit/worker_task.h"
#include "app/providers/ai_window_result.h"
#include "app/providers/traffic/traffic_record.h"
#include "app/providers/traffic/traffic_repository.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QDialog;

namespace vexa::app {

// The activity trace of the status panel, the compact send results, the support report, the
// inline message bar and the Traffic dialog with its automatic test.
class ChatTraceController : public ChatCenterController {
    Q_OBJECT
public:
    static constexpr int kStatusLineLimit = 500;
    static constexpr int kCompactResultLimit = 60;
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};

    static inline const QString kVersion = QStringLiteral("1.0 RC478");
    static inline const QString kNotSelected = QStringLiteral("Not selected");
    static inline const QString kWaitForDispatchNotice =
        QStringLiteral("Wait for the current VexaAI dispatch to finish before starting Traffic.");
    static inline const QString kTrafficInfoFailedPrefix =
        QStringLiteral("Could not open Traffic information: ");
    static inline const QString kStartFailedPrefix = QStringLiteral("Could not start Traffic: ");
    static inline const QString kExportWhileRunningNotice =
        QStringLiteral("Stop Traffic before exporting response and PC timing data.");
    static inline const QString kExportFailedNotice =
        QStringLiteral("Could not export response and PC timing data.");
    static inline const QString kOpenWhileRunningNotice =
        QStringLiteral("Stop Traffic before opening the live workbook in the spreadsheet program.");
    static inline const QString kOpenFailedNotice = QStringLiteral("Could not open the Traffic workbook.");

    using ChatCenterController::ChatCenterController;

    // Hides the message bar when it shows a message (and only then rebuilds).
    void clearUserMessage();
    // Shows `text` in the message bar until cleared.
    void showUserMessage(const QString& text);

    // ---- The activity trace. Nothing is added once the screen is gone.

    // Puts the local time and " | " in front of `line` and appends it, keeping the newest
    // kStatusLineLimit.
    void addStatusLine(const QString& line);
    // Appends lines that carry their own time (the runner's step lines), with what they quote of
    // a sent prompt withheld and, within a send, the runner's safety note only once.
    void addRunnerLines(const QStringList& lines);
    // A send begins: the runner's lines from now on never show `prompt`'s text (a chat page may
    // take its first words as the tab's title), also after the send.
    void beginSendTrace(const QString& prompt);
    void endSendTrace();
    // `line` with every run of text that repeats the start of a withheld prompt replaced.
    static QString withholdPrompts(const QString& line, const QStringList& prompts);
    // "<time> | Special AI | <step> | <detail>".
    void traceSpecialAi(const QString& step, const QString& detail);
    // An activation result's lines, less the runner's verbose discovery lines and its
    // "No ongoing" notes.
    void recordActivationLines(const AiWindowResult& result);
    static bool isVerboseDiscoveryLine(const QString& line);
    // The status panel's Clear: the trace only (the compact results stay).
    void clearStatusLines();

    // ---- Compact send results, which only the support report shows.

    // "<time> | <outcome>".
    void addCompactResult(const QString& outcome);
    // The same for a paste outcome, after which the list keeps only its newest
    // kCompactResultLimit lines.
    void addPasteResult(const QString& outcome);

    // Now, in the trace's time form ("2026-01-05T09:00:00.000").
    QString timeText() const;
    static QString timeText(const QDateTime& time);

    // The week's traffic workbook of the project shown now, or why there is none (a measurement
    // that cannot be kept costs only its line; the send goes on).
    std::variant<TrafficRepository::Target, QString> trafficTarget() const;
    // Where a record's line goes once its write is done: right after `anchor` (the last line of
    // its AI's block when the write was queued), and whether the workbook was named in this send.
    struct TrafficTraceSpot {
        QString anchor;
        std::shared_ptr<bool> workbookNamed;
    };
    // The spot for a row queued now, within the send whose workbook flag is `workbookNamed`.
    TrafficTraceSpot trafficSpot(std::shared_ptr<bool> workbookNamed) const;
    // Queues `records` for the traffic workbook at `target`, on `where`; the write does not depend
    // on any screen. `trace`, while it lasts, gets each record's line once the write is done.
    static void queueTraffic(QPointer<ChatTraceController> trace, FileWork where,
                             const TrafficRepository::Target& target, QList<TrafficRecord> records,
                             TrafficTraceSpot spot = {});
    // Each record's line: "saved to <path>" (the first of a send; later ones name the same
    // workbook by its file name), or why it could not be kept when `failure` is given.
    static void traceTraffic(const QPointer<ChatTraceController>& trace, const QList<TrafficRecord>& records,
                             const QString& path, const QString& failure, const TrafficTraceSpot& spot = {});

    // ---- Support report.

    // The report "Copy Support Report" puts on the clipboard.
    QString supportReport() const;
    QCoro::Task<> copyStatus();

    // ---- The Traffic dialog and the automatic traffic test.

    // Whether the automatic test runs (false while it has never been made).
    bool trafficTestRunning() const;
    QCoro::Task<> showTraffic();
    // Refused while a send runs: the test and a send must not share the browser and clipboard.
    QCoro::Task<> startTraffic();
    QCoro::Task<> stopTraffic();
    QCoro::Task<> exportResponseCpuTimes();
    QCoro::Task<> openTrafficWorkbook();

    QCoro::Task<> loadLauncherSizingTrace();

    // Also closes an open Traffic dialog and switches the test off.
    void dispose() override;

private:
    enum class TrafficFile { Workbook, Export };
    QCoro::Task<> openTrafficFile(TrafficFile which);
    TrafficRepository queuedTrafficRepository();
    void appendStatusLines(const QStringList& lines);
    // Puts `line` right after the newest line equal to `anchor`, or at the end when that is gone.
    void insertStatusLineAfter(const QString& anchor, const QString& line);

    // The starts of the prompts sent from this screen, newest last.
    QStringList m_withheldPrompts;
    bool m_inSend = false;
    bool m_safetyShown = false;

    QPointer<QDialog> m_trafficDialog;
};

// A window as the trace names it: "0x" and lower-case hexadecimal, as the runner's lines and X11's
// tools show it, or "none".
QString traceWindowId(const std::optional<qint64>& window);

}  // namespace vexa::app
