#pragma once

#include "app/kit/app_desktop.h"
#include "app/kit/periodic_timer.h"
#include "app/chat/chat_center_fields.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/providers/ai_window_service.h"
#include "app/writing/custom_word_service.h"
#include "app/workspace/excel_repository.h"
#include "app/writing/general_vocabulary_service.h"
#include "app/providers/my_ai_profile_store.h"
#include "app/workspace/prompt_file_service.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/share_profile_service.h"
#include "app/writing/spelling_service.h"
#include "app/workspace/symbolic_variable_store.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/providers/traffic/traffic_test_service.h"
#include "app/writing/vsmart_input_service.h"
#include "app/kit/window_presentation_service.h"
#include "platform/clock.h"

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

class ChatCenterPage;
class ChatCenterView;
class PredictionOverlayController;
class SmartTextEditingController;

// What the home shell hands the Chat Center, in its order.
struct ChatCenterPageArgs {
    QString userName;          // shown after "Name: "; pressing it runs onChooseProfile
    QString language;          // UI language name
    QString projectDirectory;  // empty: no project ("Not selected")
    std::function<void()> onChooseProfile;
    std::function<void(const QString& section)> onOpenHelp;  // the help entry passes "commands"
    bool communicationSchedulingEnabled = false;             // developer toggle TT3, owned by the shell
    std::function<void(bool enabled)> onCommunicationSchedulingChanged;
};

// What the Chat Center uses of the process. Empty fields take the real ones: the system
// clock, Qt timers, the module's installed channels and shell. Tests hand in a manual clock
// and timers so that nothing waits for real.
struct ChatCenterEnvironment {
    platform::Clock* clock = nullptr;
    PeriodicTimerFactory timerFactory{};
    engine::MethodChannel* browserChannel = AppDesktop::browser();
    engine::MethodChannel* windowChannel = AppDesktop::window();
    platform::Shell* shell = AppDesktop::shell();
};

// The service clients one Chat Center owns for its lifetime; none is shared with another
// screen (the general vocabulary excepted, which is process-wide). Each client that keeps
// project files reads the current project through its own home service.
struct ChatCenterServices {
    explicit ChatCenterServices(const ChatCenterEnvironment& environment, platform::Clock& clock);
    ChatCenterServices(const ChatCenterServices&) = delete;
    ChatCenterServices& operator=(const ChatCenterServices&) = delete;
    ~ChatCenterServices();

    // Made on first use: starting the screen must not touch the traffic workbook.
    TrafficTestService& trafficTestService();
    bool hasTrafficTestService() const { return m_trafficTest != nullptr; }
    void disposeTrafficTestService();

    WindowPresentationService windowPresentationService;
    ExcelRepository excelRepository;
    TrafficRepository trafficRepository;
    AiWindowService aiWindowService;
    AiProviderStore aiProviderStore;
    MyAiProfileStore myAiProfileStore;
    AiSessionDocumentService sessionDocumentService;
    ShareProfileService shareProfileService;
    ScheduledShareService scheduledShareService;
    SymbolicVariableStore symbolicVariableStore;
    PromptFileService promptFileService;
    SpellingService spellingService;
    VSmartInputService smartInputService;
    GeneralVocabularyService& generalVocabulary;
    CustomWordService customWordService;

private:
    platform::Clock* m_clock;
    std::unique_ptr<TrafficTestService> m_trafficTest;
};

// The timers of a Chat Center, all one-shot except the scheduled-message check. Each is
// cancelled when the screen is disposed.
enum class ChatCenterTimer {
    welcome,           // 5 s after start: the welcome hint goes
    schedule,          // every 20 s: the scheduled-message check
    firstScheduleRun,  // 1 s after start: the first scheduled-message check
    smartInput,        // Smart Input caret-check debounce
    spelling,          // spelling-scan debounce
    draft,             // draft-autosave debounce
};

