// The Send, responding and attachment probes on the simulated desktop.
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/send_probes.h"

#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

using namespace vexa::runner;
using vexa::platform::AutomationStatus;
using vexa::platform::ControlType;
using vexa::platform::ManualClock;
using vexa::platform::Pattern;
using vexa::platform::WindowId;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
using vexa::platform::sim::SimElementProps;
using vexa::platform::sim::SimTabSpec;
using vexa::platform::sim::SimWindow;

namespace {

// The stop and cancel names the provider catalogue gives a site it knows nothing else of.
const QStringList kAnsweringNames{QStringLiteral("Stop response"), QStringLiteral("Stop generating"),
                                  QStringLiteral("Stop generation"), QStringLiteral("Stop streaming"),
                                  QStringLiteral("Cancel response")};

class SendProbesTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};

    // A window whose page holds only the buttons a test adds, in tree order.
    WindowId page() {
        SimWindow window;
        window.title = QStringLiteral("Chat - Chromium");
        const WindowId id = desktop.addWindow(window);
        document = desktop.window(id)->automationRoot->addChild(
            {.type = ControlType::Document, .rect = QRect(0, 88, 800, 500)});
        return id;
    }

    // A visible, enabled button that can be pressed; its presses are counted.
    std::shared_ptr<SimElement> addButton(const QString& name, SimElementProps props = {}) {
        props.type = ControlType::Button;
        props.name = name;
        auto button = document->addChild(props);
        button->patterns = {Pattern::Invoke};
        button->onInvoke = [this, name] {
            pressed.append(name);
            return AutomationStatus::Ok;
        };
        return button;
    }

    SimBrowser& browser(SimTabSpec tab = {}) {
        if (tab.title.isEmpty()) {
            tab.title = QStringLiteral("ChatGPT");
            tab.address = QStringLiteral("chatgpt.com");
        }
        SimBrowserLayout layout;
        layout.tabs = {tab};
        SimBrowser& result = desktop.addBrowser(layout);
        document = result.document(0);
        return result;
    }

    std::shared_ptr<SimElement> document;
    QStringList pressed;
};

// A page with a disabled Send last in the tree: the walk passes it over and reports
// the enabled Send message button before it.
TEST_F(SendProbesTest, HasEnabledSendButtonSkipsDisabledMatchForEarlierOne) {
    SimBrowser& chat = browser();
    chat.promptBox(0)->setValue(QStringLiteral("hello"));
    addButton(QStringLiteral("Send"), {.enabled = false});

    QString name = QStringLiteral("untouched");
    EXPECT_TRUE(HasEnabledSendButton(desktop.platform(), chat.window(), &name));
    EXPECT_EQ(name, QStringLiteral("Send message"));

    // With the prompt box empty the page's Send message is disabled as well.
    chat.promptBox(0)->setValue(QString());
    EXPECT_FALSE(HasEnabledSendButton(desktop.platform(), chat.window(), &name));
}

