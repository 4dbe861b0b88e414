#include "app/chat/chat_center_page.h"

#include "app/writing/prediction_overlay_controller.h"
#include "app/writing/smart_text_editing_controller.h"
#include "app/chat/chat_center_view.h"
#include "app/ui/placeholder_page.h"
#include "app/workspace/vexa_home_service.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QUuid>
#include <QVBoxLayout>

namespace vexa::app {

namespace {

// Starts an operation without waiting for it; it finishes on the event loop.
void startWithoutWaiting(QCoro::Task<> task) { Q_UNUSED(task); }

}  // namespace

// ==== Services.

ChatCenterServices::ChatCenterServices(const ChatCenterEnvironment& environment, platform::Clock& clock)
    : windowPresentationService(environment.windowChannel, environment.shell), excelRepository(clock),
      trafficRepository(clock, environment.shell), aiWindowService(environment.browserChannel, clock),
      aiProviderStore(VexaHomeService(clock), clock), myAiProfileStore(VexaHomeService(clock)),
      sessionDocumentService(clock), spellingService(environment.windowChannel, clock),
      smartInputService(clock), generalVocabulary(GeneralVocabularyService::instance()),
      customWordService(clock, VexaHomeService(clock)), m_clock(&clock) {}

ChatCenterServices::~ChatCenterServices() = default;

TrafficTestService& ChatCenterServices::trafficTestService() {
    if (!m_trafficTest)
        m_trafficTest = std::make_unique<TrafficTestService>(trafficRepository, aiWindowService, *m_clock);
    return *m_trafficTest;
}

void ChatCenterServices::disposeTrafficTestService() {
    if (m_trafficTest)
        m_trafficTest->dispose();
}

// ==== State: construction.

ChatCenterPageState::ChatCenterPageState(ChatCenterPage* page, ChatCenterEnvironment environment)
    : QObject(page), m_page(page),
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
    m_predictionOverlay = new PredictionOverlayController(this);
}

ChatCenterPageState::~ChatCenterPageState() { dispose(); }

const ChatCenterPageArgs& ChatCenterPageState::args() const { return m_page->args(); }

SmartTextEditingController* ChatCenterPageState::chatInputController() const { return m_chatInput; }
QPlainTextEdit* ChatCenterPageState::chatInput() const { return m_chatInput; }
QLineEdit* ChatCenterPageState::chatNumberController() const { return m_chatNumber; }
QLineEdit* ChatCenterPageState::chatTagController() const { return m_chatTag; }

QScrollBar* ChatCenterPageState::chatInputScrollController() const {
    return m_chatInput ? m_chatInput->verticalScrollBar() : nullptr;
}

QString ChatCenterPageState::uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString ChatCenterPageState::firstCommand() const {
    if (!m_chatInput)
        return QString();
    const QStringList lines = m_chatInput->toPlainText().split(u'\n');
    for (const QString& line : lines) {
        // A CR before the LF belongs to the line break; trimming drops it with the rest.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

bool ChatCenterPageState::isNoteMode() const {
    const QString line = firstCommand();
    if (line.isEmpty())
        return false;
    const QString word = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).value(0);
    return word.toLower() == QStringLiteral("\\note");
}

// ==== State: lifecycle.

void ChatCenterPageState::initState() {
    if (m_started)
        return;
    m_started = true;
    m_mounted = true;

    startWithoutWaiting(loadLauncherSizingTrace());

    m_chatInput->clear();
    m_chatNumber->setText(QStringLiteral("1"));
    m_chatTag->setText(ChatCenterFields::kInitialTag);

    connectListeners();

    startWithoutWaiting(loadPromptFiles());
    startWithoutWaiting(loadMyWebPreference());
    startWithoutWaiting(loadSmartInputPreference());
    startWithoutWaiting(restoreWorkingDraft());
    startWithoutWaiting(loadSavedSessionChoices());
    startWithoutWaiting(loadAiProviders());

    startOneShot(ChatCenterTimer::welcome, kWelcomeHintDuration, [this] {
        if (m_fields.showWelcomeHint) {
            m_fields.showWelcomeHint = false;
            rebuild();
        }
    });

    m_scheduleTimer = makeTimer();
    m_scheduleTimer->start(kScheduleCheckInterval, [this] {
        if (m_mounted)
            startWithoutWaiting(checkScheduledShares());
    });
    startOneShot(ChatCenterTimer::firstScheduleRun, kFirstScheduleCheckDelay,
                 [this] { startWithoutWaiting(checkScheduledShares()); });
}

void ChatCenterPageState::dispose() {
    if (m_disposed || !m_started) {
        m_disposed = true;
        return;
    }
    m_disposed = true;
    startWithoutWaiting(saveWorkingDraft());

    for (ChatCenterTimer timer :
         {ChatCenterTimer::welcome, ChatCenterTimer::schedule, ChatCenterTimer::firstScheduleRun,
          ChatCenterTimer::smartInput, ChatCenterTimer::spelling, ChatCenterTimer::draft})
        cancelTimer(timer);

    disconnectListeners();

    m_predictionOverlay->dispose();
    if (m_focusedWordOverlay) {
        m_focusedWordOverlay->hide();
        m_focusedWordOverlay->deleteLater();
    }
    m_focusedWordOverlay = nullptr;

    m_services->disposeTrafficTestService();

    // The text controls go with the page's widgets; from here on nothing reaches them.
    m_mounted = false;
}

void ChatCenterPageState::rebuild() {
    if (!m_disposed)
        emit changed();
}

void ChatCenterPageState::connectListeners() {
    SmartTextEditingController* input = m_chatInput;
    m_listeners << connect(input, &QPlainTextEdit::textChanged, this, [this] {
        handlePredictionSelectionChange();
        scheduleDraftAutosave();
        onChatInputTextChanged();
    });
    m_listeners << connect(input, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        handlePredictionSelectionChange();
        scheduleDraftAutosave();
    });
    m_listeners << connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        if (before == m_chatInput || now == m_chatInput)
            handlePredictionFocusChange();
    });
    m_listeners << connect(m_chatTag, &QLineEdit::textChanged, this,
                           &ChatCenterPageState::handleChatTagChanged);
}

