#pragma once

#include "app/chat/chat_answers_controller.h"
#include "app/chat/chat_center_context.h"
#include "app/chat/chat_center_environment.h"
#include "app/chat/chat_center_fields.h"
#include "app/chat/chat_center_services.h"
#include "app/chat/chat_commands_controller.h"
#include "app/chat/chat_conversation_controller.h"
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_recipients_controller.h"
#include "app/chat/chat_send_controller.h"
#include "app/chat/chat_sessions_controller.h"
#include "app/chat/chat_share_controller.h"
#include "app/chat/chat_special_ai_controller.h"
#include "app/chat/chat_trace_controller.h"
#include "app/chat/chat_writing_controller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class QTextDocument;

namespace vexa::app {

class PredictionOverlayController;
class SmartTextEditingController;

// The timers of a Chat Center, all one-shot except the scheduled-message check. Each belongs
// to the controller of its concern and is cancelled when the screen is disposed.
enum class ChatCenterTimer {
    welcome,           // 5 s after start: the welcome hint goes
    schedule,          // every 20 s: the scheduled-message check
    firstScheduleRun,  // 1 s after start: the first scheduled-message check
    smartInput,        // Smart Input caret-check debounce
    spelling,          // spelling-scan debounce
    draft,             // draft-autosave debounce
};

// The live state of a Chat Center: its values, text controls and services, its lifecycle, and
// one controller per concern that does the screen's work. The home shell and the Hot Keys reach
// it through the shell's chat-center key and call the screen's operations here by name; each
// passes straight to the controller that owns it. Lives exactly as long as its page;
// constructing it does no input or output, `initState` starts it and `dispose` ends it.
//
// Operations whose work belongs to a later piece of the screen are named hooks: they emit
// `operationRequested` with their name and change nothing yet.
class ChatCenterPageState : public QObject, private ChatCenterContext {
    Q_OBJECT
public:
    static constexpr int kStatusLineLimit = ChatTraceController::kStatusLineLimit;
    static constexpr std::chrono::milliseconds kWelcomeHintDuration =
        ChatDraftsController::kWelcomeHintDuration;
    static constexpr std::chrono::milliseconds kScheduleCheckInterval =
        ChatShareController::kScheduleCheckInterval;
    static constexpr std::chrono::milliseconds kFirstScheduleCheckDelay =
        ChatShareController::kFirstScheduleCheckDelay;
    static inline const QString& kNormalChat = ChatSendController::kNormalChat;
    static inline const QString& kProbe = ChatSendController::kProbe;

    // The text controls are made as children of `page`, which lays them out.
    ChatCenterPageState(QWidget* page, ChatCenterPageArgs args, ChatCenterEnvironment environment);
    ~ChatCenterPageState() override;

    // ---- Values, controls and services.
    ChatCenterFields& fields() override { return m_fields; }
    const ChatCenterFields& fields() const { return m_fields; }
    ChatCenterServices& services() override { return *m_services; }
    const ChatCenterPageArgs& args() const override { return m_args; }
    // The shell rebuilt: new values for the same screen.
    void setArgs(ChatCenterPageArgs args);
    platform::Clock& clock() const override { return *m_clock; }
    bool mounted() const override { return m_mounted; }

    // The chat input ("VexaAI Editor"); its focus and its always-shown scroll bar stand for
    // the input's focus node and scroll controller.
    SmartTextEditingController* chatInputController() const override;
    QPlainTextEdit* chatInput() const;
    QScrollBar* chatInputScrollController() const;
    QLineEdit* chatNumberController() const override;
    QLineEdit* chatTagController() const override;
    // The response text of the current turn; never shown.
    QTextDocument* responseController() const override { return m_response; }
    PredictionOverlayController* predictionOverlay() const { return m_writing->predictionOverlay(); }
    // The focused-word menu while one is shown.
    QWidget* focusedWordOverlay() const { return m_writing->focusedWordOverlay(); }
    void setFocusedWordOverlay(QWidget* overlay) { m_writing->setFocusedWordOverlay(overlay); }
    // A fresh random (version 4) identifier, without braces.
    static QString uuid();

    QString firstCommand() const { return m_drafts->firstCommand(); }
    bool isNoteMode() const { return m_drafts->isNoteMode(); }
    bool smartInputEnabled() const { return m_writing->smartInputEnabled(); }
    bool timerActive(ChatCenterTimer timer) const { return timerOf(timer).active(); }

