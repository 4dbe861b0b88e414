#include "app/providers/traffic/traffic_repository.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_io.h"
#include "app/kit/kept_change_retry.h"
#include "app/kit/service_error.h"
#include "app/kit/shared_lock_work.h"
#include "app/kit/workbook_text.h"
#include "platform/shared_file.h"
#include "platform/shared_file_write.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace vexa::app {

using office::CellValue;
using office::Sheet;
using office::Workbook;

const QString TrafficRepository::calculationTestPrompt = QStringLiteral(
    "Calculate the following five multiplications and return only the five numbered answers with no "
    "explanation: (1) 137 \u00D7 29; (2) 248 \u00D7 37; (3) 563 \u00D7 48; (4) 729 \u00D7 64; "
    "(5) 1,847 \u00D7 23.");

const QString TrafficRepository::languageTestPrompt = QStringLiteral(
    "In the following sentence, treat punctuation as irrelevant: \u201CStrategy converts evidence into "
    "action while careful measurement reduces avoidable risk.\u201D Identify the 2nd, 5th, 8th, and 11th "
    "words, then return the four selected words in reverse order, separated by commas. Include no "
    "explanation.");

namespace {

constexpr qint64 kPeriodEndSeconds = 518'400;     // 6 x 24 h
constexpr qint64 kPeriodLengthSeconds = 604'800;  // 7 x 24 h

const QString kWorkbookPrefix = QStringLiteral("VexaAI_Traffic_");
const QString kFreeTier = QStringLiteral("Free");
const QString kVersion = QStringLiteral("1.0 RC478");
const QString kNotClassified = QStringLiteral("Not classified");
const QString kNativeWeb = QStringLiteral("Native web");
const QString kMonitoringLocation = QStringLiteral("Corvanta PC \u2014 U.S. Central");

const QString kChats = QStringLiteral("Chats");
const QString kTraffic = QStringLiteral("Traffic");
const QString kEvents = QStringLiteral("Events");
const QString kRunInfo = QStringLiteral("Run Info");
const QString kDispatchTraffic = QStringLiteral("Dispatch Traffic");
const QString kSummary = QStringLiteral("Summary");
const QString kMethodology = QStringLiteral("Methodology");

QStringList trafficHeadings() {
    return {QStringLiteral("Run ID"),
            QStringLiteral("Cycle ID"),
            QStringLiteral("Scheduled Time"),
            QStringLiteral("Cycle Start"),
            QStringLiteral("Provider"),
            QStringLiteral("Company"),
            QStringLiteral("Account Tier"),
            QStringLiteral("Wake Requested"),
            QStringLiteral("AI Found"),
            QStringLiteral("Foreground Confirmed"),
            QStringLiteral("Composer Ready"),
            QStringLiteral("Wake MS"),
            QStringLiteral("Wake Condition"),
            QStringLiteral("Test 1 Dispatch"),
            QStringLiteral("Test 1 Response Start"),
            QStringLiteral("Test 1 Response Complete"),
            QStringLiteral("Test 1 First Response MS"),
            QStringLiteral("Test 1 Complete MS"),
            QStringLiteral("Test 1 Result"),
            QStringLiteral("Test 2 Dispatch"),
            QStringLiteral("Test 2 Response Start"),
            QStringLiteral("Test 2 Response Complete"),
            QStringLiteral("Test 2 First Response MS"),
            QStringLiteral("Test 2 Complete MS"),
            QStringLiteral("Test 2 Result"),
            QStringLiteral("Outcome"),
            QStringLiteral("Error / Missing Reason"),
            QStringLiteral("VexaAI Version"),
            QStringLiteral("Computer ID")};
}

QStringList dispatchHeadings() {
    return {QStringLiteral("DateTime"),
            QStringLiteral("Local Date"),
            QStringLiteral("Local Time"),
            QStringLiteral("Weekday"),
            QStringLiteral("Hour"),
            QStringLiteral("Provider"),
            QStringLiteral("Company"),
            QStringLiteral("Account Tier"),
            QStringLiteral("Mode"),
            QStringLiteral("Primary AI"),
            QStringLiteral("Prompt Characters"),
            QStringLiteral("Activation MS"),
            QStringLiteral("Submission MS"),
            QStringLiteral("Total Dispatch MS"),
            QStringLiteral("Result"),
            QStringLiteral("Failure Stage"),
            QStringLiteral("Monitoring Location"),
            QStringLiteral("Source"),
            QStringLiteral("VexaAI Version")};
}

QStringList eventHeadings() {
    return {QStringLiteral("DateTime"), QStringLiteral("Run ID"), QStringLiteral("Cycle ID"),
            QStringLiteral("Provider"), QStringLiteral("Stage"),  QStringLiteral("Result"),
            QStringLiteral("Detail")};
}

QStringList runInfoHeadings() {
    return {QStringLiteral("Run ID"), QStringLiteral("Status"), QStringLiteral("DateTime"),
            QStringLiteral("Detail")};
}

QStringList summaryHeadings() {
    return {QStringLiteral("Provider"),       QStringLiteral("Observations"),
            QStringLiteral("Completed"),      QStringLiteral("Incomplete / Missing"),
            QStringLiteral("Median Wake MS"), QStringLiteral("Notes")};
}

// The later time minus the earlier one in whole milliseconds; empty when either is absent.
CellValue msCell(const std::optional<QDateTime>& earlier, const std::optional<QDateTime>& later) {
    if (!earlier || !later || !earlier->isValid() || !later->isValid())
        return CellValue::empty();
    return CellValue::integer(earlier->msecsTo(*later));
}

QString weekdayName(const QDate& date) {
    static const QStringList names{QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                                   QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                   QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                                   QStringLiteral("Sunday")};
    return names.value(date.dayOfWeek() - 1);
}

QList<CellValue> observationRow(const TrafficTestObservation& o) {
    return {CellValue::text(o.runId),
            CellValue::text(o.cycleId),
            timeCell(o.scheduledTime, TrafficRepository::stamp),
            timeCell(o.cycleStart, TrafficRepository::stamp),
            CellValue::text(o.provider),
            CellValue::text(o.company),
            CellValue::text(kFreeTier),
            timeCell(o.wakeRequested, TrafficRepository::stamp),
            timeCell(o.aiFound, TrafficRepository::stamp),
            timeCell(o.foregroundConfirmed, TrafficRepository::stamp),
            timeCell(o.composerReady, TrafficRepository::stamp),
            msCell(o.wakeRequested, o.composerReady),
            CellValue::text(o.wakeCondition),
            timeCell(o.test1Dispatch, TrafficRepository::stamp),
            timeCell(o.test1ResponseStart, TrafficRepository::stamp),
            timeCell(o.test1ResponseComplete, TrafficRepository::stamp),
            msCell(o.test1Dispatch, o.test1ResponseStart),
            msCell(o.test1Dispatch, o.test1ResponseComplete),
            CellValue::text(o.test1Result),
            timeCell(o.test2Dispatch, TrafficRepository::stamp),
            timeCell(o.test2ResponseStart, TrafficRepository::stamp),
            timeCell(o.test2ResponseComplete, TrafficRepository::stamp),
            msCell(o.test2Dispatch, o.test2ResponseStart),
            msCell(o.test2Dispatch, o.test2ResponseComplete),
            CellValue::text(o.test2Result),
            CellValue::text(o.outcome),
            CellValue::text(o.errorOrMissingReason),
            CellValue::text(kVersion),
            CellValue::text(o.computerId)};
}

QList<CellValue> recordRow(const TrafficRecord& r) {
    const QDateTime local = r.dispatchedAt.toLocalTime();
    return {CellValue::text(TrafficRepository::stamp(local)),
            CellValue::text(TrafficRepository::dateText(local)),
            CellValue::text(TrafficRepository::timeText(local)),
            CellValue::text(weekdayName(local.date())),
            local.isValid() ? CellValue::integer(local.time().hour()) : CellValue::empty(),
            CellValue::text(r.provider),
            CellValue::text(r.company),
            CellValue::text(kNotClassified),
            CellValue::text(kNativeWeb),
            CellValue::text(r.isPrimaryAi ? QStringLiteral("Yes") : QStringLiteral("No")),
            CellValue::integer(r.promptCharacters),
            CellValue::integer(r.activationMs),
            CellValue::integer(r.submissionMs),
            CellValue::integer(r.totalDispatchMs),
            CellValue::text(r.result),
            CellValue::text(r.failureStage),
            CellValue::text(kMonitoringLocation),
            CellValue::text(r.trafficSource),
            CellValue::text(kVersion)};
}

// An event's fields under eventHeadings(), in the "Events" sheet and in the journal alike.
QStringList eventFields(const TrafficEvent& e) {
    return {TrafficRepository::stamp(e.at), e.runId, e.cycleId, e.provider, e.stage, e.result, e.detail};
}

// "2026-01-05T00:00:00.000": the form trafficPeriodStart is stored in.
QString isoLocal(const QDateTime& time) {
    return TrafficRepository::dateText(time) + QLatin1Char('T') + TrafficRepository::timeText(time);
}

std::optional<QDateTime> parseStoredStart(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime parsed = QDateTime::fromString(trimmed, format);
        if (parsed.isValid())
            return parsed.toLocalTime();
    }
    return std::nullopt;
}