// The live state of a Chat Center: its values, text controls, services and timers, and every
// operation of the screen. The home shell and the Hot Keys reach it through the shell's
// chat-center key. Lives exactly as long as its page; constructing it does no input or
// output, `initState` starts it and `dispose` ends it.
//
// Operations whose work belongs to a later piece of the screen are named hooks: they emit
// `operationRequested` with their name and change nothing yet.
class ChatCenterPageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kStatusLineLimit = 500;
    static constexpr std::chrono::milliseconds kWelcomeHintDuration{5000};
    static constexpr std::chrono::milliseconds kScheduleCheckInterval{20000};
    static constexpr std::chrono::milliseconds kFirstScheduleCheckDelay{1000};
    static inline const QString kNormalChat = QStringLiteral("Normal chat");
    static inline const QString kProbe = QStringLiteral("Probe");

    ChatCenterPageState(ChatCenterPage* page, ChatCenterEnvironment environment);
    ~ChatCenterPageState() override;

    // ---- Values, controls and services.
    ChatCenterFields& fields() { return m_fields; }
    const ChatCenterFields& fields() const { return m_fields; }
    ChatCenterServices& services() { return *m_services; }
    const ChatCenterPageArgs& args() const;
    platform::Clock& clock() const { return *m_clock; }
    bool mounted() const { return m_mounted; }

    // The chat input ("VexaAI Editor"); its focus and its always-shown scroll bar stand for
    // the input's focus node and scroll controller.
    SmartTextEditingController* chatInputController() const;
    QPlainTextEdit* chatInput() const;
    QScrollBar* chatInputScrollController() const;
    QLineEdit* chatNumberController() const;
    QLineEdit* chatTagController() const;
    // The response text of the current turn; never shown.
    QTextDocument* responseController() const { return m_response; }
    PredictionOverlayController* predictionOverlay() const { return m_predictionOverlay; }
    // The focused-word menu while one is shown.
    QWidget* focusedWordOverlay() const { return m_focusedWordOverlay; }
    void setFocusedWordOverlay(QWidget* overlay) { m_focusedWordOverlay = overlay; }
    // A fresh random (version 4) identifier, without braces.
    static QString uuid();

    // The first line of the chat input that is not blank, trimmed; "" when there is none.
    QString firstCommand() const;
    // The input's first line is a \Note command: the screen is a note editor.
    bool isNoteMode() const;
    bool smartInputEnabled() const { return m_fields.smartInputMode != VSmartInputMode::off; }
    bool timerActive(ChatCenterTimer timer) const;

    // ---- Lifecycle.
    void initState();
    void dispose();
    // Announces a change of the values; the page shows them anew.
    void rebuild();

    // ---- Timers: (re)starts a one-shot timer that runs `fire` after `delay` unless the screen
    // is gone by then; cancelTimer stops it.
    void startOneShot(ChatCenterTimer timer, std::chrono::milliseconds delay, std::function<void()> fire);
    void cancelTimer(ChatCenterTimer timer);

    // ---- Message bar and trace.
    // Hides the message bar when it shows a message (and only then rebuilds).
    void clearUserMessage();
    // Shows `text` in the message bar until cleared.
    void showUserMessage(const QString& text);
    std::optional<QString> userMessage() const { return m_fields.userMessage; }
    // Appends one trace line while the screen is shown, keeping the newest 500.
    void addStatusLine(const QString& line);
    // The status panel's Clear: the trace only (the compact results stay).
    void clearStatusLines();

    // ---- Controls of this screen.
    void setSmartInputMode(VSmartInputMode mode);
    void toggleReadingViewWritingAssist();
    void toggleChatQaSaving();
    void toggleCommunicationScheduling();
    // Every change of the Tag field becomes the current turn's tag.
    void handleChatTagChanged(const QString& text);

    // ---- Operations the home shell calls.
    QCoro::Task<> saveWorkingDraft();
    QCoro::Task<> loadAiProviders();
    QCoro::Task<> showShare(std::optional<QString> preparedMessage = std::nullopt);
    QCoro::Task<> showSchedules();
    QCoro::Task<> findFromHotKeys();
    // Selects the whole chat input and focuses it.
    void selectAllFromHotKeys();
    // Puts a non-empty selection of the chat input on the clipboard as plain text.
    QCoro::Task<> copyFromHotKeys();
    // Replaces the selection (or appends) with the clipboard's plain text, caret after it.
    QCoro::Task<> pasteFromHotKeys();
    void insertNewLineFromHotKeys();

    // ---- Hooks of the later pieces of the screen (each only announces itself for now).
    // Start-up loads.
    QCoro::Task<> loadLauncherSizingTrace();
    QCoro::Task<> loadPromptFiles();
    QCoro::Task<> loadMyWebPreference();
    QCoro::Task<> loadSmartInputPreference();
    QCoro::Task<> restoreWorkingDraft();
    QCoro::Task<> loadSavedSessionChoices();
    QCoro::Task<> checkScheduledShares();
    // Chat input listeners.
    void handlePredictionFocusChange();
    void handlePredictionSelectionChange();
    void scheduleDraftAutosave();
    void handleChatInputChanged();
    // Buttons and fields. `source` is "Normal chat" or "Probe".
    QCoro::Task<> sendChatToAi(QString source = kNormalChat);
    QCoro::Task<> findThread(QString text);
    QCoro::Task<> findTag(QString text);
    QCoro::Task<> saveDisplayedTag();
    QCoro::Task<> openAiSelection();
    QCoro::Task<> bringProviderToForeground(QString name);
    QCoro::Task<> selectProvider(QString name);
    QCoro::Task<> activateSpecialAi();
    QCoro::Task<> activateMyWeb();
    QCoro::Task<> showPrimarySecondaryAiInfo();
    QCoro::Task<> openSavedSessionChoice(QString value);
    QCoro::Task<> openMyAiWorkspace(int slot);
    QCoro::Task<> configureMyAiWorkspace(int slot);
    QCoro::Task<> showOtherApplicationsInfo();
    QCoro::Task<> showReadingView();
    QCoro::Task<> openPromptFile(int slot);
    void clearChatInput();
    QCoro::Task<> reviewChatInput();
    QCoro::Task<> startNewBridgeFile();
    QCoro::Task<> previousChat();
    QCoro::Task<> nextChat();
    void startNote();
    QCoro::Task<> showSavedNotes(QString line);
    QCoro::Task<> showSavedTags(QString line);
    QCoro::Task<> viewSavedAiSession();
    QCoro::Task<> save();
    QCoro::Task<> saveCompleteAiSession(bool saveAs = false);
    QCoro::Task<> showTraffic();
    QCoro::Task<> copyStatus();
    // The "More…" of the command row: Help at the commands topic.
    void openCommandsHelp();

