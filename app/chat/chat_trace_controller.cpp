#include "app/chat/chat_trace_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/traffic_dialog.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/preference_keys.h"
#include "app/kit/service_error.h"
#include "app/providers/traffic/traffic_test_service.h"
#include "app/ui/dialog_finish.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <utility>

namespace vexa::app {

namespace {

const QString kSeparator = QStringLiteral(" | ");

// The runner's discovery chatter: useful while debugging the runner, noise in a user's trace.
const std::array<QString, 11> kVerboseDiscoveryMarkers = {
    QStringLiteral("| X-Ray "),
    QStringLiteral("| Trace tab |"),
    QStringLiteral("| Activation tab |"),
    QStringLiteral("| Browser Assist target |"),
    QStringLiteral("| Browser Assist verification |"),
    QStringLiteral("| Top-level windows |"),
    QStringLiteral("| Browser windows |"),
    QStringLiteral("| Accessibility roots |"),
    QStringLiteral("| Tab items |"),
    QStringLiteral("| Silent retries |"),
    QStringLiteral("| Visible probes |"),
};
const QString kNoOngoingMarker = QStringLiteral("| Result | No ongoing ");
// The runner repeats its safety note in every look for a window; a send shows it once.
const QString kSafetyMarker = QStringLiteral(" | Safety | ");
const QString kWithheld = QStringLiteral("[prompt text withheld]");
// A run this long that repeats a prompt's start is the prompt, wherever it stands; a quoted text
// (a tab's title) is withheld when the prompt begins with it and it is at least kShortestTitle long.
constexpr qsizetype kPromptRun = 12;
constexpr qsizetype kShortestTitle = 3;
constexpr qsizetype kWithheldPromptLimit = 20;

// Case and white space do not tell a title made of a prompt's words from the prompt.
bool sameLetter(QChar a, QChar b) {
    if (a.isSpace() && b.isSpace())
        return true;
    return a.toCaseFolded() == b.toCaseFolded();
}

qsizetype commonStart(const QString& line, qsizetype from, const QString& prompt) {
    qsizetype n = 0;
    while (from + n < line.size() && n < prompt.size() && sameLetter(line.at(from + n), prompt.at(n)))
        ++n;
    return n;
}

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return serviceErrorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void keepNewest(QStringList& lines, int limit) {
    const qsizetype excess = lines.size() - limit;
    if (excess > 0)
        lines.remove(0, excess);
}

}  // namespace

void ChatTraceController::clearUserMessage() {
    if (!context().mounted() || !fields().trace.userMessage)
        return;
    fields().trace.userMessage.reset();
    context().rebuild();
}

void ChatTraceController::showUserMessage(const QString& text) {
    if (!context().mounted())
        return;
    fields().trace.userMessage = text;
    context().rebuild();
}

// ---- The activity trace.

void ChatTraceController::appendStatusLines(const QStringList& lines) {
    if (!context().mounted() || lines.isEmpty())
        return;
    fields().trace.statusLines.append(lines);
    keepNewest(fields().trace.statusLines, kStatusLineLimit);
    context().rebuild();
}

void ChatTraceController::addStatusLine(const QString& line) {
    appendStatusLines({timeText() + kSeparator + line});
}

QString ChatTraceController::withholdPrompts(const QString& line, const QStringList& prompts) {
    QString out = line;
    for (const QString& prompt : prompts) {
        // Runs of the prompt's start anywhere in the line.
        const qsizetype run = std::min(kPromptRun, prompt.size());
        for (qsizetype i = 0; i < out.size(); ++i) {
            const qsizetype n = commonStart(out, i, prompt);
            if (n >= run) {
                out.replace(i, n, kWithheld);
                i += kWithheld.size() - 1;
            }
        }
        // A quoted title the prompt begins with (a page named its conversation by its first words).
        for (qsizetype open = out.indexOf(u'"'); open >= 0;) {
            const qsizetype close = out.indexOf(u'"', open + 1);
            if (close < 0)
                break;
            const QString quoted = out.mid(open + 1, close - open - 1).simplified();
            if (quoted.size() >= kShortestTitle && commonStart(quoted, 0, prompt) == quoted.size()) {
                out.replace(open + 1, close - open - 1, kWithheld);
                open = out.indexOf(u'"', open + kWithheld.size() + 2);
            } else {
                open = out.indexOf(u'"', close + 1);
            }
        }
    }
    return out;
}

void ChatTraceController::beginSendTrace(const QString& prompt) {
    const QString start = prompt.simplified();
    if (start.size() >= kShortestTitle) {
        m_withheldPrompts.append(start);
        if (m_withheldPrompts.size() > kWithheldPromptLimit)
            m_withheldPrompts.removeFirst();
    }
    m_inSend = true;
    m_safetyShown = false;
}

void ChatTraceController::endSendTrace() { m_inSend = false; }

void ChatTraceController::addRunnerLines(const QStringList& lines) {
    QStringList kept;
    for (const QString& line : lines) {
        if (line.contains(kSafetyMarker)) {
            if (m_inSend && m_safetyShown)
                continue;
            m_safetyShown = m_inSend;
        }
        kept << withholdPrompts(line, m_withheldPrompts);
    }
    appendStatusLines(kept);
}

void ChatTraceController::insertStatusLineAfter(const QString& anchor, const QString& line) {
    if (!context().mounted())
        return;
    QStringList& lines = fields().trace.statusLines;
    const qsizetype at = anchor.isEmpty() ? -1 : lines.lastIndexOf(anchor);
    if (at < 0) {
        appendStatusLines({line});
        return;
    }
    // After the lines already put there: a block's records keep their order.
    qsizetype end = at + 1;
    while (end < lines.size() && lines.at(end).contains(QStringLiteral(" | Traffic | ")))
        ++end;
    lines.insert(end, line);
    keepNewest(lines, kStatusLineLimit);
    context().rebuild();
}

void ChatTraceController::traceSpecialAi(const QString& step, const QString& detail) {
    addStatusLine(QStringLiteral("Special AI") + kSeparator + step + kSeparator + detail);
}

bool ChatTraceController::isVerboseDiscoveryLine(const QString& line) {
    for (const QString& marker : kVerboseDiscoveryMarkers)
        if (line.contains(marker))
            return true;
    return false;
}

void ChatTraceController::recordActivationLines(const AiWindowResult& result) {
    QStringList kept;
    for (const QString& line : result.logs)
        if (!line.contains(kNoOngoingMarker) && !isVerboseDiscoveryLine(line))
            kept << line;
    addRunnerLines(kept);
}

void ChatTraceController::clearStatusLines() {
    fields().trace.statusLines.clear();
    context().rebuild();
}

// ---- Compact send results.

void ChatTraceController::addCompactResult(const QString& outcome) {
    if (!context().mounted())
        return;
    fields().trace.compactSendResults.append(timeText() + kSeparator + outcome);
}

void ChatTraceController::addPasteResult(const QString& outcome) {
    addCompactResult(outcome);
    keepNewest(fields().trace.compactSendResults, kCompactResultLimit);
}

QString ChatTraceController::timeText() const { return timeText(context().clock().now()); }

QString ChatTraceController::timeText(const QDateTime& time) {
    // The traffic test stamps its events in the same local ISO form.
    return TrafficTestService::isoText(time);
}

std::variant<TrafficRepository::Target, QString> ChatTraceController::trafficTarget() const {
    try {
        return context().services().trafficRepository.target();
    } catch (...) {
        return errorText(std::current_exception());
    }
}

ChatTraceController::TrafficTraceSpot
ChatTraceController::trafficSpot(std::shared_ptr<bool> workbookNamed) const {
    const QStringList& lines = fields().trace.statusLines;
    return {context().mounted() && !lines.isEmpty() ? lines.last() : QString(), std::move(workbookNamed)};
}

void ChatTraceController::traceTraffic(const QPointer<ChatTraceController>& trace,
                                       const QList<TrafficRecord>& records, const QString& path,
                                       const QString& failure, const TrafficTraceSpot& spot) {
    if (!trace)
        return;
    for (const TrafficRecord& record : records) {
        QString line = record.provider + kSeparator + QStringLiteral("Traffic") + kSeparator;
        if (!failure.isEmpty()) {
            line += QStringLiteral("Could not save measurement: ") + failure;
        } else {
            // The full path once a send: the reader finds the same workbook by its name after that.
            const bool named = spot.workbookNamed && std::exchange(*spot.workbookNamed, true);
            line += QStringLiteral("%1; %2 ms; saved to %3")
                        .arg(record.result)
                        .arg(record.totalDispatchMs)
                        .arg(named ? QStringLiteral("the same workbook (%1)").arg(QFileInfo(path).fileName())
                                   : path);
        }
        trace->insertStatusLineAfter(spot.anchor, trace->timeText() + kSeparator + line);
    }
}

void ChatTraceController::queueTraffic(QPointer<ChatTraceController> trace, FileWork where,
                                       const TrafficRepository::Target& target, QList<TrafficRecord> records,
                                       TrafficTraceSpot spot) {
    // The workbook grows all week: it is written on a worker, and nobody waits for it. The rows
    // belong to the file's queue, not to a screen: a window that closes meanwhile still gets them
    // written, and the trace hears of them only while it lasts.
    auto outcome = std::make_shared<std::pair<QString, QString>>();
    queueFileWork(
        target.path, where,
        [target, records, outcome] {
            try {
                outcome->first = TrafficRepository::appendRecordsTo(target, records);
            } catch (...) {
                outcome->second = errorText(std::current_exception());
            }
        },
        [trace = std::move(trace), records, outcome, spot = std::move(spot)] {
            traceTraffic(trace, records, outcome->first, outcome->second, spot);
        });
}

// ---- Support report.

QString ChatTraceController::supportReport() const {
    std::optional<QString> projectPath;
    std::optional<QString> projectName;
    try {
        const VexaHomeService home(context().clock());
        projectPath = home.loadHomePath();
        projectName = home.loadProjectName();
    } catch (const std::exception&) {
        // An unreadable preference store still gives a report; it shows no project.
    }
    const QString rule = QString(40, u'=');
    const QString thin = QString(40, u'-');
    const ChatTraceFields& trace = fields().trace;
    const QStringList lines = {
        rule,
        QStringLiteral("VexaAI Support Report"),
        rule,
        QStringLiteral("Product: VexaAI"),
        QStringLiteral("Version: ") + kVersion,
        QStringLiteral("Generated: ") + timeText(),
        QStringLiteral("Project: ") + projectName.value_or(kNotSelected),
        QStringLiteral("Project location: ") + projectPath.value_or(kNotSelected),
        QStringLiteral("Platform: ") + QSysInfo::kernelType(),
        QStringLiteral("Operating-system version: %1 (%2 %3)")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()),
        QStringLiteral("Status lines: %1").arg(trace.statusLines.size()),
        thin,
        QStringLiteral("Compact Send Results"),
        thin,
        trace.compactSendResults.isEmpty()
            ? QStringLiteral("No compact send results available; see the activity trace below.")
            : trace.compactSendResults.join(u'\n'),
        thin,
        QStringLiteral("Browser Discovery and Activity Trace"),
        thin,
        trace.statusLines.isEmpty() ? QStringLiteral("No activity has been recorded yet.")
                                    : trace.statusLines.join(u'\n'),
        rule,
        QStringLiteral("End of VexaAI Support Report"),
        rule,
    };
    return lines.join(u'\n') + u'\n';
}

