// Continuing a kept conversation on the simulated desktop with the manual clock: activateProvider
// with a `conversation` finds the tab that shows it, opens it in the AI's browser when no tab
// does (only on the AI's own hosts), and names a site that no longer shows it.
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_shell.h"
#include "runner/browser/conversation_tab.h"
#include "runner/browser/provider_activation.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace vexa::runner;
using vexa::engine::EncodableMap;
using vexa::platform::ManualClock;
using vexa::platform::Platform;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimShellRequest;
using vexa::test::tab;

namespace {

const QString kKept = QStringLiteral("https://gemini.google.com/app/c-41?hl=de#turn-3");

struct ContinueCase {
    const char* label;
    QList<vexa::platform::sim::SimTabSpec> tabs;
    int selected;
    QString kept;
    // What the browser shows for an address it is handed; none: it shows the address itself.
    std::optional<QString> opensAs;
    bool success;
    QString outcome;  // conversationOutcome, empty when none
    int tabIndex;     // the tab the reply names (success only)
    QString opened;   // the address handed to the browser, empty when none was
};

class ConversationTabTest : public ::testing::TestWithParam<ContinueCase> {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
    Platform platform = desktop.platform();

    ~ConversationTabTest() override { clock.advance(std::chrono::seconds(2)); }
};

QString text(const EncodableMap& reply, const char* key) {
    const auto it = reply.find(QString::fromLatin1(key));
    if (it == reply.end())
        return {};
    if (const QString* s = it->second.asString())
        return *s;
    if (const auto* i = it->second.getIf<std::int32_t>())
        return QString::number(*i);
    if (const bool* b = it->second.getIf<bool>())
        return *b ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

TEST_P(ConversationTabTest, ReachesTheKeptConversationOrNamesWhyNot) {
    const ContinueCase& c = GetParam();
    SimBrowser& browser = vexa::test::addBrowser(desktop, c.tabs, c.selected);
    const int tabsBefore = browser.tabCount();
    QStringList handed;
    desktop.shell().onRequest = [&](const SimShellRequest& request) {
        const QString address = request.kind == SimShellRequest::Kind::StartProgram
                                    ? request.arguments.value(request.arguments.size() - 1)
                                    : request.target;
        handed << address;
        // The browser shows the address without its scheme, as Chromium does.
        QString shown = c.opensAs.value_or(address);
        shown.remove(QStringLiteral("https://"));
        browser.openTab(tab(QStringLiteral("Gemini"), shown));
    };
    const EncodableMap reply = ActivateProviderTab(
        platform, EncodableMap{{QStringLiteral("name"), QStringLiteral("Gemini")},
                               {QStringLiteral("domain"), QStringLiteral("gemini.google.com")},
                               {QStringLiteral("rememberedBrowser"), QStringLiteral("Chromium")},
                               {QStringLiteral("conversation"), c.kept}});

    EXPECT_EQ(text(reply, "success"), c.success ? "true" : "false");
    EXPECT_EQ(text(reply, "conversationOutcome"), c.outcome);
    EXPECT_EQ(handed, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
    if (c.success) {
        EXPECT_EQ(text(reply, "selectedTabIndex"), QString::number(c.tabIndex));
        EXPECT_EQ(browser.selectedTab(), c.tabIndex);
    } else {
        EXPECT_FALSE(text(reply, "conversationDetail").isEmpty());
    }
    if (c.outcome == QLatin1String("refused")) {
        // Nothing was opened and the user's tab stays shown.
        EXPECT_EQ(browser.tabCount(), tabsBefore);
        EXPECT_EQ(browser.selectedTab(), c.selected);
    }
}

const QString kNewChat = QStringLiteral("gemini.google.com/app");

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationTabTest,
    ::testing::Values(
        // The tab in front shows it: the query and fragment the page has now are its own.
        ContinueCase{"ShownTab",
                     {tab(QStringLiteral("Notes"), QStringLiteral("notes.example.com")),
                      tab(QStringLiteral("Gemini"), QStringLiteral("gemini.google.com/app/c-41?hl=en"))},
                     1,
                     kKept,
                     std::nullopt,
                     true,
                     {},
                     1,
                     {}},
        // Another chat of the AI is shown in front of it: the kept one is found behind it.
        ContinueCase{
            "HiddenTabBehindANewChat",
            {tab(QStringLiteral("Gemini - Build plan"), QStringLiteral("gemini.google.com/app/c-41")),
             tab(QStringLiteral("Gemini"), kNewChat)},
            1,
            kKept,
            std::nullopt,
            true,
            {},
            0,
            {}},
        // No tab shows it: it opens in the AI's browser, query and fragment kept.
        ContinueCase{"OpenedWhenNoTabShowsIt",
                     {tab(QStringLiteral("Notes"), QStringLiteral("notes.example.com")),
                      tab(QStringLiteral("Gemini"), kNewChat)},
                     1,
                     kKept,
                     std::nullopt,
                     true,
                     {},
                     2,
                     kKept},
        // A scheme-less address as Chromium showed it opens over https.
        ContinueCase{"SchemeLessKeptAddress",
                     {tab(QStringLiteral("Notes"), QStringLiteral("notes.example.com"))},
                     0,
                     QStringLiteral("gemini.google.com/app/c-41"),
                     std::nullopt,
                     true,
                     {},
                     1,
                     QStringLiteral("https://gemini.google.com/app/c-41")},
        // The site forgot it and shows a new chat: named, never typed into as if it were the kept one.
        ContinueCase{"RedirectedToANewChat",
                     {tab(QStringLiteral("Notes"), QStringLiteral("notes.example.com"))},
                     0,
                     kKept,
                     kNewChat,
                     false,
                     QStringLiteral("pageChanged"),
                     0,
                     kKept},
        // A damaged workbook's address on another host is never opened, nor any tab shown for it.
        ContinueCase{"ForeignHostNeverOpened",
                     {tab(QStringLiteral("Notes"), QStringLiteral("evil.example.com/app/c-41")),
                      tab(QStringLiteral("Gemini"), kNewChat)},
                     1,
                     QStringLiteral("https://evil.example.com/app/c-41"),
                     std::nullopt,
                     false,
                     QStringLiteral("refused"),
                     0,
                     {}},
        ContinueCase{"NonWebSchemeNeverOpened",
                     {tab(QStringLiteral("Gemini"), kNewChat)},
                     0,
                     QStringLiteral("file:///home/user/.bashrc"),
                     std::nullopt,
                     false,
                     QStringLiteral("refused"),
                     0,
                     {}}),
    [](const ::testing::TestParamInfo<ContinueCase>& info) { return std::string(info.param.label); });

TEST(ReopenArgumentsTest, KeepsWhatTheProfileAndThePageNeedOnly) {
    const QString kept = QStringLiteral("https://claude.ai/chat/c-7");
    const struct {
        const char* label;
        QStringList running;
        QStringList handed;
    } cases[] = {
        {"chromium",
         {"--no-sandbox", "--disable-gpu", "--user-data-dir=/tmp/my profile", "--window-size=1200,900",
          "--host-resolver-rules=MAP claude.ai 127.0.0.1:8443", "--ignore-certificate-errors",
          "http://127.0.0.1:8080/start"},
         {"--no-sandbox", "--user-data-dir=/tmp/my profile",
          "--host-resolver-rules=MAP claude.ai 127.0.0.1:8443", "--ignore-certificate-errors", kept}},
        // A new instance on a profile in use would refuse to start.
        {"firefox",
         {"--no-remote", "--profile", "/tmp/ff", "--new-instance", "https://claude.ai/"},
         {"--profile", "/tmp/ff", kept}},
        {"nothing known", {}, {kept}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReopenArguments(c.running, kept), c.handed) << c.label;
}

TEST(SameConversationTest, ComparesSchemeHostAndPathOnly) {
    EXPECT_TRUE(
        SameConversation(QStringLiteral("chatgpt.com/c/abc"), QStringLiteral("https://chatgpt.com/c/abc/")));
    EXPECT_TRUE(SameConversation(QStringLiteral("https://www.chatgpt.com/c/abc?model=4#end"),
                                 QStringLiteral("https://chatgpt.com/c/abc")));
    EXPECT_FALSE(SameConversation(QStringLiteral("http://chatgpt.com/c/abc"),
                                  QStringLiteral("https://chatgpt.com/c/abc")));
    EXPECT_FALSE(SameConversation(QStringLiteral("chatgpt.com/c/abd"), QStringLiteral("chatgpt.com/c/abc")));
    EXPECT_FALSE(SameConversation(QStringLiteral("chatgpt.com/"), QStringLiteral("chatgpt.com/c/abc")));
    const vexa::runner::SiteProfile chatGpt = vexa::test::siteOf(QStringLiteral("chatgpt.com"));
    EXPECT_TRUE(ConversationOnOwnHost(QStringLiteral("https://chat.openai.com/c/abc"), chatGpt));
    EXPECT_FALSE(ConversationOnOwnHost(QStringLiteral("https://claude.ai/chat/abc"), chatGpt));
    EXPECT_FALSE(ConversationOnOwnHost(QStringLiteral("javascript:alert(1)//chatgpt.com"), chatGpt));
    // An AI the user adds: its own host only.
    const vexa::runner::SiteProfile own = vexa::test::siteOf(QStringLiteral("chat.example.org"));
    EXPECT_TRUE(ConversationOnOwnHost(QStringLiteral("chat.example.org/c/1"), own));
    EXPECT_FALSE(ConversationOnOwnHost(QStringLiteral("https://chatgpt.com/c/abc"), own));
}

}  // namespace
