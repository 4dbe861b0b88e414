#include "app/chat/chat_send_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_commands_controller.h"
#include "app/chat/chat_conversation_controller.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_recipients_controller.h"
#include "app/chat/chat_special_ai_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/kit/service_error.h"
#include "app/kit/worker_task.h"
#include "app/providers/traffic/traffic_record.h"
#include "app/ui/dialog_finish.h"
#include "app/ui/draggable_dialog.h"
#include "app/workspace/selected_files_store.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace vexa::app {

using namespace std::chrono_literals;

namespace {

const QString kGemini = QStringLiteral("Gemini");
const QString kChatGpt = QStringLiteral("ChatGPT");
const QString kVexaAi = QStringLiteral("VexaAI");
const QString kSendRouting = QStringLiteral("Send Routing");
const QString kLocateActivate = QStringLiteral("Locate/Activate");
const QString kPasteSubmit = QStringLiteral("Paste/Submit");
const QString kSeparator = QStringLiteral(", ");
const QString kSendFailed = QStringLiteral("Could not send or save the prompt: ");

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString passOrFail(bool success) { return success ? QStringLiteral("PASS") : QStringLiteral("FAIL"); }

// A tab title that names a conversation: ChatGPT's own title and a fresh "New chat" do not.
bool namesConversation(const std::optional<QString>& title) {
    if (!title)
        return false;
    QString name = title->toLower();
    // Chromium may append its hover card's memory figure to the tab name.
    const qsizetype hoverCard = name.indexOf(QStringLiteral(" - memory usage"));
    if (hoverCard >= 0)
        name.truncate(hoverCard);
    name = name.trimmed();
    return !name.isEmpty() && name != QStringLiteral("chatgpt") && name != QStringLiteral("new chat");
}

// Milliseconds of one AI's dispatch on the screen's clock, less the time it stood paused.
class Stopwatch {
public:
    explicit Stopwatch(const platform::Clock& clock) : m_clock(&clock), m_started(clock.elapsedMs()) {}
    // Leaves out time that was not the dispatch's.
    void discount(qint64 ms) { m_discounted += ms; }
    qint64 elapsedMs() const { return m_clock->elapsedMs() - m_started - m_discounted; }

private:
    const platform::Clock* m_clock;
    qint64 m_started;
    qint64 m_discounted = 0;
};

// A guard refusing the send, with its trace detail and notice.
struct SendRefusal {
    bool applies;
    const char* detail;
    QString notice;
    std::chrono::milliseconds duration;
};

}  // namespace

// Holds isSending for one send and clears it however the send ends, unless the screen went
// with its values.
class ChatSendController::SendingMark {
public:
    explicit SendingMark(ChatSendController& controller) : m_controller(&controller) {
        controller.fields().flags.isSending = true;
    }
    ~SendingMark() {
        if (m_controller) {
            m_controller->fields().flags.isSending = false;
            // The screen shows the send's end whole, trace lines held back included.
            m_controller->context().rebuild();
        }
    }
    SendingMark(const SendingMark&) = delete;
    SendingMark& operator=(const SendingMark&) = delete;

private:
    QPointer<ChatSendController> m_controller;
};

QString ChatSendController::normalizePromptText(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    QString kept;
    kept.reserve(lines.size());
    for (const QChar c : std::as_const(lines)) {
        const char16_t u = c.unicode();
        if (u == 0x00A0) {
            kept.append(u' ');
            continue;
        }
        const bool zeroWidth = u == 0x200B || u == 0x200C || u == 0x200D || u == 0xFEFF;
        const bool control = u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F);
        if (!zeroWidth && !control)
            kept.append(c);
    }
    return kept.trimmed();
}

QList<AiProvider> ChatSendController::recipientOrder(const QList<AiProvider>& candidates,
                                                     const QSet<QString>& selected,
                                                     const std::optional<QString>& foregroundAiName) {
    QList<AiProvider> order;
    std::optional<AiProvider> last;
    // A name that two candidates share is still one recipient: the prompt goes out once.
    QSet<QString> taken;
    for (const AiProvider& candidate : candidates) {
        if (!selected.contains(candidate.name) || taken.contains(candidate.name))
            continue;
        taken.insert(candidate.name);
        if (foregroundAiName && candidate.name == *foregroundAiName)
            last = candidate;
        else
            order.append(candidate);
    }
    std::stable_partition(order.begin(), order.end(),
                          [](const AiProvider& provider) { return provider.name == kGemini; });
    if (last)
        order.append(*last);
    return order;
}

QCoro::Task<bool> ChatSendController::projectSwitchedElsewhere() {
    const QPointer<ChatSendController> self(this);
    // The file as it is now, read off this thread after this window's own queued writes: the view
    // alone may be older than another window's switch.
    QCoro::Task<bool> reading = AppPreferences::reloadCurrent();
    co_await std::move(reading);
    if (!self || screenGone())
        co_return true;
    const std::optional<QString> current = VexaHomeService(context().clock()).loadHomePath();
    const QString shown = context().args().projectDirectory.trimmed();
    if (!current || QDir::cleanPath(*current) == QDir::cleanPath(shown))
        co_return false;
    // Told first: catching up replaces this screen with one for the new project, which takes
    // the unsent prompt over from the working draft.
    context().notice(kProjectSwitchedNotice.arg(QDir::toNativeSeparators(*current)), 6s);
    if (const std::function<void()> catchUp = context().args().syncSharedState)
        catchUp();
    co_return true;
}

