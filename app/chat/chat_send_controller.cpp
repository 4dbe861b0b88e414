#include "app/chat/chat_send_controller.h"

#include "app/chat/chat_center_services.h"
#include "app/chat/chat_commands_controller.h"
#include "app/chat/chat_conversation_controller.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_recipients_controller.h"
#include "app/chat/chat_special_ai_controller.h"
#include "app/chat/chat_trace_controller.h"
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

QString handleText(const std::optional<qint64>& handle) {
    return handle ? QString::number(*handle) : QStringLiteral("none");
}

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
    explicit Stopwatch(const platform::Clock& clock) : m_clock(clock), m_started(clock.elapsedMs()) {}
    void pause() { m_pausedAt = m_clock.elapsedMs(); }
    void resume() {
        m_paused += m_clock.elapsedMs() - m_pausedAt;
        m_pausedAt = -1;
    }
    qint64 elapsedMs() const {
        const qint64 end = m_pausedAt >= 0 ? m_pausedAt : m_clock.elapsedMs();
        return end - m_started - m_paused;
    }

private:
    const platform::Clock& m_clock;
    qint64 m_started;
    qint64 m_paused = 0;
    qint64 m_pausedAt = -1;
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
        if (m_controller)
            m_controller->fields().flags.isSending = false;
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

bool ChatSendController::projectSwitchedElsewhere() {
    AppPreferences::reloadIfChanged();
    const std::optional<QString> current = VexaHomeService(context().clock()).loadHomePath();
    const QString shown = context().args().projectDirectory.trimmed();
    if (!current || QDir::cleanPath(*current) == QDir::cleanPath(shown))
        return false;
    // Told first: catching up replaces this screen with one for the new project, which takes
    // the unsent prompt over from the working draft.
    context().notice(kProjectSwitchedNotice.arg(QDir::toNativeSeparators(*current)), 6s);
    if (const std::function<void()> catchUp = context().args().syncSharedState)
        catchUp();
    return true;
}

