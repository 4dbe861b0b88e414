#include "app/chat/answer_comparison_action.h"
#include "app/chat/chat_answers_view.h"
#include "app/chat/chat_center_page.h"
#include "app/chat/chat_center_texts.h"
#include "app/chat/chat_center_view.h"
#include "app/kit/answer_texts.h"
#include "app/kit/app_language.h"
#include "app/kit/app_preferences.h"
#include "app/kit/file_work_queue.h"
#include "app/kit/preference_keys.h"
#include "app/providers/ai_provider_store.h"
#include "app/ui/vexa_theme.h"
#include "app/workspace/excel_repository.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/scheduled_share_service.h"
#include "app/workspace/vexa_home_service.h"
#include "app/writing/smart_text_editing_controller.h"
#include "platform/clock.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/support/bridge_calls.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::test::endTurn;
using vexa::test::spin;

namespace {

class ChatCenterPageTest : public ::testing::Test {
protected:
    // The preference store follows the temporary home of each test.
    ChatCenterPageTest() { AppPreferences::resetForTesting(); }
    ~ChatCenterPageTest() override { AppPreferences::resetForTesting(); }

    ChatCenterPageArgs args() {
        ChatCenterPageArgs a;
        a.userName = QStringLiteral("Ada");
        a.language = QStringLiteral("English");
        a.projectDirectory = home.path() + QStringLiteral("/Projects/Alpha");
        a.onChooseProfile = [this] { ++profileChoices; };
        a.onOpenHelp = [this](const QString& topic) { helpTopics << topic; };
        a.communicationSchedulingEnabled = false;
        a.onCommunicationSchedulingChanged = [this](bool v) { schedulingRequests << v; };
        return a;
    }
    ChatCenterEnvironment environment() { return vexa::test::offlinePageEnvironment(clock, timers); }
    std::unique_ptr<ChatCenterPage> make(ChatCenterPageArgs a) {
        auto page = std::make_unique<ChatCenterPage>(std::move(a), nullptr, environment());
        page->resize(1100, 900);
        spin();
        return page;
    }
    std::unique_ptr<ChatCenterPage> make() { return make(args()); }

    template <class T> static T* find(const ChatCenterPage& page, const char* name) {
        T* found = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The timer that was started with this interval (the test asserts there is one).
    vexa::test::ManualTimers::Slot& timer(std::chrono::milliseconds interval) {
        for (const auto& slot : timers.made)
            if (slot->interval == interval)
                return *slot;
        ADD_FAILURE() << "no timer of " << interval.count() << " ms";
        static vexa::test::ManualTimers::Slot none;
        return none;
    }
    static QString placeholder(const ChatCenterPage& page) {
        return page.state()->chatInput()->placeholderText();
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
    int profileChoices = 0;
    QStringList helpTopics;
    QList<bool> schedulingRequests;
};

TEST_F(ChatCenterPageTest, StartsWithTheInitialValuesAndControls) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    const ChatCenterFields& f = s->fields();
    ASSERT_EQ(f.conversation.turns.size(), 1);
    EXPECT_EQ(f.conversation.turns[0].threadNumber, 1);
    EXPECT_EQ(f.conversation.turns[0].chatTag, QStringLiteral("Use VexaAI"));
    EXPECT_TRUE(f.conversation.turns[0].isEmpty());
    EXPECT_EQ(f.conversation.currentTurnIndex, 0);
    EXPECT_EQ(s->chatNumberController()->text(), QStringLiteral("1"));
    EXPECT_EQ(s->chatTagController()->text(), QStringLiteral("Use VexaAI"));
    EXPECT_TRUE(s->chatInput()->toPlainText().isEmpty());
    EXPECT_EQ(f.recipients.primaryProviders, AiProvider::builtInProviders());
    ASSERT_EQ(f.recipients.myAiProfiles.size(), 4);
    EXPECT_EQ(f.recipients.myAiProfiles[3], MyAiProfile::emptySlot(4));
    EXPECT_EQ(f.writing.smartInputMode, VSmartInputMode::generalPersonal);
    EXPECT_TRUE(s->smartInputEnabled());
    EXPECT_TRUE(f.flags.showWelcomeHint);
    EXPECT_FALSE(f.trace.userMessage);
    EXPECT_FALSE(s->isNoteMode());
    EXPECT_FALSE(s->services().hasTrafficTestService()) << "made at its first use only";

    EXPECT_EQ(placeholder(*page), ChatCenterView::kWelcomeText);
    EXPECT_TRUE(placeholder(*page).startsWith(
        QStringLiteral("Welcome to VexaAI, your AI Collaboration Center.\n\n")));
    EXPECT_EQ(s->chatInput()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(find<QPushButton>(*page, "chat-center-name")->text(), QStringLiteral("Name: Ada"));
    EXPECT_TRUE(find<QWidget>(*page, "chat-center-message-bar")->isHidden());
    EXPECT_TRUE(find<QWidget>(*page, "chat-center-saving-row")->isHidden());
    auto* trace = find<QPlainTextEdit>(*page, "chat-center-trace");
    EXPECT_TRUE(trace->toPlainText().isEmpty());
    EXPECT_EQ(trace->placeholderText(), QStringLiteral("No activity yet."));
    EXPECT_TRUE(find<QToolButton>(*page, "smart-input-general-personal")->isChecked());
    EXPECT_FALSE(find<QLabel>(*page, "chat-center-smart-input-guidance")->isHidden());
    EXPECT_FALSE(find<QLabel>(*page, "chat-center-speller-warning")->isHidden())
        << "no spell checker answers the offline page";
}

TEST_F(ChatCenterPageTest, TimersRunOnTheInjectedTimersAndStopWithTheScreen) {
    // A reminder due every minute: each check that runs shows it once.
    ScheduledShareService().saveAll({ScheduledShare{QStringLiteral("r"), QStringLiteral("Stretch"),
                                                    clock.now(), QStringLiteral("Every 1 Minutes"), true}});
    auto page = make();
    int checks = 0;
    const auto answerAMinuteLater = [&] {
        spin(3);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == ChatShareController::kDueDialogKey && widget->isVisible()) {
                widget->findChild<QPushButton*>(ChatShareController::kReceivedKey)->click();
                ++checks;
            }
        spin(3);
        clock.advance(1min);
    };

    // The first check comes once after a second, then every 20 s.
    auto& first = timer(1000ms);
    auto& periodic = timer(20000ms);
    first.fire();
    answerAMinuteLater();
    first.fire();
    answerAMinuteLater();
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(first.active);
    periodic.fire();
    answerAMinuteLater();
    periodic.fire();
    answerAMinuteLater();
    EXPECT_EQ(checks, 3);
    EXPECT_TRUE(periodic.active);

    // The welcome hint goes after five seconds and does not come back.
    auto& welcome = timer(5000ms);
    welcome.fire();
    EXPECT_FALSE(page->state()->fields().flags.showWelcomeHint);
    endTurn(*page);
    EXPECT_TRUE(placeholder(*page).isEmpty());
    EXPECT_FALSE(welcome.active);
    page->state()->chatInput()->setPlainText(QStringLiteral("x"));
    page->state()->chatInput()->clear();
    endTurn(*page);
    EXPECT_TRUE(placeholder(*page).isEmpty());

    // Debounce timers of the screen are cancelled with it too.
    int debounced = 0;
    page->state()->startOneShot(ChatCenterTimer::draft, 180ms, [&] { ++debounced; });
    auto& draft = timer(180ms);
    EXPECT_TRUE(draft.active);

    page.reset();
    for (const auto& slot : timers.made)
        EXPECT_FALSE(slot->active) << slot->interval.count() << " ms";
    timers.elapse();
    EXPECT_EQ(debounced, 0);
}

TEST_F(ChatCenterPageTest, StartingRunsTheLoadsWithoutHooks) {
    QWidget host;
    ChatCenterPageState state(&host, args(), environment());
    QStringList operations;
    QObject::connect(&state, &ChatCenterPageState::operationRequested,
                     [&](const QString& name) { operations << name; });
    AppPreferences::instance().setString(preference_keys::kLauncherSizingTrace,
                                         QStringLiteral("Launcher sizing | bar 1500 x 82"));
    state.initState();
    state.initState();
    EXPECT_EQ(operations, QStringList{});
    ASSERT_FALSE(state.fields().trace.statusLines.isEmpty());
    EXPECT_TRUE(state.fields().trace.statusLines.first().endsWith(
        QStringLiteral(" | Launcher sizing | bar 1500 x 82")))
        << "the launcher's sizing line comes first, as stored";
    EXPECT_FALSE(state.fields().recipients.selectedProviderNames.isEmpty()) << "the providers load at start";
    state.dispose();
}

TEST_F(ChatCenterPageTest, OperationsTheControlsDoNotReachAnnounceThemselves) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    QSignalSpy requested(s, &ChatCenterPageState::operationRequested);
    const struct {
        const char* operation;
        std::function<void()> run;
    } cases[] = {
        {"showSchedules", [s] { startWithoutWaiting(s->showSchedules()); }},
        {"showShare", [s] { startWithoutWaiting(s->showShare(QStringLiteral("prepared"))); }},
    };
    for (const auto& c : cases) {
        requested.clear();
        c.run();
        ASSERT_EQ(requested.count(), 1) << c.operation;
        EXPECT_EQ(requested[0][0].toString(), QString::fromLatin1(c.operation));
    }
}

TEST_F(ChatCenterPageTest, EachTimerNameReachesItsOwnTimer) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    const ChatCenterTimer all[] = {ChatCenterTimer::welcome,          ChatCenterTimer::schedule,
                                   ChatCenterTimer::firstScheduleRun, ChatCenterTimer::smartInput,
                                   ChatCenterTimer::spelling,         ChatCenterTimer::draft};
    for (ChatCenterTimer timer : all)
        s->cancelTimer(timer);
    for (ChatCenterTimer started : all) {
        int fired = 0;
        s->startOneShot(started, 42ms, [&] { ++fired; });
        for (ChatCenterTimer timer : all)
            EXPECT_EQ(s->timerActive(timer), timer == started) << int(started) << " " << int(timer);
        timers.elapse();
        EXPECT_EQ(fired, 1) << int(started);
        EXPECT_FALSE(s->timerActive(started)) << int(started);
    }
}

