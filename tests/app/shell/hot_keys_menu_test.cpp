#include "app/shell/hot_keys_menu.h"
#include "app/shell/hot_keys_reference_dialog.h"

#include "tests/app/support/recording_shell.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <tuple>

using namespace vexa::app;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::platform::Counterpart;
using vexa::platform::ManualClock;
using vexa::platform::PreferenceStore;
using vexa::test::k;
using vexa::test::RecordingShell;
using vexa::test::ScriptedRunner;
using vexa::test::TestHome;
using namespace std::chrono_literals;

namespace {

EncodableValue i32(int value) { return std::int32_t{value}; }

QCoro::Task<> finished() { co_return; }

class HotKeysMenuTest : public ::testing::Test {
protected:
    HotKeysMenuTest() {
        runner.answer = [this](const MethodCall& call, MethodResult& result) {
            if (call.method == k("showNativeHotKeysMenu"))
                result.success(EncodableMap{{k("success"), !chosen.isEmpty()}, {k("action"), chosen}});
            else if (!runnerSucceeds && !runnerReason.isEmpty())
                result.success(EncodableMap{{k("success"), false}, {k("message"), runnerReason}});
            else
                result.success(EncodableMap{{k("success"), runnerSucceeds}});
        };
    }

    std::unique_ptr<HotKeysMenu> makeMenu(HomeWindowKind kind = HomeWindowKind::pageWindow) {
        HotKeysMenuHooks hooks;
        hooks.kind = kind;
        hooks.mounted = [this] { return mounted; };
        hooks.appearance = [] { return QStringLiteral("Black"); };
        hooks.language = [this] { return shellLanguage; };
        hooks.fontScale = [this] { return shellFontScale; };
        hooks.homePath = [] { return QStringLiteral("  /home/user/Project A \n"); };
        hooks.currentPage = [this] { return currentPage; };
        hooks.navigateTo = [this](int page) {
            events.append(QStringLiteral("navigate %1").arg(page));
            currentPage = page;
        };
        hooks.openFirstLevelWindow = [this](int page) -> QCoro::Task<bool> {
            events.append(QStringLiteral("open window %1").arg(page));
            return trueTask();
        };
        hooks.preserveVerticalMenuPosition = [this](std::function<QCoro::Task<>()> action) {
            events.append(QStringLiteral("preserve"));
            return action();
        };
        if (withChatCenter) {
            hooks.findFromHotKeys = [this] {
                events.append(QStringLiteral("find"));
                // The Find dialog stays open until the test moves the clock.
                return clock.delay(findDialogTime);
            };
            hooks.chatDraftShown = [this] {
                events.append(QStringLiteral("shown"));
                return finished();
            };
            hooks.selectAllFromHotKeys = [this] { events.append(QStringLiteral("selectAll")); };
            hooks.copyFromHotKeys = [this] {
                events.append(QStringLiteral("copy"));
                return finished();
            };
            hooks.pasteFromHotKeys = [this] {
                events.append(QStringLiteral("paste"));
                return finished();
            };
        }
        hooks.showNotice = [this](const QString& text, std::chrono::milliseconds duration) {
            notices.append(text);
            EXPECT_EQ(duration, 4000ms);
        };
        hooks.dialogHost = [this] { return &host; };
        return std::make_unique<HotKeysMenu>(std::move(hooks), service, clock, store);
    }

    static QCoro::Task<bool> trueTask() { co_return true; }

    // Replies still on their way reach their callers before the runner goes.
    void TearDown() override {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }

    void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

    void processUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(done());
    }

    QStringList methods() const {
        QStringList names;
        for (const MethodCall& call : runner.calls)
            names.append(call.method);
        return names;
    }

    TestHome home;
    ManualClock clock;
    PreferenceStore store{QDir(home.configHome()).filePath(QStringLiteral("VexaAI/preferences.json")), clock};
    ScriptedRunner runner{QStringLiteral("vexa_ai/window")};
    RecordingShell shell;
    WindowPresentationService service{&runner.app, &shell};
    QWidget host;