// What one send fixes when it starts: the values of this moment decide it, though the row may
// change while it runs.
struct ChatSendController::SendPlan {
    QString prompt;
    QString trafficSource;
    std::optional<QString> foregroundAiName;
    QList<AiProvider> recipients;
    QStringList recipientNames;
    // Set once the turn is staged: the turn as sent, and the prompt with its variables expanded.
    ConversationTurn sentTurn{QString(), QString(), QString()};
    QString expanded;
    QString characters;
    QString bridgePath;
    // The Bridge the turn is recorded in: its answers are kept there too.
    AnswerBridge bridge;
    // The Chat# a follow-up was sent from, when the record could not link to it.
    std::optional<qint64> linkDropped;
    QString batchId;
    // Where the send's measurements and learned phrases go, whatever becomes of the screen.
    std::shared_ptr<ChatSendRecords> records;
    // The kept conversation each AI's prompt continues, by AI; an AI without one goes to its tab.
    QHash<QString, QString> conversations;
};

struct ChatSendController::Dispatched {
    bool delivered = false;
    std::optional<qint64> windowHandle{};
    std::optional<int> tabIndex{};
    QDateTime deliveredAt{};
    QString failure{};  // why the prompt was not delivered, when the send got that far
    AnswerOutcome failedAs = AnswerOutcome::NotDelivered;
    QStringList standingNotices{};  // the page's limit or error messages from before the submit
};

struct ChatSendController::SendOutcome {
    QStringList delivered;
    QStringList failed;
    // The AIs whose answers appear in a page of theirs (Special AI has none); one the prompt did not
    // reach comes with the send's reason, so the Answers view names it.
    QList<AnswerTarget> answerTargets;
};

struct ChatSendController::LocatedWindow {
    AiWindowResult activation;
    qint64 questionMs = 0;
};

// Refuse, record, dispatch to each AI, record the traffic, end. Every step that waits leaves
// the rest undone when the screen has gone meanwhile.
QCoro::Task<> ChatSendController::sendChatToAi(QString trafficSource) {
    // A screen that is gone sends nothing and records nothing.
    if (screenGone())
        co_return;
    const QPointer<ChatSendController> self(this);
    const std::optional<QString> prompt = admittedPrompt();
    if (!prompt)
        co_return;

    const SendingMark sending(*this);
    // The record goes to the project the store names; it must be the one this window shows.
    QCoro::Task<bool> checking = projectSwitchedElsewhere();
    const bool switched = co_await std::move(checking);
    if (!self || screenGone())
        co_return;
    if (switched) {
        context().traceController().traceSpecialAi(
            kSendRouting, QStringLiteral("NOT SENT: project switched in another window"));
        co_return;
    }
    if (*prompt != context().chatInputController()->text()) {
        // The same prompt tidied: a compare's one AI stays with it.
        const std::optional<QString> alone = fields().recipients.sendAloneTo;
        context().draftsController().replaceEditorText(*prompt);
        fields().recipients.sendAloneTo = alone;
    }
    m_sentPrompt = *prompt;
    QCoro::Task<bool> commanding = runAsCommand();
    const bool handledHere = co_await commanding;
    if (!self || screenGone() || handledHere)
        co_return;

    std::optional<SendPlan> plan = planSend(*prompt, trafficSource);
    if (!plan)
        co_return;
    try {
        // The turn's number and tag come from the workbook, which a worker reads when this
        // process does not hold it as it is (the first send, or another window wrote it).
        QCoro::Task<> reading = context().conversationController().readWorkbook();
        co_await reading;
        if (!self || screenGone())
            co_return;
        QCoro::Task<QString> expanding = context().services().expandSymbolicVariables(plan->prompt);
        plan->expanded = co_await std::move(expanding);
        if (!self || screenGone())
            co_return;
        stageTurn(*plan);
        // The record comes first: whatever happens below, the prompt is kept in the workbook.
        const ExcelRepository::Target bridge = context().services().excelRepository.target();
        plan->bridge = {.path = bridge.path, .projectName = bridge.projectName};
        QCoro::Task<ExcelRepository::AddedTurn> recording = recordTurn(plan->bridge, plan->sentTurn);
        const ExcelRepository::AddedTurn recorded = co_await recording;
        if (!self || screenGone())
            co_return;
        noteRecorded(*plan, recorded);

        context().traceController().beginSendTrace(plan->expanded);
        emit sendStarting(plan->recipientNames);
        QCoro::Task<SendOutcome> dispatching = dispatchToEach(*plan);
        const SendOutcome outcome = co_await dispatching;
        if (!self || screenGone())
            co_return;
        context().traceController().endSendTrace();
        // The next turn's number, also after another window's rows.
        QCoro::Task<> rereading = context().conversationController().readWorkbook();
        co_await rereading;
        if (!self || screenGone())
            co_return;

        QCoro::Task<> ending = endSend(*plan, outcome);
        co_await ending;
    } catch (const std::exception& error) {
        if (self && !screenGone())
            context().notice(kSendFailed + serviceErrorText(error), 4s);
    } catch (...) {
        if (self && !screenGone())
            context().notice(kSendFailed + QStringLiteral("unexpected error"), 4s);
    }
}

// ---- Refusals and the plan.