TEST_F(ChatCenterPageTest, FirstChangeOfTheInputEndsTheWelcomeHint) {
    auto page = make();
    auto& welcome = timer(5000ms);
    QTest::keyClicks(page->state()->chatInput(), QStringLiteral("hi"));
    EXPECT_FALSE(page->state()->fields().flags.showWelcomeHint);
    EXPECT_FALSE(welcome.active) << "its timer is cancelled";
    page->state()->chatInput()->clear();
    endTurn(*page);
    EXPECT_TRUE(placeholder(*page).isEmpty());
}

TEST_F(ChatCenterPageTest, FirstCommandDecidesNoteMode) {
    auto page = make();
    const struct {
        const char* text;
        const char* first;
        bool note;
    } cases[] = {
        {"", "", false},
        {"   \n\t\n", "", false},
        {"\\Note my idea", "\\Note my idea", true},
        {"\n  \\note  \nmore", "\\note", true},
        {"\r\n\\NOTE\tx", "\\NOTE\tx", true},
        {"\\Notes", "\\Notes", false},
        {"hello\n\\Note x", "hello", false},
        {"\\Show", "\\Show", false},
    };
    for (const auto& c : cases) {
        page->state()->chatInput()->setPlainText(QString::fromUtf8(c.text));
        EXPECT_EQ(page->state()->firstCommand(), QString::fromUtf8(c.first)) << c.text;
        EXPECT_EQ(page->state()->isNoteMode(), c.note) << c.text;
    }
}

TEST_F(ChatCenterPageTest, NoteModeChangesWhatTheScreenShows) {
    auto page = make();
    page->show();
    const struct {
        const char* name;
        bool visibleInNoteMode;
    } shown[] = {
        {"aligned-select-ai", false},  {"share-now-button", false},      {"chat-center-new-line", false},
        {"chat-center-review", false}, {"send-to-ai-button", false},     {"chat-center-note-editor", true},
        {"save-note-to-excel", true},  {"chat-center-saving-row", true},
    };
    const char* disabledInNoteMode[] = {"special-ai-button-chip", "my-web-button-chip", "session-qa-selector",
                                        "my-ai-profile-1", "my-ai-profile-4-configure"};

    for (bool note : {false, true, false}) {
        page->state()->chatInput()->setPlainText(note ? QStringLiteral("\\Note remember this")
                                                      : QStringLiteral("Hi"));
        endTurn(*page);
        for (const auto& c : shown)
            EXPECT_EQ(find<QWidget>(*page, c.name)->isVisible(), note == c.visibleInNoteMode)
                << c.name << note;
        for (const char* name : disabledInNoteMode)
            EXPECT_EQ(find<QWidget>(*page, name)->isEnabled(), !note) << name << note;
    }
    page->state()->chatInput()->setPlainText(QStringLiteral("\\Note"));
    endTurn(*page);
    EXPECT_EQ(placeholder(*page), ChatCenterView::kNoteHint);
    EXPECT_EQ(placeholder(*page), QStringLiteral("Everything after \\Note is stored as your private note."));
}

TEST_F(ChatCenterPageTest, SendToAiIsDisabledWhileMyWebIsActive) {
    auto page = make();
    auto* send = find<QPushButton>(*page, "send-to-ai-button");
    for (bool myWeb : {true, false}) {
        page->state()->fields().recipients.myWebActive = myWeb;
        page->state()->rebuild();
        endTurn(*page);
        EXPECT_EQ(send->isEnabled(), !myWeb);
        EXPECT_EQ(send->toolTip(),
                  myWeb ? QStringLiteral("Select an AI application to enable “Send to AI”.")
                        : QStringLiteral("Send the Vwrite text to the selected AI applications."));
        EXPECT_EQ(find<QRadioButton>(*page, "my-web-button-radio")->isChecked(), myWeb);
    }
}

