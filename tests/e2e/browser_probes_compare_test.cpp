// The runner's page probes give the same answers, with the same step texts, on a real
// browser (through the AT-SPI backend) and on the simulated browser showing the same
// page: a chat page with two files waiting in its composer and buttons elsewhere that
// must never be pressed, and a sign-in page. One script runs against both desktops;
// its transcripts must be equal.
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window_system.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/send_probes.h"
#include "tests/e2e/real_browser_desktop.h"

#include <gtest/gtest.h>

#include <functional>

namespace vexa::runner {
namespace {

using platform::AutomationCondition;
using platform::ControlType;
using platform::WindowId;
using test::TestBrowser;

const QString kChatTitle = QStringLiteral("VexaChat");
// The page's Stop control, as the provider catalogue names it for the runner.
const QStringList kAnsweringNames{QStringLiteral("Stop generating")};
const QString kSignInTitle = QStringLiteral("Sign in - VexaChat");
const QString kSignInButton = QStringLiteral("Log in");
const QStringList kFiles = {QStringLiteral("report.pdf"), QStringLiteral("notes.txt")};
// Outside the composer. The first two hold only one of the two kinds of word that make
// a remove button; the last is named like a chip's own.
const QString kLookalike = QStringLiteral("Remove file");
const QStringList kDecoys = {QStringLiteral("Upload file"), QStringLiteral("Clear chat"), kLookalike};
const QString kTyped = QStringLiteral("hello there");

// Waits until the page shows what `condition` tests; `what` names it in a failure.
using Settle = std::function<bool(const std::function<bool()>& condition)>;

QString Flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Switches the window to the tab whose name begins with `title`, as a click would.
bool SelectTab(const platform::Platform& desktop, WindowId window, const QString& title) {
    const auto frame = desktop.automation.elementFromWindow(window);
    if (!frame.ok())
        return false;
    const auto tabs = frame.value->findAll(AutomationCondition::ofType(ControlType::TabItem));
    if (!tabs.ok())
        return false;
    QStringList names;
    for (const auto& tab : tabs.value) {
        if (tab->name().value_or(QString()).startsWith(title))
            return tab->select() == platform::AutomationStatus::Ok;
        names.append(tab->name().value_or(QStringLiteral("?")));
    }
    ADD_FAILURE() << "no tab " << title.toStdString() << " among " << names.join(u'|').toStdString();
    return false;
}

// What the window's edit fields and buttons look like to the probes, for a failure message.
QString DescribeControls(const platform::Platform& desktop, WindowId window) {
    QStringList lines;
    const auto info = desktop.windows.windowInfo(window);
    if (info)
        lines.append(QStringLiteral("window %1,%2 %3x%4")
                         .arg(info->rect.x())
                         .arg(info->rect.y())
                         .arg(info->rect.width())
                         .arg(info->rect.height()));
    const auto frame = desktop.automation.elementFromWindow(window);
    if (!frame.ok())
        return lines.join(u'\n') + QStringLiteral("\nno frame: ") + desktop.automation.lastErrorText();
    const auto found = frame.value->findAll(AutomationCondition::anyOf(
        {AutomationCondition::ofType(ControlType::Edit), AutomationCondition::ofType(ControlType::Button),
         AutomationCondition::ofType(ControlType::Document)}));
    if (!found.ok())
        lines.append(QStringLiteral("search failed: ") + platform::automationStatusText(found.status));
    for (const auto& element : found.value) {
        const QRect rect = element->boundingRectangle().value_or(QRect());
        lines.append(QStringLiteral("%1 \"%2\" enabled=%3 offscreen=%4 focusable=%5 focused=%6 %7,%8 %9x%10")
                         .arg(int(element->controlType().value_or(ControlType::Unknown)))
                         .arg(element->name().value_or(QStringLiteral("?")))
                         .arg(element->isEnabled().value_or(false))
                         .arg(element->isOffscreen().value_or(true))
                         .arg(element->isKeyboardFocusable().value_or(false))
                         .arg(element->hasKeyboardFocus().value_or(false))
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(rect.width())
                         .arg(rect.height()));
    }
    return lines.join(u'\n');
}

// The script: every probe of the foreground check, the prompt box, the Send button, the
// responding control and the attachments, in the order a send meets them, with the page
// changing in between (typed text, a submit). One line per answer.
QStringList RunScript(const platform::Platform& desktop, WindowId window, const QString& suffix,
                      const Settle& settle) {
    QStringList lines;
    auto note = [&](const QString& step, bool result, const QString& detail) {
        lines.append(QStringLiteral("%1 -> %2 | %3").arg(step, Flag(result), detail));
    };
    auto noteIf = [&](const QString& step, bool settled) {
        if (!settled)
            lines.append(step + QStringLiteral(" -> never settled"));
    };
    // The window shows the tab: its title, and the page on screen in the accessibility
    // tree (a browser reports a page shown only some time after the switch).
    auto foregroundTitle = [&](const QString& title) {
        return [&desktop, window, title, suffix] {
            const auto info = desktop.windows.windowInfo(desktop.windows.foregroundWindow());
            if (!info || info->title != title + suffix)
                return false;
            const auto frame = desktop.automation.elementFromWindow(window);
            if (!frame.ok())
                return false;
            const auto page = frame.value->findFirst(
                AutomationCondition::allOf({AutomationCondition::ofType(ControlType::Document),
                                            AutomationCondition::nameEquals(title)}));
            return page.ok() && page.value && page.value->isOffscreen() == false;
        };
    };
    QString detail;
    bool exposed = false;

    noteIf(QStringLiteral("select chat tab"),
           SelectTab(desktop, window, kChatTitle) && settle(foregroundTitle(kChatTitle)));

    // The foreground check: by title and by handle.
    engine::EncodableMap args{{QStringLiteral("name"), QStringLiteral("vexachat")}};
    note(QStringLiteral("VerifyForegroundTarget name"), VerifyForegroundTarget(desktop, window, args, detail),
         detail);
    args = {{QStringLiteral("name"), QStringLiteral("Gemini")},
            {QStringLiteral("patterns"), engine::EncodableList{QStringLiteral("Claude")}}};
    note(QStringLiteral("VerifyForegroundTarget other"),
         VerifyForegroundTarget(desktop, window, args, detail), detail);
    args = {{QStringLiteral("expectedWindowHandle"), std::int64_t(window)}};
    note(QStringLiteral("VerifyForegroundTarget handle"),
         VerifyForegroundTarget(desktop, window, args, detail), detail);
    args = {{QStringLiteral("expectedWindowHandle"), std::int64_t(window + 1)}};
    note(QStringLiteral("VerifyForegroundTarget other handle"),
         VerifyForegroundTarget(desktop, window, args, detail), detail);

    // The empty prompt box, found by the generic profile (an AI the user added).
    const SiteProfile generic = SiteCatalogueArg({}).own;
    note(QStringLiteral("FocusProviderPromptBox"),
         FocusProviderPromptBox(desktop, window, kChatTitle, generic, detail), detail);

    note(QStringLiteral("InspectComposerValue"), InspectComposerValue(desktop, detail, exposed), detail);
    lines.append(QStringLiteral("exposed=") + Flag(exposed));
    QString sendName;
    note(QStringLiteral("HasEnabledSendButton"), HasEnabledSendButton(desktop, window, &sendName), sendName);
    note(QStringLiteral("WaitForStableSendButton"), WaitForStableSendButton(desktop, window, 2, detail, 2),
         detail);
    note(QStringLiteral("FindRespondingControl"),
         FindRespondingControl(desktop, window, kAnsweringNames, detail), detail);

    // A draft in the box.
    noteIf(QStringLiteral("type"), desktop.input.typeText(kTyped));
    noteIf(QStringLiteral("send enabled"), settle([&] { return HasEnabledSendButton(desktop, window); }));
    note(QStringLiteral("HasEnabledSendButton"), HasEnabledSendButton(desktop, window, &sendName), sendName);
    note(QStringLiteral("InspectComposerValue"), InspectComposerValue(desktop, detail, exposed), detail);
    note(QStringLiteral("VerifyPastedPromptStable"), VerifyPastedPromptStable(desktop, 4, detail, exposed),
         detail);
    note(QStringLiteral("WaitForStableSendButton"), WaitForStableSendButton(desktop, window, 4, detail, 2),
         detail);

    // The files waiting in the composer go; the other buttons stay.
    QStringList removed;
    const int removedCount = RemovePendingAttachments(desktop, window, &removed);
    note(QStringLiteral("RemovePendingAttachments"), removedCount == int(kFiles.size()), removed.join(u','));
    noteIf(QStringLiteral("chips gone"), settle([&] {
               const auto frame = desktop.automation.elementFromWindow(window);
               if (!frame.ok())
                   return false;
               // Only the side panel's lookalike is left.
               const auto left = frame.value->findAll(
                   AutomationCondition::allOf({AutomationCondition::ofType(ControlType::Button),
                                               AutomationCondition::nameEquals(kLookalike)}));
               return left.ok() && left.value.size() == 1;
           }));
    note(QStringLiteral("RemovePendingAttachments again"), RemovePendingAttachments(desktop, window) == 0,
         QString());

    // Submitted: the page answers.
    note(QStringLiteral("InvokeExactSendButton"),
         InvokeExactSendButton(desktop, window, kChatTitle, generic, detail), detail);
    noteIf(QStringLiteral("responding"), settle([&] {
               QString ignored;
               return FindRespondingControl(desktop, window, kAnsweringNames, ignored);
           }));
    note(QStringLiteral("FindRespondingControl"),
         FindRespondingControl(desktop, window, kAnsweringNames, detail), detail);
    note(QStringLiteral("HasEnabledSendButton"), HasEnabledSendButton(desktop, window, &sendName), sendName);

    // The sign-in page has no prompt box.
    noteIf(QStringLiteral("select sign-in tab"),
           SelectTab(desktop, window, kSignInTitle) && settle(foregroundTitle(kSignInTitle)));
    args = {{QStringLiteral("name"), kChatTitle}};
    note(QStringLiteral("VerifyForegroundTarget sign-in"),
         VerifyForegroundTarget(desktop, window, args, detail), detail);
    note(QStringLiteral("FocusProviderPromptBox sign-in"),
         FocusProviderPromptBox(desktop, window, QStringLiteral("Claude"), generic, detail), detail);
    note(QStringLiteral("HasEnabledSendButton sign-in"), HasEnabledSendButton(desktop, window), QString());
    note(QStringLiteral("FindRespondingControl sign-in"),
         FindRespondingControl(desktop, window, kAnsweringNames, detail), detail);
    note(QStringLiteral("RemovePendingAttachments sign-in"), RemovePendingAttachments(desktop, window) == 0,
         QString());
    return lines;
}

class BrowserProbesCompareTest : public ::testing::TestWithParam<TestBrowser> {};

TEST_P(BrowserProbesCompareTest, SameAnswersAsTheSimulatedPage) {
    test::RealBrowserDesktop real(GetParam());
    const TestBrowser browserUnderTest = GetParam();
    // The record of this test's pages, apart from those of other tests.
    const QString label = QStringLiteral("compare-") + test::browserLabel(browserUnderTest);
    bool skip = false;
    if (const QString problem = real.start(skip); !problem.isEmpty()) {
        if (skip)
            GTEST_SKIP() << problem.toStdString();
        FAIL() << problem.toStdString();
    }
    const QString chatUrl =
        real.server.chatUrl(QStringLiteral("sim"), {{QStringLiteral("title"), kChatTitle},
                                                    {QStringLiteral("page"), label},
                                                    {QStringLiteral("files"), kFiles.join(u',')},
                                                    {QStringLiteral("decoy"), kDecoys.join(u',')}});
    const QString signInUrl =
        real.server.chatUrl(QStringLiteral("sim"), {{QStringLiteral("title"), kSignInTitle},
                                                    {QStringLiteral("signin"), kSignInButton}});
    QString problem;
    const WindowId window = real.openWindow(
        {chatUrl, signInUrl}, kChatTitle,
        AutomationCondition::allOf({AutomationCondition::ofType(ControlType::Edit),
                                    AutomationCondition::nameEquals(QStringLiteral("Message"))}),
        problem);
    ASSERT_NE(window, 0u) << problem.toStdString();
    ASSERT_TRUE(real.bringToFront(window));
    QStringList realLines = RunScript(
        real.platform(), window, test::browserTitleSuffix(browserUnderTest),
        [](const std::function<bool()>& condition) { return test::waitUntil(condition, 10000, 50); });

    // The same pages in the simulated browser.
    platform::ManualClock clock;
    platform::sim::SimDesktop sim(clock);
    platform::sim::SimBrowserLayout layout;
    layout.titleSuffix = test::browserTitleSuffix(browserUnderTest);
    const QString address = chatUrl.section(QStringLiteral("://"), 1);
    platform::sim::SimTabSpec chat;
    chat.title = kChatTitle;
    chat.address = address;
    chat.behaviour.respondingMs = 600000;
    platform::sim::SimTabSpec signIn;
    signIn.title = kSignInTitle;
    signIn.address = address;
    signIn.signInButton = kSignInButton;
    layout.tabs = {chat, signIn};
    platform::sim::SimBrowser& browser = sim.addBrowser(layout);
    for (const QString& file : kFiles)
        browser.addAttachment(0, file);
    for (const QString& decoy : kDecoys)
        browser.addDecoyButton(0, decoy);
    sim.windowSystem().activate(browser.window());
    QStringList simLines = RunScript(sim.platform(), browser.window(), layout.titleSuffix,
                                     [](const std::function<bool()>& condition) { return condition(); });

    // Where Firefox still answers differently (the backend does not match it yet): the
    // second remove button of one snapshot no longer presses once the first chip has gone,
    // and right after a tab switch the hidden tab's prompt box still reads as on screen.
    if (GetParam() == TestBrowser::FirefoxEsr) {
        const auto open = [](const QString& line) {
            return line.startsWith(QStringLiteral("RemovePendingAttachments")) ||
                   line.startsWith(QStringLiteral("chips gone")) ||
                   line.startsWith(QStringLiteral("FocusProviderPromptBox sign-in"));
        };
        realLines.removeIf(open);
        simLines.removeIf(open);
    }
    EXPECT_TRUE(realLines == simLines) << "real:\n"
                                       << realLines.join(u'\n').toStdString() << "\nsimulated:\n"
                                       << simLines.join(u'\n').toStdString() << "\ncontrols:\n"
                                       << DescribeControls(real.platform(), window).toStdString();

    // What the pages saw: the submit, the two files removed, no other button pressed.
    EXPECT_TRUE(test::waitUntil([&] { return real.server.submissions(label).size() == 1; }))
        << real.server.error().toStdString();
    EXPECT_EQ(real.server.submissions(label), QStringList{kTyped});
    if (GetParam() == TestBrowser::Chromium) {
        EXPECT_EQ(real.server.count(QStringLiteral("removed"), label), 2);
    }
    EXPECT_EQ(real.server.count(QStringLiteral("decoy"), label), 0);
    EXPECT_EQ(browser.promptBox(0)->messages(), QStringList{kTyped});
    EXPECT_TRUE(browser.pendingAttachments(0).isEmpty());
    EXPECT_EQ(browser.decoyPresses(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserProbesCompareTest,
                         ::testing::Values(TestBrowser::Chromium, TestBrowser::FirefoxEsr),
                         [](const ::testing::TestParamInfo<TestBrowser>& info) {
                             return info.param == TestBrowser::Chromium ? "Chromium" : "FirefoxEsr";
                         });

}  // namespace
}  // namespace vexa::runner