// The prompt as it will be sent, or none when the send is refused (each refusal traced and
// most of them told).
std::optional<QString> ChatSendController::admittedPrompt() {
    ChatTraceController& trace = context().traceController();
    const ChatRecipientFields& recipientFields = fields().recipients;
    trace.traceSpecialAi(kSendRouting, recipientFields.selectedProviderNames.contains(kSpecialAi)
                                           ? QStringLiteral("SELECTED: included in saved recipient list")
                                           : QStringLiteral("SKIPPED: Special AI unchecked in Select AI"));
    if (refusedNow())
        return std::nullopt;

    const QString prompt = normalizePromptText(context().chatInputController()->text());
    if (prompt.isEmpty()) {
        trace.traceSpecialAi(kSendRouting, QStringLiteral("NOT SENT: empty prompt"));
        return std::nullopt;
    }
    return prompt;
}

bool ChatSendController::refusedNow() {
    ChatTraceController& trace = context().traceController();
    const ChatRecipientFields& recipientFields = fields().recipients;
    const SendRefusal refusals[] = {
        {recipientFields.myWebActive, "BLOCKED: My Web active",
         QStringLiteral("My Web active \u2014 select an AI application to enable \u201CSend to AI\u201D."),
         4s},
        {trace.trafficTestRunning(), "BLOCKED: Traffic test running",
         QStringLiteral(
             "Traffic testing owns the browser and clipboard. Stop Traffic before sending a normal "
             "chat or Probe."),
         4s},
        {fields().flags.isSending, "BLOCKED: previous send in progress",
         QStringLiteral("Previous message is still sending. Please wait for it to finish."), 2s},
    };
    for (const SendRefusal& refusal : refusals) {
        if (refusal.applies) {
            trace.traceSpecialAi(kSendRouting, QString::fromUtf8(refusal.detail));
            context().notice(refusal.notice, refusal.duration);
            return true;
        }
    }
    return false;
}

// A backslash command runs here instead of a send, to its end, while the send is marked as
// running; a note that cannot be saved is reported as a failed send. True when the send ends
// here.
QCoro::Task<bool> ChatSendController::runAsCommand() {
    const QPointer<ChatSendController> self(this);
    bool command = false;
    try {
        QCoro::Task<bool> running = context().commandsController().handleVexaCommand();
        command = co_await std::move(running);
    } catch (const std::exception& error) {
        if (self && !screenGone())
            context().notice(kSendFailed + serviceErrorText(error), 4s);
        co_return true;
    }
    if (!self || screenGone())
        co_return true;
    if (command)
        context().traceController().traceSpecialAi(
            kSendRouting, QStringLiteral("NOT SENT: handled as a local Vexa command"));
    co_return command;
}

std::optional<ChatSendController::SendPlan> ChatSendController::planSend(const QString& prompt,
                                                                         const QString& trafficSource) {
    const ChatRecipientFields& recipientFields = fields().recipients;
    SendPlan plan;
    plan.prompt = prompt;
    plan.trafficSource = trafficSource;
    // A compare's prompt goes to its one AI; the selection stays for the sends after it.
    const std::optional<QString>& alone = recipientFields.sendAloneTo;
    plan.foregroundAiName = alone ? alone : recipientFields.foregroundAiName;
    plan.recipients = recipientOrder(context().recipientsController().aiProviders(),
                                     alone ? QSet<QString>{*alone} : recipientFields.selectedProviderNames,
                                     plan.foregroundAiName);
    if (plan.recipients.isEmpty()) {
        context().notice(QStringLiteral("No AI is selected. Open AI Selection and choose at least one AI."),
                         4s);
        return std::nullopt;
    }
    for (const AiProvider& recipient : std::as_const(plan.recipients))
        plan.recipientNames.append(recipient.name);

    // "Continue the same conversations": each AI's kept conversation, as the shown turn keeps it.
    if (m_keptConversation)
        for (const QString& name : std::as_const(plan.recipientNames))
            if (const QString address = m_keptConversation(name); !address.isEmpty())
                plan.conversations.insert(name, address);
    plan.records = startRecords(prompt, plan.recipientNames, trafficSource);
    return plan;
}

std::shared_ptr<ChatSendRecords> ChatSendController::startRecords(const QString& prompt,
                                                                  const QStringList& recipientNames,
                                                                  const QString& trafficSource) {
    // The project is the one the window shows now: rows of this send go there even when the
    // project is switched before they are written.
    std::variant<TrafficRepository::Target, QString> traffic = context().traceController().trafficTarget();
    // A send with Special AI keeps its prompt for a retry: it teaches nothing; a prompt asked
    // again was learned when it was first sent.
    std::optional<ChatSendRecords::Phrases> phrases;
    if (VSmartInputModeX::personalEnabled(fields().writing.smartInputMode) &&
        !recipientNames.contains(kSpecialAi) && trafficSource != kAskAgain)
        phrases = ChatSendRecords::Phrases{prompt, context().args().language};
    auto records = std::make_shared<ChatSendRecords>(
        std::move(traffic), context().services().fileWork, context().clock(),
        QPointer<ChatTraceController>(&context().traceController()), phrases);
    records->setRecipients(recipientNames);
    m_records = records;
    return records;
}

