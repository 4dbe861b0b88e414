#include "tests/app/stress/shared_store_rows.h"

#include "app/chat/chat_center_context.h"
#include "app/chat/chat_center_page_state.h"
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
#include "app/communication/communication_center_page_state.h"
#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_recovery.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/periodic_timer.h"
#include "app/kit/service_error.h"
#include "app/kit/workbook_text.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/traffic/traffic_repository.h"
#include "app/workspace/ai_session_document_service.h"
#include "app/workspace/draft_saves.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/symbolic_variable_store.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/custom_word_service.h"
#include "app/writing/smart_text_editing_controller.h"
#include "app/writing/vsmart_input_service.h"
#include "office/regular_file.h"
#include "office/xlsx_workbook.h"
#include "platform/preference_store.h"
#include "platform/standard_folders.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/manual_timers.h"
#include "tests/support/small_disk.h"
#include "tests/support/traffic_calls.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>

#include <stdexcept>

namespace vexa::test {

using namespace vexa::app;

namespace {

// ---- Helpers every row uses ------------------------------------------------------------

// The preferences as the program keeps them: written as file work.
void preferencesAsInTheProgram() { AppPreferences::setFileWork(FileWork::OnWorkerThread); }

QString project() {
    return QDir::cleanPath(qEnvironmentVariable("HOME") + QStringLiteral("/Projects/Alpha"));
}
QString managed(const QString& name) { return project() + QStringLiteral("/VexaAI/") + name; }

QString padded(const QString& text, int padding) {
    return padding > 0 ? text + QLatin1Char(' ') + incompressibleText(padding, quint32(padding)) : text;
}

// "" when `write` went through, else what the user is told.
template <typename Write> QString outcome(Write write) {
    try {
        return write() ? QString() : kSaidNothing;
    } catch (const std::exception& error) {
        const QString text = serviceErrorText(error);
        return text.isEmpty() ? kSaidNothing : text;
    }
}

// n spelled in letters, for the stores that learn only words of letters.
QString letters(int n) {
    QString spelled;
    for (int i = 0; i < 3; ++i, n /= 26)
        spelled.prepend(QChar(u'a' + n % 26));
    return QStringLiteral("contract") + spelled;
}
std::optional<int> fromLetters(const QString& word) {
    const QString w = word.toLower();
    if (!w.startsWith(QLatin1String("contract")) || w.size() != 11)
        return std::nullopt;
    int n = 0;
    for (const QChar c : w.mid(8)) {
        if (c < u'a' || c > u'z')
            return std::nullopt;
        n = n * 26 + (c.unicode() - u'a');
    }
    return n;
}

std::optional<int> numberAfter(const QString& text, const QString& prefix) {
    if (!text.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const int n = text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

[[noreturn]] void torn(const QString& why) { throw std::runtime_error(why.toStdString()); }

// The workbook as an outside reader opens it; none when there is no file.
std::optional<office::Workbook> wholeWorkbook(const QString& path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        return office::Workbook::openFile(path);
    } catch (const std::exception& error) {
        torn(QStringLiteral("%1 does not open: %2").arg(path, serviceErrorText(error)));
    }
}

platform::PreferenceMap wholePreferences() {
    const QString path = platform::PreferenceStore::defaultFilePath();
    const platform::FileContent file = platform::readRegularFile(path, office::kMaxPackageSize);
    if (file.status == platform::FileContent::Status::Missing)
        return {};
    if (!file.ok())
        torn(QStringLiteral("%1 does not open: %2").arg(path, file.reason));
    bool complete = true;
    platform::PreferenceMap values = platform::PreferenceStore::parse(file.bytes, &complete);
    if (!complete)
        torn(QStringLiteral("%1 does not read whole").arg(path));
    return values;
}

// A writer made of one function: the stores whose instance keeps no view of its own.
class CallWriter : public StoreWriter {
public:
    explicit CallWriter(std::function<QString(int, int)> write) : m_write(std::move(write)) {}
    QString write(int n, int padding) override { return m_write(n, padding); }

private:
    std::function<QString(int, int)> m_write;
};
std::unique_ptr<StoreWriter> calls(std::function<QString(int, int)> write) {
    return std::make_unique<CallWriter>(std::move(write));
}

// ---- preferences ---------------------------------------------------------------------------

class PreferenceWriter : public StoreWriter {
public:
    QString write(int n, int padding) override {
        if (m_store.setString(QStringLiteral("k%1").arg(n), padded(QStringLiteral("v"), padding)))
            return {};
        if (auto told = m_store.takeWriteFailure())
            return *told;
        if (auto told = m_store.takeReadFailure())
            return *told;
        return kSaidNothing;
    }

private:
    platform::PreferenceStore m_store{platform::PreferenceStore::defaultFilePath()};
};

SharedStoreRow preferencesRow() {
    return {"preferences",
            false,
            [] { return platform::PreferenceStore::defaultFilePath(); },
            [] { return std::make_unique<PreferenceWriter>(); },
            [] {
                QSet<int> kept;
                for (const auto& [key, value] : wholePreferences())
                    if (const auto n = numberAfter(key, QStringLiteral("k")))
                        kept.insert(*n);
                return kept;
            },
            [](int n) {
                preferencesAsInTheProgram();
                AppPreferences::instance().setString(QStringLiteral("k%1").arg(n), QStringLiteral("v"));
                return std::shared_ptr<void>();
            }};
}

// ---- a Chat Center ---------------------------------------------------------------------------

void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

// Every runner call succeeds, as a browser that does what it is asked.
void succeed(const engine::MethodCall& call, engine::MethodResult& result) {
    engine::EncodableMap map{{QStringLiteral("success"), true},
                             {QStringLiteral("message"), "PASS"},
                             {QStringLiteral("logs"), engine::EncodableList{}}};
    if (call.method == QStringLiteral("activateProvider")) {
        map[QStringLiteral("windowHandle")] = std::int64_t{102};
        map[QStringLiteral("selectedTitle")] = "Contract";
    }
    result.success(map);
}

// The Chat Center as the program opens it: its page state over channels whose every call succeeds,
// its file work and the preferences' as the program does them, its clock and timers stepped by
// hand, the start's reads ended. The user's turns go through the page state as its widgets would
// drive it; between two of them the window waits for the file work they queued, as a user's next
// action comes later.
class ChatCenterWindow : public GuiWindow {
public:
    explicit ChatCenterWindow(const QDateTime& start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)))
        : m_clock(start) {
        preferencesAsInTheProgram();
        for (ScriptedRunner* runner : {&m_browser, &m_window})
            runner->answer = succeed;
        ChatCenterPageArgs args;
        args.userName = QStringLiteral("Ada");
        args.language = QStringLiteral("English");
        args.projectDirectory = project();
        ChatCenterEnvironment environment;
        environment.clock = &m_clock;
        environment.timerFactory = m_timers.factory();
        environment.browserChannel = &m_browser.app;
        environment.windowChannel = &m_window.app;
        environment.shell = nullptr;
        m_state = new ChatCenterPageState(m_host.get(), args, environment);
        m_state->initState();
        for (const QDeadlineTimer deadline(25000); !m_state->fields().drafts.draftRestored;) {
            if (deadline.hasExpired())
                throw std::runtime_error("the Chat Center did not read its draft");
            waitForQueuedFileWork(QDeadlineTimer(10));
            QCoreApplication::processEvents();
        }
    }
    ~ChatCenterWindow() override {
        m_host.reset();
        // What still waits for the clock (an answer's watch) ends now that its screen is gone.
        for (int i = 0;
             i < 1000 && (waitForQueuedFileWork(QDeadlineTimer(25000)), m_clock.pendingDelays() > 0); ++i) {
            QCoreApplication::processEvents();
            m_clock.advanceToNextDeadline();
        }
        QCoreApplication::processEvents();
    }

