#pragma once

#include "app/kit/app_desktop.h"
#include "app/providers/traffic/traffic_record.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "platform/clock.h"
#include "platform/shared_file.h"
#include "platform/shell.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vexa::app {

// The traffic measurements of the current project: one workbook per seven-day period in
// <project>/VexaAI/Traffic, named VexaAI_Traffic_<start>_to_<end>.xlsx, and beside it the
// event journal <same name>_Events.csv.
//
// Keeps no state between calls: every operation finds the period's file again (moving
// stray traffic files of the project folder in and settling the period), and, holding the
// workbook's lock file, reads the workbook, changes it and writes it back whole, so
// window processes of one project add to each other's rows instead of replacing them. Writes
// replace the workbook through a temporary file, so a crash never leaves a torn workbook.
//
// All operations are synchronous. Failures:
// - no project: StateError "No VexaAI project has been selected.";
// - a workbook or journal write that fails, or a lock another window holds too long:
//   FileSystemError (the workbook keeps its previous content); a dispatch's rows behind such a
//   lock are kept beside the workbook instead, and land once it is free (platform/shared_file.h);
// - an unreadable workbook met by a write: copied to <name>_Unreadable_<date>_<time>.xlsx
//   and replaced by a new workbook, without a report.
// Not thread-safe, except the static writes to a target found before (appendRecordsTo and its
// kin), which only touch the workbook under its lock and its journal, and so may run on a worker
// thread while the GUI thread goes on.
class TrafficRepository {
public:
    // The two prompts of the traffic test, also written to sheet "Chats".
    static const QString calculationTestPrompt;
    static const QString languageTestPrompt;

    static inline const QString kPeriodStartKey = QStringLiteral("trafficPeriodStart");
    static inline const QString kEncodeFailedMessage =
        QStringLiteral("Excel could not create the traffic workbook.");

    // The clock gives every "now" (period, unreadable-copy names, reading times); the shell
    // opens the workbook and the export.
    explicit TrafficRepository(platform::Clock& clock = platform::SystemClock::instance(),
                               platform::Shell* shell = AppDesktop::shell());

    // --- The workbook -------------------------------------------------------------------

    // The current period's workbook path. Moves traffic files of the project folder's top
    // level into the Traffic folder and settles the period; creates no workbook.
    QString file();
    // The journal's path beside the workbook.
    QString eventJournal();

    // The writes come in two halves, so that the file work can run on a worker thread: `target`
    // settles the period and finds the file (it uses the preference store); the write touches only
    // the target's files, the workbook under its lock, and `clock` times the wait for that lock.
    struct Target {
        QString path;
        QDateTime now;  // names an unreadable workbook's copy
    };
    Target target();
    platform::Clock& clock() const { return *m_clock; }
    // Writes a new workbook when the period's file does not exist.
    static void ensureWorkbookAt(const Target& target,
                                 platform::Clock& clock = platform::SystemClock::instance());
    // One "Dispatch Traffic" row per record in order, in one rewrite; rebuilds "Summary": a send's
    // records cost one read and one write of the workbook, not one each. Does nothing at all for an
    // empty list (answers an empty path); else answers the workbook's path.
    static QString appendRecordsTo(const Target& target, const QList<TrafficRecord>& records);
    // One "Traffic" row per observation in order; rebuilds "Summary"; saves once.
    static void appendObservationsTo(const Target& target, const QList<TrafficTestObservation>& observations,
                                     platform::Clock& clock = platform::SystemClock::instance());
    // One "Events" row per event; does nothing at all for an empty list.
    static void appendEventsTo(const Target& target, const QList<TrafficEvent>& events,
                               platform::Clock& clock = platform::SystemClock::instance());
    // Appends the event's line to the journal, creating it with its heading line first.
    // Does not touch the workbook.
    static void appendEventTo(const Target& target, const TrafficEvent& event);
    // One "Run Info" row: run id, status ("Started"/"Stopped"), stamp of `at`, detail.
    static void recordRunTo(const Target& target, const QString& runId, const QString& status,
                            const QDateTime& at, const QString& detail,
                            platform::Clock& clock = platform::SystemClock::instance());
    // Opens a file of the workbook's (it or its export) with the shell; false when it is not there
    // or nothing could be started.
    bool openWithShell(const QString& path);

    // --- Readers and the response-time export --------------------------------------------

    // The newest automated observations of sheet "Traffic", at most 30, newest first.
    // Empty when the period has no workbook (nothing is created). An unreadable workbook
    // throws FileSystemError and is left as it is (no copy, no replacement).
    QList<RecentTrafficObservation> readRecentObservations();
    // Writes VexaAI_Response_CPU_Time_<start>_to_<end>.xlsx beside the workbook (anew each
    // time, through a temporary file) and answers its path. Makes the workbook first; an
    // unreadable traffic workbook throws FileSystemError.
    QString exportResponseCpuWorkbook();

    // --- Pieces exposed for tests and the export -----------------------------------------

    struct Period {
        QDateTime start;  // local midnight
        QDateTime end;    // start + 518,400 s; its local date names the file
    };
    // Settles the period in the preference store (see file()).
    Period period();
    // "2026-01-05 09:30:00.250", "2026-01-05", "09:30:00.250", "20260105" of the local time.
    static QString stamp(const QDateTime& time);
    static QString dateText(const QDateTime& time);
    static QString timeText(const QDateTime& time);
    static QString compactDate(const QDateTime& time);
    // Workbook name for a period: VexaAI_Traffic_<start>_to_<end>.xlsx.
    static QString workbookFileName(const Period& period);
    // The export's path for a traffic workbook path: only the file name changes.
    static QString exportPathFor(const QString& workbookPath);
    // The journal's path for a workbook path (".xlsx" → "_Events.csv").
    static QString journalPathFor(const QString& workbookPath);
    // One journal line without its line end.
    static QString journalLine(const TrafficEvent& event);
    // The median as the Summary shows it (sorted copy; even counts round halves away from 0).
    static std::optional<qint64> median(QList<qint64> values);

    // A new workbook with its seven sheets, headings and fixed rows.
    static office::Workbook newWorkbook();
    // Rebuilds sheet "Summary" (last) from sheet "Traffic"; no change without "Traffic".
    static void refreshSummary(office::Workbook& workbook);

private:
    // The merge of dispatch rows kept behind another window's lock, and its registration for any
    // window that reads the workbook once the lock is free.
    static platform::SharedFile::MergeChanges dispatchMerge(const Target& target);
    static const bool kKeptWriterRegistered;
    // The workbook as `current` holds it, changed (a new one when it does not read; the old kept aside).
    static platform::SharedFile::Change merged(const Target& target, const platform::FileContent& current,
                                               const std::function<void(office::Workbook&)>& change,
                                               bool refreshesSummary);
    // Holding the workbook's lock: reads it (or starts a new one), applies `change`, rebuilds
    // "Summary" when asked, and writes it back once. Answers the path. `clock` times the wait for
    // another window's lock.
    static QString rewriteAt(const Target& target, const std::function<void(office::Workbook&)>& change,
                             bool refreshesSummary,
                             platform::Clock& clock = platform::SystemClock::instance());
    static void keepUnreadableCopy(const Target& target);

    platform::Clock* m_clock;
    platform::Shell* m_shell;
    VexaHomeService m_home;
};

}  // namespace vexa::app