// The turn is recorded already and its input has moved on: only the dispatch runs again, for the
// AIs named, with the prompt as it was pasted the first time.
QCoro::Task<> ChatSendController::askAgain(QList<AnswerTarget> targets) {
    if (screenGone() || targets.isEmpty() || refusedNow())
        co_return;
    const QPointer<ChatSendController> self(this);
    const SendingMark sending(*this);
    m_askingAgain = true;
    // Cleared however the re-send ends, unless the screen went with this controller.
    const std::shared_ptr<void> cleared(nullptr, [self](void*) {
        if (self)
            self->m_askingAgain = false;
    });
    SendPlan plan;
    plan.trafficSource = kAskAgain;
    plan.prompt = targets.first().prompt;
    plan.expanded = plan.prompt;
    plan.characters = QStringLiteral("%1 characters").arg(plan.expanded.size());
    plan.bridge = targets.first().bridge;
    plan.sentTurn.threadNumber = targets.first().threadNumber;
    plan.sentTurn.chatTag = targets.first().tag;
    // The AI left in front stays last, as in the send.
    plan.foregroundAiName = fields().recipients.foregroundAiName;
    QList<AiProvider> providers;
    for (const AnswerTarget& target : std::as_const(targets)) {
        providers.append(target.provider);
        if (!target.conversation.isEmpty())
            plan.conversations.insert(target.provider.name, target.conversation);
    }
    QSet<QString> names;
    for (const AiProvider& provider : std::as_const(providers))
        names.insert(provider.name);
    plan.recipients = recipientOrder(providers, names, plan.foregroundAiName);
    for (const AiProvider& recipient : std::as_const(plan.recipients))
        plan.recipientNames.append(recipient.name);
    plan.records = startRecords(plan.prompt, plan.recipientNames, kAskAgain);
    try {
        context().traceController().beginSendTrace(plan.expanded);
        emit sendStarting(plan.recipientNames);
        QCoro::Task<SendOutcome> dispatching = dispatchToEach(plan);
        const SendOutcome outcome = co_await dispatching;
        if (!self || screenGone())
            co_return;
        context().traceController().endSendTrace();
        emit askedAgain(outcome.answerTargets);
    } catch (const std::exception& error) {
        if (self && !screenGone())
            context().notice(kSendFailed + serviceErrorText(error), 4s);
    }
}

// ---- The record.

// The open turn takes the prompt and its recipients; the prompt, its variables expanded already,
// goes on the clipboard.
void ChatSendController::stageTurn(SendPlan& plan) {
    ChatConversationController& conversation = context().conversationController();
    conversation.storeCurrentChat();
    ChatConversationFields& records = fields().conversation;
    ConversationTurn& turn = records.turns[records.currentTurnIndex];
    turn.prompt = plan.prompt;
    // Every send is a turn of its own: a number the workbook holds already (a turn opened from it, a
    // turn sent before) is another turn's, whose prompt and answers stay as they were kept.
    if (turn.threadNumber &&
        *turn.threadNumber < context().services().excelRepository.lastView()->nextThreadNumber())
        turn.threadNumber.reset();
    conversation.assignIdentity(turn);
    turn.provider = plan.recipientNames.join(kSeparator);
    turn.response = QString();
    plan.sentTurn = turn;

    plan.characters = QStringLiteral("%1 characters").arg(plan.expanded.size());
    putOnClipboard(plan.expanded);
    traceStep(kVexaAi, QStringLiteral("Clipboard"),
              QStringLiteral("Prompt copied (%1)").arg(plan.characters));
}

// The workbook holds every turn of the project, so it is written on a worker; the send waits
// for it, the GUI does not. The turn's number is the one it got there, under the workbook's lock:
// another window may have recorded a turn under the number this one showed.
QCoro::Task<ExcelRepository::AddedTurn> ChatSendController::recordTurn(AnswerBridge where,
                                                                       ConversationTurn sentTurn) {
    ChatCenterServices& services = context().services();
    QCoro::Task<ExcelRepository::AddedTurn> recording =
        runFileWork(where.path, services.fileWork,
                    [bridge = ExcelRepository::Target{where.path, where.projectName, context().clock().now()},
                     attachment = SelectedFilesStore::paths.join(u'\n'), sessionId = newUuid(), sentTurn,
                     clock = &services.fileWorkClock()] {
                        return ExcelRepository::addTurnTo(bridge, attachment, sessionId,
                                                          ExcelRepository::kSendToAiSource, sentTurn, *clock);
                    });
    co_return co_await std::move(recording);
}

// The open turn and its Chat# field follow the number the turn was recorded under.
void ChatSendController::noteRecorded(SendPlan& plan, const ExcelRepository::AddedTurn& recorded) {
    plan.bridgePath = recorded.path;
    const std::optional<qint64> shown = plan.sentTurn.threadNumber;
    plan.sentTurn.threadNumber = recorded.threadNumber;
    if (recorded.linkDropped) {
        plan.linkDropped = plan.sentTurn.continues->threadNumber;
        plan.sentTurn.continues.reset();
    }
    ChatConversationFields& open = fields().conversation;
    if (open.currentTurnIndex < 0 || open.currentTurnIndex >= open.turns.size())
        return;
    ConversationTurn& turn = open.turns[open.currentTurnIndex];
    if (turn.threadNumber != shown)
        return;
    turn.threadNumber = recorded.threadNumber;
    turn.continues = plan.sentTurn.continues;
    context().chatNumberController()->setText(QString::number(recorded.threadNumber));
}

// What the record could not do, told after the send's own words; empty when it did it all.
QString ChatSendController::recordNotice(const SendPlan& plan) {
    if (!plan.linkDropped)
        return {};
    return QStringLiteral(
               " Chat# %1, which this prompt follows up, is no longer in the Bridge workbook as it "
               "was opened: the prompt was kept as Chat# %2 without a link to it.")
        .arg(*plan.linkDropped)
        .arg(plan.sentTurn.threadNumber.value_or(0));
}

// ---- The dispatch.

