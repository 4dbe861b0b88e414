#include "app/providers/traffic/traffic_test_service.h"

#include "app/kit/service_error.h"
#include "app/providers/ai_company_directory.h"
#include "app/providers/response_state_watch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QSysInfo>
#include <QUuid>

#include <chrono>
#include <exception>
#include <utility>

namespace vexa::app {

using namespace std::chrono_literals;

void TrafficTestStatusHolder::setValue(TrafficTestStatus status) {
    m_value = std::move(status);
    emit changed(m_value);
}

namespace {

class SystemTrafficClipboard final : public TrafficClipboard {
public:
    std::optional<QString> text() override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return std::nullopt;
        const QString text = clipboard->text();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    void setText(const QString& text) override {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }
    void clear() override {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
    }
};

}  // namespace

TrafficClipboard& TrafficClipboard::system() {
    static SystemTrafficClipboard clipboard;
    return clipboard;
}

struct TrafficTestService::State {
    State(TrafficRepository r, AiWindowService w, platform::Clock& c, TrafficClipboard& b, FileWork f)
        : repository(std::move(r)), windowService(std::move(w)), clock(c), clipboard(b), fileWork(f) {}

    TrafficRepository repository;
    AiWindowService windowService;
    platform::Clock& clock;
    TrafficClipboard& clipboard;
    FileWork fileWork;
    TrafficTestStatusHolder holder;

    bool isRunning = false;
    bool cycleRunning = false;
    bool disposed = false;
    QString runId;
    QString lastBoundaryKey;
    QList<TrafficEvent> events;
    // Moves on at every start, stop and dispose. A tick loop or cycle belongs to the run it
    // began in, so one left over from an earlier run never carries on in a later one.
    quint64 generation = 0;
    // Whether the cycle in progress has put a prompt on the clipboard yet.
    bool clipboardTouched = false;