void ChatCenterPageState::disconnectListeners() {
    for (const QMetaObject::Connection& connection : std::as_const(m_listeners))
        disconnect(connection);
    m_listeners.clear();
}

void ChatCenterPageState::onChatInputTextChanged() {
    // The welcome hint goes at the first change and never comes back.
    handleChatInputChanged();
    if (m_fields.showWelcomeHint) {
        cancelTimer(ChatCenterTimer::welcome);
        m_fields.showWelcomeHint = false;
    }
    // Note mode and the title row's Clear follow the text.
    rebuild();
}

// ==== State: timers.

std::unique_ptr<PeriodicTimer> ChatCenterPageState::makeTimer() {
    if (m_timerFactory)
        return m_timerFactory();
    return std::make_unique<QtPeriodicTimer>();
}

std::unique_ptr<PeriodicTimer>& ChatCenterPageState::timerSlot(ChatCenterTimer timer) {
    switch (timer) {
    case ChatCenterTimer::welcome:
        return m_welcomeTimer;
    case ChatCenterTimer::schedule:
        return m_scheduleTimer;
    case ChatCenterTimer::firstScheduleRun:
        return m_firstScheduleTimer;
    case ChatCenterTimer::smartInput:
        return m_smartInputTimer;
    case ChatCenterTimer::spelling:
        return m_spellingTimer;
    case ChatCenterTimer::draft:
        break;
    }
    return m_draftTimer;
}

void ChatCenterPageState::startOneShot(ChatCenterTimer timer, std::chrono::milliseconds delay,
                                       std::function<void()> fire) {
    if (m_disposed)
        return;
    std::unique_ptr<PeriodicTimer>& slot = timerSlot(timer);
    if (!slot)
        slot = makeTimer();
    else
        slot->stop();
    PeriodicTimer* raw = slot.get();
    slot->start(delay, [this, raw, fire = std::move(fire)] {
        // Stopping may drop this very callback: take what it needs first.
        ChatCenterPageState* self = this;
        const std::function<void()> action = fire;
        raw->stop();
        if (self->m_mounted && action)
            action();
    });
}

void ChatCenterPageState::cancelTimer(ChatCenterTimer timer) {
    if (const std::unique_ptr<PeriodicTimer>& slot = timerSlot(timer))
        slot->stop();
}

bool ChatCenterPageState::timerActive(ChatCenterTimer timer) const {
    const std::unique_ptr<PeriodicTimer>& slot = const_cast<ChatCenterPageState*>(this)->timerSlot(timer);
    return slot && slot->isActive();
}

// ==== State: message bar, trace and the screen's own controls.

void ChatCenterPageState::clearUserMessage() {
    if (!m_mounted || !m_fields.userMessage)
        return;
    m_fields.userMessage.reset();
    rebuild();
}