AnswerTarget ChatSendController::answerTargetOf(const SendPlan& plan, qsizetype index,
                                                const Dispatched& dispatched) const {
    const QString& ai = plan.recipientNames.at(index);
    return AnswerTarget{.provider = plan.recipients.at(index),
                        .windowHandle = dispatched.windowHandle,
                        .tabIndex = dispatched.tabIndex,
                        .prompt = plan.expanded,
                        .threadNumber = plan.sentTurn.threadNumber.value_or(0),
                        .tag = plan.sentTurn.chatTag,
                        .deliveredAt = dispatched.deliveredAt,
                        .bridge = plan.bridge,
                        .notDelivered = dispatched.failure,
                        .failedAs = dispatched.failedAs,
                        .conversation = plan.conversations.value(ai),
                        .standingNotices = dispatched.standingNotices};
}

QCoro::Task<ChatSendController::SendOutcome> ChatSendController::dispatchToEach(SendPlan plan) {
    const QPointer<ChatSendController> self(this);
    plan.batchId = newUuid();
    traceStep(kVexaAi, QStringLiteral("Dispatch Plan"),
              QStringLiteral("Batch=%1; fixed order=%2; automatic provider testing/selection=OFF")
                  .arg(plan.batchId, plan.recipientNames.join(QStringLiteral(" -> "))));

    SendOutcome outcome;
    for (qsizetype k = 0; k < plan.recipients.size(); ++k) {
        const QString ai = plan.recipientNames.at(k);
        QCoro::Task<Dispatched> dispatching =
            ai == kSpecialAi ? dispatchToSpecialAi(plan.prompt) : dispatchToAi(plan, k);
        const Dispatched dispatched = co_await dispatching;
        if (!self || screenGone())
            co_return outcome;
        (dispatched.delivered ? outcome.delivered : outcome.failed).append(ai);
        if ((dispatched.delivered || !dispatched.failure.isEmpty()) && ai != kSpecialAi)
            outcome.answerTargets.append(answerTargetOf(plan, k, dispatched));
    }

    // The last AI's browser stays in front: that is where the user reads the answer.
    traceStep(plan.recipientNames.last(), QStringLiteral("Final Focus"),
              QStringLiteral("Browser left in place; VexaAI restore skipped"));
    co_return outcome;
}

QCoro::Task<ChatSendController::Dispatched> ChatSendController::dispatchToSpecialAi(QString prompt) {
    const QPointer<ChatSendController> self(this);
    QCoro::Task<bool> special = context().specialAiController().sendSpecialAi(prompt);
    const bool attempted = co_await special;
    if (!self || screenGone())
        co_return Dispatched{};
    context().traceController().addCompactResult(
        attempted ? QStringLiteral("Special AI | ATTEMPTED; delivery unverified")
                  : QStringLiteral("Special AI | NOT SENT / UNVERIFIED; see trace"));
    co_return Dispatched{.delivered = attempted};
}