QCoro::Task<> ChatTraceController::copyStatus() {
    if (context().disposed())
        co_return;
    QGuiApplication::clipboard()->setText(supportReport());
}

// ---- The Traffic dialog and the automatic traffic test.

bool ChatTraceController::trafficTestRunning() const {
    // Asking must not make the test: the screen makes it only where it is used.
    ChatCenterServices& s = context().services();
    return s.hasTrafficTestService() && s.trafficTestService().isRunning();
}

QCoro::Task<> ChatTraceController::showTraffic() {
    if (!context().mounted())
        co_return;
    if (m_trafficDialog && m_trafficDialog->isVisible()) {
        m_trafficDialog->raise();
        m_trafficDialog->activateWindow();
        co_return;
    }
    const QPointer<ChatTraceController> self(this);
    // The click makes the period's workbook when it has none and reads it whole: file work, so the
    // window goes on drawing while another window holds the workbook's lock. On workers the
    // repository keeps the program's clock, as the queue's other jobs do.
    const FileWork where = context().services().fileWork;
    const TrafficRepository repository = queuedTrafficRepository();
    std::pair<QList<RecentTrafficObservation>, QString> read;
    std::optional<QString> failure;
    try {
        // In the workbook's queue: behind the rows being written to it, never beside them.
        const QString workbook = context().services().trafficRepository.target().path;
        QCoro::Task<std::pair<QList<RecentTrafficObservation>, QString>> reading =
            runFileWork(workbook, where, [traffic = repository]() mutable {
                const TrafficRepository::Target target = traffic.target();
                TrafficRepository::ensureWorkbookAt(target, traffic.clock());
                QList<RecentTrafficObservation> observations = traffic.readRecentObservations();
                return std::pair(std::move(observations), target.path);
            });
        read = co_await std::move(reading);
    } catch (const std::exception& e) {
        failure = serviceErrorText(e);
    }
    if (!self || !context().mounted())
        co_return;
    if (failure) {
        context().notice(kTrafficInfoFailedPrefix + *failure, kNoticeDuration);
        co_return;
    }
    if (m_trafficDialog && m_trafficDialog->isVisible()) {
        m_trafficDialog->raise();
        m_trafficDialog->activateWindow();
        co_return;
    }
    const QList<RecentTrafficObservation>& observations = read.first;
    const QString& workbookPath = read.second;

    TrafficTestService& test = context().services().trafficTestService();
    QPointer<TrafficDialog> dialog =
        new TrafficDialog(context().chatInputController(), test.status().value(), observations, workbookPath);
    connect(&test.status(), &TrafficTestStatusHolder::changed, dialog, &TrafficDialog::showStatus);
    // Tied to this controller: a dialog left behind by a closed screen asks nothing of it.
    connect(dialog, &TrafficDialog::startRequested, this, [this] { startWithoutWaiting(startTraffic()); });
    connect(dialog, &TrafficDialog::stopRequested, this, [this] { startWithoutWaiting(stopTraffic()); });
    connect(dialog, &TrafficDialog::exportRequested, this,
            [this] { startWithoutWaiting(exportResponseCpuTimes()); });
    connect(dialog, &TrafficDialog::openWorkbookRequested, this,
            [this] { startWithoutWaiting(openTrafficWorkbook()); });
    m_trafficDialog = dialog.data();
    dialog->open();
    QCoro::Task<int> closed = dialogFinished(dialog);
    co_await closed;
    delete dialog.data();
}