    ChatCenterPageState& state() { return *m_state; }
    platform::ManualClock& clock() { return m_clock; }

    // One turn of the event loop, the clock moved on to the next pause a step waits for.
    void turn() {
        QCoreApplication::processEvents();
        if (m_clock.pendingDelays() > 0)
            m_clock.advanceToNextDeadline();
    }
    void awaitWork() override { waitForQueuedFileWork(QDeadlineTimer(25000)); }
    void idle() override {
        QCoreApplication::processEvents();
        if (!m_clock.advanceToNextDeadline())
            m_clock.advance(std::chrono::seconds(1));
    }
    // The pause in typing that saves the draft: the autosave timer's tick.
    void pause() {
        for (const auto& timer : m_timers.made)
            if (timer->interval == ChatDraftsController::kDraftAutosaveDelay)
                timer->fire();
    }

private:
    ScriptedRunner m_browser{engine::kBrowserChannel};
    ScriptedRunner m_window{engine::kWindowChannel};
    platform::ManualClock m_clock;
    ManualTimers m_timers;
    std::unique_ptr<QWidget> m_host = std::make_unique<QWidget>();
    ChatCenterPageState* m_state = nullptr;
};

// ---- drafts --------------------------------------------------------------------------------

const QString kDraftKey = ChatDraftsController::kLatestRecoveryKey;

QString writeDraft(int n, int padding) {
    return outcome([&] {
        RecoveryStore::writeTextIfNewer(kDraftKey, padded(QStringLiteral("draft %1").arg(n), padding),
                                        std::nullopt, n);
        return true;  // false only says a newer draft stays, as it should
    });
}

// The change a draft under `key` holds: its text and its stamp name the same one.
QSet<int> keptDraft(const QString& key) {
    const std::optional<QString> text = RecoveryStore::readText(key);
    const std::optional<qint64> stamp = RecoveryStore::readStamp(key);
    if (!text && !stamp)
        return QSet<int>();
    const std::optional<int> n = text ? numberAfter(*text, QStringLiteral("draft ")) : std::nullopt;
    if (!n || !stamp || *stamp != *n)
        torn(QStringLiteral("the draft's text is \"%1\" and its stamp %2")
                 .arg(text.value_or(QStringLiteral("<none>")).left(20),
                      stamp ? QString::number(*stamp) : QStringLiteral("<none>")));
    return QSet<int>{*n};
}

// The chat input's draft: the user selects it all, types "draft <n>" key by key at time n (the
// draft's stamp), and pauses, which saves it.
class ChatDraftWindow final : public ChatCenterWindow {
public:
    // Its time is that of the stamps the row's changes carry.
    ChatDraftWindow() : ChatCenterWindow(QDateTime::fromMSecsSinceEpoch(1)) {}
    // Typing waits for nothing: the save goes on in the queue.
    void awaitWork() override {}
    std::vector<std::function<void()>> turns(int n) override {
        QPlainTextEdit* input = state().chatInput();
        std::vector<std::function<void()>> turns{[this, input, n] {
            clock().setNow(QDateTime::fromMSecsSinceEpoch(n));
            input->setFocus();
            press(input, Qt::Key_A, Qt::ControlModifier);
        }};
        for (const QChar c : QStringLiteral("draft %1").arg(n))
            turns.push_back([input, c] { press(input, Qt::Key_unknown, Qt::NoModifier, QString(c)); });
        turns.push_back([this] { pause(); });
        return turns;
    }
};

SharedStoreRow draftsRow() {
    return {"drafts",
            true,
            [] { return RecoveryStore::textFile(kDraftKey); },
            [] { return calls(writeDraft); },
            [] { return keptDraft(kDraftKey); },
            nullptr,
            [] { return std::make_shared<ChatDraftWindow>(); }};
}

// ---- the draft editor's draft --------------------------------------------------------------

// What a save of the editor's queued work writes for change n: its text, stamped n.
QString writeEditorDraft(int n, int padding) {
    return outcome([&] {
        DraftSaves saves;
        const DraftSaves::Asked asked = saves.ask();
        VDraftRecovery::Content content;
        content.text = padded(QStringLiteral("draft %1").arg(n), padding);
        content.caret = int(content.text.size());
        VDraftRecovery::writeDraft(content, n, asked.save, saves, platform::SystemClock::instance(),
                                   AppPreferences::instance());
        return true;  // a newer draft that stays is no failure
    });
}

// The draft editor as the program opens it, its file work and the preferences' on workers, its
// timers stepped by hand: a pause in typing is the save timer's tick.
class EditorWindow final : public GuiWindow {
public:
    EditorWindow() {
        preferencesAsInTheProgram();
        ReadingViewDialogEnvironment environment = ReadingViewDialogEnvironment::standard();
        environment.timers = m_timers.factory();
        environment.clock = &m_clock;
        m_dialog = std::make_unique<ReadingViewDialog>(
            ReadingViewDialogArgs{QString(), QStringLiteral("English"), false, std::nullopt}, nullptr,
            std::move(environment));
        m_dialog->resize(900, 700);
        m_dialog->show();
        m_dialog->textField()->setFocus();
        // The draft is read as file work; typing counts once it is back.
        VDraftRecovery& recovery = VDraftRecovery::of(m_dialog->state());
        for (const QDeadlineTimer deadline(25000); !recovery.recoveryReady() && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!recovery.recoveryReady())
            throw std::runtime_error("the draft editor did not read its draft");
    }