    bool mounted = true;
    bool withChatCenter = true;
    bool runnerSucceeds = true;
    QString runnerReason;  // the runner's words for a failure, if any
    QString chosen;
    QString shellLanguage = QStringLiteral("English");
    double shellFontScale = 1.0;
    int currentPage = 2;
    std::chrono::milliseconds findDialogTime{0};
    QStringList events;
    QStringList notices;
};

TEST_F(HotKeysMenuTest, RunnerActionsSendTheirCallAndFailuresTheirNotice) {
    struct Case {
        HotKeyAction action;
        const char* method;
        EncodableMap arguments;
        const char* failureNotice;  // null: a failure shows nothing
    };
    const auto keys = [](const char* name) { return EncodableMap{{k("keys"), name}}; };
    const auto couldNotRun = [](const char* name) {
        return "The desktop could not run " + std::string(name) + ". Press the keys manually.";
    };
    std::vector<std::string> keyNotices;
    const std::vector<Case> cases{
        {HotKeyAction::newLine,
         "sendNewLineToPreviousWindow",
         {},
         "Could not send New Line. Select a field in the active app and try again."},
        {HotKeyAction::commandWindow,
         "openCommandWindow",
         {{k("workingDirectory"), "/home/user/Project A"}},
         "Could not open a terminal in the project folder."},
        {HotKeyAction::screenCapture, "openScreenCapture", {}, "Could not start a screenshot tool."},
        {HotKeyAction::taskManager, "openTaskManager", {}, "Could not start a task manager."},
    };
    const std::vector<std::pair<HotKeyAction, const char*>> windowsKeys{
        {HotKeyAction::screenRecording, "Win+Shift+R"}, {HotKeyAction::currentAppRecording, "Win+Alt+R"},
        {HotKeyAction::activeScreenshot, "Alt+PrtSc"},  {HotKeyAction::fullScreenshot, "Win+PrtSc"},
        {HotKeyAction::showDesktop, "Win+D"},           {HotKeyAction::fileExplorer, "Win+E"},
        {HotKeyAction::voiceTyping, "Win+H"},           {HotKeyAction::clipboardHistory, "Win+V"},
    };
    std::vector<Case> all = cases;
    for (const auto& [action, name] : windowsKeys) {
        keyNotices.push_back(couldNotRun(name));
        all.push_back({action, "sendWindowsHotKey", keys(name), nullptr});
    }

    auto menu = makeMenu();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = all[i];
        const char* failureNotice = i < cases.size() ? c.failureNotice : keyNotices[i - cases.size()].c_str();
        const std::string what = hotKeyActionName(c.action).toStdString();
        for (bool succeeds : {true, false}) {
            runnerSucceeds = succeeds;
            runner.calls.clear();
            notices.clear();
            await(menu->runHotKey(c.action));
            ASSERT_EQ(runner.calls.size(), 1u) << what;
            EXPECT_EQ(runner.calls[0].method, QString::fromLatin1(c.method)) << what;
            EXPECT_EQ(runner.argumentsOf(0), c.arguments) << what;
            const QStringList expected = !succeeds && failureNotice
                                             ? QStringList{QString::fromStdString(failureNotice)}
                                             : QStringList{};
            EXPECT_EQ(notices, expected) << what << (succeeds ? " succeeding" : " failing");
        }
    }
    EXPECT_TRUE(events.isEmpty());

    // A desktop without a counterpart of the shortcut answers false: the same notice.
    runnerSucceeds = false;
    notices.clear();
    await(menu->runHotKey(HotKeyAction::fileExplorer));
    EXPECT_EQ(notices, QStringList{"The desktop could not run Win+E. Press the keys manually."});

    // Where the desktop has no counterpart of a shortcut, the notice says so after the key's name
    // instead of asking for keys that do nothing here either.
    runnerSucceeds = false;
    for (const auto& [action, name, reason] :
         {std::tuple{HotKeyAction::clipboardHistory, "Win+V",
                     "Clipboard history has no counterpart on this desktop."},
          std::tuple{HotKeyAction::voiceTyping, "Win+H",
                     "Voice typing has no counterpart on this desktop."}}) {
        runnerReason = QString::fromUtf8(reason);
        notices.clear();
        await(menu->runHotKey(action));
        EXPECT_EQ(notices, QStringList{QString::fromUtf8(name) + QStringLiteral(": ") + runnerReason})
            << name;
    }

    // Where the runner says what is missing, that is what the user reads.
    for (const HotKeyAction action :
         {HotKeyAction::taskManager, HotKeyAction::screenCapture, HotKeyAction::commandWindow}) {
        runnerReason = QStringLiteral("No task manager is installed (gnome-system-monitor).");
        notices.clear();
        await(menu->runHotKey(action));
        EXPECT_EQ(notices, QStringList{runnerReason}) << hotKeyActionName(action).toStdString();
    }
    runnerReason.clear();

    // No notice once the shell has gone.
    mounted = false;
    notices.clear();
    await(menu->runHotKey(HotKeyAction::newLine));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(HotKeysMenuTest, CommandPromptStartsATerminalItself) {
    auto menu = makeMenu();
    await(menu->runHotKey(HotKeyAction::commandPrompt));
    ASSERT_EQ(shell.starts.size(), 1);
    EXPECT_EQ(shell.starts[0].counterpart, Counterpart::Terminal);
    EXPECT_TRUE(notices.isEmpty());

    shell.succeeds = false;
    await(menu->runHotKey(HotKeyAction::commandPrompt));
    EXPECT_EQ(notices, QStringList{"not installed"}) << "the shell's own reason";
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(HotKeysMenuTest, EditingKeysShowTheChatCenterWithItsDraftOrActOnTheFocusedFieldWithoutOne) {
    const std::vector<std::pair<HotKeyAction, const char*>> actions{{HotKeyAction::find, "find"},
                                                                    {HotKeyAction::selectAll, "selectAll"},
                                                                    {HotKeyAction::copy, "copy"},
                                                                    {HotKeyAction::paste, "paste"}};
    // A page window switches to its Chat Center, waits for the draft it shows, then acts there.
    auto menu = makeMenu();
    for (const auto& [action, name] : actions) {
        for (int page : {2, 0}) {
            currentPage = page;
            events.clear();
            await(menu->runHotKey(action));
            const QStringList expected =
                page == 0 ? QStringList{"shown", name} : QStringList{"navigate 0", "shown", name};
            EXPECT_EQ(events, expected) << name << " from page " << page;
        }
    }

    // The ToolBox window has no Chat Center: the keys act on its focused field, and Find says
    // where it works.
    withChatCenter = false;
    auto toolBoxMenu = makeMenu(HomeWindowKind::toolBoxWindow);
    auto* field = new QLineEdit(QStringLiteral("alpha beta"), &host);
    auto* other = new QLineEdit(&host);
    host.show();
    field->setFocus();
    currentPage = 2;
    events.clear();
    await(toolBoxMenu->runHotKey(HotKeyAction::selectAll));
    EXPECT_EQ(field->selectedText(), QStringLiteral("alpha beta"));
    await(toolBoxMenu->runHotKey(HotKeyAction::copy));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha beta"));
    other->setFocus();
    await(toolBoxMenu->runHotKey(HotKeyAction::paste));
    EXPECT_EQ(other->text(), QStringLiteral("alpha beta"));
    EXPECT_TRUE(events.isEmpty()) << "no page switch";
    await(toolBoxMenu->runHotKey(HotKeyAction::find));
    EXPECT_EQ(notices, QStringList{HotKeysMenu::kFindOnlyInChatCenter});

    // The launcher has no field: each key says why it did nothing.
    delete field;
    delete other;
    notices.clear();
    auto launcherMenu = makeMenu(HomeWindowKind::launcher);
    for (const auto& [action, name] : actions) {
        currentPage = 0;
        events.clear();
        await(launcherMenu->runHotKey(action));
        EXPECT_TRUE(events.isEmpty()) << name;
    }
    // The launcher has no text field at all: each key says where it works instead.
    ASSERT_EQ(notices.size(), 4);
    EXPECT_EQ(notices[0], HotKeysMenu::kFindOnlyInChatCenter);
    EXPECT_EQ(notices[1],
              QStringLiteral("Select All works in a text field of a VexaAI page, such as the Chat "
                             "Center's input: open the Chat Center, click into its input, then "
                             "choose Select All again."));
    for (const QString& notice : notices)
        EXPECT_FALSE(notice.contains(QStringLiteral("in this window"))) << notice.toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(HotKeysMenuTest, MoreOpensTheToolBoxWindowFromTheLauncher) {
    auto menu = makeMenu(HomeWindowKind::launcher);
    await(menu->runHotKey(HotKeyAction::more));
    EXPECT_EQ(events, QStringList{"open window -1"});
    EXPECT_EQ(menu->referenceDialog(), nullptr);
}

TEST_F(HotKeysMenuTest, TheMenuTravelsInTheStoredLookAndLanguageAndRunsTheChoice) {
    store.setString(k("appearance"), QStringLiteral("Deep Green"));
    store.setString(k("language"), QStringLiteral("العربية"));
    store.setDouble(k("fontScale"), 3.0);
    auto menu = makeMenu();
    host.resize(600, 200);
    QWidget* button = menu->hotKeysButton(&host);
    button->move(30, 40);
    host.show();

    chosen = QStringLiteral("copy");
    currentPage = 0;
    await(menu->showNativeHotKeysMenu());
    ASSERT_EQ(runner.calls.size(), 1u);
    const EncodableMap args = runner.argumentsOf(0);
    EXPECT_EQ(args.at(k("appearance")), EncodableValue("Deep Green"));
    EXPECT_EQ(args.at(k("rtl")), i32(1));
    EXPECT_EQ(args.at(k("fontScale")), EncodableValue(1.2));
    EXPECT_EQ(args.at(k("anchorX")), EncodableValue(30.0));
    EXPECT_EQ(args.at(k("anchorY")), EncodableValue(40.0 + button->height()));
    const EncodableList* items = args.at(k("items")).asList();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 10u);
    EXPECT_EQ(items->front(),
              (EncodableValue(EncodableMap{{k("action"), "newLine"},
                                           {k("label"), "سطر جديد"},
                                           {k("shortcut"), "Shift+Enter  (التطبيق النشط)"}})));
    EXPECT_EQ(events, (QStringList{"preserve", "shown", "copy"}));
    EXPECT_FALSE(menu->hotKeysMenuOpen());
}

TEST_F(HotKeysMenuTest, WithoutStoredValuesTheShellsOwnAreUsedAndAHiddenButtonAnchorsAtTheOrigin) {
    shellLanguage = QStringLiteral("Español");
    shellFontScale = 0.5;
    auto menu = makeMenu();
    menu->hotKeysButton(&host);  // never shown
    chosen = QString();
    await(menu->showNativeHotKeysMenu());
    const EncodableMap args = runner.argumentsOf(0);
    EXPECT_EQ(args.at(k("appearance")), EncodableValue("Black"));
    EXPECT_EQ(args.at(k("rtl")), i32(0));
    EXPECT_EQ(args.at(k("fontScale")), EncodableValue(0.85));
    EXPECT_EQ(args.at(k("anchorX")), EncodableValue(0.0));
    EXPECT_EQ(args.at(k("anchorY")), EncodableValue(0.0));
    EXPECT_EQ(args.at(k("items")).asList()->at(4).find(k("label"))->asString()->toStdString(), "Buscar");
    EXPECT_TRUE(events.isEmpty()) << "a dismissed menu runs nothing";

    // A choice that is no menu action is ignored as well.
    chosen = QStringLiteral("showDesktop");
    await(menu->showNativeHotKeysMenu());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(runner.calls.size(), 2u);
}

TEST_F(HotKeysMenuTest, APressOpensTheMenuAndPressesWhileItOrItsActionRunAreIgnored) {
    auto menu = makeMenu();
    QWidget* button = menu->hotKeysButton(&host);
    EXPECT_EQ(button->objectName(), QStringLiteral("hot-keys-button"));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(button)->text(), QStringLiteral("Hot Keys"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Hot Keys — click once, then choose an action"));
    host.show();

    // The press alone opens it.
    runner.holdReplies = true;
    QTest::mousePress(button, Qt::LeftButton);
    runner.waitForCalls(1);
    ASSERT_EQ(methods(), QStringList{"showNativeHotKeysMenu"});
    EXPECT_TRUE(menu->hotKeysMenuOpen());
    QTest::mouseRelease(button, Qt::LeftButton);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(runner.calls.size(), 1u);

    // Find, chosen in a Settings page window, keeps the menu busy while its dialog is open.
    findDialogTime = 5000ms;
    runner.holdReplies = false;
    runner.held.back()->success(EncodableMap{{k("success"), true}, {k("action"), "find"}});
    runner.held.clear();
    processUntil([this] { return events.contains(QStringLiteral("find")); });
    EXPECT_EQ(events, (QStringList{"preserve", "navigate 0", "shown", "find"}));
    EXPECT_TRUE(menu->hotKeysMenuOpen());
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(runner.calls.size(), 1u);

    clock.advance(5000ms);
    processUntil([&] { return !menu->hotKeysMenuOpen(); });
    chosen = QString();
    QTest::mousePress(button, Qt::LeftButton);
    runner.waitForCalls(2);
    EXPECT_EQ(runner.calls.size(), 2u);
    processUntil([&] { return !menu->hotKeysMenuOpen(); });
    QTest::mouseRelease(button, Qt::LeftButton);

    // The accessibility press (and the keyboard) open it as well.
    qobject_cast<QAbstractButton*>(button)->animateClick();
    runner.waitForCalls(3);
    EXPECT_EQ(runner.calls.size(), 3u);
    processUntil([&] { return !menu->hotKeysMenuOpen(); });
}

TEST_F(HotKeysMenuTest, TheVerticalFormIsTwoSmallLinesWithoutIcon) {
    shellLanguage = QStringLiteral("Español");
    auto menu = makeMenu();
    auto* normal = qobject_cast<QAbstractButton*>(menu->hotKeysButton(&host));
    auto* vertical = qobject_cast<QAbstractButton*>(menu->hotKeysButton(&host, true));
    EXPECT_EQ(normal->text(), QStringLiteral("Teclas rápidas"));
    EXPECT_FALSE(normal->icon().isNull());
    EXPECT_EQ(vertical->text(), QStringLiteral("Tecla\nrápida"));
    EXPECT_TRUE(vertical->icon().isNull());
    EXPECT_LT(vertical->font().pointSizeF(), normal->font().pointSizeF());
    EXPECT_EQ(menu->hotKeysButtonKey(), vertical) << "the latest button anchors the menu";
}

class HotKeysReferenceTest : public HotKeysMenuTest {
protected:
    HotKeysReferenceDialog* open(HotKeysMenu& menu) {
        host.resize(900, 700);
        host.show();
        shown = std::make_unique<QCoro::Task<>>(menu.showHotKeysReference());
        HotKeysReferenceDialog* dialog = menu.referenceDialog();
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }

    QAbstractButton* rowButton(QWidget* dialog, const QString& hotKey) {
        return dialog->findChild<QAbstractButton*>(QStringLiteral("hot-key-row-") + hotKey);
    }

    // The reference has closed: 350 ms later its caller goes on.
    void finishReference() {
        processUntil([this] { return clock.pendingDelays() > 0; });
        clock.advance(HotKeysMenu::kReferenceReleaseDelay);
        await(std::move(*shown));
    }

    std::unique_ptr<QCoro::Task<>> shown;
};

TEST_F(HotKeysReferenceTest, TheSearchKeepsMatchingRowsAndOnlyRowsWithAnActionReact) {
    auto menu = makeMenu();
    HotKeysReferenceDialog* dialog = open(*menu);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hot Keys — More…"));
    EXPECT_EQ(dialog->focusWidget(), dialog->searchField());
    EXPECT_EQ(dialog->searchField()->placeholderText(), QStringLiteral("Find a hot key or action"));
    EXPECT_EQ(dialog->shownHotKeys().size(), 39);

    QTest::keyClicks(dialog->searchField(), QStringLiteral("browser"));
    EXPECT_EQ(dialog->shownSectionTitles(), (QStringList{"FUNCTION KEYS", "CTRL KEYS"}));
    EXPECT_EQ(dialog->shownHotKeys(),
              (QStringList{"F5", "F11", "Ctrl+L", "Ctrl+Shift+T", "Ctrl+T", "Ctrl+Tab", "Ctrl+W"}));
    dialog->searchField()->clear();
    QTest::keyClicks(dialog->searchField(), QStringLiteral("ctrl+shift"));
    EXPECT_EQ(dialog->shownHotKeys(), (QStringList{"Ctrl+Shift+Esc", "Ctrl+Shift+T"}));
    EXPECT_TRUE(rowButton(dialog, "Ctrl+Shift+Esc"));
    EXPECT_FALSE(rowButton(dialog, "Ctrl+Shift+T")) << "a reference row is no button";
    ASSERT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("hot-key-row-Ctrl+Shift+T")));

    // Tapping a reference row does nothing.
    dialog->tapRow(QStringLiteral("F5"));
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("hot-key-row-Ctrl+Shift+T")),
                      Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(runner.calls.empty());

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("hot-keys-reference-close")),
                      Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    finishReference();
    EXPECT_EQ(menu->referenceDialog(), nullptr) << "the dialog and its search text are gone";
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(HotKeysReferenceTest, ShowDesktopAsksFirstAndCancellingKeepsTheReference) {
    auto menu = makeMenu();
    HotKeysReferenceDialog* dialog = open(*menu);
    QTest::mouseClick(rowButton(dialog, "Win+D"), Qt::LeftButton);
    QDialog* confirmation = dialog->confirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(confirmation->isVisible());
    QPushButton* cancel = nullptr;
    QPushButton* run = nullptr;
    for (QPushButton* button : confirmation->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
        if (button->text() == QStringLiteral("Run"))
            run = button;
    }
    ASSERT_TRUE(cancel && run);
    QTest::mouseClick(cancel, Qt::LeftButton);
    processUntil([&] { return !dialog->confirmation(); });
    EXPECT_TRUE(dialog->isVisible());
    clock.advance(1000ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());

    // Confirmed: the reference closes and Show Desktop runs 180 ms later.
    QTest::mouseClick(rowButton(dialog, "Win+D"), Qt::LeftButton);
    ASSERT_TRUE(dialog->confirmation());
    for (QPushButton* button : dialog->confirmation()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Run"))
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    clock.advance(HotKeysMenu::kReferenceRunDelay);
    runner.waitForCalls(1);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{k("keys"), "Win+D"}}));
    finishReference();
}