// Which names the two Send probes accept, for a provider and for Perplexity.
TEST_F(SendProbesTest, SendNameAcceptanceByProbeAndProvider) {
    struct Case {
        const char* name;
        bool found;         // HasEnabledSendButton, any provider
        bool pressedOther;  // InvokeExactSendButton for "Claude"
        bool pressedPerplexity;
    };
    const Case cases[] = {
        {"Send Message to Claude", true, true, true},
        {"Sending", false, false, false},
        {"Submit query", true, false, true},
        {"Submit search", true, false, true},
        {"Send query", true, false, true},
        {"SEND", true, true, true},
        {"Submit", true, true, true},
        {" send", false, false, false},  // no trimming
        {"Stop generating", false, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const WindowId window = page();
        const QString name = QString::fromUtf8(test.name);
        addButton(name);

        EXPECT_EQ(HasEnabledSendButton(desktop.platform(), window), test.found);
        for (const QString& provider : {QStringLiteral("Claude"), QStringLiteral("Perplexity")}) {
            const bool expected =
                provider == QStringLiteral("Claude") ? test.pressedOther : test.pressedPerplexity;
            pressed.clear();
            QString detail;
            EXPECT_EQ(InvokeExactSendButton(desktop.platform(), window, provider,
                                            vexa::test::siteNamed(provider), detail),
                      expected)
                << qPrintable(provider);
            if (expected) {
                EXPECT_EQ(detail,
                          QStringLiteral("PASS: invoked exact send button %1 for %2").arg(name, provider));
                EXPECT_EQ(pressed, QStringList{name});
            } else {
                EXPECT_EQ(detail, QStringLiteral("No invokable Send button; buttons=1; exactNamed=0; "
                                                 "visibleEnabled=0; invokable=0"));
                EXPECT_TRUE(pressed.isEmpty());
            }
        }
        desktop.removeWindow(window);
    }
    // Perplexity mode needs the name exactly, without regard to case.
    const WindowId window = page();
    addButton(QStringLiteral("Submit query"));
    QString detail;
    EXPECT_TRUE(InvokeExactSendButton(desktop.platform(), window, QStringLiteral("PERPLEXITY"),
                                      vexa::test::siteNamed(QStringLiteral("PERPLEXITY")), detail));
    EXPECT_FALSE(InvokeExactSendButton(desktop.platform(), window, QStringLiteral("Perplexity AI"),
                                       vexa::test::siteNamed(QStringLiteral("Perplexity AI")), detail));
}

TEST_F(SendProbesTest, IsSendButtonNameIsExactEquality) {
    for (const char* name :
         {"send", "send message", "send prompt", "submit", "submit query", "send query", "submit search"})
        EXPECT_TRUE(IsSendButtonName(QString::fromUtf8(name))) << name;
    for (const char* name : {"Send", "send ", "send message to claude", "sending", ""})
        EXPECT_FALSE(IsSendButtonName(QString::fromUtf8(name))) << name;
}

// The browser's own Send button submits the prompt.
TEST_F(SendProbesTest, InvokeExactSendButtonSubmitsThePrompt) {
    SimBrowser& chat = browser();
    chat.promptBox(0)->setValue(QStringLiteral("What is 2+2?"));
    QString detail;
    EXPECT_TRUE(InvokeExactSendButton(desktop.platform(), chat.window(), QStringLiteral("ChatGPT"),
                                      vexa::test::siteNamed(QStringLiteral("ChatGPT")), detail));
    EXPECT_EQ(detail, QStringLiteral("PASS: invoked exact send button Send message for ChatGPT"));
    EXPECT_EQ(chat.promptBox(0)->messages(), QStringList{QStringLiteral("What is 2+2?")});
}

// A failing press never ends the walk; the counts say what the walk saw.
TEST_F(SendProbesTest, InvokeExactSendButtonCountsAndGoesOnAfterFailures) {
    const WindowId window = page();
    addButton(QStringLiteral("Send"));  // first in the tree: reached last
    addButton(QStringLiteral("Send"), {.enabled = false});
    addButton(QStringLiteral("Submit"))->patterns.clear();
    addButton(QStringLiteral("Send message"))->onInvoke = [] { return AutomationStatus::Failed; };
    addButton(QStringLiteral("Send prompt"), {.offscreen = true});
    addButton(QStringLiteral("Attach file"));

    QString detail;
    EXPECT_TRUE(InvokeExactSendButton(desktop.platform(), window, QStringLiteral("Grok"),
                                      vexa::test::siteNamed(QStringLiteral("Grok")), detail));
    EXPECT_EQ(detail, QStringLiteral("PASS: invoked exact send button Send for Grok"));
    EXPECT_EQ(pressed, QStringList{QStringLiteral("Send")});

    document->removeChild(document->children().front());
    EXPECT_FALSE(InvokeExactSendButton(desktop.platform(), window, QStringLiteral("Grok"),
                                       vexa::test::siteNamed(QStringLiteral("Grok")), detail));
    EXPECT_EQ(detail, QStringLiteral("No invokable Send button; buttons=5; exactNamed=4; visibleEnabled=2; "
                                     "invokable=1"));
}

TEST_F(SendProbesTest, InvokeExactSendButtonNamesEachFailure) {
    QString detail;
    EXPECT_FALSE(InvokeExactSendButton(desktop.platform(), 0, QStringLiteral("Claude"),
                                       vexa::test::siteNamed(QStringLiteral("Claude")), detail));
    EXPECT_EQ(detail, QStringLiteral("No browser window"));

    const WindowId gone = page();
    desktop.removeWindow(gone);
    EXPECT_FALSE(InvokeExactSendButton(desktop.platform(), gone, QStringLiteral("Claude"),
                                       vexa::test::siteNamed(QStringLiteral("Claude")), detail));
    EXPECT_EQ(detail, QStringLiteral("No browser window"));

    const WindowId empty = page();
    EXPECT_FALSE(InvokeExactSendButton(desktop.platform(), empty, QStringLiteral("Claude"),
                                       vexa::test::siteNamed(QStringLiteral("Claude")), detail));
    EXPECT_EQ(detail, QStringLiteral("No invokable Send button; buttons=0; exactNamed=0; visibleEnabled=0; "
                                     "invokable=0"));

    addButton(QStringLiteral("Send"));
    desktop.automation().setAvailable(false);
    EXPECT_FALSE(InvokeExactSendButton(desktop.platform(), empty, QStringLiteral("Claude"),
                                       vexa::test::siteNamed(QStringLiteral("Claude")), detail));
    EXPECT_EQ(detail, QStringLiteral("UI Automation unavailable"));
    EXPECT_TRUE(pressed.isEmpty());
}

// What each check of the wait sees: a Send or Submit button, or none ("").
class StableSendTest : public SendProbesTest {
protected:
    WindowId scriptedPage(const QStringList& script) {
        const WindowId window = page();
        const qint64 start = clock.elapsedMs();
        for (const QString& name : {QStringLiteral("Send"), QStringLiteral("Submit")}) {
            addButton(name)->shownWhen = [this, script, start, name] {
                const qint64 check = (clock.elapsedMs() - start) / 250;
                return check < script.size() && script.at(check) == name;
            };
        }
        return window;
    }
};

TEST_F(StableSendTest, CountsConsecutiveSightingsOfOneName) {
    struct Case {
        const char* label;
        QStringList script;
        int checks;
        int required;
        bool pass;
        QString detail;
        qint64 waitedMs;
    };
    const QString send = QStringLiteral("Send");
    const QString submit = QStringLiteral("Submit");
    const Case cases[] = {
        {"gap restarts the count",
         {send, send, "", send, send, send},
         20,
         3,
         true,
         "PASS: stable enabled Send button confirmed 3 times; attempt=6; name=Send",
         1250},
        {"name change restarts at one",
         {send, send, submit, submit, submit},
         10,
         3,
         true,
         "PASS: stable enabled Send button confirmed 3 times; attempt=5; name=Submit",
         1000},
        {"two of twenty",
         {"", send, send, send},
         20,
         2,
         true,
         "PASS: stable enabled Send button confirmed 2 times; attempt=3; name=Send",
         500},
        {"never stable within the checks",
         {send, "", send, send, send},
         4,
         3,
         false,
         "FAIL: enabled Send button did not become stable within 4 checks",
         1000},
        {"alternating names",
         {send, submit, send, submit, send, submit},
         6,
         2,
         false,
         "FAIL: enabled Send button did not become stable within 6 checks",
         1500},
        {"no checks at all",
         {send, send, send},
         0,
         3,
         false,
         "FAIL: enabled Send button did not become stable within 0 checks",
         0},
        // A required count of 0 still needs a button.
        {"zero required, no button",
         {},
         3,
         0,
         false,
         "FAIL: enabled Send button did not become stable within 3 checks",
         750},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const WindowId window = scriptedPage(test.script);
        const qint64 start = clock.elapsedMs();
        QString detail;
        EXPECT_EQ(WaitForStableSendButton(desktop.platform(), window, test.checks, detail, test.required),
                  test.pass);
        EXPECT_EQ(detail, test.detail);
        EXPECT_EQ(clock.elapsedMs() - start, test.waitedMs);
        desktop.removeWindow(window);
    }
}

TEST_F(StableSendTest, WaitsOnTheBrowserUntilTheSendButtonIsEnabled) {
    SimBrowser& chat = browser();
    QString detail;
    EXPECT_FALSE(WaitForStableSendButton(desktop.platform(), chat.window(), 8, detail, 3));
    EXPECT_EQ(detail, QStringLiteral("FAIL: enabled Send button did not become stable within 8 checks"));

    chat.promptBox(0)->setValue(QStringLiteral("hello"));
    EXPECT_TRUE(WaitForStableSendButton(desktop.platform(), chat.window(), 12, detail, 3));
    EXPECT_EQ(detail, QStringLiteral("PASS: stable enabled Send button confirmed 3 times; attempt=3; "
                                     "name=Send message"));
}

// The page's Stop generating button shows while the answer runs.
TEST_F(SendProbesTest, FindRespondingControlFollowsTheRunningAnswer) {
    SimTabSpec tab;
    tab.title = QStringLiteral("Claude");
    tab.address = QStringLiteral("claude.ai/new");
    tab.behaviour.respondingMs = 5000;
    SimBrowser& chat = browser(tab);

    QString detail;
    EXPECT_FALSE(FindRespondingControl(desktop.platform(), chat.window(), kAnsweringNames, detail));
    EXPECT_EQ(detail, QStringLiteral("No visible AI responding control found"));

    chat.promptBox(0)->setValue(QStringLiteral("Tell me a story"));
    ASSERT_TRUE(InvokeExactSendButton(desktop.platform(), chat.window(), QStringLiteral("Claude"),
                                      vexa::test::siteNamed(QStringLiteral("Claude")), detail));
    EXPECT_TRUE(FindRespondingControl(desktop.platform(), chat.window(), kAnsweringNames, detail));
    EXPECT_EQ(detail, QStringLiteral("PASS: AI responding control is visible: Stop generating"));

    clock.advance(std::chrono::milliseconds(5000));
    EXPECT_FALSE(FindRespondingControl(desktop.platform(), chat.window(), kAnsweringNames, detail));
    EXPECT_EQ(detail, QStringLiteral("No visible AI responding control found"));
}

// Firefox exposes every tab's page as on screen: another tab's answer running is never this
// tab's.
TEST_F(SendProbesTest, AnotherTabsRunningAnswerIsNotTheShownTabs) {
    SimBrowserLayout layout;
    layout.imagePath = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");
    layout.titleSuffix = QStringLiteral(" \u2014 Mozilla Firefox");
    layout.exposesEveryTab = true;
    SimTabSpec answering;
    answering.title = QStringLiteral("Claude");
    answering.address = QStringLiteral("claude.ai/new");
    answering.behaviour.respondingMs = 60000;
    SimTabSpec other;
    other.title = QStringLiteral("Sign in - Claude");
    other.address = QStringLiteral("claude.ai/login");
    other.signInButton = QStringLiteral("Continue with Google");
    layout.tabs = {answering, other};
    SimBrowser& chat = desktop.addBrowser(layout);
    chat.promptBox(0)->setValue(QStringLiteral("Tell me a story"));
    QString detail;
    ASSERT_TRUE(InvokeExactSendButton(desktop.platform(), chat.window(), QStringLiteral("Claude"),
                                      vexa::test::siteNamed(QStringLiteral("Claude")), detail));
    ASSERT_TRUE(FindRespondingControl(desktop.platform(), chat.window(), kAnsweringNames, detail));

    chat.selectTab(1);
    EXPECT_FALSE(FindRespondingControl(desktop.platform(), chat.window(), kAnsweringNames, detail));
}

TEST_F(SendProbesTest, FindRespondingControlNeedsAVisibleEnabledRespondingName) {
    const WindowId window = page();
    addButton(QStringLiteral("Stop generating"), {.offscreen = true});
    addButton(QStringLiteral("Stop"));
    addButton(QStringLiteral("Cancel response"), {.enabled = false});
    addButton(QStringLiteral("Stop generating now"));
    QString detail;
    EXPECT_FALSE(FindRespondingControl(desktop.platform(), window, kAnsweringNames, detail));
    EXPECT_EQ(detail, QStringLiteral("No visible AI responding control found"));

    addButton(QStringLiteral("Stop Response"));
    EXPECT_TRUE(FindRespondingControl(desktop.platform(), window, kAnsweringNames, detail));
    EXPECT_EQ(detail, QStringLiteral("PASS: AI responding control is visible: Stop Response"));
    EXPECT_TRUE(pressed.isEmpty());  // only looked at

    // Without a search no detail is written.
    detail = QStringLiteral("untouched");
    EXPECT_FALSE(FindRespondingControl(desktop.platform(), 0, kAnsweringNames, detail));
    desktop.automation().setAvailable(false);
    EXPECT_FALSE(FindRespondingControl(desktop.platform(), window, kAnsweringNames, detail));
    EXPECT_EQ(detail, QStringLiteral("untouched"));
}

// Attachment chips in the chat page's composer whose remove button takes the chip off
// the page.
class AttachmentTest : public SendProbesTest {
protected:
    // The chat page; its composer holds the prompt box, Send and Stop before any chip.
    WindowId page() {
        SimBrowser& chat = browser();
        composer = chat.promptBox(0)->parent();
        fixedChildren = composer->children().size();
        return chat.window();
    }

    // The chips in tree order.
    std::vector<std::shared_ptr<SimElement>> chips() const {
        const auto& all = composer->children();
        return {all.begin() + qsizetype(fixedChildren), all.end()};
    }

    std::shared_ptr<SimElement> addChip(const QString& buttonName, SimElementProps props = {}) {
        auto chip = composer->addChild({.type = ControlType::Group, .name = QStringLiteral("report.pdf")});
        props.type = ControlType::Button;
        props.name = buttonName;
        auto button = chip->addChild(props);
        button->patterns = {Pattern::Invoke};
        std::weak_ptr<SimElement> weakChip = chip;
        button->onInvoke = [this, weakChip, buttonName] {
            if (const auto gone = weakChip.lock())
                composer->removeChild(gone);
            pressed.append(buttonName);
            return AutomationStatus::Ok;
        };
        return chip;
    }

    std::shared_ptr<SimElement> composer;
    std::size_t fixedChildren = 0;
};

TEST_F(AttachmentTest, RemovesAtMostTenTheLastInTheTree) {
    const WindowId window = page();
    for (int i = 0; i < 12; ++i)
        addChip(QStringLiteral("Remove file"));
    const auto first = chips().at(0);
    const auto second = chips().at(1);

    QStringList names{QStringLiteral("earlier")};
    const qint64 start = clock.elapsedMs();
    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window, &names), 10);
    EXPECT_EQ(names.size(), 11);
    EXPECT_EQ(names.front(), QStringLiteral("earlier"));
    EXPECT_EQ(clock.elapsedMs() - start, 800);
    ASSERT_EQ(chips().size(), 2u);
    EXPECT_EQ(chips().at(0), first);
    EXPECT_EQ(chips().at(1), second);

    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window), 2);
    EXPECT_TRUE(chips().empty());
}