void ChatCenterPageState::showUserMessage(const QString& text) {
    if (!m_mounted)
        return;
    m_fields.userMessage = text;
    rebuild();
}

void ChatCenterPageState::addStatusLine(const QString& line) {
    if (!m_mounted)
        return;
    m_fields.statusLines.append(line);
    const qsizetype excess = m_fields.statusLines.size() - kStatusLineLimit;
    if (excess > 0)
        m_fields.statusLines.remove(0, excess);
    rebuild();
}

void ChatCenterPageState::clearStatusLines() {
    m_fields.statusLines.clear();
    rebuild();
}

void ChatCenterPageState::setSmartInputMode(VSmartInputMode mode) {
    // Storing the choice and refreshing the suggestions come with the Smart Input work.
    m_fields.smartInputMode = mode;
    requested(QStringLiteral("setSmartInputMode"));
    rebuild();
}

void ChatCenterPageState::toggleReadingViewWritingAssist() {
    m_fields.readingViewWritingAssist = !m_fields.readingViewWritingAssist;
    rebuild();
}

void ChatCenterPageState::toggleChatQaSaving() {
    m_fields.chatQaSavingEnabled = !m_fields.chatQaSavingEnabled;
    rebuild();
}

void ChatCenterPageState::toggleCommunicationScheduling() {
    // The shell owns the value; the page shows it again after the shell's rebuild.
    runCallback(args().onCommunicationSchedulingChanged, !args().communicationSchedulingEnabled);
}

void ChatCenterPageState::handleChatTagChanged(const QString& text) {
    if (m_fields.currentTurnIndex >= 0 && m_fields.currentTurnIndex < m_fields.turns.size())
        m_fields.turns[m_fields.currentTurnIndex].chatTag = text;
}

void ChatCenterPageState::openCommandsHelp() { runCallback(args().onOpenHelp, QStringLiteral("commands")); }

// ==== State: editing operations of the Hot Keys.

void ChatCenterPageState::selectAllFromHotKeys() {
    m_chatInput->selectAll();
    m_chatInput->setFocus();
}

QCoro::Task<> ChatCenterPageState::copyFromHotKeys() {
    const QTextCursor cursor = m_chatInput->textCursor();
    if (cursor.hasSelection()) {
        // The editor's paragraph separators become plain line breaks on the clipboard.
        QString text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        QApplication::clipboard()->setText(text);
        m_chatInput->setFocus();
    }
    co_return;
}

QCoro::Task<> ChatCenterPageState::pasteFromHotKeys() {
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) {
        QTextCursor cursor = m_chatInput->textCursor();
        if (!cursor.hasSelection())
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        m_chatInput->setTextCursor(cursor);
        m_chatInput->setFocus();
    }
    co_return;
}

void ChatCenterPageState::insertNewLineFromHotKeys() {
    QTextCursor cursor = m_chatInput->textCursor();
    cursor.insertText(QStringLiteral("\n"));
    m_chatInput->setTextCursor(cursor);
    m_chatInput->setFocus();
}

// ==== State: hooks of the later pieces. Each announces itself and changes nothing yet.

#define VEXA_CHAT_CENTER_HOOK(signature, name)                                                               \
    QCoro::Task<> ChatCenterPageState::signature {                                                           \
        requested(QStringLiteral(name));                                                                     \
        co_return;                                                                                           \
    }