QCoro::Task<> ChatTraceController::startTraffic() {
    if (context().disposed())
        co_return;
    if (fields().flags.isSending) {
        context().notice(kWaitForDispatchNotice, kNoticeDuration);
        co_return;
    }
    const QPointer<ChatTraceController> self(this);
    ChatCenterContext* screen = &context();
    std::optional<QString> failure;
    try {
        QCoro::Task<> starting = context().services().trafficTestService().start();
        co_await starting;
    } catch (const std::exception& e) {
        failure = serviceErrorText(e);
    }
    if (failure && self && !screen->disposed())
        screen->notice(kStartFailedPrefix + *failure, kNoticeDuration);
}

QCoro::Task<> ChatTraceController::stopTraffic() {
    if (!context().services().hasTrafficTestService())
        co_return;
    const QPointer<ChatTraceController> self(this);
    ChatCenterContext* screen = &context();
    std::exception_ptr failure;
    try {
        QCoro::Task<> stopping = context().services().trafficTestService().stop();
        co_await stopping;
    } catch (...) {
        failure = std::current_exception();
    }
    // The test is off either way; only the closing Run Info row may be missing.
    if (failure && self && !screen->disposed())
        screen->notice(errorText(failure), kNoticeDuration);
}

QCoro::Task<> ChatTraceController::exportResponseCpuTimes() { return openTrafficFile(TrafficFile::Export); }

