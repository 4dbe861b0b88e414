// The state that every window process shares as one application's state: the project, the
// look, the font size, the language and the developer toggles TT2 and TT3. A change made in one
// window shows in every other on the next tick of its sync (600 ms), through the preference
// store's change notice; a send always goes to the project the window shows.
#include "app/chat/chat_drafts_controller.h"
#include "app/chat/chat_send_controller.h"
#include "app/kit/app_preferences.h"
#include "app/providers/ai_provider_store.h"
#include "app/workspace/recovery_store.h"
#include "app/workspace/vexa_home_service.h"
#include "office/xlsx_workbook.h"
#include "tests/app/tools/page_window_process.h"
#include "tests/app/tools/shared_state_probe.h"
#include "tests/support/file_work.h"
#include "tests/support/manual_timers.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::test::ManualTimers;
using vexa::test::PageWindowProcess;
using vexa::test::spin;
namespace probe = vexa::test::shared_state;

namespace {

// Long enough for any load; only a window that never gets there runs into it.
constexpr int kNeverMs = 300000;

struct SharedStateCase {
    const char* label;
    const char* kind;
    int changerPage;    // the page on which the user makes the change
    int watcherPage;    // the page of the other window
    const char* value;  // "<beta>" stands for the second project's folder
};

void PrintTo(const SharedStateCase& c, std::ostream* os) { *os << c.label; }

const SharedStateCase kCases[] = {
    {"Project", "project", HomePages::settings, HomePages::chatCenter, "<beta>"},
    {"Appearance", "appearance", HomePages::settings, HomePages::chatCenter, "White"},
    {"FontSize", "fontScale", HomePages::settings, HomePages::communicationCenter, "1.2"},
    {"Language", "language", HomePages::settings, HomePages::chatCenter, "العربية"},
    {"Tt2", "tt2", HomePages::chatCenter, HomePages::chatCenter, "on"},
    {"Tt3", "tt3", HomePages::chatCenter, HomePages::communicationCenter, "on"},
};

// A user's HOME with two projects, Alpha current, each with ChatGPT selected to send to.
class TwoProjects {
public:
    TwoProjects() {
        AppPreferences::resetForTesting();
        alpha = project(QStringLiteral("Alpha"));
        beta = project(QStringLiteral("Beta"));
        VexaHomeService().setHomePath(alpha, QStringLiteral("Alpha"), false);
    }
    ~TwoProjects() {
        AppPreferences::resetForTesting();
        QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    }

    QString valueOf(const SharedStateCase& c) const {
        return QString::fromUtf8(c.value) == QLatin1String("<beta>") ? beta : QString::fromUtf8(c.value);
    }

    // Whether the project's Bridge workbook holds a row with `prompt`.
    static bool bridgeHolds(const QString& project, const QString& prompt) {
        try {
            const auto book = vexa::office::Workbook::openFile(
                QDir(project).filePath(QStringLiteral("VexaAI/Bridge.xlsx")));
            if (const vexa::office::Sheet* sheet = book.sheet(QStringLiteral("Bridge")))
                for (const auto& row : sheet->rows())
                    for (const auto& cell : row)
                        if (cell.toText() == prompt)
                            return true;
        } catch (const std::exception&) {
            // Not there (yet).
        }
        return false;
    }

    vexa::test::TestHome home;
    QString alpha;
    QString beta;

private:
    QString project(const QString& name) {
        const QString path = QDir(home.path()).filePath(QStringLiteral("Projects/") + name);
        QDir().mkpath(path);
        VexaHomeService().setHomePath(path, name, true);
        AiProviderStore().setSelectedProviderNames({QStringLiteral("ChatGPT")});
        return path;
    }
};

// ---- Two page windows in this process, each with its own sync timer, one preference file.

class SharedStateInProcess : public ::testing::TestWithParam<SharedStateCase> {
protected:
    std::unique_ptr<VexaApp> window(int page, ManualTimers& timers) {
        auto app = std::make_unique<VexaApp>(WindowSwitches{page, true, false, std::nullopt}, clock, nullptr,
                                             true, timers.factory());
        // The project is prepared before the test steps on, as the manual clock needs.
        app->state().setFileWork(FileWork::OnCallerThread);
        spin();
        return app;
    }

