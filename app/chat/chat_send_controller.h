#pragma once

#include "app/chat/chat_answer_column.h"
#include "app/chat/chat_center_controller.h"
#include "app/chat/chat_send_records.h"
#include "app/providers/ai_provider.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/ai_window_result.h"
#include "app/workspace/conversation_turn.h"
#include "app/workspace/excel_repository.h"

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexa::app {

// The send pipeline: the chat input's prompt to every selected AI in turn, recorded in the
// Bridge workbook first, traced step by step, measured as traffic, with one retry offered per
// AI whose window was not found. Each AI's measurement and the phrases of a delivered prompt are
// queued as they are taken, so a screen that closes mid-send loses none of them.
class ChatSendController : public ChatCenterController {
    Q_OBJECT
public:
    static inline const QString kNormalChat = QStringLiteral("Normal chat");
    static inline const QString kProbe = QStringLiteral("Probe");
    // The traffic source of a re-send to the AIs a turn did not get an answer from.
    static inline const QString kAskAgain = QStringLiteral("Ask again");
    static inline const QString& kSpecialAi = AiProviderStore::kSpecialAiName;
    // The failure stage of a paste whose answer the closing program could not wait for.
    static inline const QString kPasteCutByClose = QStringLiteral("Paste / Submit (cut by close)");
    // ChatGPT renames a new conversation a moment after the first answer starts; these are the
    // waits before each look at its tab title.
    static constexpr std::chrono::milliseconds kFirstTitleRefreshWait{1200};
    static constexpr std::chrono::milliseconds kLaterTitleRefreshWait{900};
    static constexpr int kTitleRefreshTries = 3;

    static inline const QString kLocateRetryDialog = QStringLiteral("locate-retry-dialog");
    static inline const QString kLocateRetrySkip = QStringLiteral("locate-retry-skip");
    static inline const QString kLocateRetryRetry = QStringLiteral("locate-retry-retry");
    // %1: the project the other window switched to.
    static inline const QString kProjectSwitchedNotice =
        QStringLiteral("The project was switched to %1 in another window. Nothing was sent: this window "
                       "now shows that project; send again to record the prompt there.");

    using ChatCenterController::ChatCenterController;

    // Sends the chat input to the selected AIs; `trafficSource` is kNormalChat or kProbe.
    // Completes when the send has ended; never throws.
    QCoro::Task<> sendChatToAi(QString trafficSource = kNormalChat);

    // "Ask again": the turn's prompt once more to each of `targets`, each through the same
    // verified steps as a send (its window and tab found and checked before anything is pasted).
    // The turn's row stays as it is; each re-send is a traffic row of its own. Completes when it
    // has ended; never throws.
    QCoro::Task<> askAgain(QList<AnswerTarget> targets);

    // Line breaks to LF, no-break spaces to spaces, zero-width and control characters (other
    // than tab and LF) removed, trimmed.
    static QString normalizePromptText(const QString& text);
    // The selected candidates in candidate order, Gemini first, and the AI to be left in front
    // (when it is selected) last. Each name goes out once.
    static QList<AiProvider> recipientOrder(const QList<AiProvider>& candidates,
                                            const QSet<QString>& selected,
                                            const std::optional<QString>& foregroundAiName);

    // The kept conversation a send to an AI continues (empty: none); the Answers view's toggle.
    void setKeptConversations(std::function<QString(const QString& ai)> keptConversation) {
        m_keptConversation = std::move(keptConversation);
    }

    // Brings this window forward and asks whether to look for `aiName`'s window once more.
    QCoro::Task<bool> offerLocateRetry(QString aiName);

    // A send still running keeps what it has measured: a delivered AI's row that waits for the
    // end of its dispatch is queued now.
    void dispose() override;
    // The screen closes while a send runs: once the prompt has reached an AI (or its paste may
    // have), the input becomes the next turn's, as at the send's end, and the trace names the AIs
    // that did not receive it. Called before the screen's last draft save.
    void settleAtClose();

signals:
    // A send or a re-send starts delivering its prompt to these AIs, in dispatch order.
    void sendStarting(const QStringList& ais);
    // A send ended having delivered its prompt to these AIs' pages, in dispatch order.
    void answersAwaited(const QList<vexa::app::AnswerTarget>& targets);
    // One AI took the prompt; the send goes on to the others.
    void answerDelivered(const vexa::app::AnswerTarget& target);
    // An "Ask again" ended: these AIs were sent the turn's prompt once more (or named why not).
    void askedAgain(const QList<vexa::app::AnswerTarget>& targets);

private:
    class SendingMark;
    // What one send fixes when it starts and carries from step to step.
    struct SendPlan;
    // One AI's outcome: delivered or not.
    struct Dispatched;
    // Every AI's outcome, in dispatch order.
    struct SendOutcome;
    // The AI's window as the last look found it; the time a question about it stood open.
    struct LocatedWindow;

    // The AI at `index` as the Answers view follows it, once the dispatch to it has ended.
    AnswerTarget answerTargetOf(const SendPlan& plan, qsizetype index, const Dispatched& dispatched) const;
    // The steps of a send, in order.
    std::optional<QString> admittedPrompt();
    // True when a guard refuses any send now (each refusal traced and told).
    bool refusedNow();
    std::shared_ptr<ChatSendRecords> startRecords(const QString& prompt, const QStringList& recipientNames,
                                                  const QString& trafficSource);
    QCoro::Task<bool> runAsCommand();
    std::optional<SendPlan> planSend(const QString& prompt, const QString& trafficSource);
    void stageTurn(SendPlan& plan);
    QCoro::Task<ExcelRepository::AddedTurn> recordTurn(AnswerBridge where, ConversationTurn sentTurn);
    void noteRecorded(SendPlan& plan, const ExcelRepository::AddedTurn& recorded);
    static QString recordNotice(const SendPlan& plan);
    QCoro::Task<SendOutcome> dispatchToEach(SendPlan plan);
    QCoro::Task<> endSend(SendPlan plan, SendOutcome outcome);

    // One AI of the send.
    QCoro::Task<Dispatched> dispatchToSpecialAi(QString prompt);
    QCoro::Task<Dispatched> dispatchToAi(SendPlan plan, qsizetype index);
    QCoro::Task<LocatedWindow> locateWindow(AiProvider provider, QString conversation);
    QCoro::Task<AiWindowResult> pasteInto(AiProvider provider, std::optional<qint64> windowHandle,
                                          QString expanded, QString characters);
    QCoro::Task<> refreshChatGptTarget(AiProvider provider);

    // The three endings.
    // `recorded`: what the turn's record could not do, after the ending's own words.
    void endWithSpecialAiSummary(const QStringList& delivered, const QString& recorded);
    QCoro::Task<> endWithNothingDelivered(QStringList failed, QString recorded);
    void endWithDelivery(const SendPlan& plan, const SendOutcome& outcome);
    // The phrases of the delivered prompt, once per send: into this screen's phrase store while it
    // lasts, else into one of the send's own.
    static void learnDelivered(const QPointer<ChatSendController>& self, ChatSendRecords& records);
    void learnPrompt(const ChatSendRecords::Phrases& phrases);
    // The next number after the sent turn, unless the workbook already holds it.
    qint64 nextTurnNumber(const ConversationTurn& sentTurn);

    // The activity trace's "<subject> | <step> | <detail>" line.
    void traceStep(const QString& subject, const QString& step, const QString& detail);
    void putOnClipboard(const QString& text);
    // True when another window switched the project away from the one this screen shows; the
    // window is then brought up to date and the user told.
    QCoro::Task<bool> projectSwitchedElsewhere();
    bool screenGone() const { return !context().mounted(); }

    // The records of the send that runs now.
    std::weak_ptr<ChatSendRecords> m_records;
    // The input's text as the last send took it: what the user types after it is the next prompt's.
    QString m_sentPrompt;
    // An "Ask again" runs: its turn's input moved on long ago, so a close leaves the input alone.
    bool m_askingAgain = false;
    std::function<QString(const QString&)> m_keptConversation;
};

}  // namespace vexa::app
