// The simulated chat pages' attachment chips and sign-in pages, as the runner's probes
// meet them.
#include "app/providers/ai_page_signs.h"
#include "app/providers/ai_site_profile.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_window_system.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/send_probes.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vexa::runner {
namespace {

using platform::ManualClock;
using platform::WindowId;
using platform::sim::SimBrowser;
using platform::sim::SimBrowserLayout;
using platform::sim::SimDesktop;

class SimChatPageTest : public ::testing::Test {
protected:
    // Claude's chat page in front, and Perplexity's sign-in page in a second tab.
    SimBrowser& givenBrowser() {
        SimBrowserLayout layout;
        layout.tabs = {{QStringLiteral("Claude"),
                        QStringLiteral("claude.ai/new"),
                        QStringLiteral("Write your prompt to Claude"),
                        {}},
                       {QStringLiteral("Perplexity"),
                        QStringLiteral("www.perplexity.ai/"),
                        QStringLiteral("Ask"),
                        {},
                        QStringLiteral("Continue with Google")}};
        SimBrowser& browser = desktop.addBrowser(layout);
        desktop.windowSystem().activate(browser.window());
        return browser;
    }

    ManualClock clock;
    SimDesktop desktop{clock};
};

TEST_F(SimChatPageTest, ChipsLeaveWhenRemovedAndOtherButtonsAreNeverPressed) {
    SimBrowser& browser = givenBrowser();
    const WindowId window = browser.window();
    const auto chip = browser.addAttachment(0, QStringLiteral("report.pdf"));
    browser.addAttachment(0, QStringLiteral("draft.docx"), QStringLiteral("Delete attachment"));
    // Still uploading: shown only after a second.
    browser.addAttachment(0, QStringLiteral("photo.png"), QStringLiteral("Remove file"), 1000);
    const auto upload = browser.addDecoyButton(0, QStringLiteral("Upload file"));
    browser.addDecoyButton(0, QStringLiteral("Clear chat"));
    browser.addDecoyButton(0, QStringLiteral("Remove from project"));
    // Named like a chip's button, but in the side panel, outside the composer.
    const auto lookalike = browser.addDecoyButton(0, QStringLiteral("Remove file"));
    // The chips sit with the prompt box and Send in the composer; the side panel does not.
    const auto composer = browser.promptBox(0)->parent();
    ASSERT_NE(composer, browser.document(0));
    ASSERT_EQ(chip->parent(), composer);
    ASSERT_EQ(browser.sendButton(0)->parent(), composer);
    ASSERT_NE(lookalike->parent(), composer);

    QStringList names;
    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window, &names), 2);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Delete attachment"), QStringLiteral("Remove file")}));
    EXPECT_EQ(browser.pendingAttachments(0), QStringList{QStringLiteral("photo.png")});

    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window), 1);
    EXPECT_TRUE(browser.pendingAttachments(0).isEmpty());
    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window), 0);
    EXPECT_EQ(browser.decoyPresses(0), 0);

    // A press by anyone else is counted.
    EXPECT_EQ(upload->invoke(), platform::AutomationStatus::Ok);
    EXPECT_EQ(browser.decoyPresses(0), 1);
}

// Without a composer that holds Send, nothing is removed: a lone prompt box gives no
// bounds to the search.
TEST_F(SimChatPageTest, NoRemovalWithoutAComposerThatHoldsSend) {
    SimBrowser& browser = givenBrowser();
    const WindowId window = browser.window();
    browser.addAttachment(0, QStringLiteral("report.pdf"));
    browser.addDecoyButton(0, QStringLiteral("Remove file"));
    // The page renames its Send button to something no Send rule accepts.
    browser.sendButton(0)->props.name = QStringLiteral("Go");

    EXPECT_EQ(RemovePendingAttachments(desktop.platform(), window), 0);
    EXPECT_EQ(browser.pendingAttachments(0), QStringList{QStringLiteral("report.pdf")});
    EXPECT_EQ(browser.decoyPresses(0), 0);
}

TEST_F(SimChatPageTest, SignInPageHasNoPromptBox) {
    SimBrowser& browser = givenBrowser();
    browser.selectTab(1);
    const WindowId window = browser.window();
    EXPECT_FALSE(browser.promptBox(1));
    EXPECT_FALSE(browser.sendButton(1));
    ASSERT_TRUE(browser.signInButton(1));
    EXPECT_EQ(browser.signInButton(1)->name(), QStringLiteral("Continue with Google"));
    EXPECT_FALSE(browser.signInButton(0));
    EXPECT_FALSE(browser.addAttachment(1, QStringLiteral("report.pdf")));

    QString detail;
    // Perplexity's sign-in panel, as the provider catalogue names it for the call.
    const QStringList panel =
        app::pageSignsFor(app::AiProvider{.url = QStringLiteral("https://www.perplexity.ai/")}).signInPanel;
    const auto siteOf = [](const char* url) {
        return SiteCatalogueArg(app::siteProfileArguments(app::AiProvider{.url = QString::fromUtf8(url)}))
            .own;
    };
    const SiteProfile perplexity = siteOf("https://www.perplexity.ai/");
    const SiteProfile claude = siteOf("https://claude.ai/new");
    EXPECT_FALSE(FocusProviderPromptBox(desktop.platform(), window, QStringLiteral("Perplexity"), perplexity,
                                        detail, panel));
    EXPECT_EQ(detail, QStringLiteral("Perplexity sign-in panel visible; nothing pasted. Make page ready "
                                     "manually, then retry."));
    EXPECT_FALSE(
        FocusProviderPromptBox(desktop.platform(), window, QStringLiteral("Claude"), claude, detail));
    EXPECT_EQ(detail, QStringLiteral("No visible keyboard-focusable prompt box found"));
    EXPECT_FALSE(HasEnabledSendButton(desktop.platform(), window));

    // Back on the chat page the prompt box is found again.
    browser.selectTab(0);
    EXPECT_TRUE(FocusProviderPromptBox(desktop.platform(), window, QStringLiteral("Claude"), claude, detail));
    EXPECT_EQ(detail, QStringLiteral("Verified lower-page AI prompt box focused for Claude"));
}

}  // namespace
}  // namespace vexa::runner
