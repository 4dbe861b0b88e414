#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_system.h"

#include <gtest/gtest.h>

namespace vexa::platform::sim {
namespace {

using Condition = AutomationCondition;

class SimBrowserTest : public ::testing::Test {
protected:
    // A Chromium window with two chat tabs, ChatGPT selected, in front, its prompt
    // box focused and holding a draft.
    SimBrowser& givenBrowser(SimPromptBehaviour behaviour = {}) {
        SimBrowserLayout layout;
        layout.tabs = {{QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"),
                        QStringLiteral("Message ChatGPT"), behaviour},
                       {QStringLiteral("Claude"), QStringLiteral("claude.ai/new"),
                        QStringLiteral("Write your prompt"), behaviour}};
        SimBrowser& browser = desktop.addBrowser(layout);
        desktop.windowSystem().activate(browser.window());
        EXPECT_EQ(browser.promptBox(0)->setFocus(), AutomationStatus::Ok);
        browser.promptBox(0)->setValue(QStringLiteral("old draft"));
        return browser;
    }

    int send(const QList<Key>& chord) { return desktop.input().sendKeys(chordEvents(chord)); }

    ManualClock clock;
    SimDesktop desktop{clock};
};

TEST_F(SimBrowserTest, SelectAllPasteAndEnterDeliverThePrompt) {
    SimBrowser& browser = givenBrowser({.respondingMs = 3000});
    const auto prompt = browser.promptBox(0);
    desktop.clipboard().writeText(QStringLiteral("Summarise this"));

    EXPECT_EQ(send({Key::Control, Key::A}), 4);
    EXPECT_TRUE(prompt->allSelected());
    EXPECT_EQ(send({Key::Control, Key::V}), 4);
    EXPECT_EQ(prompt->value(), QStringLiteral("Summarise this"));
    EXPECT_TRUE(browser.sendButton(0)->isEnabled().value());

    EXPECT_EQ(send({Key::Return}), 2);
    EXPECT_EQ(prompt->value(), QString());
    EXPECT_EQ(prompt->messages(), QStringList{QStringLiteral("Summarise this")});
    EXPECT_FALSE(browser.sendButton(0)->isEnabled().value());
    EXPECT_FALSE(browser.stopButton(0)->isOffscreen().value());
    clock.advance(std::chrono::milliseconds(3000));
    EXPECT_TRUE(browser.stopButton(0)->isOffscreen().value());

    const QList<SimKeyRecord>& records = desktop.input().records();
    ASSERT_EQ(records.size(), 10);
    EXPECT_EQ(records.at(0).event, (KeyEvent{Key::Control, false}));
    EXPECT_EQ(records.at(3).event, (KeyEvent{Key::Control, true}));
    for (const SimKeyRecord& record : records)
        EXPECT_EQ(record.foreground, browser.window());
    EXPECT_EQ(desktop.input().modifiers(), Qt::NoModifier);
}

TEST_F(SimBrowserTest, PasteWithoutSelectAllAppendsAndSendButtonSubmits) {
    SimBrowser& browser = givenBrowser();
    desktop.clipboard().writeText(QStringLiteral(" and more"));
    send({Key::Control, Key::V});
    EXPECT_EQ(browser.promptBox(0)->value(), QStringLiteral("old draft and more"));

    EXPECT_EQ(browser.sendButton(0)->invoke(), AutomationStatus::Ok);
    EXPECT_EQ(browser.promptBox(0)->messages(), QStringList{QStringLiteral("old draft and more")});
    // Empty now: the Send button is disabled and cannot be pressed.
    EXPECT_EQ(browser.sendButton(0)->invoke(), AutomationStatus::Failed);
}

TEST_F(SimBrowserTest, KeysReachOnlyTheForegroundWindow) {
    SimBrowser& browser = givenBrowser();
    SimWindow other;
    other.title = QStringLiteral("Editor");
    const WindowId editor = desktop.addWindow(other);
    desktop.windowSystem().activate(editor);
    desktop.clipboard().writeText(QStringLiteral("Summarise this"));

    send({Key::Control, Key::A});
    send({Key::Control, Key::V});
    send({Key::Return});
    EXPECT_EQ(browser.promptBox(0)->value(), QStringLiteral("old draft"));
    EXPECT_TRUE(browser.promptBox(0)->messages().isEmpty());
    EXPECT_EQ(desktop.input().records().first().foreground, editor);
    EXPECT_FALSE(browser.promptBox(0)->hasKeyboardFocus().value());
}

TEST_F(SimBrowserTest, PageBehaviourKnobs) {
    {
        SimBrowser& browser = givenBrowser({.ignorePaste = true});
        desktop.clipboard().writeText(QStringLiteral("prompt"));
        send({Key::Control, Key::A});
        send({Key::Control, Key::V});
        EXPECT_EQ(browser.promptBox(0)->value(), QStringLiteral("old draft"));
    }
    {
        SimBrowser& browser = givenBrowser({.pasteDelayMs = 500});
        send({Key::Control, Key::A});
        send({Key::Control, Key::V});
        EXPECT_EQ(browser.promptBox(0)->value(), QStringLiteral("old draft"));
        clock.advance(std::chrono::milliseconds(499));
        EXPECT_EQ(browser.promptBox(0)->value(), QStringLiteral("old draft"));
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(browser.promptBox(0)->value(), QStringLiteral("prompt"));
    }
    {
        // Another program holds the clipboard: the page pastes nothing.
        SimBrowser& browser = givenBrowser();
        desktop.clipboard().setLocked(true);
        send({Key::Control, Key::A});
        send({Key::Control, Key::V});
        EXPECT_EQ(browser.promptBox(0)->value(), QStringLiteral("old draft"));
    }
}

TEST_F(SimBrowserTest, SearchesByTypeNameAndIdInTreeOrder) {
    SimBrowser& browser = givenBrowser();
    Automation& automation = desktop.automation();
    const auto root = automation.elementFromWindow(browser.window());
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root.value->name(), QStringLiteral("ChatGPT - Chromium"));