    // ---- The controllers, one per concern.
    ChatTraceController& traceController() const override { return *m_trace; }
    ChatRecipientsController& recipientsController() const override { return *m_recipients; }
    ChatConversationController& conversationController() const override { return *m_conversation; }
    ChatDraftsController& draftsController() const override { return *m_drafts; }
    ChatSendController& sendController() const override { return *m_send; }
    ChatWritingController& writingController() const override { return *m_writing; }
    ChatShareController& shareController() const override { return *m_share; }
    ChatSpecialAiController& specialAiController() const override { return *m_specialAi; }
    ChatCommandsController& commandsController() const override { return *m_commands; }
    ChatSessionsController& sessionsController() const { return *m_sessions; }
    ChatAnswersController& answersController() const { return *m_answers; }
    // The AIs a compare prompt can go to, and putting one in the chat input for `target`: the
    // last send's prompt and the answers collected, under the instruction from Settings.
    QList<AiProvider> compareTargets();
    void compareIn(const AiProvider& target, const QList<std::pair<QString, QString>>& answers);
    // "Judge in...": a blind packet of the answers shown (or those the last judge was handed) goes to
    // the chat input for `judge`, nothing sent; false when no answer has been read.
    bool judgeIn(const AiProvider& judge);

    // ---- Lifecycle.
    void initState();
    void dispose();
    void rebuild() override;

    // ---- Timers: (re)starts a one-shot timer that runs `fire` after `delay` unless the screen
    // is gone by then; cancelTimer stops it.
    void startOneShot(ChatCenterTimer timer, std::chrono::milliseconds delay, std::function<void()> fire) {
        timerOf(timer).startOnce(delay, std::move(fire));
    }
    void cancelTimer(ChatCenterTimer timer) { timerOf(timer).cancel(); }
    // A timer of the screen's own kind for its view: made from the screen's timer factory, and
    // silent once the screen is gone.
    std::unique_ptr<ChatTimer> newTimer() {
        ChatCenterContext& screen = *this;
        return std::make_unique<ChatTimer>(screen);
    }

    // ---- Message bar and trace.
    void clearUserMessage() { m_trace->clearUserMessage(); }
    void showUserMessage(const QString& text) { m_trace->showUserMessage(text); }
    std::optional<QString> userMessage() const { return m_fields.trace.userMessage; }
    void addStatusLine(const QString& line) { m_trace->addStatusLine(line); }
    void clearStatusLines() { m_trace->clearStatusLines(); }
    QCoro::Task<> loadLauncherSizingTrace() { return m_trace->loadLauncherSizingTrace(); }
    QCoro::Task<> copyStatus() { return m_trace->copyStatus(); }
    void traceSpecialAi(const QString& step, const QString& detail) { m_trace->traceSpecialAi(step, detail); }
    void recordActivationLines(const AiWindowResult& result) { m_trace->recordActivationLines(result); }
    static bool isVerboseDiscoveryLine(const QString& line) {
        return ChatTraceController::isVerboseDiscoveryLine(line);
    }
    QCoro::Task<> startTraffic() { return m_trace->startTraffic(); }

    // ---- Recipients.
    QCoro::Task<> loadAiProviders() { return m_recipients->loadAiProviders(); }
    QCoro::Task<> openAiSelection() { return m_recipients->openAiSelection(); }
    QCoro::Task<> activateAiWindow(AiProvider provider) {
        return m_recipients->activateAiWindow(std::move(provider));
    }
    void leaveMyWebMode() { m_recipients->leaveMyWebMode(); }
    QCoro::Task<> bringProviderToForeground(QString name) {
        return m_recipients->bringProviderToForeground(std::move(name));
    }
    QCoro::Task<> selectProvider(QString name) { return m_recipients->selectProvider(std::move(name)); }
    QCoro::Task<> showPrimarySecondaryAiInfo() { return m_recipients->showPrimarySecondaryAiInfo(); }
    QCoro::Task<> showOtherApplicationsInfo() { return m_recipients->showOtherApplicationsInfo(); }

