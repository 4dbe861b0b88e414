#pragma once

#include "app/kit/app_desktop.h"
#include "app/kit/worker_task.h"
#include "app/providers/ai_answer_read.h"
#include "app/providers/ai_provider.h"
#include "app/providers/ai_response_state.h"
#include "app/providers/ai_window_result.h"
#include "engine/method_channel.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexa::app {

struct AiWindowServiceState;

// The module's side of the runner's browser channel: finds and activates a provider's
// chat tab, pastes and submits the prompt (already on the clipboard), and a few window
// chores. Every operation answers with a plain result and never throws; failures become
// trace lines.
//
// The service passes each provider's remembered browser window to the runner and stores
// the window the runner selected in the workbook's queue, which the activation does not wait for (a
// send to three AIs would otherwise wait for four workbook writes); a write that fails costs only the
// shortcut next time.
// It refuses a second activation of a provider while one runs through the same instance.
class AiWindowService {
public:
    static inline const QString kNotUpdated = QStringLiteral("VexaAI runner is not updated");
    static inline const QString kNotUpdatedActivation =
        QStringLiteral("VexaAI runner is not updated; rebuild the application");
    static inline const QString kDuplicateActivation =
        QStringLiteral("Activation already running; duplicate click ignored");

    // A null channel behaves as a runner without a handler. The clock stamps the trace
    // lines and the window memory; it must outlive the service's calls.
    explicit AiWindowService(engine::MethodChannel* channel = AppDesktop::browser(),
                             platform::Clock& clock = platform::SystemClock::instance());

    // With `conversation` (a kept conversation's address) only the tab that shows it counts: the
    // runner finds it or opens it in the AI's browser. An address that is not one of the AI's own
    // is never handed on: the result names it Not delivered.
    QCoro::Task<AiWindowResult> activateExistingWindow(AiProvider provider, QString conversation = {});
    // The same, only while `window` is the window in front: once the user has moved to another
    // window, the runner declines and nothing is brought back over them.
    QCoro::Task<AiWindowResult> activateWhileInFront(AiProvider provider, qint64 window);
    // No handle and no title in the result.
    QCoro::Task<AiWindowResult> pasteAndSubmit(AiProvider provider,
                                               std::optional<qint64> expectedWindowHandle = std::nullopt);
    // Exactly one line; the handle passed in unless the call failed.
    QCoro::Task<AiWindowResult> focusProviderInput(AiProvider provider,
                                                   std::optional<qint64> expectedWindowHandle = std::nullopt);
    // Both look at the AI's own page: its window (`expectedWindowHandle`) and the tab on its chat
    // host, found first at `tabIndex` when given, whatever window is in front.
    QCoro::Task<AiResponseState> readResponseState(AiProvider provider,
                                                   std::optional<qint64> expectedWindowHandle = std::nullopt,
                                                   std::optional<int> tabIndex = std::nullopt);
    // The page's last answer after `prompt`, read without changing the page; nothing is typed.
    // `standingNotices`: the limit or error messages the page showed before the send (its paste's
    // AiWindowResult::standingNotices), which are not this turn's. `showNow`: the user asked for it,
    // so a hidden tab is shown for the read (and put back) even in the browser window they have in
    // front.
    QCoro::Task<AiAnswerRead> readProviderResponse(AiProvider provider, QString prompt,
                                                   std::optional<qint64> expectedWindowHandle = std::nullopt,
                                                   std::optional<int> tabIndex = std::nullopt,
                                                   QStringList standingNotices = {}, bool showNow = false);
    // Whether the window is there and in front; Unknown when the runner could not say.
    QCoro::Task<WindowPlace> windowInFront(qint64 windowHandle);
    // Brings the program's own window back; exactly one line.
    QCoro::Task<AiWindowResult> activateVexaAiWindow();
    // A handle of 0 answers false without a call.
    QCoro::Task<bool> foregroundWindowHandle(qint64 windowHandle);
    // Only http, https and mailto addresses are handed on; anything else answers false
    // without a call.
    QCoro::Task<bool> openExternalUrl(QString address);

    // One activity-trace line: "yyyy-MM-ddTHH:mm:ss.zzz | subject | step | result", the time
    // taken as local time, as every line of the trace reads.
    static QString line(const QDateTime& time, const QString& subject, const QString& step,
                        const QString& result);
    // An error's first non-empty line, trimmed ("Error returned" when there is none); a
    // line longer than 160 characters becomes its first 157 and "...".
    static QString compactError(const QString& error);

private:
    engine::MethodChannel* m_channel;
    // The activation guard and the provider store, kept alive by calls still out.
    std::shared_ptr<AiWindowServiceState> m_state;
};

}  // namespace vexa::app