// Locate the AI's window (once more if the user asks), paste and submit, and for ChatGPT look
// at the conversation's new name; timed for the traffic workbook.
QCoro::Task<ChatSendController::Dispatched> ChatSendController::dispatchToAi(SendPlan plan, qsizetype index) {
    const QPointer<ChatSendController> self(this);
    const std::shared_ptr<ChatSendRecords> records = plan.records;
    const AiProvider provider = plan.recipients.at(index);
    const QString& ai = provider.name;
    TrafficRecord record;
    record.dispatchedAt = context().clock().now();
    record.provider = ai;
    record.company = provider.displayCompany();
    record.isPrimaryAi = plan.foregroundAiName == ai;
    record.promptCharacters = plan.expanded.size();
    record.trafficSource = plan.trafficSource;
    // The program's clock outlives the screen: the times after a wait are read on it, not on a
    // screen that may have closed meanwhile.
    const platform::Clock* const clock = &context().clock();
    Stopwatch total(*clock);
    traceStep(ai, QStringLiteral("Dispatch"),
              QStringLiteral("START %1/%2; Batch=%3; Primary=%4")
                  .arg(index + 1)
                  .arg(plan.recipients.size())
                  .arg(plan.batchId, record.isPrimaryAi ? QStringLiteral("true") : QStringLiteral("false")));
    traceStep(ai, kLocateActivate, QStringLiteral("Begin"));

    QCoro::Task<LocatedWindow> locating = locateWindow(provider, plan.conversations.value(ai));
    const LocatedWindow located = co_await locating;
    // Gone before anything was pasted: nothing was measured.
    if (!self || screenGone())
        co_return Dispatched{};
    const AiWindowResult& activation = located.activation;
    total.discount(located.questionMs);
    record.activationMs = total.elapsedMs();
    traceStep(ai, kLocateActivate,
              QStringLiteral("%1; window id=%2")
                  .arg(passOrFail(activation.success), traceWindowId(activation.windowHandle)));
    if (!activation.success) {
        record.totalDispatchMs = total.elapsedMs();
        traceStep(ai, QStringLiteral("Elapsed"),
                  QStringLiteral("%1 ms; activation failed").arg(record.totalDispatchMs));
        record.result = QStringLiteral("Failed");
        record.failureStage = QStringLiteral("Locate / Activate");
        records->queueRow(record);
        if (activation.conversationOutcome != AnswerOutcome::None)
            co_return Dispatched{.delivered = false,
                                 .failure = activation.conversationDetail,
                                 .failedAs = activation.conversationOutcome};
        // A window the activation found but refused (a sign-in page where the chat was) is looked at
        // once, read only, so that the column can say what its page shows.
        co_return Dispatched{.delivered = false,
                             .windowHandle = activation.windowHandle,
                             .tabIndex = activation.tabIndex,
                             .failure =
                                 QStringLiteral("The AI's browser window was not found; nothing was pasted")};
    }
    if (activation.windowHandle)
        fields().recipients.lastWindowHandles.insert(ai, *activation.windowHandle);

    const qint64 submissionStart = total.elapsedMs();
    // A process that ends before the answer comes keeps this row: the paste was cut, never a success.
    records->holdPasteInFlight(ai, [record, total, submissionStart] {
        TrafficRecord cut = record;
        cut.submissionMs = total.elapsedMs() - submissionStart;
        cut.totalDispatchMs = total.elapsedMs();
        cut.result = QStringLiteral("Unverified");
        cut.failureStage = kPasteCutByClose;
        return cut;
    });
    QCoro::Task<AiWindowResult> pasting =
        pasteInto(provider, activation.windowHandle, plan.expanded, plan.characters);
    const AiWindowResult paste = co_await pasting;
    const bool cutRowKept = !records->endPasteInFlight();
    // From here on the paste is a measurement taken: it is kept whatever became of the screen.
    record.submissionMs = total.elapsedMs() - submissionStart;
    record.result = deliveryResultText(paste);
    record.failureStage = paste.success && paste.verified ? QString() : QStringLiteral("Paste / Submit");
    if (paste.success) {
        records->noteDelivered(ai);
        learnDelivered(self, *records);
    }
    const Dispatched dispatched{
        .delivered = paste.success,
        .windowHandle = paste.windowHandle ? paste.windowHandle : activation.windowHandle,
        .tabIndex = activation.tabIndex,
        .deliveredAt = clock->now(),
        .failure = paste.success ? QString()
                   : paste.pasteOutcome == AnswerOutcome::None
                       ? QStringLiteral("The paste or submit could not be verified")
                       : paste.pasteDetail,
        .failedAs =
            paste.pasteOutcome == AnswerOutcome::None ? AnswerOutcome::NotDelivered : paste.pasteOutcome,
        .standingNotices = paste.standingNotices};
    if (cutRowKept)
        co_return dispatched;
    // The page answers from now on, while the dispatch still looks at ChatGPT's new title.
    if (dispatched.delivered && self && !screenGone())
        emit answerDelivered(answerTargetOf(plan, index, dispatched));

    if (ai == kChatGpt && self && !screenGone()) {
        // The look at the conversation's new name belongs to the dispatch; a screen that goes
        // meanwhile queues the row as measured so far.
        records->holdRow(record, [total] { return total.elapsedMs(); });
        QCoro::Task<> refreshing = refreshChatGptTarget(provider);
        co_await refreshing;
        const std::optional<TrafficRecord> held = records->takeHeldRow();
        if (!held)
            co_return dispatched;
        record = *held;
    } else {
        record.totalDispatchMs = total.elapsedMs();
    }
    if (self && !screenGone())
        traceStep(ai, QStringLiteral("Elapsed"), QStringLiteral("%1 ms").arg(record.totalDispatchMs));
    records->queueRow(record);
    co_return dispatched;
}

// Looks for the AI's window; when it is not found, asks whether to look once more. Each look's
// lines enter the trace as soon as it has come back.
QCoro::Task<ChatSendController::LocatedWindow> ChatSendController::locateWindow(AiProvider provider,
                                                                                QString conversation) {
    const QPointer<ChatSendController> self(this);
    ChatTraceController& trace = context().traceController();
    AiWindowService& windows = context().services().aiWindowService;
    const QString& ai = provider.name;
    LocatedWindow located;
    QCoro::Task<AiWindowResult> activating = windows.activateExistingWindow(provider, conversation);
    located.activation = co_await activating;
    if (!self || screenGone())
        co_return located;
    trace.recordActivationLines(located.activation);
    if (located.activation.success)
        co_return located;
    // A kept conversation the site no longer shows is not a window to look for again.
    if (located.activation.conversationOutcome != AnswerOutcome::None) {
        trace.addCompactResult(ai + QStringLiteral(" | NOT SENT | ") + located.activation.conversationDetail);
        co_return located;
    }

    trace.addCompactResult(
        ai + QStringLiteral(" | NOT SENT | Locate/Activate failed; no paste or submit attempted"));
    // The time the question stands open is the user's, not the dispatch's.
    const qint64 asked = context().clock().elapsedMs();
    QCoro::Task<bool> asking = offerLocateRetry(ai);
    const bool retry = co_await asking;
    if (!self || screenGone())
        co_return located;
    located.questionMs = context().clock().elapsedMs() - asked;
    if (retry) {
        traceStep(ai, QStringLiteral("Locate retry"), QStringLiteral("User requested; this recipient only"));
        QCoro::Task<AiWindowResult> again = windows.activateExistingWindow(provider, conversation);
        located.activation = co_await again;
        if (!self || screenGone())
            co_return located;
        trace.recordActivationLines(located.activation);
    }
    co_return located;
}

QCoro::Task<AiWindowResult> ChatSendController::pasteInto(AiProvider provider,
                                                          std::optional<qint64> windowHandle,
                                                          QString expanded, QString characters) {
    const QPointer<ChatSendController> self(this);
    const QString& ai = provider.name;
    // Something else may have taken the clipboard while the window was looked for.
    putOnClipboard(expanded);
    traceStep(ai, QStringLiteral("Clipboard"), QStringLiteral("Refreshed before paste (%1)").arg(characters));
    traceStep(ai, kPasteSubmit,
              QStringLiteral("Begin; expected window id=%1").arg(traceWindowId(windowHandle)));
    QCoro::Task<AiWindowResult> pasting =
        context().services().aiWindowService.pasteAndSubmit(provider, windowHandle);
    const AiWindowResult paste = co_await pasting;
    if (!self || screenGone())
        co_return paste;
    ChatTraceController& trace = context().traceController();
    trace.addRunnerLines(paste.logs);
    traceStep(ai, kPasteSubmit, passOrFail(paste.success));
    trace.addPasteResult(
        QStringLiteral("%1 | %2 | %3").arg(ai, deliveryResultText(paste).toUpper(), characters));
    co_return paste;
}