TEST_F(ChatCenterPageTest, TitleRowShowsTheProjectAndClearFollowsTheInput) {
    const struct {
        QString project;
        QString shown;
        QString tooltip;
    } cases[] = {
        {QString(), QStringLiteral("Proj Dir: Not selected"), QStringLiteral("Not selected")},
        {QStringLiteral("/home/ada/Projects/Alpha"), QStringLiteral("Proj Dir: /home/ada/Projects/Alpha"),
         QStringLiteral("/home/ada/Projects/Alpha")},
    };
    for (const auto& c : cases) {
        ChatCenterPageArgs a = args();
        a.projectDirectory = c.project;
        auto page = make(a);
        auto* project = find<QLabel>(*page, "chat-center-project");
        EXPECT_EQ(project->text(), c.shown);
        EXPECT_EQ(project->toolTip(), c.tooltip);
    }

    auto page = make();
    auto* clear = find<QPushButton>(*page, "chat-center-clear");
    EXPECT_FALSE(clear->isEnabled());
    page->state()->chatInput()->setPlainText(QStringLiteral(" "));
    endTurn(*page);
    EXPECT_TRUE(clear->isEnabled()) << "any text, blank included";
    page->state()->chatInput()->clear();
    endTurn(*page);
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(ChatCenterPageTest, InputGrowsFromTenToTwentyLines) {
    auto page = make();
    QPlainTextEdit* input = page->state()->chatInput();
    const auto heightFor = [&](int lines) {
        input->setPlainText(QStringLiteral("x\n").repeated(lines - 1) + QStringLiteral("x"));
        endTurn(*page);
        return input->height();
    };
    const int ten = heightFor(1);
    EXPECT_EQ(heightFor(10), ten);
    EXPECT_GT(heightFor(15), ten);
    EXPECT_GT(heightFor(20), heightFor(15));
    EXPECT_EQ(heightFor(40), heightFor(20)) << "then it scrolls";
    EXPECT_EQ(heightFor(3), ten);
}

TEST_F(ChatCenterPageTest, TraceKeepsTheNewestLinesAndClearEmptiesItAtOnce) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    // Line 10 has breaks in it: it takes three lines of the panel (as "runner c" below takes two).
    for (int i = 1; i <= 502; ++i)
        s->addStatusLine(i == 10 ? QStringLiteral("line 10\nits second line\r\nand third")
                                 : QStringLiteral("line %1").arg(i));
    ASSERT_EQ(s->fields().trace.statusLines.size(), 500);
    EXPECT_EQ(s->fields().trace.statusLines.first(), QStringLiteral("2026-01-05T09:00:00.000 | line 3"));
    endTurn(*page);
    auto* trace = find<QPlainTextEdit>(*page, "chat-center-trace");
    EXPECT_TRUE(
        trace->toPlainText().endsWith(QStringLiteral("line 501\n2026-01-05T09:00:00.000 | line 502")));
    // Once full, the panel ends with the trace as lines come in, several at once or one equal to
    // a line already shown; what the trace let go of leaves the panel a hundred lines at a time.
    const auto shown = [trace] { return trace->toPlainText().split(u'\n'); };
    // The trace as the panel shows it: a line break of any kind starts a line there.
    const auto traceText = [s] {
        return s->fields().trace.statusLines.join(u'\n').replace(QStringLiteral("\r\n"),
                                                                 QStringLiteral("\n"));
    };
    const auto endsWithTheTrace = [&] { return trace->toPlainText().endsWith(u'\n' + traceText()); };
    s->traceController().addRunnerLines(
        {QStringLiteral("runner a"), QStringLiteral("runner b"), s->fields().trace.statusLines.last()});
    endTurn(*page);
    EXPECT_TRUE(endsWithTheTrace());
    EXPECT_EQ(shown().size(), 502 + 3);
    s->traceController().addRunnerLines({QStringLiteral("runner c\nits second line")});
    for (int i = 1; i <= 95; ++i) {
        s->addStatusLine(QStringLiteral("more %1").arg(i));
        endTurn(*page);
    }
    EXPECT_TRUE(endsWithTheTrace());
    EXPECT_EQ(shown().size(), 502 + 3 + 2 + 95) << "99 lines let go of, still above the trace";
    s->addStatusLine(QStringLiteral("the hundredth let go"));
    endTurn(*page);
    EXPECT_EQ(trace->toPlainText(), traceText());
    EXPECT_EQ(trace->verticalScrollBar()->value(), trace->verticalScrollBar()->maximum())
        << "the newest in view";

    s->fields().trace.compactSendResults << QStringLiteral("ChatGPT: delivered");
    find<QPushButton>(*page, "chat-center-status-clear")->click();
    EXPECT_TRUE(s->fields().trace.statusLines.isEmpty());
    endTurn(*page);
    EXPECT_TRUE(trace->toPlainText().isEmpty());
    EXPECT_EQ(s->fields().trace.compactSendResults.size(), 1) << "the compact results stay";

    page.reset();
}

// A send's steps bring trace lines in bursts, one refresh after another: the panel takes the first
// lines at once, then what came meanwhile once a frame, and everything as soon as the send ends.
TEST_F(ChatCenterPageTest, DuringASendTheTraceTakesItsLinesOnceAFrameAndAllOfThemAtTheEnd) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    auto* trace = find<QPlainTextEdit>(*page, "chat-center-trace");
    const auto shows = [trace](const char* line) {
        return trace->toPlainText().endsWith(QLatin1String(line));
    };
    const auto step = [&](const char* line) {
        s->addStatusLine(QString::fromLatin1(line));
        endTurn(*page);
    };

    s->fields().flags.isSending = true;
    step("Dispatch | START 1/2");
    EXPECT_TRUE(shows("Dispatch | START 1/2")) << "the first lines of a send show at once";
    auto& frame = timer(ChatCenterView::kTraceFrame);
    EXPECT_TRUE(frame.active);
    step("Locate/Activate | PASS");
    step("Paste/Submit | PASS");
    EXPECT_TRUE(shows("Dispatch | START 1/2")) << "held for the next frame";
    frame.fire();
    EXPECT_TRUE(shows("Locate/Activate | PASS\n2026-01-05T09:00:00.000 | Paste/Submit | PASS"));
    frame.fire();
    EXPECT_FALSE(frame.active) << "a frame with nothing new ends the pacing";

    step("Dispatch | START 2/2");
    EXPECT_TRUE(shows("Dispatch | START 2/2")) << "after a pause, lines show at once again";
    step("Result | Ready");
    EXPECT_FALSE(shows("Result | Ready"));
    s->fields().flags.isSending = false;
    s->rebuild();
    endTurn(*page);
    EXPECT_TRUE(shows("Result | Ready")) << "the send's end shows every line";
    EXPECT_FALSE(frame.active);
    EXPECT_EQ(trace->toPlainText().count(u'\n') + 1, s->fields().trace.statusLines.size());

    // Outside a send each refresh shows its lines.
    step("Traffic | Delivered");
    EXPECT_TRUE(shows("Traffic | Delivered"));
}

TEST_F(ChatCenterPageTest, MessageBarRebuildsOnlyWhenAMessageGoes) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    QSignalSpy changed(s, &ChatCenterPageState::changed);
    s->clearUserMessage();
    EXPECT_EQ(changed.count(), 0) << "nothing shown: no rebuild";

    s->showUserMessage(QStringLiteral("No ongoing ChatGPT session found."));
    endTurn(*page);
    auto* bar = find<QWidget>(*page, "chat-center-message-bar");
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(find<QLabel>(*page, "chat-center-message")->text(),
              QStringLiteral("No ongoing ChatGPT session found."));
    auto* close = find<QToolButton>(*page, "chat-center-message-close");
    EXPECT_EQ(close->toolTip(), QStringLiteral("Dismiss message"));
    close->click();
    EXPECT_FALSE(s->userMessage());
    endTurn(*page);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(changed.count(), 2);
}