    // The saves it queued use its clock: they end before it goes.
    ~EditorWindow() override {
        m_dialog.reset();
        waitForQueuedFileWork(QDeadlineTimer(25000));
    }

    // Selects the whole draft, types "draft <n>" key by key, then pauses.
    std::vector<std::function<void()>> turns(int n) override {
        QWidget* field = m_dialog->textField();
        std::vector<std::function<void()>> turns{[this, field, n] {
            m_clock.setNow(QDateTime::fromMSecsSinceEpoch(n));
            press(field, Qt::Key_A, Qt::ControlModifier);
        }};
        for (const QChar c : QStringLiteral("draft %1").arg(n))
            turns.push_back([field, c] { press(field, Qt::Key_unknown, Qt::NoModifier, QString(c)); });
        turns.push_back([this] {
            for (const auto& timer : m_timers.made)
                if (timer->interval == VDraftRecovery::kSaveDelay)
                    timer->fire();
        });
        return turns;
    }

private:
    ManualTimers m_timers;
    // Its time is that of the stamps the row's changes carry.
    platform::ManualClock m_clock{QDateTime::fromMSecsSinceEpoch(1)};
    std::unique_ptr<ReadingViewDialog> m_dialog;
};

SharedStoreRow editorDraftRow() {
    return {"editor_draft",
            true,
            [] { return RecoveryStore::textFile(vdraft_recovery_keys::kLatest); },
            [] { return calls(writeEditorDraft); },
            [] { return keptDraft(vdraft_recovery_keys::kLatest); },
            nullptr,
            [] { return std::make_shared<EditorWindow>(); }};
}

// ---- provider memory and selection ---------------------------------------------------------

void recordProviderMemory(AiProviderStore& store, int n, int padding) {
    store.recordMemory(QStringLiteral("p%1").arg(n), QStringLiteral("auto"), QStringLiteral("chromium"),
                       QStringLiteral("0"), padded(QStringLiteral("Chat"), padding), QStringLiteral("0x1"));
}

// The Chat Center's services as its page makes them, over a browser channel whose every call succeeds.
struct ChatCenterServicesWindow {
    ChatCenterServicesWindow() : services(environment(), platform::SystemClock::instance()) {}
    ChatCenterEnvironment environment() {
        preferencesAsInTheProgram();
        browser.answer = succeed;
        ChatCenterEnvironment made;
        made.browserChannel = &browser.app;
        made.windowChannel = nullptr;
        made.shell = nullptr;
        return made;
    }
    ScriptedRunner browser{engine::kBrowserChannel};
    ChatCenterServices services;
};

// An activation of AI "p<n>" through the Chat Center's window service: the runner finds its tab, and
// the window it selected is remembered. The reply comes in a later turn of the event loop.
class ActivationWindow final : public GuiWindow {
public:
    static constexpr int kActivationTurns = 20;
    std::vector<std::function<void()>> turns(int n) override {
        std::vector<std::function<void()>> turns{[this, n] {
            m_activations.push_back(m_window.services.aiWindowService.activateExistingWindow(AiProvider{
                .name = QStringLiteral("p%1").arg(n), .url = QStringLiteral("https://p.example/")}));
        }};
        for (int i = 0; i < kActivationTurns; ++i)
            turns.push_back([] { QCoreApplication::processEvents(); });
        return turns;
    }
    ~ActivationWindow() override {
        for (const QDeadlineTimer deadline(25000); !std::all_of(m_activations.begin(), m_activations.end(),
                                                                [](const auto& t) { return t.isReady(); }) &&
                                                   !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

private:
    ChatCenterServicesWindow m_window;
    std::vector<QCoro::Task<AiWindowResult>> m_activations;
};

SharedStoreRow providersRow() {
    return {"providers",
            false,
            [] { return managed(AiProviderStore::kFileName); },
            [] {
                return calls([store = std::make_shared<AiProviderStore>()](int n, int padding) {
                    return outcome([&] {
                        recordProviderMemory(*store, n, padding);
                        return true;
                    });
                });
            },
            [] {
                // The file as another window reads it: this process's store would add the memory it
                // has queued or kept and not yet written.
                const std::optional<office::Workbook> book =
                    wholeWorkbook(managed(AiProviderStore::kFileName));
                const office::Sheet* sheet = book ? book->sheet(AiProviderStore::kMemorySheet) : nullptr;
                QSet<int> kept;
                if (!sheet)
                    return kept;
                for (const auto& row : sheet->rows())
                    if (const auto n = numberAfter(row.isEmpty() ? QString() : row.first().toText(),
                                                   QStringLiteral("p")))
                        kept.insert(*n);
                return kept;
            },
            nullptr,
            [] { return std::make_shared<ActivationWindow>(); }};
}

// ---- personal vocabulary -------------------------------------------------------------------

SharedStoreRow vocabularyRow() {
    return {"vocabulary",
            false,
            [] { return managed(CustomWordService::kFileName); },
            [] {
                return calls([words = std::make_shared<CustomWordService>()](int n, int) {
                    return outcome([&] {
                        if (words->add(project(), letters(n)))
                            return true;
                        // Told with the shared files' notices, once for a run of failures.
                        if (const QStringList told = platform::takeSharedFileNotices(); !told.isEmpty())
                            throw FileSystemError(told.join(u' '));
                        return false;
                    });
                });
            },
            [] {
                if (!wholeWorkbook(managed(CustomWordService::kFileName)))
                    return QSet<int>();
                QSet<int> kept;
                for (const QString& word : CustomWordService().specialWords(project()))
                    if (const auto n = fromLetters(word))
                        kept.insert(*n);
                return kept;
            },
            [](int n) {
                // "Add to dictionary" in the chat input's word menu, through the Chat Center's service.
                auto window = std::make_shared<ChatCenterServicesWindow>();
                window->services.customWordService.add(project(), letters(n));
                return std::shared_ptr<void>(window);
            }};
}

// ---- phrases -------------------------------------------------------------------------------

QString phrasesFile() {
    return platform::StandardFolders::localAppData() + QStringLiteral("/VexaAI/") +
           VSmartInputService::kFileName;
}
QString phrasePrompt(int n) { return QStringLiteral("Remember ") + letters(n); }

SharedStoreRow phrasesRow() {
    return {"phrases",
            false,
            phrasesFile,
            [] {
                // Phrases are words of letters, at most 600 characters: no padding.
                return calls([phrases = std::make_shared<VSmartInputService>()](int n, int) {
                    return outcome([&] {
                        phrases->learnPrompt(phrasePrompt(n), QStringLiteral("English"));
                        return true;
                    });
                });
            },
            [] {
                if (!wholeWorkbook(phrasesFile()))
                    return QSet<int>();
                QSet<int> kept;
                for (const PhraseFrequency& phrase : VSmartInputService().learnedPhrases())
                    if (const auto n = fromLetters(phrase.phrase.section(QLatin1Char(' '), 1)))
                        kept.insert(*n);
                return kept;
            },
            [](int n) {
                // A delivered prompt, learned by the Chat Center's Smart Input service, which the window
                // keeps.
                auto window = std::make_shared<ChatCenterServicesWindow>();
                window->services.smartInputService.learnPrompt(phrasePrompt(n), QStringLiteral("English"));
                return std::shared_ptr<void>(window);
            }};
}

// ---- a send: its Bridge turn and its traffic rows --------------------------------------------

// The user sends n letters to Claude: the send records the turn in the Bridge, delivers it through
// the runner and records the dispatch's traffic row of n prompt characters, each as the send does it.
class ChatSendWindow final : public ChatCenterWindow {
public:
    // Enough turns of the event loop for a whole send; those after its end do nothing.
    static constexpr int kSendTurns = 400;
    // Now: the traffic workbook is the week's.
    ChatSendWindow() : ChatCenterWindow(QDateTime::currentDateTime()) {}

    std::vector<std::function<void()>> turns(int n) override {
        std::vector<std::function<void()>> turns{[this, n] {
            state().fields().recipients.selectedProviderNames = {QStringLiteral("Claude")};
            state().fields().recipients.foregroundAiName = QStringLiteral("Claude");
            state().chatInput()->setPlainText(QString(n, u'x'));
        }};
        turns.push_back([this] { m_sends.push_back(state().sendChatToAi()); });
        for (int i = 0; i < kSendTurns; ++i)
            turns.push_back([this] {
                if (!m_sends.back().isReady())
                    turn();
            });
        return turns;
    }

private:
    std::vector<QCoro::Task<>> m_sends;
};

// ---- traffic -------------------------------------------------------------------------------

TrafficRecord trafficRecord(int n, int padding) {
    TrafficRecord record;
    record.dispatchedAt = QDateTime::currentDateTime();
    record.provider = QStringLiteral("ChatGPT");
    record.company = padded(QStringLiteral("OpenAI"), padding);
    record.promptCharacters = n;
    record.result = QStringLiteral("Delivered");
    return record;
}

SharedStoreRow trafficRow() {
    return {"traffic",
            false,
            [] { return TrafficRepository().file(); },
            [] {
                return calls([](int n, int padding) {
                    return outcome([&] {
                        traffic_calls::append(TrafficRepository(), trafficRecord(n, padding));
                        return true;
                    });
                });
            },
            [] {
                const std::optional<office::Workbook> book = wholeWorkbook(TrafficRepository().file());
                const office::Sheet* sheet = book ? book->sheet(QStringLiteral("Dispatch Traffic")) : nullptr;
                if (!sheet)
                    return QSet<int>();
                QSet<int> kept;
                const auto rows = sheet->rows();
                const auto headings = HeadingMap::fromRow(rows.value(0), HeadingMap::Match::Exact,
                                                          HeadingMap::Duplicates::LastWins);
                for (qsizetype i = 1; i < rows.size(); ++i)
                    kept.insert(headings.text(rows[i], QStringLiteral("Prompt Characters")).toInt());
                return kept;
            },
            nullptr,
            [] { return std::make_shared<ChatSendWindow>(); }};
}

// ---- Bridge --------------------------------------------------------------------------------

QList<ConversationTurn> bridgeTurns(int n, int padding) {
    return {ConversationTurn(padded(QStringLiteral("prompt %1").arg(n), padding), QStringLiteral("ChatGPT"),
                             QStringLiteral("response"), {.threadNumber = n})};
}

SharedStoreRow bridgeRow() {
    return {"bridge",
            false,
            [] { return managed(ExcelRepository::kFileName); },
            [] {
                return calls([](int n, int padding) {
                    return outcome([&] {
                        bridge_calls::saveSession(ExcelRepository(), {}, QStringLiteral("s%1").arg(n),
                                                  ExcelRepository::kSendToAiSource, bridgeTurns(n, padding));
                        return true;
                    });
                });
            },
            [] {
                if (!wholeWorkbook(managed(ExcelRepository::kFileName)))
                    return QSet<int>();
                QSet<int> kept;
                for (const SavedTurn& turn : ExcelRepository().readAll())
                    kept.insert(int(turn.threadNumber));
                return kept;
            },
            nullptr,
            [] { return std::make_shared<ChatSendWindow>(); }};
}

// ---- session index -------------------------------------------------------------------------

// Where the Chat Center keeps complete sessions and their index; the row's own documents go to a
// folder of their own, which no save moves in.
QString sessionIndexFolder() { return managed(QStringLiteral("SessionQ&A")); }

QString saveSession(int n, int padding) {
    return outcome([&] {
        AiSessionDocumentService().save(
            {}, sessionIndexFolder(), QStringLiteral("Chat %1").arg(n), n, QStringLiteral("ChatGPT"),
            project() + QStringLiteral("/Saved sessions/chat_%1.docx").arg(n),
            {ConversationTurn(padded(QStringLiteral("prompt"), padding), QStringLiteral("ChatGPT"),
                              QStringLiteral("response"))});
        return true;
    });
}

// A Chat Center without its page: the real controllers over real text controls, file work on
// workers as in the program.
class SessionWindow final : public ChatCenterContext {
public:
    explicit SessionWindow(const ChatCenterEnvironment& environment)
        : m_services(environment, platform::SystemClock::instance()) {}
    ~SessionWindow() {
        // The save's last step runs on this thread once its file work is done.
        for (const QDeadlineTimer deadline(25000); !saving.isReady() && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ChatCenterFields& fields() override { return values; }
    ChatCenterServices& services() override { return m_services; }
    platform::Clock& clock() const override { return platform::SystemClock::instance(); }
    const ChatCenterPageArgs& args() const override { return pageArgs; }
    SmartTextEditingController* chatInputController() const override { return input; }
    QLineEdit* chatNumberController() const override { return number; }
    QLineEdit* chatTagController() const override { return tag; }
    QTextDocument* responseController() const override { return response; }
    bool mounted() const override { return true; }
    bool disposed() const override { return false; }
    void rebuild() override {}
    void announce(const QString&) override {}
    std::unique_ptr<PeriodicTimer> makeTimer() override { return std::make_unique<QtPeriodicTimer>(); }
    void notice(const QString&, std::chrono::milliseconds) override {}
    ChatTraceController& traceController() const override { return made(m_trace); }
    ChatRecipientsController& recipientsController() const override { return made(m_recipients); }
    ChatConversationController& conversationController() const override { return made(m_conversation); }
    ChatDraftsController& draftsController() const override { return made(m_drafts); }
    ChatSendController& sendController() const override { return made(m_send); }
    ChatWritingController& writingController() const override { return made(m_writing); }
    ChatShareController& shareController() const override { return made(m_share); }
    ChatSpecialAiController& specialAiController() const override { return made(m_specialAi); }
    ChatCommandsController& commandsController() const override { return made(m_commands); }

    ChatCenterFields values;
    ChatCenterPageArgs pageArgs;
    QWidget host;
    SmartTextEditingController* input = new SmartTextEditingController(&host);
    QLineEdit* number = new QLineEdit(&host);
    QLineEdit* tag = new QLineEdit(&host);
    QTextDocument* response = new QTextDocument(&host);
    QCoro::Task<> saving;

private:
    template <typename Controller> Controller& made(std::unique_ptr<Controller>& slot) const {
        if (!slot)
            slot = std::make_unique<Controller>(const_cast<SessionWindow&>(*this));
        return *slot;
    }
    ChatCenterServices m_services;
    mutable std::unique_ptr<ChatTraceController> m_trace;
    mutable std::unique_ptr<ChatRecipientsController> m_recipients;
    mutable std::unique_ptr<ChatConversationController> m_conversation;
    mutable std::unique_ptr<ChatDraftsController> m_drafts;
    mutable std::unique_ptr<ChatSendController> m_send;
    mutable std::unique_ptr<ChatWritingController> m_writing;
    mutable std::unique_ptr<ChatShareController> m_share;
    mutable std::unique_ptr<ChatSpecialAiController> m_specialAi;
    mutable std::unique_ptr<ChatCommandsController> m_commands;
    mutable std::unique_ptr<ChatSessionsController> m_sessions;

public:
    ChatSessionsController& sessions() { return made(m_sessions); }
};

// "Save complete session" in a Chat Center whose ChatGPT session has a document remembered:
// the user confirms the AI, and the document and its index are written as file work.
std::shared_ptr<void> saveSessionFromChatCenter(int n) {
    // The window's preferences are written as file work too, as in the program.
    preferencesAsInTheProgram();
    ChatCenterEnvironment environment;
    environment.browserChannel = nullptr;
    environment.windowChannel = nullptr;
    environment.shell = nullptr;
    auto window = std::make_shared<SessionWindow>(environment);
    window->pageArgs.projectDirectory = project();
    window->values.recipients.currentProviderName = QStringLiteral("ChatGPT");
    window->values.conversation.turns = {
        ConversationTurn(QStringLiteral("prompt %1").arg(n), QStringLiteral("ChatGPT"),
                         QStringLiteral("response"), {.threadNumber = n, .chatTag = QString()})};
    window->values.conversation.currentTurnIndex = 0;
    window->input->setPlainText(QStringLiteral("prompt %1").arg(n));
    window->response->setPlainText(QStringLiteral("response"));
    AppPreferences::instance().setString(
        ChatSessionsController::saveTargetPreferenceKey(QStringLiteral("ChatGPT")),
        sessionIndexFolder() + QStringLiteral("/chat_%1.docx").arg(n));
    window->saving = window->sessions().saveCompleteAiSession();
    // The user confirms the AI; the chat's number shows in the step that then queues the file work.
    const QString confirm = ChatSessionsController::kConfirmDialog;
    for (const QDeadlineTimer deadline(25000);
         window->number->text().isEmpty() && !window->saving.isReady() && !deadline.hasExpired();) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == confirm && widget->isVisible())
                if (auto* saveAs = widget->findChild<QPushButton*>(confirm + QStringLiteral("-1")))
                    saveAs->click();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (window->saving.isReady() || window->values.conversation.sessionSaveMessage)
        throw std::runtime_error(
            window->values.conversation.sessionSaveMessage.value_or(QStringLiteral("no save was confirmed"))
                .toStdString());
    return window;
}

SharedStoreRow sessionIndexRow() {
    return {"session_index",
            false,
            [] { return sessionIndexFolder() + QStringLiteral("/ChatGPT_Bridge.xlsx"); },
            [] { return calls(saveSession); },
            [] {
                const std::optional<office::Workbook> book =
                    wholeWorkbook(sessionIndexFolder() + QStringLiteral("/ChatGPT_Bridge.xlsx"));
                const office::Sheet* sheet =
                    book ? book->sheet(AiSessionDocumentService::kIndexSheetName) : nullptr;
                QSet<int> kept;
                if (!sheet)
                    return kept;
                bool headings = false;
                for (const auto& row : sheet->rows()) {
                    const QString first = row.isEmpty() ? QString() : row.first().toText();
                    if (headings && !first.isEmpty())
                        kept.insert(first.toInt());
                    headings = headings || first == QLatin1String("Chat #");
                }
                return kept;
            },
            saveSessionFromChatCenter};
}

// ---- scheduled shares ----------------------------------------------------------------------

ScheduledShare share(int n, int padding) {
    return {.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')),
            .message = padded(QStringLiteral("reminder %1").arg(n), padding),
            .scheduledAt = QDateTime(QDate(2099, 1, 1), QTime(9, 0)),
            .repeat = QStringLiteral("Once"),
            .isActive = true,
            .isReminder = true};
}

// A window's Schedule dialog: the list as it loaded it, changed by this window, saved as changes.
class ScheduleWriter : public StoreWriter {
public:
    QString write(int n, int padding) override {
        QList<ScheduledShare> edited = m_loaded;
        edited.append(share(n, padding));
        const QString told = outcome([&] {
            m_service.saveChanges(m_loaded, edited);
            return true;
        });
        m_loaded = m_service.load();
        return told;
    }

private:
    ScheduledShareService m_service;
    QList<ScheduledShare> m_loaded = m_service.load();
};

// The user's answer in the Chat Center's Schedules dialog: the list as shown, with change n added.
QCoro::Task<std::optional<QList<ScheduledShare>>> addedInTheDialog(QList<ScheduledShare> shown, int n) {
    shown.append(share(n, 0));
    co_return shown;
}

// Both screens that change the schedules, as the program runs them (the preferences and their saves
// as file work): the Chat Center's Schedules dialog adds change n, and the Communication Center
// switches the first entry off.
std::shared_ptr<void> schedulesFromBothScreens(int n) {
    preferencesAsInTheProgram();
    ChatCenterEnvironment environment;
    environment.browserChannel = nullptr;
    environment.windowChannel = nullptr;
    environment.shell = nullptr;
    auto window = std::make_shared<SessionWindow>(environment);
    window->services().shareDialogs.schedules = [n](QWidget*, QList<ScheduledShare> shown, QString, QString) {
        return addedInTheDialog(std::move(shown), n);
    };
    window->saving = window->shareController().showSchedules();

    auto page = std::make_shared<CommunicationCenterPageState>(nullptr, platform::SystemClock::instance());
    page->load();
    if (!page->schedules().isEmpty())
        page->setActive(page->schedules().first(), false);
    return std::make_shared<
        std::pair<std::shared_ptr<SessionWindow>, std::shared_ptr<CommunicationCenterPageState>>>(window,
                                                                                                  page);
}

SharedStoreRow scheduledSharesRow() {
    return {"scheduled_shares",
            false,
            [] { return platform::PreferenceStore::defaultFilePath(); },
            [] { return std::make_unique<ScheduleWriter>(); },
            [] {
                QSet<int> kept;
                const platform::PreferenceMap values = wholePreferences();
                const auto records = values.find(ScheduledShareService::kRecordsKey);
                if (records == values.end())
                    return kept;
                const QStringList* list = std::get_if<QStringList>(&records->second);
                if (!list)
                    torn(QStringLiteral("the scheduled shares are not a list"));
                for (const QString& record : *list)
                    if (const auto entry = ScheduledShareService::decodeRecord(record))
                        kept.insert(entry->id.section(QLatin1Char('-'), 4).toInt());
                return kept;
            },
            schedulesFromBothScreens};
}

}  // namespace

// ---- symbolic variables --------------------------------------------------------------------

QString symbolicVariablesFile() {
    return QDir(platform::StandardFolders::documents())
        .filePath(QStringLiteral("VexaAI/") + SymbolicVariableStore::kFileName);
}

// A window's Files page: the list as it loaded it, changed by this window, saved whole.
class SymbolicVariableWriter : public StoreWriter {
public:
    QString write(int n, int padding) override {
        m_list.append({QStringLiteral("v%1").arg(n), padded(QStringLiteral("/p%1").arg(n), padding),
                       SymbolicVariable::kFile});
        return outcome([&] {
            m_store.writeAll(m_list);
            return true;
        });
    }

private:
    SymbolicVariableStore m_store;
    QList<SymbolicVariable> m_list = m_store.readAll();
};

SharedStoreRow symbolicVariablesRow() {
    return {"symbolic_variables",
            false,
            symbolicVariablesFile,
            [] { return std::make_unique<SymbolicVariableWriter>(); },
            [] {
                const SymbolicVariableStore::Contents contents = SymbolicVariableStore().inspect();
                if (!contents.problem.isEmpty())
                    torn(contents.problem);
                QSet<int> kept;
                for (const SymbolicVariable& variable : contents.variables)
                    if (const auto n = numberAfter(variable.name, QStringLiteral("v")))
                        kept.insert(*n);
                return kept;
            },
            nullptr};
}

const std::vector<SharedStoreRow>& sharedStoreRows() {
    static const std::vector<SharedStoreRow> rows{
        preferencesRow(),  draftsRow(),          editorDraftRow(),      providersRow(),
        vocabularyRow(),   phrasesRow(),         trafficRow(),          bridgeRow(),
        sessionIndexRow(), scheduledSharesRow(), symbolicVariablesRow()};
    return rows;
}

const SharedStoreRow* findSharedStoreRow(const QString& name) {
    for (const SharedStoreRow& row : sharedStoreRows())
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

void prepareSharedStoreHome() {
    if (VexaHomeService().loadHomePath() != project())
        VexaHomeService().setHomePath(project(), QStringLiteral("Alpha"));
}

}  // namespace vexa::test