TEST_F(AttachmentTest, NeedsARemovalWordAndAnAttachmentWord) {
    const WindowId window = page();
    addChip(QStringLiteral("Delete attachment"));
    addChip(QStringLiteral("Clear chat"));
    addChip(QStringLiteral("Upload file"));
    addChip(QStringLiteral("Remove uploaded image"));
    addChip(QStringLiteral("Remove file"), {.enabled = false});
    addChip(QStringLiteral("Remove file"), {.offscreen = true});
    addChip(QStringLiteral("CLEAR FILE"));

    QStringList names;
    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window, &names), 3);
    EXPECT_EQ(names, (QStringList{QStringLiteral("CLEAR FILE"), QStringLiteral("Remove uploaded image"),
                                  QStringLiteral("Delete attachment")}));
    EXPECT_EQ(names, pressed);
}

// Only the prompt box's composer is searched: a remove button elsewhere on the page
// stays, and the composer must lie within six levels above the box.
TEST_F(AttachmentTest, PressesOnlyInsideTheComposer) {
    const WindowId window = page();
    addChip(QStringLiteral("Remove file"));
    addButton(QStringLiteral("Delete file"));  // in the page, after the composer

    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window), 1);
    EXPECT_EQ(pressed, QStringList{QStringLiteral("Remove file")});

    // The box wrapped in `depth` more groups inside the composer.
    for (const int depth : {5, 6}) {
        SCOPED_TRACE(depth);
        pressed.clear();
        const auto prompt = desktop.window(window)->automationRoot->findFirst(
            vexa::platform::AutomationCondition::ofType(ControlType::Edit));
        ASSERT_TRUE(prompt.ok() && prompt.value);
        auto box = std::static_pointer_cast<SimElement>(prompt.value);
        box->parent()->removeChild(box);
        auto holder = composer->addChild({.type = ControlType::Group});
        for (int level = 1; level < depth; ++level)
            holder = holder->addChild({.type = ControlType::Group});
        holder->appendChild(box);
        addChip(QStringLiteral("Remove file"));

        EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window), depth == 5 ? 1 : 0);
        EXPECT_EQ(pressed.size(), depth == 5 ? 1 : 0);
    }
}

// One snapshot per call: a button that left the page with an earlier removal fails to
// press and is passed over; a failing press does not end the walk.
TEST_F(AttachmentTest, PassesOverButtonsThatCannotBePressed) {
    const WindowId window = page();
    addChip(QStringLiteral("Remove file"));              // pressed
    auto twin = addChip(QStringLiteral("Remove file"));  // goes with the next one
    auto next = addChip(QStringLiteral("Remove file"));
    next->children().front()->onInvoke = [this, twin] {
        composer->removeChild(twin);
        pressed.append(QStringLiteral("pair"));
        return AutomationStatus::Ok;
    };
    addChip(QStringLiteral("Remove file"))->children().front()->onInvoke = [] {
        return AutomationStatus::Failed;
    };

    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window), 2);
    EXPECT_EQ(pressed, (QStringList{QStringLiteral("pair"), QStringLiteral("Remove file")}));

    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), 0), 0);
    desktop.automation().setAvailable(false);
    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window), 0);
}

}  // namespace