// A burst of changes in one turn of the event loop (a send's trace lines, a message replaced, a
// new project from the shell) is shown by one refresh at the end of the turn, with the latest
// values. What the user types is never behind: the input's text and caret follow each key.
TEST_F(ChatCenterPageTest, ChangesOfOneTurnShowInOneRefreshWithTheLatestValues) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    QSignalSpy refreshed(page.get(), &ChatCenterPage::refreshed);
    QSignalSpy changed(s, &ChatCenterPageState::changed);
    for (int i = 1; i <= 5; ++i)
        s->addStatusLine(QStringLiteral("AI %1 | Delivered").arg(i));
    s->showUserMessage(QStringLiteral("first"));
    s->showUserMessage(QStringLiteral("second"));
    s->fields().recipients.myWebActive = true;
    s->rebuild();
    ChatCenterPageArgs a = page->args();
    a.projectDirectory = QStringLiteral("/home/ada/Projects/Beta");
    page->setArgs(a);
    QTest::keyClicks(s->chatInput(), QStringLiteral("hi"));
    EXPECT_GE(changed.count(), 8);
    EXPECT_EQ(s->chatInput()->toPlainText(), QStringLiteral("hi"));
    EXPECT_EQ(s->chatInput()->textCursor().position(), 2);
    EXPECT_TRUE(page->refreshPending());
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_TRUE(find<QWidget>(*page, "chat-center-message-bar")->isHidden()) << "not yet shown";

    endTurn(*page);
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_FALSE(page->refreshPending());
    EXPECT_FALSE(find<QWidget>(*page, "chat-center-message-bar")->isHidden());
    EXPECT_EQ(find<QLabel>(*page, "chat-center-message")->text(), QStringLiteral("second"));
    EXPECT_TRUE(find<QPlainTextEdit>(*page, "chat-center-trace")
                    ->toPlainText()
                    .endsWith(QStringLiteral("AI 5 | Delivered")));
    EXPECT_FALSE(find<QPushButton>(*page, "send-to-ai-button")->isEnabled());
    EXPECT_EQ(find<QLabel>(*page, "chat-center-project")->toolTip(),
              QStringLiteral("/home/ada/Projects/Beta"));
    EXPECT_TRUE(find<QPushButton>(*page, "chat-center-clear")->isEnabled());
    spin();
    EXPECT_EQ(refreshed.count(), 1) << "nothing changed since";

    // A page that goes while its refresh is still queued takes the refresh with it.
    s->addStatusLine(QStringLiteral("last"));
    ASSERT_TRUE(page->refreshPending());
    page.reset();
    spin();
}

TEST_F(ChatCenterPageTest, DeveloperTogglesShowWhatTheyStandFor) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    auto* tt1 = find<QToolButton>(*page, "chat-center-tt1");
    auto* tt2 = find<QToolButton>(*page, "chat-center-tt2");
    auto* tt3 = find<QToolButton>(*page, "chat-center-scheduling");
    tt1->click();
    EXPECT_TRUE(s->fields().flags.readingViewWritingAssist);
    endTurn(*page);
    EXPECT_TRUE(tt1->isChecked());
    tt2->click();
    EXPECT_TRUE(s->fields().flags.chatQaSavingEnabled);
    endTurn(*page);
    EXPECT_FALSE(find<QWidget>(*page, "chat-center-saving-row")->isHidden()) << "TT2 shows session saving";
    EXPECT_FALSE(find<QWidget>(*page, "save-complete-ai-session")->isHidden());
    tt1->click();
    EXPECT_FALSE(s->fields().flags.readingViewWritingAssist);

    // TT3 belongs to the shell: it asks for the inverse and shows the shell's value.
    tt3->click();
    EXPECT_EQ(schedulingRequests, QList<bool>{true});
    EXPECT_FALSE(tt3->isChecked());
    ChatCenterPageArgs a = page->args();
    a.communicationSchedulingEnabled = true;
    page->setArgs(a);
    endTurn(*page);
    EXPECT_TRUE(tt3->isChecked());
    tt3->click();
    EXPECT_EQ(schedulingRequests, (QList<bool>{true, false}));
}