// ---- The endings.

QCoro::Task<> ChatSendController::endSend(SendPlan plan, SendOutcome outcome) {
    if (!outcome.answerTargets.isEmpty()) {
        // The answers stand in the order of the AI row, not in the send's (which ends with the AI
        // left in front); AIs not in the row follow in the send's order.
        QStringList row;
        for (const AiSlot& slot : context().recipientsController().displayAiSlots())
            row << slot.provider.name;
        const auto place = [&row](const AnswerTarget& target) {
            const qsizetype at = row.indexOf(target.provider.name);
            return at < 0 ? row.size() : at;
        };
        std::stable_sort(
            outcome.answerTargets.begin(), outcome.answerTargets.end(),
            [&place](const AnswerTarget& a, const AnswerTarget& b) { return place(a) < place(b); });
        emit answersAwaited(outcome.answerTargets);
    }
    if (plan.recipientNames.contains(kSpecialAi)) {
        endWithSpecialAiSummary(outcome.delivered, recordNotice(plan));
    } else if (outcome.delivered.isEmpty()) {
        QCoro::Task<> ending = endWithNothingDelivered(outcome.failed, recordNotice(plan));
        co_await ending;
    } else {
        endWithDelivery(plan, outcome);
    }
}

// With Special AI among the recipients the prompt stays for a retry, and the user is told
// which recipients already have it.
void ChatSendController::endWithSpecialAiSummary(const QStringList& delivered, const QString& recorded) {
    QStringList general = delivered;
    general.removeAll(kSpecialAi);
    const QString names = general.isEmpty() ? QStringLiteral("none") : general.join(kSeparator);
    const bool attempted = delivered.contains(kSpecialAi);
    context().traceController().traceSpecialAi(
        QStringLiteral("Batch Result"),
        QStringLiteral("General AI delivered: %1; Special AI %2; prompt retained; retrying "
                       "Send repeats delivery to all selected recipients")
            .arg(names,
                 attempted ? QStringLiteral("attempted, check service") : QStringLiteral("not verified")));
    context().notice(QStringLiteral("General AI delivered: %1. Special AI: %2. Prompt retained. Do not "
                                    "resend to successful recipients.")
                             .arg(names, attempted ? QStringLiteral("attempted\u2014check service")
                                                   : QStringLiteral("not verified\u2014see Status")) +
                         recorded,
                     8s);
}

// Nothing went out: this window comes back with the prompt kept.
QCoro::Task<> ChatSendController::endWithNothingDelivered(QStringList failed, QString recorded) {
    const QPointer<ChatSendController> self(this);
    QCoro::Task<AiWindowResult> restoring = context().services().aiWindowService.activateVexaAiWindow();
    const AiWindowResult restored = co_await restoring;
    if (!self || screenGone())
        co_return;
    context().traceController().addRunnerLines(restored.logs);
    context().notice(QStringLiteral("No open AI session was found for: %1. Your Chat Input has been kept. "
                                    "Open the AI, then press Send again.")
                             .arg(failed.join(kSeparator)) +
                         recorded,
                     6s);
    context().chatInputController()->setFocus();
}

// Delivered: the input clears and the next turn opens under the next number.
void ChatSendController::endWithDelivery(const SendPlan& plan, const SendOutcome& outcome) {
    const qint64 nextNumber = nextTurnNumber(plan.sentTurn);
    ChatConversationFields& open = fields().conversation;
    if (open.currentTurnIndex >= 0 && open.currentTurnIndex < open.turns.size())
        open.turns[open.currentTurnIndex] =
            ConversationTurn(QString(), outcome.delivered.join(kSeparator), QString(),
                             {.threadNumber = nextNumber, .chatTag = plan.sentTurn.chatTag});
    context().draftsController().startNextPrompt(plan.prompt);
    context().responseController()->clear();
    context().chatNumberController()->setText(QString::number(nextNumber));
    QString sent = QStringLiteral("Sent to %1. Bridge updated: %2.")
                       .arg(outcome.delivered.join(kSeparator), plan.bridgePath);
    if (!outcome.failed.isEmpty())
        sent += QStringLiteral(" Failed: %1.").arg(outcome.failed.join(kSeparator));
    context().notice(sent + recordNotice(plan), 4s);
    context().rebuild();
}

void ChatSendController::learnDelivered(const QPointer<ChatSendController>& self, ChatSendRecords& records) {
    const std::optional<ChatSendRecords::Phrases> phrases = records.takePhrases();
    if (!phrases)
        return;
    if (self && !self->screenGone())
        self->learnPrompt(*phrases);
    else
        records.learnWithoutScreen(*phrases);
}

// The prompt is delivered: a phrase store that cannot be written costs only the learning,
// never the send.
void ChatSendController::learnPrompt(const ChatSendRecords::Phrases& phrases) {
    try {
        // Saved on a worker: a save that fails there is told with the shared files' notices.
        context().services().smartInputService.learnPrompt(phrases.prompt, phrases.language);
        context().traceController().addStatusLine(
            QStringLiteral("Smart Input | Personal phrase learned locally"));
    } catch (const std::exception& error) {
        traceStep(QStringLiteral("Smart Input"), QStringLiteral("Personal phrase learning failed"),
                  serviceErrorText(error));
    }
}