    QDateTime now() const { return clock.now().toLocalTime(); }
};

namespace {

using State = TrafficTestService::State;
using StatePtr = std::shared_ptr<State>;

const QString kCycle = QStringLiteral("Cycle");
const QString kWake = QStringLiteral("Wake");
const QString kComposer = QStringLiteral("Composer");
const QString kDispatch = QStringLiteral("Dispatch");
const QString kResponse = QStringLiteral("Response");
const QString kStarted = QStringLiteral("Started");
const QString kCompleted = QStringLiteral("Completed");
const QString kMissing = QStringLiteral("Missing");

const QString kVerified = QStringLiteral("Response state verified");
const QString kTimingMissing = QStringLiteral("Response timing missing");
const QString kUnverified = QStringLiteral("Unverified");
const QString kNotAttempted = QStringLiteral("Not attempted");

constexpr auto kTick = 1000ms;
constexpr auto kStopWait = 50ms;
constexpr auto kStartPoll = 120ms;
constexpr auto kCompletionPoll = 150ms;
constexpr qint64 kStartWindowSeconds = 3;
constexpr qint64 kCompletionWindowSeconds = 7;

// The outcome of one test prompt.
struct TestResult {
    std::optional<QDateTime> dispatchedAt{};
    std::optional<QDateTime> responseStartedAt{};
    std::optional<QDateTime> responseCompletedAt{};
    QString result{};
};

TestResult fixedResult(const QString& result) {
    TestResult fixed;
    fixed.result = result;
    return fixed;
}

bool stillRunning(const State& s, quint64 run) { return s.isRunning && s.generation == run; }

struct Cycle {
    quint64 run = 0;
    QString runId;
    QString id;
    QDateTime scheduled;
    QDateTime start;
    QDateTime deadline;
};

// Only the given fields change; the others keep the previous status's values.
struct StatusChange {
    std::optional<QString> message{};
    std::optional<QString> currentProvider{};
    std::optional<int> completedProviders{};
    std::optional<QDateTime> cycleStartedAt{};
    std::optional<QDateTime> nextCycleAt{};
};

void update(State& s, const StatusChange& change) {
    if (s.disposed)
        return;
    TrafficTestStatus status = s.holder.value();
    status.running = s.isRunning;
    status.totalProviders = TrafficTestStatus::kTotalProviders;
    if (change.message)
        status.message = *change.message;
    if (change.currentProvider)
        status.currentProvider = *change.currentProvider;
    if (change.completedProviders)
        status.completedProviders = *change.completedProviders;
    if (change.cycleStartedAt)
        status.cycleStartedAt = change.cycleStartedAt;
    if (change.nextCycleAt)
        status.nextCycleAt = change.nextCycleAt;
    s.holder.setValue(std::move(status));
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The earlier of two times; the second when they are equal.
QDateTime earlier(const QDateTime& a, const QDateTime& b) { return a < b ? a : b; }

QString joined(const QStringList& logs) { return logs.join(QStringLiteral(" | ")); }

QString attemptedText(int tested) {
    return QString::number(tested) + QStringLiteral(" of ") +
           QString::number(TrafficTestStatus::kTotalProviders) + QStringLiteral(" attempted");
}

QString errorText(const std::exception& e) {
    if (const auto* service = dynamic_cast<const ServiceError*>(&e))
        return service->message();
    const QString what = QString::fromUtf8(e.what());
    return what.isEmpty() ? QStringLiteral("Unknown error") : what;
}

using Target = TrafficRepository::Target;

// A write of the workbook or the journal, on the workbook's file-work queue after those made
// before it, and waited for: a failed one ends the cycle as it would at once. The period's file is
// found here, on the event loop (it settles the period in the preferences).
QCoro::Task<> write(StatePtr s, std::function<void(const Target&)> work) {
    const Target target = s->repository.target();
    QCoro::Task<> writing = runFileWork(target.path, s->fileWork, [target, work] { work(target); });
    co_await std::move(writing);
}

// Adds the event to the cycle's list and writes it to the journal at once.
QCoro::Task<> recordEvent(StatePtr s, Cycle cycle, QString provider, QString stage, QString result,
                          QString detail) {
    const TrafficEvent event{s->now(), cycle.runId, cycle.id, provider, stage, result, detail};
    s->events.append(event);
    QCoro::Task<> writing =
        write(s, [event](const Target& target) { TrafficRepository::appendEventTo(target, event); });
    co_await std::move(writing);
}

TrafficTestObservation observationFor(const Cycle& cycle, const AiCompanyEntry& entry) {
    TrafficTestObservation observation;
    observation.runId = cycle.runId;
    observation.cycleId = cycle.id;
    observation.scheduledTime = cycle.scheduled;
    observation.cycleStart = cycle.start;
    observation.provider = entry.name;
    observation.company = entry.legalName;
    observation.accountTier = QStringLiteral("Free");
    observation.version = QStringLiteral("1.0 RC478");
    observation.computerId = QSysInfo::machineHostName();
    return observation;
}

TrafficTestObservation timeoutObservation(const Cycle& cycle, const AiCompanyEntry& entry) {
    TrafficTestObservation observation = observationFor(cycle, entry);
    observation.wakeRequested = cycle.deadline;
    observation.wakeCondition = QStringLiteral("Unknown");
    observation.outcome = QStringLiteral("TIMEOUT");
    observation.errorOrMissingReason =
        QStringLiteral("Five-minute cycle limit reached before this AI was attempted.");
    return observation;
}

void putPrompt(State& s, const QString& prompt) {
    s.clipboardTouched = true;
    s.clipboard.setText(prompt);
}

// Gives the clipboard back the text it held before the cycle put prompts there.
void restoreClipboard(State& s, const std::optional<QString>& saved) {
    if (!s.clipboardTouched)
        return;
    s.clipboardTouched = false;
    if (saved)
        s.clipboard.setText(*saved);
    else
        s.clipboard.clear();
}

// Sends one prompt and watches the page's responding state within the time windows.
QCoro::Task<TestResult> dispatchAndObserve(StatePtr s, AiProvider provider, QString prompt, Cycle cycle,
                                           std::optional<qint64> windowHandle) {
    const QDateTime& deadline = cycle.deadline;
    putPrompt(*s, prompt);
    QCoro::Task<AiWindowResult> pasting = s->windowService.pasteAndSubmit(provider, windowHandle);
    const AiWindowResult pasted = co_await pasting;
    TestResult test;
    if (pasted.success)
        test.dispatchedAt = s->now();
    QCoro::Task<> dispatched =
        recordEvent(s, cycle, provider.name, kDispatch, deliveryResultText(pasted), joined(pasted.logs));
    co_await std::move(dispatched);
    if (!pasted.success)
        co_return fixedResult(kUnverified);

    const ResponseStateLook look = [s, provider, windowHandle] {
        return s->windowService.readResponseState(provider, windowHandle);
    };
    const std::function<bool()> running = [s, run = cycle.run] { return stillRunning(*s, run); };
    const QDateTime startWindowEnd = earlier(deadline, s->now().addSecs(kStartWindowSeconds));
    QCoro::Task<std::optional<SeenResponseState>> starting =
        watchResponseState(s->clock, look, answerStarted, startWindowEnd, kStartPoll, running);
    if (const std::optional<SeenResponseState> started = co_await starting) {
        test.responseStartedAt = s->now();
        QCoro::Task<> noted =
            recordEvent(s, cycle, provider.name, kResponse, kStarted, started->state.detail);
        co_await std::move(noted);
    }

    if (test.responseStartedAt) {
        const QDateTime completionWindowEnd = earlier(deadline, s->now().addSecs(kCompletionWindowSeconds));
        QCoro::Task<std::optional<SeenResponseState>> ending =
            watchResponseState(s->clock, look, answerEnded, completionWindowEnd, kCompletionPoll, running);
        if (const std::optional<SeenResponseState> ended = co_await ending) {
            test.responseCompletedAt = s->now();
            QCoro::Task<> noted =
                recordEvent(s, cycle, provider.name, kResponse, kCompleted, ended->state.detail);
            co_await std::move(noted);
        }
    }

    test.result = test.responseCompletedAt ? kVerified : kTimingMissing;
    co_return test;
}

QCoro::Task<TrafficTestObservation> testProvider(StatePtr s, AiCompanyEntry entry, Cycle cycle) {
    const AiProvider provider = TrafficTestService::providerFor(entry);
    TrafficTestObservation observation = observationFor(cycle, entry);
    observation.wakeRequested = s->now();
    QCoro::Task<> waking = recordEvent(s, cycle, provider.name, kWake, kStarted, entry.chatUrl);
    co_await std::move(waking);

    QCoro::Task<AiWindowResult> activating = s->windowService.activateExistingWindow(provider);
    const AiWindowResult activation = co_await activating;
    if (!activation.success) {
        QCoro::Task<> missing =
            recordEvent(s, cycle, provider.name, kWake, kMissing, joined(activation.logs));
        co_await std::move(missing);
        observation.wakeCondition = QStringLiteral("Not found");
        observation.outcome = QStringLiteral("MISSING");
        observation.errorOrMissingReason = QStringLiteral("Open AI session not found.");
        co_return observation;
    }
    observation.aiFound = s->now();
    observation.foregroundConfirmed = s->now();
    const std::optional<qint64> handle = activation.windowHandle;

    QCoro::Task<AiWindowResult> focusing = s->windowService.focusProviderInput(provider, handle);
    const AiWindowResult focus = co_await focusing;
    std::optional<QDateTime> composerReady;
    if (focus.success)
        composerReady = s->now();
    if (!focus.success || s->now() > cycle.deadline) {
        QCoro::Task<> missing = recordEvent(s, cycle, provider.name, kComposer, kMissing, joined(focus.logs));
        co_await std::move(missing);
        observation.wakeCondition = QStringLiteral("Composer unavailable");
        observation.outcome = QStringLiteral("MISSING");
        observation.errorOrMissingReason =
            QStringLiteral("AI opened, but a verified composer was not ready.");
        co_return observation;
    }
    observation.composerReady = composerReady;

    QCoro::Task<TestResult> first =
        dispatchAndObserve(s, provider, TrafficRepository::calculationTestPrompt, cycle, handle);
    const TestResult test1 = co_await first;
    TestResult test2 = fixedResult(kNotAttempted);
    if (test1.responseCompletedAt && s->now() < cycle.deadline) {
        QCoro::Task<TestResult> second =
            dispatchAndObserve(s, provider, TrafficRepository::languageTestPrompt, cycle, handle);
        test2 = co_await second;
    }

    observation.wakeCondition = QStringLiteral("Ready");
    observation.test1Dispatch = test1.dispatchedAt;
    observation.test1ResponseStart = test1.responseStartedAt;
    observation.test1ResponseComplete = test1.responseCompletedAt;
    observation.test1Result = test1.result;
    observation.test2Dispatch = test2.dispatchedAt;
    observation.test2ResponseStart = test2.responseStartedAt;
    observation.test2ResponseComplete = test2.responseCompletedAt;
    observation.test2Result = test2.result;
    const bool completed = test1.responseCompletedAt && test2.responseCompletedAt;
    observation.outcome = completed ? QStringLiteral("Completed") : QStringLiteral("Incomplete");
    observation.errorOrMissingReason =
        completed ? QString() : QStringLiteral("One or more response states were not verified.");
    co_return observation;
}

// The cycle's events into the workbook's "Events" sheet.
QCoro::Task<> writeEvents(StatePtr s) {
    QCoro::Task<> writing = write(
        s, [events = s->events](const Target& target) { TrafficRepository::appendEventsTo(target, events); });
    co_await std::move(writing);
}

// What is left to record after a write failed inside a cycle: the failure goes to the
// journal and the workbook as far as either still takes it.
QCoro::Task<> recordFailure(StatePtr s, Cycle cycle, QString error) {
    try {
        QCoro::Task<> noted = recordEvent(s, cycle, QString(), kCycle, QStringLiteral("Failed"), error);
        co_await std::move(noted);
    } catch (...) {
        // The journal is what failed, or fails too; the workbook may still take the events.
    }
    try {
        QCoro::Task<> kept = writeEvents(s);
        co_await std::move(kept);
    } catch (...) {
        // Nothing else can hold them; the status tells the user.
    }
}

QCoro::Task<> runCycle(StatePtr s, QDateTime scheduled) {
    if (!s->isRunning || s->cycleRunning)
        co_return;
    s->cycleRunning = true;
    s->clipboardTouched = false;
    const std::optional<QString> savedClipboard = s->clipboard.text();

    Cycle cycle;
    cycle.run = s->generation;
    cycle.runId = s->runId;
    cycle.id = newUuid();
    cycle.scheduled = scheduled;
    int tested = 0;
    QString endMessage;
    std::optional<QString> failure;
    try {
        cycle.start = s->now();
        cycle.deadline = cycle.start.addSecs(TrafficTestService::kCycleLimitSeconds);
        s->events.clear();
        QCoro::Task<> begins =
            recordEvent(s, cycle, QString(), kCycle, kStarted,
                        QStringLiteral("Scheduled=") + TrafficTestService::isoText(scheduled));
        co_await std::move(begins);
        StatusChange begun;
        begun.cycleStartedAt = cycle.start;
        begun.completedProviders = 0;
        begun.currentProvider = QString();
        begun.message = TrafficTestService::kCycleStartedMessage;
        update(*s, begun);

        const QList<AiCompanyEntry>& entries = aiCompanyDirectory();
        for (int i = 0; i < entries.size(); ++i) {
            if (!stillRunning(*s, cycle.run) || !(s->now() < cycle.deadline))
                break;
            const AiCompanyEntry& entry = entries.at(i);
            StatusChange testing;
            testing.currentProvider = entry.name;
            testing.completedProviders = i;
            testing.message = QStringLiteral("Testing ") + entry.name + QStringLiteral("\u2026");
            update(*s, testing);
            QCoro::Task<TrafficTestObservation> pending = testProvider(s, entry, cycle);
            const TrafficTestObservation observation = co_await pending;
            QCoro::Task<> kept = write(s, [observation](const Target& target) {
                TrafficRepository::appendObservationsTo(target, {observation});
            });
            co_await std::move(kept);
            ++tested;
        }

        const int total = static_cast<int>(entries.size());
        const bool interrupted = !stillRunning(*s, cycle.run);
        const bool timedOut = !interrupted && tested < total && !(s->now() < cycle.deadline);
        if (timedOut) {
            QList<TrafficTestObservation> unfinished;
            for (int i = tested; i < total; ++i)
                unfinished.append(timeoutObservation(cycle, entries.at(i)));
            QCoro::Task<> kept = write(s, [unfinished](const Target& target) {
                TrafficRepository::appendObservationsTo(target, unfinished);
            });
            co_await std::move(kept);
        }
        const QString result = interrupted ? QStringLiteral("Interrupted")
                               : timedOut  ? QStringLiteral("TIMEOUT")
                                           : kCompleted;
        QCoro::Task<> ends = recordEvent(s, cycle, QString(), kCycle, result, attemptedText(tested));
        co_await std::move(ends);
        QCoro::Task<> kept = writeEvents(s);
        co_await std::move(kept);
        endMessage = interrupted ? TrafficTestService::kInterruptedMessage
                     : timedOut  ? TrafficTestService::kTimeoutMessage
                                 : TrafficTestService::kCompletedMessage;
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }

    if (failure) {
        QCoro::Task<> noted = recordFailure(s, cycle, *failure);
        co_await std::move(noted);
        endMessage = TrafficTestService::kFailedMessagePrefix + *failure;
    }
    restoreClipboard(*s, savedClipboard);
    s->cycleRunning = false;
    StatusChange ended;
    ended.currentProvider = QString();
    ended.completedProviders = tested;
    ended.message = endMessage;
    ended.nextCycleAt = TrafficTestService::nextBoundary(s->now());
    update(*s, ended);
}

// Cycles run on their own; whoever launches one does not wait for it.
void launchCycle(const StatePtr& s, const QDateTime& scheduled) {
    QCoro::Task<> cycle = runCycle(s, scheduled);
    Q_UNUSED(cycle);
}

void tick(const StatePtr& s) {
    if (!s->isRunning || s->cycleRunning)
        return;
    const QDateTime now = s->now();
    const QDateTime floor = TrafficTestService::quarterHourFloor(now);
    const QString key = TrafficTestService::isoText(floor);
    if (now.time().minute() % 15 == 0 && now.time().second() <= 2 && key != s->lastBoundaryKey) {
        s->lastBoundaryKey = key;
        launchCycle(s, floor);
        return;
    }
    StatusChange next;
    next.nextCycleAt = TrafficTestService::nextBoundary(now);
    update(*s, next);
}

QCoro::Task<> tickLoop(StatePtr s, quint64 generation) {
    for (;;) {
        QCoro::Task<> waiting = s->clock.delay(kTick);
        co_await waiting;
        if (!stillRunning(*s, generation))
            co_return;
        tick(s);
    }
}

QCoro::Task<> stopRun(StatePtr s) {
    if (!s->isRunning)
        co_return;
    s->isRunning = false;
    const quint64 stopped = ++s->generation;
    // The run being stopped; a start that comes while we wait makes a run of its own.
    const QString runId = s->runId;
    while (s->cycleRunning && !s->disposed && s->generation == stopped) {
        QCoro::Task<> waiting = s->clock.delay(kStopWait);
        co_await waiting;
    }
    std::exception_ptr error;
    try {
        QCoro::Task<> noted = write(s, [runId, at = s->now()](const Target& target) {
            TrafficRepository::recordRunTo(target, runId, QStringLiteral("Stopped"), at,
                                           TrafficTestService::kRunStoppedDetail);
        });
        co_await std::move(noted);
    } catch (...) {
        error = std::current_exception();
    }
    // The test is off whether or not its Run Info row could be written: the dialog must
    // not go on showing it as running. A run started meanwhile keeps its own status.
    if (s->generation == stopped) {
        StatusChange change;
        change.message = TrafficTestService::kStoppedMessage;
        update(*s, change);
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> startRun(StatePtr s) {
    if (s->isRunning || s->disposed)
        co_return;
    s->isRunning = true;
    const quint64 run = ++s->generation;
    s->runId = newUuid();
    try {
        QCoro::Task<> noted = write(s, [runId = s->runId, at = s->now()](const Target& target) {
            TrafficRepository::ensureWorkbookAt(target);
            TrafficRepository::recordRunTo(target, runId, QStringLiteral("Started"), at,
                                           TrafficTestService::kRunStartedDetail);
        });
        co_await std::move(noted);
    } catch (...) {
        // A run that never began must not hold the Chat Center's sends back.
        if (s->generation == run)
            s->isRunning = false;
        throw;
    }
    // Stopped or disposed while its first row was written: nothing more of this run.
    if (!stillRunning(*s, run))
        co_return;
    StatusChange started;
    started.message = TrafficTestService::kStartedMessage;
    update(*s, started);
    launchCycle(s, s->now());
    QCoro::Task<> ticking = tickLoop(s, run);
    Q_UNUSED(ticking);
}

}  // namespace

TrafficTestService::TrafficTestService(TrafficRepository repository, AiWindowService windowService,
                                       platform::Clock& clock, TrafficClipboard& clipboard, FileWork fileWork)
    : m_state(std::make_shared<State>(std::move(repository), std::move(windowService), clock, clipboard,
                                      fileWork)) {}

TrafficTestService::~TrafficTestService() {
    // A cycle or tick still out keeps the state alive; it must not publish into a holder
    // nobody listens to any more, nor start anything new.
    dispose();
}

QCoro::Task<> TrafficTestService::start() { return startRun(m_state); }

QCoro::Task<> TrafficTestService::stop() { return stopRun(m_state); }

void TrafficTestService::dispose() {
    State& s = *m_state;
    s.isRunning = false;
    s.disposed = true;
    ++s.generation;
    s.holder.disconnect();
}

TrafficTestStatusHolder& TrafficTestService::status() { return m_state->holder; }

bool TrafficTestService::isRunning() const { return m_state->isRunning; }

AiProvider TrafficTestService::providerFor(const AiCompanyEntry& entry) {
    AiProvider provider;
    provider.name = entry.name;
    provider.url = entry.chatUrl;
    provider.titlePatterns = QStringList{entry.name, entry.shortCompany};
    provider.enabled = true;
    provider.company = entry.legalName;
    provider.duplicateRule = AiProvider::kFirstActive;
    provider.isBuiltIn = entry.builtInProvider.has_value();
    return provider;
}

QDateTime TrafficTestService::quarterHourFloor(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QTime t = local.time();
    return QDateTime(local.date(), QTime(t.hour(), t.minute() / 15 * 15));
}

QDateTime TrafficTestService::nextBoundary(const QDateTime& time) {
    return quarterHourFloor(time).addSecs(kBoundaryStepSeconds);
}

QString TrafficTestService::isoText(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second(), t.msec());
}

}  // namespace vexa::app