// A judge's verdict shows beside the answers it judged, named as a verdict and with the AIs'
// names put back; "Judge in..." readies a packet for another judge that names none of them.
// VEXA_GRAB_DIR: where to save what the Answers view looks like (White, English and Arabic).
TEST_F(ChatCenterPageTest, AVerdictShowsWithTheNamesBackAndAnotherJudgeIsReadiedBlind) {
    for (const QString& language : {QStringLiteral("English"), QString::fromUtf8("العربية")}) {
        ChatCenterPageArgs a = args();
        a.language = language;
        auto page = make(a);
        applyVexaTheme(page.get(), vexaThemeFor(QStringLiteral("White")));
        page->resize(1280, 800);
        page->show();
        const QDateTime at(QDate(2026, 5, 4), QTime(17, 5));
        const auto kept = [&](const char* ai, const QString& text, const QString& map = {}) {
            return TurnAnswer{.threadNumber = 5,
                              .savedAt = at,
                              .tag = QStringLiteral("Plan"),
                              .provider = QString::fromLatin1(ai),
                              .text = text,
                              .startedAt = at,
                              .endedAt = at.addSecs(12),
                              .readAt = at.addSecs(13),
                              .judgeMap = map};
        };
        page->state()->answersController().showTurn(
            5, {kept("ChatGPT", QStringLiteral("Use a queue; see https://doc.qt.io/.")),
                kept("Gemini", QString::fromUtf8("استخدم طابورًا للرسائل.")),
                kept("Claude", QStringLiteral("Answer B is correct and complete; Answer A misses the lock."),
                     QStringLiteral("A = ChatGPT; B = Gemini"))});
        endTurn(*page);
        auto* judge = find<QPushButton>(*page, "answers-judge-in");
        auto* exporting = find<QPushButton>(*page, "answers-export-comparison");
        EXPECT_EQ(judge->text(), answer_texts::judgeInName(language));
        EXPECT_EQ(exporting->text(), chat_center_texts::exportComparisonName(language));
        QStringList labels;
        for (const QLabel* label : page->findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(
            labels.contains(chat_center_texts::verdictWord(language) + QStringLiteral(" \u2014 Claude")));
        bool namesBack = false;
        for (const QPlainTextEdit* text : page->findChildren<QPlainTextEdit*>())
            namesBack =
                namesBack || text->toPlainText() ==
                                 QStringLiteral("Gemini is correct and complete; ChatGPT misses the lock.");
        EXPECT_TRUE(namesBack);
        if (qEnvironmentVariableIsSet("VEXA_GRAB_DIR")) {
            spin();  // the new columns are laid out
            find<QScrollArea>(*page, "chat-center-scroll")->ensureWidgetVisible(judge, 0, 500);
            spin();
            page->grab().save(
                QDir(qEnvironmentVariable("VEXA_GRAB_DIR"))
                    .filePath(QStringLiteral("verdict-%1.png").arg(language == u"English" ? "en" : "ar")));
        }

        judge->click();
        endTurn(*page);
        auto* menu = judge->findChild<QMenu*>(QStringLiteral("judge-in-menu"));
        ASSERT_NE(menu, nullptr);
        // Claude judged; another AI of the menu is asked now.
        QAction* other = nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName().startsWith(QStringLiteral("judge-in-")) && action->text() != u"Claude")
                other = action;
        ASSERT_NE(other, nullptr);
        other->trigger();
        endTurn(*page);
        const QString packet = page->state()->chatInputController()->text();
        EXPECT_TRUE(packet.contains(QStringLiteral("2 of 2 AIs answered."))) << packet.toStdString();
        for (const QString& name :
             {QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Claude"), other->text()})
            EXPECT_FALSE(packet.contains(name, Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_TRUE(packet.contains(QString::fromUtf8("استخدم طابورًا للرسائل.")));
        menu->close();
    }
}

// The room the Chat Center has in its page window on a 1280×800 and a 1920×1080 screen: the
// window's frame and the shell's bar above the page take the rest.
constexpr QSize kPageOn1280x800{1280, 650};
constexpr QSize kPageOn1920x1080{1920, 940};

const char* const kTenAis[] = {"ChatGPT", "Gemini",   "Claude",  "Copilot", "Perplexity",
                               "Grok",    "DeepSeek", "Mistral", "Meta AI", "Qwen"};

// The project's provider workbook with the built-in AIs and the seven others of kTenAis added by
// the user, the first `count` of them selected.
void givenAisSelected(const QString& project, vexa::platform::Clock& clock, int count) {
    VexaHomeService(clock).setHomePath(project, QStringLiteral("Alpha"));
    QJsonArray added;
    QStringList all;
    for (const char* ai : kTenAis) {
        const QString name = QString::fromLatin1(ai);
        all << name;
        if (all.size() > 3)
            added.append(
                QJsonObject{{QStringLiteral("name"), name},
                            {QStringLiteral("url"),
                             QStringLiteral("https://%1.example/").arg(name.toLower().remove(u' '))}});
    }
    AppPreferences::instance().setString(
        AiProviderStore::kLegacyCustomKey,
        QString::fromUtf8(QJsonDocument(added).toJson(QJsonDocument::Compact)));
    AiProviderStore store(VexaHomeService(clock), clock);
    store.ensureWorkbook();
    store.setSelectedProviderNames(all.mid(0, count));
}

QList<TurnAnswer> keptAnswers(int count, const QString& language) {
    const char* const* names = kTenAis;
    const QDateTime at(QDate(2026, 5, 4), QTime(17, 5));
    const QString english = QStringLiteral(
        "Use a bounded queue between the reader and the writer. The reader blocks when the queue is "
        "full, so memory stays flat, and the writer drains it in batches of 64.\n\n1. Measure first.\n"
        "2. Then tune the batch size.");
    const QString arabic = QString::fromUtf8(
        "استخدم طابورًا محدودًا بين القارئ والكاتب. ينتظر القارئ عندما يمتلئ الطابور، فتبقى الذاكرة "
        "ثابتة، ويفرغه الكاتب على دفعات.");
    QList<TurnAnswer> answers;
    for (int k = 0; k < count; ++k)
        answers << TurnAnswer{.threadNumber = 5,
                              .savedAt = at,
                              .tag = QStringLiteral("Plan"),
                              .provider = QString::fromLatin1(names[k % 10]),
                              .text = (language == u"English" || k % 2 == 0) ? english : arabic,
                              .startedAt = at,
                              .endedAt = at.addSecs(12 + k),
                              .readAt = at.addSecs(13 + k)};
    return answers;
}

// After a send, at 1280×800 the answers are in sight without scrolling, the input too; the user
// gives the answers more room with the handle between them, and the next window keeps it.
TEST_F(ChatCenterPageTest, AfterASendTheAnswersAreInSightAndTheirHeightIsKept) {
    auto page = make();
    page->resize(kPageOn1280x800);
    page->show();
    endTurn(*page);
    page->state()->answersController().showTurn(5, keptAnswers(3, QStringLiteral("English")));
    endTurn(*page);
    spin();  // laid out
    auto* scroll = find<QScrollArea>(*page, "chat-center-scroll");
    // The page may have gone down for the answers, never past the bar with Send to AI.
    EXPECT_LE(scroll->verticalScrollBar()->value(), find<QWidget>(*page, "chat-center-vwrite-bar")->y());
    const auto inSight = [scroll](const QWidget* widget) {
        const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return widget->isVisible() && scroll->viewport()->rect().contains(at);
    };
    ChatAnswersView* answers = page->findChild<ChatAnswersView*>();
    ASSERT_NE(answers, nullptr);
    EXPECT_TRUE(inSight(answers));
    const QList<QPlainTextEdit*> texts = answers->findChildren<QPlainTextEdit*>();
    ASSERT_EQ(texts.size(), 3);
    for (const QPlainTextEdit* text : texts) {
        EXPECT_TRUE(inSight(text));
        EXPECT_GE(text->viewport()->height(), 3 * text->fontMetrics().lineSpacing());
    }
    QPlainTextEdit* input = page->state()->chatInput();
    EXPECT_TRUE(inSight(input));
    EXPECT_TRUE(inSight(find<QPushButton>(*page, "send-to-ai-button")));

    // The handle between the input and the answers, dragged by `dy`.
    auto* split = find<QSplitter>(*page, "chat-center-answers-split");
    const auto drag = [split](int dy) {
        QSplitterHandle* handle = split->handle(1);
        const QPoint from = handle->rect().center();
        const QPoint to = from + QPoint(0, dy);
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        for (QMouseEvent* event : {&press, &move, &release})
            QApplication::sendEvent(handle, event);
        spin();
    };
    const int first = split->sizes().at(1);
    drag(40);
    EXPECT_EQ(split->sizes().at(1), first - 40);
    drag(-20);
    const int enlarged = split->sizes().at(1);
    EXPECT_EQ(enlarged, first - 20) << "the answers take room back from the input";
    EXPECT_EQ(AppPreferences::instance().getInt(ChatCenterView::kAnswersHeightKey), enlarged);
    EXPECT_TRUE(inSight(input));

    auto again = make();
    again->resize(kPageOn1280x800);
    again->show();
    again->state()->answersController().showTurn(5, keptAnswers(3, QStringLiteral("English")));
    endTurn(*again);
    spin();
    EXPECT_EQ(find<QSplitter>(*again, "chat-center-answers-split")->sizes().at(1), enlarged);
}

// Three answers at 1280×800 and ten at 1920×1080, in the appearances and in Arabic: in sight,
// each column holding 40 characters of prose a line at its font, or fallen into rows with a chip
// per AI; with ten AIs selected the AI row has a chip for each. VEXA_SHOTS_DIR keeps the pictures
// for a look.
TEST_F(ChatCenterPageTest, TheAnswersHoldFortyCharactersALineOrFallIntoRowsWithAChipPerAi) {
    const QString shots = qEnvironmentVariable("VEXA_SHOTS_DIR");
    const QList<std::pair<QString, QString>> looks{{QStringLiteral("White"), QStringLiteral("English")},
                                                   {QStringLiteral("Black"), QStringLiteral("English")},
                                                   {QStringLiteral("Deep Green"), QStringLiteral("English")},
                                                   {QStringLiteral("White"), QString::fromUtf8("العربية")}};
    for (const auto& [appearance, language] : looks) {
        for (const auto& [size, count] : {std::pair{kPageOn1280x800, 3}, std::pair{kPageOn1920x1080, 10}}) {
            SCOPED_TRACE((appearance + u' ' + language + u' ' + QString::number(count)).toStdString());
            ChatCenterPageArgs a = args();
            a.language = language;
            givenAisSelected(a.projectDirectory, clock, count);
            auto page = make(a);
            applyVexaTheme(page.get(), vexaThemeFor(appearance));
            page->setLayoutDirection(AppLanguage::textDirection(language));
            page->resize(size);
            page->show();
            page->state()->answersController().showTurn(5, keptAnswers(count, language));
            endTurn(*page);
            spin();
            ChatAnswersView* answers = page->findChild<ChatAnswersView*>();
            auto* scroll = find<QScrollArea>(*page, "chat-center-scroll");
            const QRect at(answers->mapTo(scroll->viewport(), QPoint(0, 0)), answers->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(at));
            // Forty characters of ordinary prose, as wide as the font sets them.
            const QString forty = QStringLiteral("Measure first, then tune the batch size.");
            ASSERT_EQ(forty.size(), 40);
            for (const QPlainTextEdit* text : answers->findChildren<QPlainTextEdit*>()) {
                const int line = text->viewport()->width() - int(2 * text->document()->documentMargin());
                EXPECT_GE(line, text->fontMetrics().horizontalAdvance(forty));
            }
            QStringList row;
            for (const char* ai : kTenAis)
                if (page->findChild<QWidget*>(QStringLiteral("primary-ai-") + QString::fromLatin1(ai)))
                    row << QString::fromLatin1(ai);
            EXPECT_EQ(row.size(), count) << row.join(u',').toStdString();
            if (answers->columnsPerRow() < count) {
                auto* strip = find<QWidget>(*page, "chat-answers-chip-strip");
                EXPECT_TRUE(strip->isVisible());
                int chips = 0;
                for (const QToolButton* chip :
                     page->findChildren<QToolButton*>(QStringLiteral("chat-answers-chip")))
                    chips += chip->isVisible() && chip->text().contains(u':');
                EXPECT_EQ(chips, count);
            }
            if (!shots.isEmpty())
                page->grab().save(QDir(shots).filePath(
                    QStringLiteral("answers-%1-%2-%3x%4.png")
                        .arg(appearance.toLower().replace(u' ', u'-'), language == u"English" ? "en" : "ar")
                        .arg(size.width())
                        .arg(size.height())));
        }
    }
}

// A judge of a reopened turn gets the turn's prompt as the user wrote it: its spaces, blank lines,
// other scripts and an AI's name in it are the user's words, handed on unchanged.
TEST_F(ChatCenterPageTest, AJudgeOfAReopenedTurnGetsThePromptAsWritten) {
    auto page = make();
    const QString prompt =
        QString::fromUtf8("  Plan the build   \n\n\n    1. Ask ChatGPT's way first\n\tقارن بين الطريقتين  ");
    ConversationTurn turn(prompt, QStringLiteral("ChatGPT,Gemini"), QString(),
                          {.threadNumber = 5, .chatTag = QStringLiteral("Plan")});
    turn.answers = keptAnswers(2, QStringLiteral("English"));
    page->state()->answersController().showConversationTurn(turn);
    endTurn(*page);
    ASSERT_TRUE(page->state()->judgeIn(AiProvider::builtInProviders().at(2)));
    endTurn(*page);
    const QString packet = page->state()->chatInputController()->text();
    EXPECT_TRUE(packet.contains(QStringLiteral("Prompt:\n") + prompt + QStringLiteral("\n\n")))
        << packet.toStdString();
}

// A site's limit message kept as an answer (or named for what it is), an AI the send did not
// reach and one that answered: only the answer goes to a judge, a compare or an export as an
// answer; the others are named by how they ended.
TEST_F(ChatCenterPageTest, OnlyAnAnswerGoesToAJudgeOrAnExportTheOthersWithTheirOutcome) {
    const QString notice = QStringLiteral("You\u2019ve reached your usage limit. Upgrade to continue.");
    for (const AnswerOutcome keptAs : {AnswerOutcome::Answered, AnswerOutcome::UsageLimit}) {
        SCOPED_TRACE(answerOutcomeName(keptAs).toStdString());
        auto page = make();
        const QDateTime at(QDate(2026, 5, 4), QTime(17, 5));
        const auto kept = [&](const char* ai, const QString& text, AnswerOutcome outcome) {
            return TurnAnswer{.threadNumber = 5,
                              .savedAt = at,
                              .provider = QString::fromLatin1(ai),
                              .text = text,
                              .readAt = at,
                              .outcome = outcome};
        };
        // The page's links are kept with each; only an answer's go on with it.
        const QList<AnswerSource> sources{
            {QStringLiteral("Queues"),
             QStringLiteral("https://en.wikipedia.org/wiki/Queue_(abstract_data_type)")},
            {QStringLiteral("Qt"), QStringLiteral("https://doc.qt.io/")}};
        QList<TurnAnswer> answers{kept("ChatGPT", QStringLiteral("Use a queue."), AnswerOutcome::Answered),
                                  kept("Gemini", notice, keptAs),
                                  kept("Claude", QString(), AnswerOutcome::NotDelivered)};
        answers[0].sources = sources;
        answers[1].sources = {{QStringLiteral("Plans"), QStringLiteral("https://gemini.example/plans")}};
        page->state()->answersController().showTurn(5, answers);
        endTurn(*page);
        ASSERT_TRUE(page->state()->judgeIn(AiProvider::builtInProviders().at(2)));
        endTurn(*page);
        const QString packet = page->state()->chatInputController()->text();
        EXPECT_TRUE(packet.contains(QStringLiteral("1 of 3 AIs answered."))) << packet.toStdString();
        EXPECT_TRUE(packet.contains(QStringLiteral("Not answered: Not delivered; Usage limit.")))
            << packet.toStdString();
        EXPECT_TRUE(packet.contains(QStringLiteral("Answer A:\nUse a queue.")));
        EXPECT_FALSE(packet.contains(QStringLiteral("Answer B:")));
        EXPECT_FALSE(packet.contains(QStringLiteral("Upgrade")));

        const AnswerComparison comparison = comparisonOf(page->state()->answersController(), QString());
        ASSERT_EQ(comparison.answers.size(), 3);
        const struct {
            QString ai, outcome, text;
            bool answered;
        } expected[] = {
            {QStringLiteral("ChatGPT"), QStringLiteral("Answered"), QStringLiteral("Use a queue."), true},
            {QStringLiteral("Gemini"), QStringLiteral("Usage limit"), QString(), false},
            {QStringLiteral("Claude"), QStringLiteral("Not delivered"), QString(), false}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(comparison.answers[k].aiName, expected[k].ai);
            EXPECT_EQ(comparison.answers[k].outcome, expected[k].outcome);
            EXPECT_EQ(comparison.answers[k].text, expected[k].text);
            EXPECT_EQ(comparison.answers[k].answered, expected[k].answered);
            EXPECT_EQ(comparison.answers[k].sources, k == 0 ? sources : QList<AnswerSource>());
        }
        // Nor is the notice an answer to compare or to set beside another.
        const QList<std::pair<QString, QString>> collected =
            page->findChild<ChatAnswersView*>()->collectedAnswers();
        ASSERT_EQ(collected.size(), 1);
        EXPECT_EQ(collected[0].first, QStringLiteral("ChatGPT"));
    }
}

// A compare readied for Claude: the row of AIs goes on showing the selection, a line over the
// input says where this prompt goes, and its close button (or an emptied input) sends the next
// prompt to the selection again.
TEST_F(ChatCenterPageTest, ACompareForOneAiIsShownOverTheInputAndTheRowKeepsTheSelection) {
    auto page = make();
    page->resize(1100, 900);
    page->show();
    ChatCenterPageState* s = page->state();
    s->fields().recipients.selectedProviderNames = {QStringLiteral("ChatGPT"), QStringLiteral("Gemini"),
                                                    QStringLiteral("Claude")};
    s->compareIn(AiProvider::builtInProviders().at(2), {{QStringLiteral("Gemini"), QStringLiteral("Yes.")}});
    endTurn(*page);
    for (const char* chip : {"primary-ai-ChatGPT", "primary-ai-Gemini", "primary-ai-Claude"})
        EXPECT_NE(page->findChild<QWidget*>(QString::fromLatin1(chip)), nullptr) << chip;
    auto* bar = find<QWidget>(*page, "chat-center-send-alone");
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(find<QLabel>(*page, "chat-center-send-alone-text")->text(),
              QStringLiteral("Next send goes to Claude only"));
    if (qEnvironmentVariableIsSet("VEXA_GRAB"))
        page->grab().save(qEnvironmentVariable("VEXA_GRAB"));

    find<QToolButton>(*page, "chat-center-send-alone-close")->click();
    endTurn(*page);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(s->fields().recipients.sendAloneTo);

    s->compareIn(AiProvider::builtInProviders().at(2), {{QStringLiteral("Gemini"), QStringLiteral("Yes.")}});
    s->chatInputController()->selectAll();
    QTest::keyClick(s->chatInputController(), Qt::Key_Delete);
    endTurn(*page);
    EXPECT_TRUE(bar->isHidden()) << "an emptied input holds no compare";
}

TEST_F(ChatCenterPageTest, ControlsReachTheirOperations) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    s->fields().recipients.selectedProviderNames = {QStringLiteral("Gemini")};
    s->fields().flags.chatQaSavingEnabled = true;
    s->rebuild();
    endTurn(*page);
    QSignalSpy requested(s, &ChatCenterPageState::operationRequested);
    const struct {
        const char* control;
        const char* operation;
    } cases[] = {
        {"share-now-button", "showShare"},
    };
    for (const auto& c : cases) {
        requested.clear();
        auto* control = page->findChild<QAbstractButton*>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        control->click();
        ASSERT_EQ(requested.count(), 1) << c.control;
        EXPECT_EQ(requested[0][0].toString(), QString::fromLatin1(c.operation)) << c.control;
    }
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("primary-ai-ChatGPT")), nullptr)
        << "only selected AIs";

    find<QPushButton>(*page, "save-more-info")->click();
    find<QPushButton>(*page, "chat-center-name")->click();
    EXPECT_EQ(helpTopics, QStringList{QStringLiteral("commands")});
    EXPECT_EQ(profileChoices, 1);
}

TEST_F(ChatCenterPageTest, SendProbeAndEnterStartASendButShiftEnterBreaksTheLine) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    const QString refused = QStringLiteral("Special AI | Send Routing | NOT SENT: empty prompt");
    const auto sends = [s, &refused] {
        int count = 0;
        for (const QString& line : s->fields().trace.statusLines)
            count += line.endsWith(refused) ? 1 : 0;
        return count;
    };
    find<QPushButton>(*page, "send-to-ai-button")->click();
    find<QPushButton>(*page, "chat-center-probe")->click();
    EXPECT_EQ(sends(), 2);

    QTest::keyClick(s->chatInput(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(s->chatInput(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(s->chatInputController()->text(), QStringLiteral("\n\n"));
    EXPECT_EQ(sends(), 2);
    QTest::keyClick(s->chatInput(), Qt::Key_Return);
    EXPECT_EQ(sends(), 3);
    EXPECT_EQ(s->chatInputController()->text(), QStringLiteral("\n\n")) << "Enter sends instead of breaking";
}

TEST_F(ChatCenterPageTest, SmartInputRowFollowsTheMode) {
    auto page = make();
    ChatCenterPageState* s = page->state();
    const struct {
        const char* control;
        VSmartInputMode mode;
        bool spellerAvailable;
        bool guidance;
        bool warning;
    } cases[] = {
        {"smart-input-off", VSmartInputMode::off, false, false, false},
        {"smart-input-general", VSmartInputMode::general, false, true, true},
        {"smart-input-general-personal", VSmartInputMode::generalPersonal, true, true, false},
    };
    for (const auto& c : cases) {
        find<QToolButton>(*page, c.control)->click();
        // The mode's speller warm-up has answered; what it found decides the warning.
        s->fields().writing.windowsSpellerAvailable = c.spellerAvailable;
        s->rebuild();
        endTurn(*page);
        EXPECT_EQ(s->fields().writing.smartInputMode, c.mode) << c.control;
        for (const char* other : {"smart-input-off", "smart-input-general", "smart-input-general-personal"})
            EXPECT_EQ(find<QToolButton>(*page, other)->isChecked(), QByteArray(other) == c.control)
                << c.control;
        EXPECT_EQ(!find<QLabel>(*page, "chat-center-smart-input-guidance")->isHidden(), c.guidance)
            << c.control;
        EXPECT_EQ(!find<QLabel>(*page, "chat-center-speller-warning")->isHidden(), c.warning) << c.control;
    }
    find<QToolButton>(*page, "smart-input-general")->click();
    find<QToolButton>(*page, "smart-input-general")->click();
    endTurn(*page);
    EXPECT_TRUE(find<QToolButton>(*page, "smart-input-general")->isChecked())
        << "a second press keeps the mode";
}

// Without a dictionary for the screen's language, the warning says which language has none,
// as information in the page's own text colour rather than as an error in red.
TEST_F(ChatCenterPageTest, TheSpellerWarningNamesTheLanguageWithoutADictionary) {
    const struct {
        const char* language;
        const char* warning;
    } cases[] = {
        {"English", "No Hunspell spelling dictionary for English (en-US) is installed."},
        {"العربية", "لا يوجد قاموس إملائي Hunspell مثبّت للغة العربية (ar-SA)."},
        {"简体中文", "未安装 简体中文（zh-CN）的 Hunspell 拼写词典。"},
        {"हिन्दी", "हिन्दी (hi-IN) के लिए कोई Hunspell वर्तनी शब्दकोश स्थापित नहीं है।"},
    };
    for (const auto& c : cases) {
        ChatCenterPageArgs a = args();
        a.language = QString::fromUtf8(c.language);
        auto page = make(a);
        page->show();
        ChatCenterPageState* s = page->state();
        find<QToolButton>(*page, "smart-input-general")->click();
        s->fields().writing.windowsSpellerAvailable = false;
        s->rebuild();
        endTurn(*page);
        auto* warning = find<QLabel>(*page, "chat-center-speller-warning");
        EXPECT_FALSE(warning->isHidden()) << c.language;
        EXPECT_EQ(warning->text(), QString::fromUtf8(c.warning)) << c.language;
        warning->ensurePolished();
        EXPECT_EQ(warning->palette().color(QPalette::WindowText), page->palette().color(QPalette::WindowText))
            << c.language;
        page.reset();
    }
}

TEST_F(ChatCenterPageTest, TagFieldChangesBecomeTheCurrentTurnsTag) {
    auto page = make();
    page->state()->chatTagController()->setText(QStringLiteral("  release notes "));
    EXPECT_EQ(page->state()->fields().conversation.turns[0].chatTag, QStringLiteral("  release notes "));
}

TEST_F(ChatCenterPageTest, NewLineReplacesTheSelection) {
    auto page = make();
    QPlainTextEdit* input = page->state()->chatInput();
    input->setPlainText(QStringLiteral("one two"));
    QTextCursor cursor = input->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    input->setTextCursor(cursor);
    find<QPushButton>(*page, "chat-center-new-line")->click();
    EXPECT_EQ(input->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(input->textCursor().position(), 4);
    EXPECT_FALSE(input->textCursor().hasSelection());
}

// Labels with translations in every language show them; Hindi, Arabic and Urdu come from the
// built-in tables where the screen gives only the first four languages. Labels that exist in
// English only stay English everywhere.
TEST_F(ChatCenterPageTest, LabelsFollowTheLanguage) {
    const struct {
        const char* language;
        const char* send;
        const char* status;
        const char* clear;
        const char* report;
        const char* noActivity;
        const char* selectAi;
    } cases[] = {
        {"English", "Send to AI", "Status", "Clear", "Copy Support Report", "No activity yet.", "Select AI"},
        {"繁體中文", "傳送到 AI", "狀態", "清除", "複製支援報告", "尚無活動。", "選擇 AI"},
        {"简体中文", "发送到 AI", "状态", "清除", "复制支持报告", "暂无活动。", "选择 AI"},
        {"Español", "Enviar a IA", "Estado", "Borrar", "Copiar informe de soporte", "Aún no hay actividad.",
         "Seleccionar IA"},
        {"हिन्दी", "AI को भेजें", "स्थिति", "साफ़ करें", "सहायता रिपोर्ट कॉपी करें", "अभी तक कोई गतिविधि नहीं।", "AI चुनें"},
        {"العربية", "إرسال إلى AI", "الحالة", "مسح", "نسخ تقرير الدعم", "لا يوجد نشاط بعد.", "اختيار AI"},
        {"اردو", "AI کو بھیجیں", "صورتحال", "صاف کریں", "سپورٹ رپورٹ کاپی کریں", "ابھی تک کوئی سرگرمی نہیں۔",
         "AI منتخب کریں"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ChatCenterPageArgs a = args();
        a.language = QString::fromUtf8(c.language);
        auto page = make(a);
        const auto text = [&page](const char* key) {
            auto* button = page->findChild<QAbstractButton*>(QString::fromLatin1(key));
            auto* label = page->findChild<QLabel*>(QString::fromLatin1(key));
            EXPECT_TRUE(button || label) << key;
            return button ? button->text() : label ? label->text() : QString();
        };
        EXPECT_EQ(text("send-to-ai-button"), QString::fromUtf8(c.send));
        EXPECT_EQ(text("chat-center-status-title"), QString::fromUtf8(c.status));
        EXPECT_EQ(text("chat-center-status-clear"), QString::fromUtf8(c.clear));
        EXPECT_EQ(text("chat-center-copy-support-report"), QString::fromUtf8(c.report));
        EXPECT_EQ(find<QPlainTextEdit>(*page, "chat-center-trace")->placeholderText(),
                  QString::fromUtf8(c.noActivity));
        EXPECT_EQ(text("aligned-select-ai"), QString::fromUtf8(c.selectAi));
        EXPECT_EQ(text("chat-center-probe"), QStringLiteral("Probe"));
        // The user's own text takes its direction from its first letter in every language.
        EXPECT_EQ(page->state()->chatInput()->document()->defaultTextOption().textDirection(),
                  Qt::LayoutDirectionAuto);
    }
}

// In the Arabic layout a trace line still reads left to right, "2026-12-15 15:05:01" in its
// order, and an English prompt keeps its full stop at its end; an Arabic prompt runs right to left.
TEST_F(ChatCenterPageTest, TextKeepsItsOwnDirectionInTheArabicLayout) {
    ChatCenterPageArgs a = args();
    a.language = QString::fromUtf8("العربية");
    auto page = make(a);
    page->setLayoutDirection(Qt::RightToLeft);
    page->show();
    spin();
    ChatCenterPageState* s = page->state();
    // A line whose first letter is Arabic (a tag, a window title) is still read left to right.
    s->traceController().addRunnerLines({QStringLiteral("2026-12-15 15:05:01 | ") +
                                         QString::fromUtf8("مرحبا") + QStringLiteral(" | Pasted")});
    spin();
    // Where each character of a shown line is drawn: the year must come before the month.
    const auto xOf = [](const QTextBlock& block, int position) {
        const QTextLayout* layout = block.layout();
        EXPECT_NE(layout, nullptr);
        EXPECT_GT(layout->lineCount(), 0);
        return layout->lineAt(0).cursorToX(position);
    };
    auto* trace = find<QPlainTextEdit>(*page, "chat-center-trace");
    trace->viewport()->repaint();
    const QTextBlock line = trace->document()->lastBlock();
    ASSERT_TRUE(line.text().startsWith(QStringLiteral("2026-12-15 15:05:01")));
    EXPECT_EQ(line.textDirection(), Qt::LeftToRight);
    EXPECT_LT(xOf(line, 0), xOf(line, 5)) << "year left of the month";
    EXPECT_LT(xOf(line, 5), xOf(line, 11)) << "date left of the time";

    QPlainTextEdit* input = s->chatInput();
    input->setPlainText(QStringLiteral("Hello, please compare.\n") + QString::fromUtf8("مرحبا بكم."));
    spin();
    input->viewport()->repaint();
    const QTextBlock english = input->document()->firstBlock();
    const QTextBlock arabic = english.next();
    EXPECT_EQ(english.textDirection(), Qt::LeftToRight);
    EXPECT_EQ(arabic.textDirection(), Qt::RightToLeft);
    EXPECT_LT(xOf(english, 0), xOf(english, 5)) << "English reads left to right";
    // Each paragraph starts at the side it reads from: the Arabic one at the right edge.
    const qreal width = input->viewport()->width();
    const QRectF englishLine = english.layout()->lineAt(0).naturalTextRect();
    const QRectF arabicLine = arabic.layout()->lineAt(0).naturalTextRect();
    EXPECT_LT(englishLine.left(), width / 4) << "English starts at the left";
    EXPECT_GT(arabicLine.left(), width / 2) << "Arabic starts at the right";
    EXPECT_GT(arabicLine.right(), width - 20) << "Arabic starts at the right";
    page.reset();
}

TEST_F(ChatCenterPageTest, AScreenReadingTheWorkbookOnAWorkerLooksForTheDraftOfItsNextNumber) {
    const QString project = args().projectDirectory;
    VexaHomeService(clock).setHomePath(project, QStringLiteral("Alpha"));
    bridge_calls::saveSession(ExcelRepository(clock), QString(), QStringLiteral("s"),
                              ExcelRepository::kSendToAiSource,
                              {ConversationTurn(QStringLiteral("sent"), QStringLiteral("Gemini"), QString(),
                                                {.threadNumber = 1, .chatTag = QStringLiteral("t")})});
    // Written by another window: this process reads it on a worker.
    const QString bridge = ExcelRepository(clock).target().path;
    ASSERT_TRUE(QFile::copy(bridge, bridge + QStringLiteral(".copy")));
    ASSERT_TRUE(QFile::remove(bridge) && QFile::rename(bridge + QStringLiteral(".copy"), bridge));
    RecoveryStore::writeText(QStringLiteral("vwrite_thread_1"), QStringLiteral("thread 1's draft"));

    ChatCenterEnvironment onWorkers = environment();
    onWorkers.fileWork = FileWork::OnWorkerThread;
    ChatCenterPage page(args(), nullptr, onWorkers);
    ChatCenterPageState& state = *page.state();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return state.chatNumberController()->text() == QStringLiteral("2"); }, 10000));
    fileWorkPool().waitForDone();
    spin();
    EXPECT_EQ(state.chatInput()->toPlainText(), QString()) << "no earlier thread's draft";
    RecoveryStore::clear(QStringLiteral("vwrite_thread_1"));
}

TEST_F(ChatCenterPageTest, DisposingSavesTheDraftOnce) {
    auto page = make();
    const QString latest = QStringLiteral("vwrite_latest");
    page->state()->chatInput()->setPlainText(QStringLiteral("unsent"));
    EXPECT_TRUE(page->state()->timerActive(ChatCenterTimer::draft));
    page->state()->dispose();
    EXPECT_EQ(RecoveryStore::readText(latest), QStringLiteral("unsent")) << "saved at once";
    EXPECT_FALSE(page->state()->timerActive(ChatCenterTimer::draft));
    RecoveryStore::clear(latest);
    page->state()->dispose();
    EXPECT_FALSE(page->state()->mounted());
    page->state()->showUserMessage(QStringLiteral("late"));
    page->state()->addStatusLine(QStringLiteral("late"));
    EXPECT_FALSE(page->state()->userMessage()) << "nothing changes once the screen is gone";
    EXPECT_TRUE(page->state()->fields().trace.statusLines.isEmpty());
    page.reset();
    EXPECT_FALSE(RecoveryStore::readText(latest)) << "saved only once";
}

}  // namespace
