// Two windows of one browser whose selected pages have the same title, on an
// accessibility layer that finds a window's tree by process, title, place and active
// state, as AT-SPI does: the provider's page waits in a background tab of one window,
// the other (where the user is) shows an unrelated page with an edit field low on it.
// Taking the first window's tree for the second once let a Gemini prompt go into the
// unrelated page. The prompt reaches the provider's page exactly once, or the call fails
// clearly with no key sent anywhere.
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_input.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/provider_activation.h"
#include "runner/browser/step_log.h"
#include "runner/browser/tab_selection.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vexa::runner;
using namespace vexa::test::sim_browser_names;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;

namespace {

const QString kPrompt = QStringLiteral("Draft the reply to the landlord");

struct RuleSetCase {
    const char* label;
    QString name;
    QString domain;
    SimTabSpec page;  // the provider's chat page
};

void PrintTo(const RuleSetCase& c, std::ostream* out) { *out << c.label; }

QString ResultOf(const EncodableMap& reply) {
    const auto it = reply.find(QStringLiteral("logs"));
    QString result = QStringLiteral("<missing>");
    if (it != reply.end() && it->second.asList())
        for (const LogEntry& entry : ReadLogEntries(*it->second.asList()))
            if (entry.step == u"Result")
                result = entry.result;
    return result;
}

bool Succeeded(const EncodableMap& reply) {
    const auto it = reply.find(QStringLiteral("success"));
    return it != reply.end() && it->second == EncodableValue(true);
}

qint64 WindowOf(const EncodableMap& reply) {
    const auto it = reply.find(QStringLiteral("windowHandle"));
    const std::int64_t* handle = it == reply.end() ? nullptr : it->second.getIf<std::int64_t>();
    return handle ? *handle : 0;
}

class SameTitleWindowsTest : public ::testing::TestWithParam<RuleSetCase> {
protected:
    SameTitleWindowsTest() {
        SettledProviders().clear();
        desktop.automation().setMatchesTreesLikeAtSpi(true);
        desktop.clipboard().writeText(kPrompt);
        SimBrowserLayout first;
        first.tabs = {tab(QStringLiteral("Notes"), QStringLiteral("notes.example.com/a")), GetParam().page};
        providerWindow = &desktop.addBrowser(first);
        // A second window of the same browser, in the same place, showing another page of
        // the same title.
        SimBrowserLayout second;
        second.process = providerWindow->processId();
        second.tabs = {tab(QStringLiteral("Notes"), QStringLiteral("notes.example.com/b"))};
        userWindow = &desktop.addBrowser(second);
        SimWindow own;
        own.processId = desktop.ownProcess();
        own.title = QStringLiteral("VexaAI");
        vexaWindow = desktop.addWindow(own);
    }
    ~SameTitleWindowsTest() override { SettledProviders().clear(); }

    EncodableMap arguments() const {
        return {{QStringLiteral("name"), GetParam().name},
                {QStringLiteral("domain"), GetParam().domain},
                {QStringLiteral("patterns"), EncodableList{EncodableValue(GetParam().page.title)}}};
    }
    EncodableMap activate() { return ActivateProviderTab(platform, arguments()); }
    PasteSubmitResult paste(WindowId expected) {
        EncodableMap args = arguments();
        args[QStringLiteral("expectedWindowHandle")] = qint64(expected);
        return RunPasteAndSubmit(platform, args);
    }
    void bringForward(WindowId window) {
        desktop.activate(window, {.raise = true, .setActive = true, .setFocus = true});
    }
    // No key reached the user's window, nor the unrelated page behind the provider's.
    void expectUnrelatedPagesUntouched() {
        for (const auto& record : desktop.input().records())
            EXPECT_NE(record.foreground, userWindow->window());
        EXPECT_TRUE(userWindow->promptBox(0)->text().isEmpty());
        EXPECT_TRUE(userWindow->promptBox(0)->messages().isEmpty());
        EXPECT_TRUE(providerWindow->promptBox(0)->text().isEmpty());
        EXPECT_TRUE(providerWindow->promptBox(0)->messages().isEmpty());
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    Platform platform = desktop.platform();
    SimBrowser* providerWindow = nullptr;
    SimBrowser* userWindow = nullptr;
    WindowId vexaWindow = 0;
};

TEST_P(SameTitleWindowsTest, ThePromptReachesTheProvidersPageOnceOrNothingIsTyped) {
    const RuleSetCase& c = GetParam();

    // VexaAI in front: nothing tells the two windows' trees apart, so neither is read.
    bringForward(vexaWindow);
    const EncodableMap blind = activate();
    EXPECT_FALSE(Succeeded(blind));
    EXPECT_EQ(ResultOf(blind), QStringLiteral("No ongoing %1 session found.").arg(c.name));
    EXPECT_TRUE(desktop.input().records().isEmpty());
    EXPECT_EQ(providerWindow->selectedTab(), 0);

    // The user in the unrelated window: its frame is the active one, the other is the
    // provider's window, whose background tab is found, selected and brought forward.
    bringForward(userWindow->window());
    const EncodableMap found = activate();
    ASSERT_TRUE(Succeeded(found)) << ResultOf(found).toStdString();
    EXPECT_EQ(WindowOf(found), providerWindow->window());
    EXPECT_EQ(providerWindow->selectedTab(), 1);
    const PasteSubmitResult delivered = paste(WindowOf(found));
    EXPECT_TRUE(delivered.success) << delivered.message.toStdString();
    EXPECT_EQ(providerWindow->promptBox(1)->messages(), QStringList{kPrompt});

    // The send aimed at the user's window, as when the application expects the wrong one.
    bringForward(userWindow->window());
    const PasteSubmitResult aimedAtUser = paste(userWindow->window());
    EXPECT_FALSE(aimedAtUser.success);
    EXPECT_EQ(aimedAtUser.message,
              QStringLiteral("The window in front does not show the provider's page; nothing pasted"));
    EXPECT_EQ(providerWindow->promptBox(1)->messages(), QStringList{kPrompt});
    expectUnrelatedPagesUntouched();
}

SimTabSpec page(const QString& title, const QString& address,
                const QString& prompt = QStringLiteral("Message")) {
    SimTabSpec spec = tab(title, address);
    spec.promptName = prompt;
    return spec;
}

INSTANTIATE_TEST_SUITE_P(
    RuleSets, SameTitleWindowsTest,
    ::testing::Values(RuleSetCase{"Claude", QStringLiteral("Claude"), QStringLiteral("claude.ai"),
                                  page(QStringLiteral("New chat - Claude"), QStringLiteral("claude.ai/new"))},
                      RuleSetCase{"Gemini", QStringLiteral("Gemini"), QStringLiteral("gemini.google.com"),
                                  page(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com/app"))},
                      RuleSetCase{"ChatGpt", QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"),
                                  page(QStringLiteral("ChatGPT"), QStringLiteral("chatgpt.com"))},
                      RuleSetCase{"Perplexity", QStringLiteral("Perplexity"), QStringLiteral("perplexity.ai"),
                                  page(QStringLiteral("Perplexity"), QStringLiteral("www.perplexity.ai"),
                                       QStringLiteral("Ask anything"))},
                      RuleSetCase{"Generic", QStringLiteral("VexaChat"), QStringLiteral("chat.vexa.test"),
                                  page(QStringLiteral("VexaChat"), QStringLiteral("chat.vexa.test/c/7"))}),
    [](const ::testing::TestParamInfo<RuleSetCase>& info) { return std::string(info.param.label); });

}  // namespace