QCoro::Task<> ChatSendController::sendChatToAi(QString trafficSource) {
    // A screen that is gone sends nothing and records nothing.
    if (screenGone())
        co_return;
    const QPointer<ChatSendController> self(this);
    ChatTraceController& trace = context().traceController();
    ChatCenterServices& services = context().services();
    SmartTextEditingController* input = context().chatInputController();
    const ChatRecipientFields& recipientFields = fields().recipients;

    trace.traceSpecialAi(kSendRouting, recipientFields.selectedProviderNames.contains(kSpecialAi)
                                           ? QStringLiteral("SELECTED: included in saved recipient list")
                                           : QStringLiteral("SKIPPED: Special AI unchecked in Select AI"));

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
            co_return;
        }
    }

    const QString prompt = normalizePromptText(input->text());
    if (prompt.isEmpty()) {
        trace.traceSpecialAi(kSendRouting, QStringLiteral("NOT SENT: empty prompt"));
        co_return;
    }

    // The record goes to the project the store names; it must be the one this window shows.
    if (projectSwitchedElsewhere()) {
        trace.traceSpecialAi(kSendRouting, QStringLiteral("NOT SENT: project switched in another window"));
        co_return;
    }

    const SendingMark sending(*this);
    if (prompt != input->text())
        context().draftsController().replaceEditorText(prompt);

    // A backslash command runs here instead of a send, to its end, while the send is marked
    // as running; a note that cannot be saved is reported as a failed send.
    bool command = false;
    try {
        QCoro::Task<bool> running = context().commandsController().handleVexaCommand();
        command = co_await std::move(running);
    } catch (const std::exception& error) {
        if (self && !screenGone())
            context().notice(kSendFailed + serviceErrorText(error), 4s);
        co_return;
    }
    if (!self || screenGone())
        co_return;
    if (command) {
        trace.traceSpecialAi(kSendRouting, QStringLiteral("NOT SENT: handled as a local Vexa command"));
        co_return;
    }

    // The values of this moment decide the send; the row may change while it runs.
    const std::optional<QString> foregroundAiName = recipientFields.foregroundAiName;
    const QList<AiProvider> recipients =
        recipientOrder(context().recipientsController().aiProviders(), recipientFields.selectedProviderNames,
                       foregroundAiName);
    if (recipients.isEmpty()) {
        context().notice(QStringLiteral("No AI is selected. Open AI Selection and choose at least one AI."),
                         4s);
        co_return;
    }
    QStringList recipientNames;
    for (const AiProvider& recipient : recipients)
        recipientNames.append(recipient.name);

    try {
        ChatConversationController& conversation = context().conversationController();
        conversation.storeCurrentChat();
        ChatConversationFields& records = fields().conversation;
        ConversationTurn& turn = records.turns[records.currentTurnIndex];
        turn.prompt = prompt;
        conversation.assignIdentity(turn);
        turn.provider = recipientNames.join(kSeparator);
        turn.response = QString();
        const ConversationTurn sentTurn = turn;

        const QString expanded = services.symbolicVariableStore.expand(sentTurn.prompt);
        const QString characters = QStringLiteral("%1 characters").arg(expanded.size());
        putOnClipboard(expanded);
        traceStep(kVexaAi, QStringLiteral("Clipboard"), QStringLiteral("Prompt copied (%1)").arg(characters));

        // The record comes first: whatever happens below, the prompt is kept in the workbook. The
        // workbook holds every turn of the project, so it is written on a worker; the send waits
        // for it, the GUI does not.
        QCoro::Task<QString> recordingTurn =
            runFileWork(services.fileWork, [bridge = services.excelRepository.target(),
                            attachment = SelectedFilesStore::paths.join(u'\n'), sessionId = newUuid(), sentTurn] {
                return ExcelRepository::saveSessionTo(bridge, attachment, sessionId,
                                                      ExcelRepository::kSendToAiSource, {sentTurn});
            });
        const QString bridgePath = co_await std::move(recordingTurn);
        if (!self || screenGone())
            co_return;

        const QString batchId = newUuid();
        traceStep(kVexaAi, QStringLiteral("Dispatch Plan"),
                  QStringLiteral("Batch=%1; fixed order=%2; automatic provider testing/selection=OFF")
                      .arg(batchId, recipientNames.join(QStringLiteral(" -> "))));

        QStringList delivered;
        QStringList failed;
        QList<TrafficRecord> trafficRecords;
        for (qsizetype k = 0; k < recipients.size(); ++k) {
            const AiProvider& provider = recipients[k];
            const QString& ai = provider.name;

            if (ai == kSpecialAi) {
                QCoro::Task<bool> special = context().specialAiController().sendSpecialAi(prompt);
                const bool attempted = co_await special;
                if (!self || screenGone())
                    co_return;
                trace.addCompactResult(attempted
                                           ? QStringLiteral("Special AI | ATTEMPTED; delivery unverified")
                                           : QStringLiteral("Special AI | NOT SENT / UNVERIFIED; see trace"));
                (attempted ? delivered : failed).append(ai);
                continue;
            }

            TrafficRecord record;
            record.dispatchedAt = context().clock().now();
            record.provider = ai;
            record.company = provider.displayCompany();
            record.isPrimaryAi = foregroundAiName == ai;
            record.promptCharacters = expanded.size();
            record.trafficSource = trafficSource;
            Stopwatch total(context().clock());
            traceStep(
                ai, QStringLiteral("Dispatch"),
                QStringLiteral("START %1/%2; Batch=%3; Primary=%4")
                    .arg(k + 1)
                    .arg(recipients.size())
                    .arg(batchId, record.isPrimaryAi ? QStringLiteral("true") : QStringLiteral("false")));
            traceStep(ai, kLocateActivate, QStringLiteral("Begin"));

            QCoro::Task<AiWindowResult> activating =
                services.aiWindowService.activateExistingWindow(provider);
            AiWindowResult activation = co_await activating;
            if (!self || screenGone())
                co_return;
            bool activationTraced = false;
            if (!activation.success) {
                trace.recordActivationLines(activation);
                activationTraced = true;
                trace.addCompactResult(
                    ai +
                    QStringLiteral(" | NOT SENT | Locate/Activate failed; no paste or submit attempted"));
                // The time the question stands open is the user's, not the dispatch's.
                total.pause();
                QCoro::Task<bool> asking = offerLocateRetry(ai);
                const bool retry = co_await asking;
                if (!self || screenGone())
                    co_return;
                total.resume();
                if (retry) {
                    traceStep(ai, QStringLiteral("Locate retry"),
                              QStringLiteral("User requested; this recipient only"));
                    QCoro::Task<AiWindowResult> again =
                        services.aiWindowService.activateExistingWindow(provider);
                    activation = co_await again;
                    if (!self || screenGone())
                        co_return;
                    activationTraced = false;
                }
            }
            record.activationMs = total.elapsedMs();
            if (!activationTraced)
                trace.recordActivationLines(activation);
            traceStep(ai, kLocateActivate,
                      QStringLiteral("%1; window id=%2")
                          .arg(passOrFail(activation.success), handleText(activation.windowHandle)));

            if (!activation.success) {
                record.totalDispatchMs = total.elapsedMs();
                traceStep(ai, QStringLiteral("Elapsed"),
                          QStringLiteral("%1 ms; activation failed").arg(record.totalDispatchMs));
                record.result = QStringLiteral("Failed");
                record.failureStage = QStringLiteral("Locate / Activate");
                trafficRecords.append(record);
                failed.append(ai);
                continue;
            }

            if (activation.windowHandle)
                fields().recipients.lastWindowHandles.insert(ai, *activation.windowHandle);
            // Something else may have taken the clipboard while the window was looked for.
            putOnClipboard(expanded);
            traceStep(ai, QStringLiteral("Clipboard"),
                      QStringLiteral("Refreshed before paste (%1)").arg(characters));
            traceStep(ai, kPasteSubmit,
                      QStringLiteral("Begin; expected window id=%1").arg(handleText(activation.windowHandle)));
            const qint64 submissionStart = context().clock().elapsedMs();
            QCoro::Task<AiWindowResult> pasting =
                services.aiWindowService.pasteAndSubmit(provider, activation.windowHandle);
            const AiWindowResult paste = co_await pasting;
            if (!self || screenGone())
                co_return;
            record.submissionMs = context().clock().elapsedMs() - submissionStart;
            trace.addRunnerLines(paste.logs);
            traceStep(ai, kPasteSubmit, passOrFail(paste.success));
            trace.addPasteResult(
                QStringLiteral("%1 | %2 | %3")
                    .arg(ai, paste.success ? QStringLiteral("DELIVERED") : QStringLiteral("UNVERIFIED"),
                         characters));

            if (ai == kChatGpt) {
                QCoro::Task<> refreshing = refreshChatGptTarget(provider);
                co_await refreshing;
                if (!self || screenGone())
                    co_return;
            }

            record.totalDispatchMs = total.elapsedMs();
            traceStep(ai, QStringLiteral("Elapsed"), QStringLiteral("%1 ms").arg(record.totalDispatchMs));
            record.result = paste.success ? QStringLiteral("Delivered") : QStringLiteral("Unverified");
            record.failureStage = paste.success ? QString() : QStringLiteral("Paste / Submit");
            trafficRecords.append(record);
            (paste.success ? delivered : failed).append(ai);
        }

        // The last AI's browser stays in front: that is where the user reads the answer.
        traceStep(recipientNames.last(), QStringLiteral("Final Focus"),
                  QStringLiteral("Browser left in place; VexaAI restore skipped"));

        QCoro::Task<> recording = trace.recordTraffic(trafficRecords);
        co_await recording;
        if (!self || screenGone())
            co_return;

        if (recipientNames.contains(kSpecialAi)) {
            QStringList general = delivered;
            general.removeAll(kSpecialAi);
            const QString names = general.isEmpty() ? QStringLiteral("none") : general.join(kSeparator);
            const bool attempted = delivered.contains(kSpecialAi);
            trace.traceSpecialAi(
                QStringLiteral("Batch Result"),
                QStringLiteral("General AI delivered: %1; Special AI %2; prompt retained; retrying "
                               "Send repeats delivery to all selected recipients")
                    .arg(names, attempted ? QStringLiteral("attempted, check service")
                                          : QStringLiteral("not verified")));
            context().notice(
                QStringLiteral("General AI delivered: %1. Special AI: %2. Prompt retained. Do not "
                               "resend to successful recipients.")
                    .arg(names, attempted ? QStringLiteral("attempted\u2014check service")
                                          : QStringLiteral("not verified\u2014see Status")),
                8s);
        } else if (delivered.isEmpty()) {
            QCoro::Task<AiWindowResult> restoring = services.aiWindowService.activateVexaAiWindow();
            const AiWindowResult restored = co_await restoring;
            if (!self || screenGone())
                co_return;
            trace.addRunnerLines(restored.logs);
            context().notice(
                QStringLiteral("No open AI session was found for: %1. Your Chat Input has been kept. "
                               "Open the AI, then press Send again.")
                    .arg(failed.join(kSeparator)),
                6s);
            input->setFocus();
        } else {
            if (VSmartInputModeX::personalEnabled(fields().writing.smartInputMode)) {
                // The prompt is delivered: a phrase store that cannot be written costs only
                // the learning, never the send's ending.
                try {
                    // Saved on a worker: a save that fails there is traced when it is known.
                    services.smartInputService.learnPrompt(
                        prompt, context().args().language, [self](const QString& error) {
                            if (self && !self->screenGone())
                                self->traceStep(QStringLiteral("Smart Input"),
                                                QStringLiteral("Personal phrase learning failed"), error);
                        });
                    trace.addStatusLine(QStringLiteral("Smart Input | Personal phrase learned locally"));
                } catch (const std::exception& error) {
                    traceStep(QStringLiteral("Smart Input"),
                              QStringLiteral("Personal phrase learning failed"), serviceErrorText(error));
                }
            }
            // The next number after the sent turn, unless the workbook already holds it (a turn
            // reopened from the workbook was re-sent): the next send must not replace that row.
            qint64 nextNumber = sentTurn.threadNumber.value_or(0) + 1;
            try {
                nextNumber = std::max(nextNumber, services.excelRepository.nextThreadNumber());
            } catch (const std::exception&) {
                // Unreadable just now: the plain next number stands.
            }
            ChatConversationFields& open = fields().conversation;
            if (open.currentTurnIndex >= 0 && open.currentTurnIndex < open.turns.size())
                open.turns[open.currentTurnIndex] =
                    ConversationTurn(QString(), delivered.join(kSeparator), QString(),
                                     {.threadNumber = nextNumber, .chatTag = sentTurn.chatTag});
            context().draftsController().replaceEditorText(QString());
            context().responseController()->clear();
            context().chatNumberController()->setText(QString::number(nextNumber));
            QString sent =
                QStringLiteral("Sent to %1. Bridge updated: %2.").arg(delivered.join(kSeparator), bridgePath);
            if (!failed.isEmpty())
                sent += QStringLiteral(" Failed: %1.").arg(failed.join(kSeparator));
            context().notice(sent, 4s);
            context().rebuild();
        }
    } catch (const std::exception& error) {
        if (self && !screenGone())
            context().notice(kSendFailed + serviceErrorText(error), 4s);
    } catch (...) {
        if (self && !screenGone())
            context().notice(kSendFailed + QStringLiteral("unexpected error"), 4s);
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
        QCoro::Task<AiWindowResult> activating =
            context().services().aiWindowService.activateExistingWindow(provider);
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
