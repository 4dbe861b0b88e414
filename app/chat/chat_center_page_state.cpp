#include "app/chat/chat_center_page_state.h"

#include "app/chat/answer_compare.h"
#include "app/chat/answer_judge.h"
#include "app/kit/answer_settings.h"
#include "app/writing/smart_text_editing_controller.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextDocument>
#include <QUuid>

#include <algorithm>

namespace vexa::app {

ChatCenterPageState::ChatCenterPageState(QWidget* page, ChatCenterPageArgs args,
                                         ChatCenterEnvironment environment)
    : QObject(page), m_args(std::move(args)),
      m_clock(environment.clock ? environment.clock : &platform::SystemClock::instance()),
      m_timerFactory(std::move(environment.timerFactory)),
      m_services(std::make_unique<ChatCenterServices>(environment, *m_clock)) {
    // The text controls belong to the state; the page lays them out and Qt deletes them with it.
    m_chatInput = new SmartTextEditingController(page);
    m_chatInput->setObjectName(QStringLiteral("chat-center-input"));
    m_chatInput->setAccessibleName(QStringLiteral("VexaAI Editor"));
    m_chatNumber = new QLineEdit(page);
    m_chatNumber->setObjectName(QStringLiteral("chat-center-number"));
    m_chatTag = new QLineEdit(page);
    m_chatTag->setObjectName(QStringLiteral("chat-center-tag"));
    m_response = new QTextDocument(this);

    ChatCenterContext& context = *this;
    m_trace = std::make_unique<ChatTraceController>(context);
    m_recipients = std::make_unique<ChatRecipientsController>(context);
    m_conversation = std::make_unique<ChatConversationController>(context);
    m_drafts = std::make_unique<ChatDraftsController>(context);
    m_send = std::make_unique<ChatSendController>(context);
    m_writing = std::make_unique<ChatWritingController>(context);
    m_share = std::make_unique<ChatShareController>(context);
    m_specialAi = std::make_unique<ChatSpecialAiController>(context);
    m_commands = std::make_unique<ChatCommandsController>(context);
    m_sessions = std::make_unique<ChatSessionsController>(context);
    m_answers = std::make_unique<ChatAnswersController>(context);
    connect(m_send.get(), &ChatSendController::answersAwaited, m_answers.get(),
            &ChatAnswersController::follow);
    connect(m_send.get(), &ChatSendController::sendStarting, m_answers.get(),
            &ChatAnswersController::noteSendStarting);
    connect(m_send.get(), &ChatSendController::answerDelivered, m_answers.get(),
            &ChatAnswersController::watchStart);
    // "Ask again" takes the send's road; the re-sent AIs' columns start over in the same turn.
    connect(m_answers.get(), &ChatAnswersController::askAgainRequested, m_send.get(),
            [send = m_send.get()](const QList<AnswerTarget>& targets) {
                startWithoutWaiting(send->askAgain(targets));
            });
    connect(m_send.get(), &ChatSendController::askedAgain, m_answers.get(),
            &ChatAnswersController::replaceColumns);
    m_send->setKeptConversations(
        [answers = QPointer<ChatAnswersController>(m_answers.get())](const QString& ai) {
            return answers ? answers->keptConversation(ai) : QString();
        });
    connect(m_conversation.get(), &ChatConversationController::turnShown, m_answers.get(),
            &ChatAnswersController::showConversationTurn);
    m_fields.flags.chatQaSavingEnabled = m_args.chatQaSavingEnabled;
}

void ChatCenterPageState::setArgs(ChatCenterPageArgs args) {
    // TT2 changed in another window (or through this one's own setter): the row follows.
    const bool toggled = args.chatQaSavingEnabled != m_args.chatQaSavingEnabled;
    m_args = std::move(args);
    if (toggled && m_fields.flags.chatQaSavingEnabled != m_args.chatQaSavingEnabled) {
        m_fields.flags.chatQaSavingEnabled = m_args.chatQaSavingEnabled;
        rebuild();
    }
}

ChatCenterPageState::~ChatCenterPageState() { dispose(); }

SmartTextEditingController* ChatCenterPageState::chatInputController() const { return m_chatInput; }
QPlainTextEdit* ChatCenterPageState::chatInput() const { return m_chatInput; }
QLineEdit* ChatCenterPageState::chatNumberController() const { return m_chatNumber; }
QLineEdit* ChatCenterPageState::chatTagController() const { return m_chatTag; }

QScrollBar* ChatCenterPageState::chatInputScrollController() const {
    return m_chatInput ? m_chatInput->verticalScrollBar() : nullptr;
}

namespace {

// The open turn's draft is kept under its number, so the draft is looked for once the number is
// known (at once when this process holds the Bridge workbook, else after a worker read it).
QCoro::Task<> numberTheOpenTurnThenRestoreItsDraft(ChatCenterPageState* state) {
    const QPointer<ChatCenterPageState> self(state);
    QCoro::Task<> numbering = state->conversationController().takeNextThreadNumberWhenRead();
    co_await numbering;
    if (!self || !self->mounted())
        co_return;
    QCoro::Task<> restoring = self->restoreWorkingDraft();
    co_await restoring;
}

}  // namespace

QString ChatCenterPageState::uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QCoro::Task<> ChatCenterPageState::showShare(std::optional<QString> preparedMessage) {
    // Out of line: inlined into the view's slots, GCC misreads the moved optional as uninitialised.
    return m_share->showShare(std::move(preparedMessage));
}

void ChatCenterPageState::initState() {
    if (m_started)
        return;
    m_started = true;
    m_mounted = true;

    startWithoutWaiting(loadLauncherSizingTrace());

    m_chatInput->clear();
    m_chatNumber->setText(QStringLiteral("1"));
    m_chatTag->setText(ChatConversationFields::kInitialTag);

    // Writing assistance hears of an input change before the draft work does.
    m_writing->listenToInput();
    m_drafts->listenToInput();
    m_conversation->listenToTagField();

    startWithoutWaiting(loadPromptFiles());
    startWithoutWaiting(loadMyWebPreference());
    startWithoutWaiting(loadSmartInputPreference());
    startWithoutWaiting(numberTheOpenTurnThenRestoreItsDraft(this));
    startWithoutWaiting(loadSavedSessionChoices());
    startWithoutWaiting(loadAiProviders());

    m_drafts->startWelcomeHint();
    m_share->startScheduleChecks();
}

void ChatCenterPageState::dispose() {
    if (m_disposed || !m_started) {
        m_disposed = true;
        return;
    }
    m_disposed = true;
    // A send cut by the close leaves the input as its end would, before the last save takes it.
    m_send->settleAtClose();
    startWithoutWaiting(saveWorkingDraft());

    for (ChatCenterController* controller : std::initializer_list<ChatCenterController*>{
             m_trace.get(), m_recipients.get(), m_conversation.get(), m_drafts.get(), m_send.get(),
             m_writing.get(), m_share.get(), m_specialAi.get(), m_commands.get(), m_sessions.get(),
             m_answers.get()})
        controller->dispose();

    // The text controls go with the page's widgets; from here on nothing reaches them.
    m_mounted = false;
}

void ChatCenterPageState::rebuild() {
    if (!m_disposed)
        emit changed();
}

std::unique_ptr<PeriodicTimer> ChatCenterPageState::makeTimer() {
    if (m_timerFactory)
        return m_timerFactory();
    return std::make_unique<QtPeriodicTimer>();
}

ChatTimer& ChatCenterPageState::timerOf(ChatCenterTimer timer) const {
    switch (timer) {
    case ChatCenterTimer::welcome:
        return m_drafts->welcomeTimer();
    case ChatCenterTimer::schedule:
        return m_share->scheduleTimer();
    case ChatCenterTimer::firstScheduleRun:
        return m_share->firstScheduleTimer();
    case ChatCenterTimer::smartInput:
        return m_writing->smartInputTimer();
    case ChatCenterTimer::spelling:
        return m_writing->spellingTimer();
    case ChatCenterTimer::draft:
        break;
    }
    return m_drafts->draftTimer();
}

QList<AiProvider> ChatCenterPageState::compareTargets() { return app::compareTargets(fields().recipients); }

void ChatCenterPageState::compareIn(const AiProvider& target,
                                    const QList<std::pair<QString, QString>>& answers) {
    const QList<AnswerColumn>& columns = m_answers->columns();
    const QString prompt = columns.isEmpty() ? QString() : columns.first().target.prompt;
    placeComparePrompt(*this, target,
                       composeComparePrompt(AnswerSettings::compareInstruction(), prompt, answers));
}

bool ChatCenterPageState::judgeIn(const AiProvider& judge) {
    const QList<AnswerColumn> judged = m_answers->judgedAnswers();
    QList<JudgedAnswer> answers;
    for (const AnswerColumn& column : judged)
        answers << JudgedAnswer{column.target.provider, column.text, handedOnAs(column)};
    if (std::none_of(answers.cbegin(), answers.cend(),
                     [](const JudgedAnswer& a) { return a.outcome == AnswerOutcome::Answered; }))
        return false;
    // Every AI the user has is kept out of the packet, the judge among them.
    const ChatRecipientFields& recipients = fields().recipients;
    QList<AiProvider> known = recipients.primaryProviders + recipients.customProviders;
    for (const MyAiProfile& profile : recipients.myAiProfiles)
        if (profile.isConfigured()) {
            known << AiProvider{
                .name = profile.aiName.trimmed(), .url = profile.effectiveUrl(), .company = profile.company};
            known << AiProvider{.name = {}, .url = profile.companyHomepage};
        }
    known << judge;
    for (const JudgedAnswer& answer : answers)
        known << answer.provider;
    const QString prompt = judged.isEmpty() ? QString() : judged.first().target.prompt;
    QRandomGenerator random = QRandomGenerator::securelySeeded();
    const JudgeRound round = composeJudgeRound(AnswerSettings::judgeRubric(), prompt, answers, known, random,
                                               AnswerSettings::judgeInOneConversation());
    // A judge may be one of the AIs it judges: allowed, and said beside its verdict.
    const bool judgeAnswered = std::any_of(answers.cbegin(), answers.cend(), [&judge](const JudgedAnswer& a) {
        return a.outcome == AnswerOutcome::Answered &&
               a.provider.name.compare(judge.name, Qt::CaseInsensitive) == 0;
    });
    m_answers->noteJudgeRound(round, judged, judgeAnswered);
    placeComparePrompt(*this, judge, round.first.text);
    return true;
}

}  // namespace vexa::app