    // ---- Special AI, My Web and the My AI workspaces.
    QCoro::Task<> loadMyWebPreference() { return m_specialAi->loadMyWebPreference(); }
    QCoro::Task<> configureSpecialAi() { return m_specialAi->configureSpecialAi(); }
    QCoro::Task<> activateSpecialAi() { return m_specialAi->activateSpecialAi(); }
    QCoro::Task<> configureMyWeb() { return m_specialAi->configureMyWeb(); }
    QCoro::Task<> activateMyWeb() { return m_specialAi->activateMyWeb(); }
    QCoro::Task<> openMyAiWorkspace(int slot) { return m_specialAi->openMyAiWorkspace(slot); }
    QCoro::Task<> configureMyAiWorkspace(int slot) { return m_specialAi->configureMyAiWorkspace(slot); }
    QCoro::Task<bool> sendSpecialAi(QString prompt) { return m_specialAi->sendSpecialAi(std::move(prompt)); }
    QCoro::Task<bool> offerSpecialAiReadyRetry() { return m_specialAi->offerSpecialAiReadyRetry(); }

    // ---- Conversation, records and commands.
    void storeCurrentChat() { m_conversation->storeCurrentChat(); }
    void assignIdentity(ConversationTurn& turn) { m_conversation->assignIdentity(turn); }
    void ensureUniqueTag(ConversationTurn& turn) { m_conversation->ensureUniqueTag(turn); }
    static QString baseTag(const QString& text) { return ChatConversationController::baseTag(text); }
    QString noteText() const { return m_conversation->noteText(); }
    QCoro::Task<> openChat(int index) { return m_conversation->openChat(index); }
    QCoro::Task<> loadSavedChat(SavedTurn row) { return m_conversation->loadSavedChat(std::move(row)); }
    void handleChatTagChanged(const QString& text) { m_conversation->handleChatTagChanged(text); }
    QCoro::Task<> findThread(QString text) { return m_conversation->findThread(std::move(text)); }
    QCoro::Task<> findTag(QString text) { return m_conversation->findTag(std::move(text)); }
    QCoro::Task<> saveDisplayedTag() { return m_conversation->saveDisplayedTag(); }
    QCoro::Task<> previousChat() { return m_conversation->previousChat(); }
    QCoro::Task<> nextChat() { return m_conversation->nextChat(); }
    QCoro::Task<> startNewBridgeFile() { return m_conversation->startNewBridgeFile(); }
    void startNote() { m_conversation->startNote(); }
    QCoro::Task<> showSavedNotes(QString line) { return m_commands->showSavedNotes(std::move(line)); }
    QCoro::Task<> showSavedTags(QString line) { return m_commands->showSavedTags(std::move(line)); }
    QCoro::Task<> save() { return m_conversation->save(); }
    void openCommandsHelp() { m_conversation->openCommandsHelp(); }
    QCoro::Task<> loadSavedSessionChoices() { return m_sessions->loadSavedSessionChoices(); }
    QCoro::Task<> openSavedSessionChoice(QString path) {
        return m_sessions->openSavedSessionChoice(std::move(path));
    }
    QCoro::Task<> viewSavedAiSession() { return m_commands->viewSavedAiSession(); }
    QCoro::Task<> saveCompleteAiSession(bool saveAs = false) {
        return m_sessions->saveCompleteAiSession(saveAs);
    }
    void toggleChatQaSaving() { m_conversation->toggleChatQaSaving(); }

    // ---- Drafts and editing actions.
    QCoro::Task<> saveWorkingDraft() { return m_drafts->saveWorkingDraft(); }
    QCoro::Task<> restoreWorkingDraft() { return m_drafts->restoreWorkingDraft(); }
    QCoro::Task<> followWorkingDraft() { return m_drafts->followWorkingDraft(); }
    QCoro::Task<> draftFollowed() { return m_drafts->draftFollowed(); }
    QString draftKey() const { return m_drafts->draftKey(); }
    void replaceEditorText(const QString& text) { m_drafts->replaceEditorText(text); }
    void scheduleDraftAutosave() { m_drafts->scheduleDraftAutosave(); }
    void handleChatInputChanged() { m_drafts->handleChatInputChanged(); }
    QCoro::Task<> loadPromptFiles() { return m_drafts->loadPromptFiles(); }
    QCoro::Task<> openPromptFile(int slot) { return m_drafts->openPromptFile(slot); }
    QCoro::Task<> showReadingView() { return m_drafts->showReadingView(); }
    void clearChatInput() { m_drafts->clearChatInput(); }
    QCoro::Task<> findFromHotKeys() { return m_drafts->findFromHotKeys(); }
    void selectAllFromHotKeys() { m_drafts->selectAllFromHotKeys(); }
    QCoro::Task<> copyFromHotKeys() { return m_drafts->copyFromHotKeys(); }
    QCoro::Task<> pasteFromHotKeys() { return m_drafts->pasteFromHotKeys(); }
    void insertNewLineFromHotKeys() { m_drafts->insertNewLineFromHotKeys(); }