VEXA_CHAT_CENTER_HOOK(saveWorkingDraft(), "saveWorkingDraft")
VEXA_CHAT_CENTER_HOOK(loadAiProviders(), "loadAiProviders")
VEXA_CHAT_CENTER_HOOK(showSchedules(), "showSchedules")
VEXA_CHAT_CENTER_HOOK(findFromHotKeys(), "findFromHotKeys")
VEXA_CHAT_CENTER_HOOK(loadLauncherSizingTrace(), "loadLauncherSizingTrace")
VEXA_CHAT_CENTER_HOOK(loadPromptFiles(), "loadPromptFiles")
VEXA_CHAT_CENTER_HOOK(loadMyWebPreference(), "loadMyWebPreference")
VEXA_CHAT_CENTER_HOOK(loadSmartInputPreference(), "loadSmartInputPreference")
VEXA_CHAT_CENTER_HOOK(restoreWorkingDraft(), "restoreWorkingDraft")
VEXA_CHAT_CENTER_HOOK(loadSavedSessionChoices(), "loadSavedSessionChoices")
VEXA_CHAT_CENTER_HOOK(checkScheduledShares(), "checkScheduledShares")
VEXA_CHAT_CENTER_HOOK(saveDisplayedTag(), "saveDisplayedTag")
VEXA_CHAT_CENTER_HOOK(openAiSelection(), "openAiSelection")
VEXA_CHAT_CENTER_HOOK(activateSpecialAi(), "activateSpecialAi")
VEXA_CHAT_CENTER_HOOK(activateMyWeb(), "activateMyWeb")
VEXA_CHAT_CENTER_HOOK(showPrimarySecondaryAiInfo(), "showPrimarySecondaryAiInfo")
VEXA_CHAT_CENTER_HOOK(showOtherApplicationsInfo(), "showOtherApplicationsInfo")
VEXA_CHAT_CENTER_HOOK(showReadingView(), "showReadingView")
VEXA_CHAT_CENTER_HOOK(reviewChatInput(), "reviewChatInput")
VEXA_CHAT_CENTER_HOOK(startNewBridgeFile(), "startNewBridgeFile")
VEXA_CHAT_CENTER_HOOK(previousChat(), "previousChat")
VEXA_CHAT_CENTER_HOOK(nextChat(), "nextChat")
VEXA_CHAT_CENTER_HOOK(viewSavedAiSession(), "viewSavedAiSession")
VEXA_CHAT_CENTER_HOOK(save(), "save")
VEXA_CHAT_CENTER_HOOK(showTraffic(), "showTraffic")
VEXA_CHAT_CENTER_HOOK(copyStatus(), "copyStatus")

#undef VEXA_CHAT_CENTER_HOOK

QCoro::Task<> ChatCenterPageState::showShare(std::optional<QString> preparedMessage) {
    Q_UNUSED(preparedMessage);
    requested(QStringLiteral("showShare"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::sendChatToAi(QString source) {
    Q_UNUSED(source);
    requested(QStringLiteral("sendChatToAi"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::findThread(QString text) {
    Q_UNUSED(text);
    requested(QStringLiteral("findThread"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::findTag(QString text) {
    Q_UNUSED(text);
    requested(QStringLiteral("findTag"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::bringProviderToForeground(QString name) {
    Q_UNUSED(name);
    requested(QStringLiteral("bringProviderToForeground"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::selectProvider(QString name) {
    Q_UNUSED(name);
    requested(QStringLiteral("selectProvider"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::openSavedSessionChoice(QString value) {
    Q_UNUSED(value);
    requested(QStringLiteral("openSavedSessionChoice"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::openMyAiWorkspace(int slot) {
    Q_UNUSED(slot);
    requested(QStringLiteral("openMyAiWorkspace"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::configureMyAiWorkspace(int slot) {
    Q_UNUSED(slot);
    requested(QStringLiteral("configureMyAiWorkspace"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::openPromptFile(int slot) {
    Q_UNUSED(slot);
    requested(QStringLiteral("openPromptFile"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::showSavedNotes(QString line) {
    Q_UNUSED(line);
    requested(QStringLiteral("showSavedNotes"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::showSavedTags(QString line) {
    Q_UNUSED(line);
    requested(QStringLiteral("showSavedTags"));
    co_return;
}

QCoro::Task<> ChatCenterPageState::saveCompleteAiSession(bool saveAs) {
    Q_UNUSED(saveAs);
    requested(QStringLiteral("saveCompleteAiSession"));
    co_return;
}

void ChatCenterPageState::clearChatInput() { requested(QStringLiteral("clearChatInput")); }
void ChatCenterPageState::startNote() { requested(QStringLiteral("startNote")); }

// The chat input's listeners: the prediction, draft and change work hooks in here.
void ChatCenterPageState::handlePredictionFocusChange() {}
void ChatCenterPageState::handlePredictionSelectionChange() {}
void ChatCenterPageState::scheduleDraftAutosave() {}
void ChatCenterPageState::handleChatInputChanged() {}

// ==== Page.

ChatCenterPage::ChatCenterPage(ChatCenterPageArgs args, QWidget* parent, ChatCenterEnvironment environment)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("chat-center-page"));
    m_state = new ChatCenterPageState(this, std::move(environment));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ChatCenterView(*m_state, this);
    layout->addWidget(m_view);
    connect(m_state, &ChatCenterPageState::changed, this, &ChatCenterPage::refresh);
    m_state->initState();
    refresh();
}

ChatCenterPage::~ChatCenterPage() { m_state->dispose(); }

void ChatCenterPage::setArgs(ChatCenterPageArgs args) {
    m_args = std::move(args);
    refresh();
}

void ChatCenterPage::refresh() { m_view->refresh(m_args); }

}  // namespace vexa::app