    const auto tabs = root.value->findAll(Condition::ofType(ControlType::TabItem));
    ASSERT_TRUE(tabs.ok());
    ASSERT_EQ(tabs.value.size(), 2);
    EXPECT_EQ(tabs.value.at(0)->name(), QStringLiteral("ChatGPT"));
    EXPECT_EQ(tabs.value.at(0)->isSelected(), true);
    EXPECT_EQ(tabs.value.at(1)->isSelected(), false);

    const auto editable = root.value->findAll(
        Condition::anyOf({Condition::ofType(ControlType::Edit), Condition::ofType(ControlType::Document)}));
    ASSERT_EQ(editable.value.size(), 3);
    EXPECT_EQ(editable.value.at(0).get(), browser.addressBar().get());
    EXPECT_EQ(editable.value.at(1).get(), browser.document(0).get());
    EXPECT_EQ(editable.value.at(2).get(), browser.promptBox(0).get());
    EXPECT_EQ(browser.addressBar()->value(), QStringLiteral("chatgpt.com"));

    const auto stop = root.value->findFirst(Condition::allOf(
        {Condition::ofType(ControlType::Button), Condition::nameContains(QStringLiteral("STOP"))}));
    ASSERT_TRUE(stop.ok());
    EXPECT_EQ(stop.value.get(), browser.stopButton(0).get());
    EXPECT_EQ(root.value->findFirst(Condition::nameEquals(QStringLiteral("send message"))).value, nullptr);
    EXPECT_EQ(
        root.value->findFirst(Condition::automationIdEquals(QStringLiteral("prompt-textarea"))).value.get(),
        browser.promptBox(0).get());
    // Only the tab strip's children, not the whole tree.
    EXPECT_EQ(root.value->findAll(Condition::ofType(ControlType::TabItem), TreeScope::Children).value.size(),
              0);

    const auto focused = automation.focusedElement();
    ASSERT_TRUE(focused.ok());
    EXPECT_TRUE(automation.sameElement(*focused.value, *browser.promptBox(0)));
    EXPECT_EQ(browser.promptBox(0)->hasKeyboardFocus(), true);

    // Parents lead from the prompt box through its composer (which also holds Send and
    // Stop) and the page up to the window's root, which has none.
    const auto composer = browser.promptBox(0)->parentElement();
    ASSERT_TRUE(composer.ok() && composer.value);
    EXPECT_EQ(composer.value->controlType(), ControlType::Group);
    EXPECT_EQ(composer.value->findFirst(Condition::ofType(ControlType::Button)).value.get(),
              browser.sendButton(0).get());
    EXPECT_EQ(browser.stopButton(0)->parentElement().value, composer.value);
    const auto page = composer.value->parentElement();
    EXPECT_EQ(page.value.get(), browser.document(0).get());
    const auto rootParent = root.value->parentElement();
    EXPECT_TRUE(rootParent.ok());
    EXPECT_EQ(rootParent.value, nullptr);
}

TEST_F(SimBrowserTest, SelectingATabSwapsThePageAndRetiresOldHandles) {
    SimBrowser& browser = givenBrowser();
    Automation& automation = desktop.automation();
    const ElementPtr oldPage = browser.document(0);

    EXPECT_EQ(browser.tabItem(1)->select(), AutomationStatus::Ok);
    EXPECT_EQ(browser.selectedTab(), 1);
    EXPECT_EQ(browser.tabItem(0)->isSelected(), false);
    EXPECT_EQ(desktop.windowSystem().windowInfo(browser.window())->title,
              QStringLiteral("Claude - Chromium"));
    EXPECT_EQ(browser.addressBar()->value(), QStringLiteral("claude.ai/new"));
    EXPECT_FALSE(oldPage->name());
    EXPECT_EQ(oldPage->findAll(Condition::any()).status, AutomationStatus::ElementNotAvailable);
    EXPECT_EQ(browser.promptBox(0)->setFocus(), AutomationStatus::ElementNotAvailable);
    EXPECT_EQ(browser.promptBox(0)->parentElement().status, AutomationStatus::ElementNotAvailable);

    const auto root = automation.elementFromWindow(browser.window());
    EXPECT_EQ(root.value->findFirst(Condition::nameEquals(QStringLiteral("Write your prompt"))).value.get(),
              browser.promptBox(1).get());

    // A closed window takes its whole tree with it.
    desktop.windowSystem().close(browser.window());
    EXPECT_FALSE(browser.promptBox(1)->value());
    EXPECT_EQ(browser.sendButton(1)->invoke(), AutomationStatus::ElementNotAvailable);
    EXPECT_EQ(automation.elementFromWindow(browser.window()).status, AutomationStatus::InvalidArgument);
}

TEST_F(SimBrowserTest, UnavailableAutomationFailsEveryEntryPoint) {
    SimBrowser& browser = givenBrowser();
    desktop.automation().setAvailable(false);
    EXPECT_FALSE(desktop.automation().isAvailable());
    EXPECT_EQ(desktop.automation().elementFromWindow(browser.window()).status, AutomationStatus::Failed);
    EXPECT_EQ(desktop.automation().focusedElement().status, AutomationStatus::Failed);
    EXPECT_EQ(automationStatusText(AutomationStatus::ElementNotAvailable),
              QStringLiteral("UIA_E_ELEMENTNOTAVAILABLE"));
}

}  // namespace
}  // namespace vexa::platform::sim