    TwoProjects world;
    vexa::platform::ManualClock clock;
    ManualTimers changerTimers;
    ManualTimers watcherTimers;
};

TEST_P(SharedStateInProcess, AChangeShowsInTheOtherWindowOnItsNextSync) {
    const SharedStateCase& c = GetParam();
    const QString kind = QString::fromUtf8(c.kind);
    const QString value = world.valueOf(c);
    const std::unique_ptr<VexaApp> watcher = window(c.watcherPage, watcherTimers);
    const std::unique_ptr<VexaApp> changer = window(c.changerPage, changerTimers);
    ASSERT_EQ(watcher->view(), VexaApp::View::home);
    ASSERT_FALSE(probe::shows(*watcher, kind, value));

    ASSERT_TRUE(probe::change(*changer, kind, value)) << "no control for " << c.kind;
    spin();
    EXPECT_FALSE(probe::shows(*watcher, kind, value)) << "shown before the other window's sync ran";

    // Within a second: the sync runs every 600 ms.
    EXPECT_EQ(watcherTimers.lastInterval(), 600ms);
    watcherTimers.elapse();
    spin();
    EXPECT_TRUE(probe::shows(*watcher, kind, value));
    // Adopted, not written back: the file holds what the changing window wrote once.
    watcherTimers.elapse();
    spin();
    EXPECT_TRUE(probe::shows(*watcher, kind, value));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SharedStateInProcess, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A send that starts before the window has caught up with a switch made elsewhere records
// nothing in the old project: the window shows the new one, keeps the prompt, and the next
// send goes there.
TEST_F(SharedStateInProcess, ASendBeforeTheSyncCatchesUpGoesToTheProjectTheWindowThenShows) {
    const std::unique_ptr<VexaApp> chat = window(HomePages::chatCenter, watcherTimers);
    ASSERT_TRUE(probe::shows(*chat, QStringLiteral("project"), world.alpha));
    // Another window process switches the project; this window's sync has not run yet.
    {
        vexa::platform::PreferenceStore other(AppPreferences::instance().filePath());
        ASSERT_TRUE(other.setString(QStringLiteral("vexaHomePath"), world.beta));
    }

    const QString prompt = QStringLiteral("Where does this go?");
    ChatCenterPageState* first = probe::chatCenterOf(*chat);
    ASSERT_NE(first, nullptr);
    first->chatInput()->setPlainText(prompt);
    [[maybe_unused]] QCoro::Task<> firstSend = first->sendChatToAi();
    spin();
    EXPECT_FALSE(TwoProjects::bridgeHolds(world.alpha, prompt)) << "recorded in the project the window left";
    EXPECT_FALSE(TwoProjects::bridgeHolds(world.beta, prompt))
        << "recorded in a project the window did not show";
    EXPECT_TRUE(probe::shows(*chat, QStringLiteral("project"), world.beta));
    EXPECT_EQ(chat->noticeLabel()->text(),
              ChatSendController::kProjectSwitchedNotice.arg(QDir::toNativeSeparators(world.beta)));

    ChatCenterPageState* second = probe::chatCenterOf(*chat);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->args().projectDirectory, world.beta);
    // The new screen starts as any does: it takes the prompt over from the working draft and loads
    // the AIs to send to, each on a worker. The user sends again once both show.
    EXPECT_TRUE(vexa::test::settleUntil([&] {
        return second->chatInput()->toPlainText() == prompt &&
               !second->fields().recipients.selectedProviderNames.isEmpty();
    })) << "the unsent prompt is kept";
    EXPECT_EQ(second->chatInput()->toPlainText(), prompt);
    EXPECT_EQ(second->fields().recipients.selectedProviderNames, QSet<QString>{QStringLiteral("ChatGPT")});
    [[maybe_unused]] QCoro::Task<> secondSend = second->sendChatToAi();
    // The row is written on a worker thread; its reply comes back through the event loop.
    QDeadlineTimer deadline(vexa::test::kDeadlineMs);
    while (!TwoProjects::bridgeHolds(world.beta, prompt) && !deadline.hasExpired()) {
        spin(1);
        QThread::msleep(5);
    }
    spin();
    EXPECT_TRUE(TwoProjects::bridgeHolds(world.beta, prompt));
    EXPECT_FALSE(TwoProjects::bridgeHolds(world.alpha, prompt));
}

// The application starts with both developer toggles off, whatever the last run left; page
// windows started later take them over from the store.
TEST_F(SharedStateInProcess, TheLauncherStartsTheTogglesOffAndPageWindowsTakeThemOver) {
    AppPreferences::instance().setBool(QStringLiteral("communicationSchedulingEnabled"), true);
    const std::unique_ptr<VexaApp> communication = window(HomePages::communicationCenter, watcherTimers);
    EXPECT_TRUE(probe::shows(*communication, QStringLiteral("tt3"), QStringLiteral("on")));

    ManualTimers launcherTimers;
    VexaApp launcher(WindowSwitches{}, clock, nullptr, true, launcherTimers.factory());
    spin();
    EXPECT_FALSE(
        AppPreferences::instance().getBool(QStringLiteral("communicationSchedulingEnabled")).value_or(false));
    watcherTimers.elapse();
    spin();
    EXPECT_TRUE(probe::shows(*communication, QStringLiteral("tt3"), QStringLiteral("off")));
}

// ---- Two window processes.

PageWindowProcess sharedWindow(int page) {
    return PageWindowProcess(QCoreApplication::applicationDirPath() + QStringLiteral("/shared_state_window"),
                             {QString::number(page)});
}

// The windows are real X windows on a private display (Xvfb with openbox) where the tools are
// installed, offscreen page windows otherwise; the processes inherit the display from here.
class SharedStateTwoProcesses : public ::testing::TestWithParam<SharedStateCase> {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() || !display.start()) {
            RecordProperty("windows", "offscreen");
            return;
        }
        for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM"})
            saved.emplace_back(name,
                               qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv("DISPLAY", display.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

    TwoProjects world;
    vexa::test::XvfbSession display;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

// The deadlines only catch a window that never follows, so a loaded machine makes the test
// slower, never red; the delay between the two processes' own stamps is recorded.
TEST_P(SharedStateTwoProcesses, AChangeInOneWindowProcessShowsInTheOther) {
    const SharedStateCase& c = GetParam();
    const QByteArray value = world.valueOf(c).toUtf8();
    // One after the other, so the two do not prepare the project's files at the same time.
    PageWindowProcess watcher = sharedWindow(c.watcherPage);
    ASSERT_TRUE(watcher.waitFor("ready", kNeverMs)) << "the watching window did not start";
    PageWindowProcess changer = sharedWindow(c.changerPage);
    ASSERT_TRUE(changer.waitFor("ready", kNeverMs)) << "the changing window did not start";

    watcher.say("watch " + QByteArray(c.kind) + ' ' + value);
    changer.say("change " + QByteArray(c.kind) + ' ' + value);
    const std::optional<qint64> changed = changer.waitFor("changed", kNeverMs);
    ASSERT_TRUE(changed) << "the changing window could not make the change";
    const std::optional<qint64> seen = watcher.waitFor("seen", kNeverMs);
    ASSERT_TRUE(seen) << "the other window never showed " << c.kind << " " << value.constData();
    RecordProperty("delay_ms", static_cast<int>(*seen - *changed));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SharedStateTwoProcesses, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The issue as a user met it: the project is switched on the Settings page of one window, and
// the next send from the Chat Center open in another lands in the new project's Bridge workbook.
TEST_F(SharedStateTwoProcesses, ASendAfterASwitchInAnotherWindowIsRecordedInTheNewProject) {
    PageWindowProcess chat = sharedWindow(HomePages::chatCenter);
    ASSERT_TRUE(chat.waitFor("ready", kNeverMs));
    PageWindowProcess settings = sharedWindow(HomePages::settings);
    ASSERT_TRUE(settings.waitFor("ready", kNeverMs));

    chat.say("watch project " + world.beta.toUtf8());
    settings.say("change project " + world.beta.toUtf8());
    ASSERT_TRUE(settings.waitFor("changed", kNeverMs));
    ASSERT_TRUE(chat.waitFor("seen", kNeverMs)) << "the Chat Center kept showing the old project";

    const QString prompt = QStringLiteral("Recorded where the window says");
    chat.say("send " + prompt.toUtf8());
    ASSERT_TRUE(chat.waitFor("sending", kNeverMs));
    EXPECT_TRUE(vexa::test::waitUntil([&] { return TwoProjects::bridgeHolds(world.beta, prompt); }, kNeverMs))
        << "the new project's Bridge workbook never got the row";
    EXPECT_FALSE(TwoProjects::bridgeHolds(world.alpha, prompt));
}

// The prompt being written belongs to the Chat Center where the user writes it. The hidden Chat
// Center of a Settings window took the draft over when the window started; when that window
// loses the focus and when the launcher's close ends every window, the newer draft stays, and
// the next start shows it.
TEST_F(SharedStateTwoProcesses, TheDraftBeingWrittenOutlivesTheWindowsThatHoldAnOlderCopy) {
    const auto stored = [](const QString& key) { return RecoveryStore::readText(key).value_or(QString()); };
    const QString latest = ChatDraftsController::kLatestRecoveryKey;
    const QString thread = ChatDraftsController::kThreadRecoveryKey + QStringLiteral("1");
    const auto holds = [&](const QString& text) { return stored(latest) == text && stored(thread) == text; };

    PageWindowProcess chat = sharedWindow(HomePages::chatCenter);
    ASSERT_TRUE(chat.waitFor("ready", kNeverMs)) << "the Chat Center window did not start";
    chat.say("change draft Draft A");
    ASSERT_TRUE(chat.waitFor("changed", kNeverMs));
    ASSERT_TRUE(vexa::test::waitUntil([&] { return holds(QStringLiteral("Draft A")); }, kNeverMs));

    PageWindowProcess settings = sharedWindow(HomePages::settings);
    ASSERT_TRUE(settings.waitFor("ready", kNeverMs)) << "the Settings window did not start";
    settings.say("watch draft Draft A");
    ASSERT_TRUE(settings.waitFor("seen", kNeverMs))
        << "the Settings window's Chat Center never took the draft";

    chat.say("change draft Draft B");
    ASSERT_TRUE(chat.waitFor("changed", kNeverMs));
    ASSERT_TRUE(vexa::test::waitUntil([&] { return holds(QStringLiteral("Draft B")); }, 60000))
        << "stored: " << stored(latest).toStdString() << " / " << stored(thread).toStdString() << " / "
        << QFileInfo(RecoveryStore::textFile(latest)).dir().entryList(QDir::Files).join(u' ').toStdString();
    settings.say("inactive");
    ASSERT_TRUE(settings.waitFor("inactive", kNeverMs));
    // The launcher's close closes the page windows, the Settings window last.
    chat.say("close");
    ASSERT_TRUE(chat.waitForEnd(kNeverMs)) << "the Chat Center window did not end";
    settings.say("close");
    ASSERT_TRUE(settings.waitForEnd(kNeverMs)) << "the Settings window did not end";
    EXPECT_EQ(stored(latest), QStringLiteral("Draft B"));
    EXPECT_EQ(stored(thread), QStringLiteral("Draft B"));

    PageWindowProcess again = sharedWindow(HomePages::chatCenter);
    ASSERT_TRUE(again.waitFor("ready", kNeverMs)) << "the Chat Center did not start again";
    again.say("watch draft Draft B");
    EXPECT_TRUE(again.waitFor("seen", kNeverMs)) << "the next start did not show the unsent prompt";
}

}  // namespace