QCoro::Task<> ChatTraceController::openTrafficWorkbook() { return openTrafficFile(TrafficFile::Workbook); }

// The file is made (and the export read from the whole workbook) on the workbook's queue: the click
// never waits for another window's lock. The shell opens it back on this thread.
QCoro::Task<> ChatTraceController::openTrafficFile(TrafficFile which) {
    const bool exported = which == TrafficFile::Export;
    if (trafficTestRunning()) {
        context().notice(exported ? kExportWhileRunningNotice : kOpenWhileRunningNotice, kNoticeDuration);
        co_return;
    }
    const QPointer<ChatTraceController> self(this);
    std::optional<QString> path;
    try {
        ChatCenterServices& services = context().services();
        const QString workbook = services.trafficRepository.target().path;
        QCoro::Task<QString> making = runFileWork(
            workbook, services.fileWork, [traffic = queuedTrafficRepository(), exported]() mutable {
                if (exported)
                    return traffic.exportResponseCpuWorkbook();
                const TrafficRepository::Target target = traffic.target();
                TrafficRepository::ensureWorkbookAt(target, traffic.clock());
                return target.path;
            });
        path = co_await std::move(making);
    } catch (const std::exception&) {
        // The file could not even be made; the user hears the same as for any failure.
    }
    if (!self || !context().mounted())
        co_return;
    if (!path || !context().services().trafficRepository.openWithShell(*path))
        context().notice(exported ? kExportFailedNotice : kOpenFailedNotice, kNoticeDuration);
}

// The repository for file work: on workers with the program's clock, as the queue's other jobs.
TrafficRepository ChatTraceController::queuedTrafficRepository() {
    const ChatCenterServices& services = context().services();
    return services.fileWork == FileWork::OnWorkerThread
               ? TrafficRepository(platform::SystemClock::instance(), nullptr)
               : services.trafficRepository;
}

QCoro::Task<> ChatTraceController::loadLauncherSizingTrace() {
    // Only a diagnosis: a store that cannot be read leaves the trace as it is.
    try {
        const std::optional<QString> line =
            AppPreferences::instance().getString(preference_keys::kLauncherSizingTrace);
        if (line && !line->trimmed().isEmpty() && context().mounted())
            addStatusLine(*line);
    } catch (const std::exception&) {
    }
    co_return;
}

void ChatTraceController::dispose() {
    ChatCenterController::dispose();
    if (m_trafficDialog)
        m_trafficDialog->reject();
    context().services().disposeTrafficTestService();
}

QString traceWindowId(const std::optional<qint64>& window) {
    return window ? QStringLiteral("0x") + QString::number(quint64(*window), 16) : QStringLiteral("none");
}

}  // namespace vexa::app