QDateTime localMidnight(const QDate& date) { return QDateTime(date, QTime(0, 0), Qt::LocalTime); }

bool isTrafficFileName(const QString& name) {
    if (!name.startsWith(kWorkbookPrefix))
        return false;
    const QString lower = name.toLower();
    return lower.endsWith(QStringLiteral(".xlsx")) || lower.endsWith(QStringLiteral(".csv"));
}

// The path with its final ".xlsx" replaced by `replacement`.
QString replaceXlsxSuffix(const QString& path, const QString& replacement) {
    static const QString suffix = QStringLiteral(".xlsx");
    if (path.endsWith(suffix, Qt::CaseInsensitive))
        return path.left(path.size() - suffix.size()) + replacement;
    return path + replacement;
}

// The change that adds `rows` after the last of sheet `name`, made with `headings` first when the
// workbook lacks it (without headings it stays without). Decided without reading the sheet's cells:
// a long sheet's rows are added to its stored XML as they stand.
std::function<void(Workbook&)> rowsAdded(const QString& name, const QStringList& headings,
                                         const QList<QList<CellValue>>& rows) {
    return [name, headings, rows](Workbook& workbook) {
        Sheet& sheet = workbook.createSheet(name);
        if (!headings.isEmpty() && sheet.rowCount() == 0)
            sheet.appendRow(textRow(headings));
        for (const QList<CellValue>& row : rows)
            sheet.appendRow(row);
    };
}