    // ---- Sending.
    QCoro::Task<> sendChatToAi(QString source = kNormalChat) {
        return m_send->sendChatToAi(std::move(source));
    }
    static QString normalizePromptText(const QString& text) {
        return ChatSendController::normalizePromptText(text);
    }
    QCoro::Task<bool> offerLocateRetry(QString aiName) { return m_send->offerLocateRetry(std::move(aiName)); }
    QCoro::Task<bool> handleVexaCommand() { return m_commands->handleVexaCommand(); }
    QCoro::Task<> showTraffic() { return m_trace->showTraffic(); }

    // ---- Writing assistance.
    void setSmartInputMode(VSmartInputMode mode) { m_writing->setSmartInputMode(mode); }
    QCoro::Task<> loadSmartInputPreference() { return m_writing->loadSmartInputPreference(); }
    QCoro::Task<> reviewChatInput() { return m_writing->reviewChatInput(); }
    void toggleReadingViewWritingAssist() { m_writing->toggleReadingViewWritingAssist(); }
    void handlePredictionFocusChange() { m_writing->handlePredictionFocusChange(); }
    void handlePredictionSelectionChange() { m_writing->handlePredictionSelectionChange(); }

    // ---- Sharing and schedules.
    QCoro::Task<> showShare(std::optional<QString> preparedMessage = std::nullopt);
    QCoro::Task<> showSchedules() { return m_share->showSchedules(); }
    QCoro::Task<> checkScheduledShares() { return m_share->checkScheduledShares(); }
    void showShareMessage(const QString& text, bool isError = false) {
        m_share->showShareMessage(text, isError);
    }
    static QDateTime nextScheduledTime(const ScheduledShare& schedule) {
        return ChatShareController::nextScheduledTime(schedule);
    }
    void toggleCommunicationScheduling() { m_share->toggleCommunicationScheduling(); }

signals:
    // The values changed; the page shows them anew.
    void changed();
    // A hook of a later piece of the screen ran, by its operation name.
    void operationRequested(const QString& name);
    // A short transient notice for the window to show.
    void noticeRequested(const QString& text, std::chrono::milliseconds duration);

private:
    bool disposed() const override { return m_disposed; }
    void announce(const QString& operation) override { emit operationRequested(operation); }
    void notice(const QString& text, std::chrono::milliseconds duration) override {
        if (!m_disposed)
            emit noticeRequested(text, duration);
    }
    std::unique_ptr<PeriodicTimer> makeTimer() override;
    ChatTimer& timerOf(ChatCenterTimer timer) const;

    ChatCenterPageArgs m_args;
    platform::Clock* m_clock;
    PeriodicTimerFactory m_timerFactory;
    ChatCenterFields m_fields;
    std::unique_ptr<ChatCenterServices> m_services;

    QPointer<SmartTextEditingController> m_chatInput;
    QPointer<QLineEdit> m_chatNumber;
    QPointer<QLineEdit> m_chatTag;
    QTextDocument* m_response;

    // Declared after the services: they go first.
    std::unique_ptr<ChatTraceController> m_trace;
    std::unique_ptr<ChatRecipientsController> m_recipients;
    std::unique_ptr<ChatConversationController> m_conversation;
    std::unique_ptr<ChatDraftsController> m_drafts;
    std::unique_ptr<ChatSendController> m_send;
    std::unique_ptr<ChatWritingController> m_writing;
    std::unique_ptr<ChatShareController> m_share;
    std::unique_ptr<ChatSpecialAiController> m_specialAi;
    std::unique_ptr<ChatCommandsController> m_commands;
    std::unique_ptr<ChatSessionsController> m_sessions;
    std::unique_ptr<ChatAnswersController> m_answers;

    bool m_started = false;
    bool m_mounted = false;
    bool m_disposed = false;
};

}  // namespace vexa::app