signals:
    // The values changed; the page shows them anew.
    void changed();
    // A hook of a later piece of the screen ran, by its operation name.
    void operationRequested(const QString& name);

private:
    friend class ChatCenterPage;

    void requested(const QString& name) { emit operationRequested(name); }
    std::unique_ptr<PeriodicTimer>& timerSlot(ChatCenterTimer timer);
    std::unique_ptr<PeriodicTimer> makeTimer();
    void connectListeners();
    void disconnectListeners();
    void onChatInputTextChanged();

    ChatCenterPage* m_page;
    platform::Clock* m_clock;
    PeriodicTimerFactory m_timerFactory;
    ChatCenterFields m_fields;
    std::unique_ptr<ChatCenterServices> m_services;

    QPointer<SmartTextEditingController> m_chatInput;
    QPointer<QLineEdit> m_chatNumber;
    QPointer<QLineEdit> m_chatTag;
    QTextDocument* m_response;
    PredictionOverlayController* m_predictionOverlay;
    QPointer<QWidget> m_focusedWordOverlay;

    std::unique_ptr<PeriodicTimer> m_welcomeTimer;
    std::unique_ptr<PeriodicTimer> m_scheduleTimer;
    std::unique_ptr<PeriodicTimer> m_firstScheduleTimer;
    std::unique_ptr<PeriodicTimer> m_smartInputTimer;
    std::unique_ptr<PeriodicTimer> m_spellingTimer;
    std::unique_ptr<PeriodicTimer> m_draftTimer;

    QList<QMetaObject::Connection> m_listeners;
    bool m_started = false;
    bool m_mounted = false;
    bool m_disposed = false;
};

// The Chat Center screen (page 0 of the home shell): a vertically scrolling column of rows
// that shows its state and forwards input to it. Built once per Chat Center key; the shell's
// rebuilds hand it new values through setArgs.
class ChatCenterPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatCenterPage(ChatCenterPageArgs args, QWidget* parent = nullptr,
                            ChatCenterEnvironment environment = {});
    ~ChatCenterPage() override;

    const ChatCenterPageArgs& args() const { return m_args; }
    // The shell rebuilt: new values for the same page.
    void setArgs(ChatCenterPageArgs args);
    ChatCenterPageState* state() const { return m_state; }

private:
    friend class ChatCenterPageState;
    void refresh();

    ChatCenterPageArgs m_args;
    ChatCenterPageState* m_state;
    ChatCenterView* m_view;
};

}  // namespace vexa::app