// A turn reopened from the workbook and re-sent already has its row: the next send must not
// replace it.
qint64 ChatSendController::nextTurnNumber(const ConversationTurn& sentTurn) {
    const qint64 next = sentTurn.threadNumber.value_or(0) + 1;
    try {
        return std::max(next, context().services().excelRepository.lastView()->nextThreadNumber());
    } catch (const std::exception&) {
        // Unreadable just now: the plain next number stands.
        return next;
    }
}

QCoro::Task<> ChatSendController::refreshChatGptTarget(AiProvider provider) {
    const QPointer<ChatSendController> self(this);
    bool lastFailed = false;
    bool named = false;
    for (int attempt = 1; attempt <= kTitleRefreshTries && !named; ++attempt) {
        QCoro::Task<> waiting =
            context().clock().delay(attempt == 1 ? kFirstTitleRefreshWait : kLaterTitleRefreshWait);
        co_await waiting;
        if (!self || screenGone())
            co_return;
        // The page took the prompt: the user may be back at work elsewhere, and the look is
        // made only while ChatGPT's window is still the one in front.
        QCoro::Task<AiWindowResult> activating = context().services().aiWindowService.activateWhileInFront(
            provider, fields().recipients.lastWindowHandles.value(provider.name));
        const AiWindowResult result = co_await activating;
        if (!self || screenGone())
            co_return;
        context().traceController().recordActivationLines(result);
        if (result.windowHandle)
            fields().recipients.lastWindowHandles.insert(provider.name, *result.windowHandle);
        lastFailed = !result.success;
        named = result.success && namesConversation(result.selectedTitle);
    }
    traceStep(provider.name, QStringLiteral("Post-Send Target Refresh"),
              lastFailed ? QStringLiteral("UNVERIFIED: conversation identity could not be refreshed")
              : named    ? QStringLiteral("PASS: named conversation identity saved for manual return")
                         : QStringLiteral(
                               "PASS/GENERIC: ChatGPT target saved; conversation title has not changed yet"));
}

void ChatSendController::dispose() {
    if (const std::shared_ptr<ChatSendRecords> records = m_records.lock()) {
        records->queueHeldRow();
        ChatSendRecords::keepPasteCutAtExit(records);
    }
    ChatCenterController::dispose();
}

void ChatSendController::settleAtClose() {
    const std::shared_ptr<ChatSendRecords> records = m_records.lock();
    if (!records || screenGone() || m_askingAgain)
        return;
    const QStringList& delivered = records->delivered();
    const std::optional<QString> cut = records->pasteInFlight();
    // Special AI keeps its prompt for a retry, as at the send's end; a prompt no AI may have
    // received stays to be sent.
    if (records->recipients().contains(kSpecialAi) || (delivered.isEmpty() && !cut))
        return;
    QStringList missed;
    for (const QString& ai : records->recipients())
        if (!delivered.contains(ai) && ai != cut)
            missed.append(ai);
    const auto names = [](const QStringList& list) {
        return list.isEmpty() ? QStringLiteral("none") : list.join(kSeparator);
    };
    traceStep(kVexaAi, QStringLiteral("Send cut by close"),
              QStringLiteral("Delivered: %1; unverified: %2; not sent: %3")
                  .arg(names(delivered), cut.value_or(QStringLiteral("none")), names(missed)));
    // As at the send's end: the prompt is the sent turn's, the input the next turn's.
    context().draftsController().startNextPrompt(m_sentPrompt);
}

QCoro::Task<bool> ChatSendController::offerLocateRetry(QString aiName) {
    const QPointer<ChatSendController> self(this);
    QCoro::Task<bool> forward = context().services().windowPresentationService.activateContentProcess(
        QCoreApplication::applicationPid());
    co_await forward;
    if (!self || screenGone())
        co_return false;

    auto* skip = new QPushButton(QStringLiteral("Skip this AI"));
    skip->setObjectName(kLocateRetrySkip);
    auto* retry = new QPushButton(QStringLiteral("Retry this AI"));
    retry->setObjectName(kLocateRetryRetry);
    for (QPushButton* button : {skip, retry})
        button->setAutoDefault(false);
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(QStringLiteral("%1 was not found").arg(aiName));
    options.content = DraggableDialog::textContent(
        QStringLiteral(
            "Nothing has been pasted or sent to %1.\n\nOpen or select the intended %1 conversation in your "
            "browser, then return here and click Retry. VexaAI will verify it before sending.\n\nRetry "
            "applies only to this AI. Earlier recipients will not be resent.")
            .arg(aiName));
    options.actions = {skip, retry};
    QPointer<DraggableDialog> dialog = new DraggableDialog(context().chatInputController(), options);
    dialog->setObjectName(kLocateRetryDialog);
    // A dialog is a window of its own: it does not take the screen's direction by itself.
    dialog->setLayoutDirection(AppLanguage::textDirection(context().args().language));
    connect(skip, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(retry, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    const int answer = co_await dialogFinished(dialog);
    if (dialog)
        dialog->deleteLater();
    co_return answer == QDialog::Accepted;
}

void ChatSendController::traceStep(const QString& subject, const QString& step, const QString& detail) {
    context().traceController().addStatusLine(QStringList{subject, step, detail}.join(QStringLiteral(" | ")));
}

void ChatSendController::putOnClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace vexa::app