QString quoteField(QString text) {
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

TrafficRepository::TrafficRepository(platform::Clock& clock, platform::Shell* shell)
    : m_clock(&clock), m_shell(shell), m_home(clock) {}

// -------------------------------------------------------------------------------------------
// Text forms

// A format's digits are the same under every system locale; an invalid time is empty.
QString TrafficRepository::dateText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString TrafficRepository::timeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString TrafficRepository::stamp(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString TrafficRepository::compactDate(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyyMMdd"));
}

QString TrafficRepository::workbookFileName(const Period& period) {
    return kWorkbookPrefix + compactDate(period.start) + QStringLiteral("_to_") + compactDate(period.end) +
           QStringLiteral(".xlsx");
}

QString TrafficRepository::journalPathFor(const QString& workbookPath) {
    return replaceXlsxSuffix(workbookPath, QStringLiteral("_Events.csv"));
}

QString TrafficRepository::exportPathFor(const QString& workbookPath) {
    // Only the file name changes: a folder whose name holds the prefix stays as it is.
    const QFileInfo info(workbookPath);
    QString name = info.fileName();
    name.replace(kWorkbookPrefix, QStringLiteral("VexaAI_Response_CPU_Time_"));
    return info.dir().filePath(name);
}

QString TrafficRepository::journalLine(const TrafficEvent& event) {
    QStringList quoted;
    for (const QString& field : eventFields(event))
        quoted.append(quoteField(field));
    return quoted.join(QLatin1Char(','));
}

std::optional<qint64> TrafficRepository::median(QList<qint64> values) {
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    // The average of the middle pair, halves rounded away from zero; wide enough not to overflow.
    const __int128 sum = static_cast<__int128>(values[n / 2 - 1]) + values[n / 2];
    const __int128 half = sum / 2;
    if (sum % 2 == 0)
        return static_cast<qint64>(half);
    return static_cast<qint64>(sum > 0 ? half + 1 : half - 1);
}

// -------------------------------------------------------------------------------------------
// Period and file

TrafficRepository::Period TrafficRepository::period() {
    const QDateTime now = m_clock->now().toLocalTime();
    platform::PreferenceStore& store = AppPreferences::instance();
    const std::optional<QDateTime> stored = parseStoredStart(store.getString(kPeriodStartKey));

    QDateTime start = localMidnight(stored ? stored->date() : now.date());
    if (now < start || now >= start.addSecs(kPeriodLengthSeconds)) {
        start = localMidnight(now.date());
        store.setString(kPeriodStartKey, isoLocal(start));
    } else if (!stored) {
        store.setString(kPeriodStartKey, isoLocal(start));
    }
    return {start, start.addSecs(kPeriodEndSeconds)};
}

QString TrafficRepository::file() {
    if (!m_home.loadHomePath())
        throw StateError(VexaHomeService::kNoProjectMessage);
    const QString folder = m_home.migrateRootFilesToDirectory(isTrafficFileName);
    return QDir(folder).filePath(workbookFileName(period()));
}

QString TrafficRepository::eventJournal() { return journalPathFor(file()); }

// -------------------------------------------------------------------------------------------
// Workbook

Workbook TrafficRepository::newWorkbook() {
    Workbook workbook =
        workbookWithSheet(kChats, {QStringLiteral("Chat ID"), QStringLiteral("Purpose"),
                                   QStringLiteral("Exact Prompt"), QStringLiteral("Expected Response")});
    Sheet& chats = *workbook.sheet(kChats);
    chats.appendRow(textRow({QStringLiteral("Test 1"), QStringLiteral("Fixed calculation workload"),
                             calculationTestPrompt,
                             QStringLiteral("(1) 3,973; (2) 9,176; (3) 27,024; (4) 46,656; (5) 42,481")}));
    chats.appendRow(textRow({QStringLiteral("Test 2"), QStringLiteral("Fixed language workload"),
                             languageTestPrompt, QStringLiteral("risk, measurement, action, converts")}));

    workbook.createSheet(kTraffic).appendRow(textRow(trafficHeadings()));
    workbook.createSheet(kEvents).appendRow(textRow(eventHeadings()));
    workbook.createSheet(kRunInfo).appendRow(textRow(runInfoHeadings()));
    workbook.createSheet(kDispatchTraffic).appendRow(textRow(dispatchHeadings()));
    workbook.createSheet(kSummary).appendRow(textRow(summaryHeadings()));

    Sheet& methodology = workbook.createSheet(kMethodology);
    methodology.appendRow(textRow({QStringLiteral("Rule"), QStringLiteral("Definition")}));
    const QList<QStringList> rules{
        {QStringLiteral("Schedule"), QStringLiteral("One cycle every quarter hour while Traffic is active.")},
        {QStringLiteral("Cycle limit"),
         QStringLiteral("Five minutes; unfinished observations remain missing or TIMEOUT.")},
        {QStringLiteral("Missing data"),
         QStringLiteral("Never replaced by zero, an estimate, or a delayed catch-up test.")},
        {QStringLiteral("Retention"),
         QStringLiteral("One immutable seven-day workbook; interrupted and damaged files are retained.")},
        {QStringLiteral("Response timing"),
         QStringLiteral("Recorded only when a provider exposes a trustworthy responding state.")}};
    for (const QStringList& rule : rules)
        methodology.appendRow(textRow(rule));
    return workbook;
}

void TrafficRepository::keepUnreadableCopy(const Target& target) {
    // Keep the damaged content under its own name; the caller's save then puts a new workbook in
    // its place.
    const QString copy = replaceXlsxSuffix(
        target.path, QStringLiteral("_Unreadable_%1.xlsx")
                         .arg(target.now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    // Read through the facility: a copy by name would wait on a pipe at the path for ever.
    if (const QString reason = platform::SharedFile(target.path, office::kMaxPackageSize).keepCopyAs(copy);
        !reason.isEmpty())
        throw FileSystemError(
            QStringLiteral("Could not keep the unreadable traffic workbook as %1: %2").arg(copy, reason));
}

TrafficRepository::Target TrafficRepository::target() { return {file(), m_clock->now()}; }

platform::SharedFile::Change TrafficRepository::merged(const Target& target,
                                                       const platform::FileContent& current,
                                                       const std::function<void(Workbook&)>& change,
                                                       bool refreshesSummary) {
    const auto changed = [&](Workbook workbook) {
        change(workbook);
        if (refreshesSummary)
            refreshSummary(workbook);
        return encodedWorkbook(workbook, kEncodeFailedMessage);
    };
    // Only the content is judged here: a path that cannot be read at all (a pipe, a device, no
    // permission) is reported by the shared file, not copied aside and replaced.
    if (current.ok()) {
        try {
            // A write reads only the sheets it changes or summarises; the others are copied as stored.
            return platform::SharedFile::Change::replace(
                changed(Workbook::fromBytes(current.bytes, Workbook::CellReading::OnDemand)));
        } catch (const office::WorkbookError&) {
            // A damaged container, or a sheet found damaged when the change first reads it: the
            // workbook is unreadable either way.
            keepUnreadableCopy(target);
        }
    }
    return platform::SharedFile::Change::replace(changed(newWorkbook()));
}

QString TrafficRepository::rewriteAt(const Target& target, const std::function<void(Workbook&)>& change,
                                     bool refreshesSummary, platform::Clock& clock) {
    // Read under the lock: what other windows wrote since is kept.
    platform::SharedFile workbook(target.path, office::kMaxPackageSize, clock);
    throwUnlessOk(workbook.update([&](const platform::FileContent& current) {
        return merged(target, current, change, refreshesSummary);
    }));
    return target.path;
}

void TrafficRepository::ensureWorkbookAt(const Target& target, platform::Clock& clock) {
    if (!QFileInfo::exists(target.path))
        rewriteAt(
            target, [](Workbook&) {}, false, clock);
}

void TrafficRepository::refreshSummary(Workbook& workbook) {
    const Sheet* traffic = workbook.sheet(kTraffic);
    if (!traffic)
        return;
    struct Entry {
        QList<qint64> wakes;
        qint64 completed = 0;
        qint64 incomplete = 0;
    };
    QMap<QString, Entry> entries;  // QString order: UTF-16 code units, case-sensitive
    // Only Provider, Wake MS and Outcome count: a sheet not read yet is scanned for those alone.
    const office::Sheet::ColumnCut cut = traffic->columns({4, 11, 25});
    if (cut.width >= 28) {
        for (qsizetype i = 1; i < cut.rows.size(); ++i) {
            const QList<CellValue>& row = cut.rows[i];
            const QString provider = cellText(row, 0).trimmed();
            if (provider.isEmpty())
                continue;
            Entry& entry = entries[provider];
            bool ok = false;
            const qint64 wake = cellText(row, 1).trimmed().toLongLong(&ok);
            if (ok)
                entry.wakes.append(wake);
            if (cellText(row, 2) == QLatin1String("Completed"))
                ++entry.completed;
            else
                ++entry.incomplete;
        }
    }

    workbook.deleteSheet(kSummary);
    Sheet& summary = workbook.createSheet(kSummary);
    summary.appendRow(textRow(summaryHeadings()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const std::optional<qint64> middle = median(it->wakes);
        summary.appendRow({CellValue::text(it.key()), CellValue::integer(it->wakes.size()),
                           CellValue::integer(it->completed), CellValue::integer(it->incomplete),
                           middle ? CellValue::integer(*middle) : CellValue::empty(),
                           CellValue::text(QStringLiteral("Automated traffic-cycle observation."))});
    }
}

namespace {
const QString kDispatchKind = QStringLiteral("traffic-dispatch");
}  // namespace

platform::SharedFile::MergeChanges TrafficRepository::dispatchMerge(const Target& target) {
    return [target](const platform::FileContent& current, const QList<QByteArray>& changes) {
        QList<QList<CellValue>> kept;
        for (const QByteArray& change : changes)
            kept += decodeKeptRows(change).value_or(QList<QList<CellValue>>());
        return merged(target, current, rowsAdded(kDispatchTraffic, dispatchHeadings(), kept), true);
    };
}

// Any window that reads a traffic workbook writes the rows another window kept behind a lock now free.
const bool TrafficRepository::kKeptWriterRegistered =
    registerKeptMerge(kDispatchKind, office::kMaxPackageSize, [](const QString& path) {
        return dispatchMerge({path, QDateTime::currentDateTime()});
    });

QString TrafficRepository::appendRecordsTo(const Target& target, const QList<TrafficRecord>& records) {
    if (records.isEmpty())
        return {};
    QList<QList<CellValue>> rows;
    for (const TrafficRecord& record : records)
        rows.append(recordRow(record));
    // Behind another window's lock past the bound, the rows are kept and land with the next
    // dispatch's, or when the lock is free.
    platform::SharedFile workbook(target.path, office::kMaxPackageSize);
    throwUnlessSettled(updateKeeping(workbook, kDispatchKind, encodeKeptRows(rows), dispatchMerge(target)));
    return target.path;
}

void TrafficRepository::appendObservationsTo(const Target& target,
                                             const QList<TrafficTestObservation>& observations,
                                             platform::Clock& clock) {
    QList<QList<CellValue>> rows;
    for (const TrafficTestObservation& observation : observations)
        rows.append(observationRow(observation));
    rewriteAt(target, rowsAdded(kTraffic, trafficHeadings(), rows), true, clock);
}

void TrafficRepository::appendEventsTo(const Target& target, const QList<TrafficEvent>& events,
                                       platform::Clock& clock) {
    if (events.isEmpty())
        return;
    QList<QList<CellValue>> rows;
    for (const TrafficEvent& event : events)
        rows.append(textRow(eventFields(event)));
    rewriteAt(target, rowsAdded(kEvents, {}, rows), false, clock);
}

void TrafficRepository::recordRunTo(const Target& target, const QString& runId, const QString& status,
                                    const QDateTime& at, const QString& detail, platform::Clock& clock) {
    rewriteAt(target,
              rowsAdded(kRunInfo, {},
                        {{CellValue::text(runId), CellValue::text(status), CellValue::text(stamp(at)),
                          CellValue::text(detail)}}),
              false, clock);
}

void TrafficRepository::appendEventTo(const Target& target, const TrafficEvent& event) {
    const QByteArray crlf("\r\n");
    const QByteArray line = journalLine(event).toUtf8() + crlf;
    throwUnlessOk(platform::appendToSharedFile(
        platform::SharedFile(journalPathFor(target.path), office::kMaxPackageSize),
        [&](qint64 size, char last) {
            // A journal left empty by an interrupted first write still gets its heading line.
            if (size == 0)
                return eventHeadings().join(u',').toUtf8() + crlf + line;
            // A writer killed mid-line leaves the last line without its end; ending it first keeps
            // this event on a line of its own instead of running into the torn one.
            return last == '\n' ? line : crlf + line;
        }));
}

bool TrafficRepository::openWithShell(const QString& path) {
    if (!m_shell || !QFileInfo::exists(path))
        return false;
    return m_shell->startCounterpart(platform::Counterpart::FileManager, path).ok;
}

}  // namespace vexa::app