TEST_F(HotKeysReferenceTest, ARunRowClosesTheReferenceAndRunsItsHotKeyLater) {
    auto menu = makeMenu();
    HotKeysReferenceDialog* dialog = open(*menu);
    QTest::keyClicks(dialog->searchField(), QStringLiteral("clipboard"));
    QTest::mouseClick(rowButton(dialog, "Win+V"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    processUntil([this] { return clock.pendingDelays() == 2; });
    clock.advance(HotKeysMenu::kReferenceRunDelay - 1ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());
    clock.advance(1ms);
    runner.waitForCalls(1);
    ASSERT_EQ(methods(), QStringList{"sendWindowsHotKey"});
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{k("keys"), "Win+V"}}));
    finishReference();

    // From the reference, a Chat Center row acts like the menu's item.
    events.clear();
    dialog = open(*menu);
    dialog->tapRow(QStringLiteral("Ctrl+A"));
    clock.advance(HotKeysMenu::kReferenceRunDelay);
    processUntil([this] { return events.size() == 3; });
    EXPECT_EQ(events, (QStringList{"navigate 0", "shown", "selectAll"}));
    finishReference();
}

TEST_F(HotKeysReferenceTest, MoreFromTheMenuCompletesOnlyAfterTheReferenceClosed) {
    auto menu = makeMenu(HomeWindowKind::toolBoxWindow);
    host.resize(900, 700);
    host.show();
    chosen = QStringLiteral("more");
    QCoro::Task<> pressed = menu->showNativeHotKeysMenu();
    processUntil([&] { return menu->referenceDialog() != nullptr; });
    EXPECT_TRUE(menu->hotKeysMenuOpen());
    menu->referenceDialog()->reject();
    processUntil([this] { return clock.pendingDelays() > 0; });
    EXPECT_TRUE(menu->hotKeysMenuOpen());
    clock.advance(HotKeysMenu::kReferenceReleaseDelay);
    await(std::move(pressed));
    EXPECT_FALSE(menu->hotKeysMenuOpen());
    EXPECT_EQ(events, QStringList{"preserve"});
}

}  // namespace
