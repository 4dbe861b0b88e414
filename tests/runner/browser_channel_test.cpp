// The browser channel's dispatch and its small methods, driven through the method table
// against the real main window on a simulated desktop; the long methods through their
// stand-ins and through injected steps.
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_shell.h"
#include "runner/browser/browser_channel.h"
#include "runner/browser/step_log.h"
#include "window_method_harness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vexa::runner;
using namespace vexa::engine;
using vexa::platform::ManualClock;
using vexa::platform::Platform;
using vexa::platform::WindowId;
using vexa::platform::sim::SimShellRequest;
using vexa::platform::sim::SimWindow;

namespace {

const QStringList kMethods{
    QStringLiteral("openExternalUrl"),
    QStringLiteral("activateVexaAiWindow"),
    QStringLiteral("foregroundWindowHandle"),
    QStringLiteral("focusProviderInput"),
    QStringLiteral("getProviderResponseState"),
    QStringLiteral("pasteAndSubmit"),
    QStringLiteral("activateProvider"),
    QStringLiteral("readProviderResponse"),
    QStringLiteral("windowInFront"),
};

const EncodableValue& at(const EncodableMap& map, const char* key) {
    static const EncodableValue kMissing;
    const auto it = map.find(QString::fromUtf8(key));
    return it == map.end() ? kMissing : it->second;
}

QList<LogEntry> logsOf(const EncodableMap& reply) {
    const EncodableList* list = at(reply, "logs").asList();
    return list ? ReadLogEntries(*list) : QList<LogEntry>{};
}

class BrowserChannelTest : public ::testing::Test {
protected:
    vexa::test::WindowMethodHarness harness;

    void SetUp() override {
        ASSERT_NE(harness.mainId, 0);
        RegisterBrowserChannelMethods(harness.table, UnavailableBrowserSteps());
    }

    void use(BrowserSteps steps) { RegisterBrowserChannelMethods(harness.table, std::move(steps)); }

    WindowId addForeignWindow(bool minimized = false) {
        SimWindow w;
        w.processId = harness.desktop.addProcess(QStringLiteral("/usr/lib/chromium/chromium"));
        w.title = QStringLiteral("Chat - Chromium");
        w.minimized = minimized;
        return harness.desktop.addWindow(w);
    }

    QList<SimShellRequest> opened() { return harness.desktop.shell().requests(); }
};

}  // namespace

TEST_F(BrowserChannelTest, EveryMethodOnTheWorkerAndNothingElse) {
    for (const QString& method : kMethods) {
        ASSERT_NE(harness.table.find(method), nullptr) << method.toStdString();
        EXPECT_EQ(harness.table.placement(method, ServeOn::GuiThread), ServeOn::Worker)
            << method.toStdString();
    }
    // The process-wide table serves the same ones.
    for (const QString& method : kMethods)
        EXPECT_NE(BrowserMethods().find(method), nullptr) << method.toStdString();

    for (const char* other : {"OpenExternalUrl", "activateprovider", "PASTEANDSUBMIT", "getBounds", ""})
        EXPECT_TRUE(harness.call(QString::fromUtf8(other)).isNotImplemented()) << other;
}

TEST_F(BrowserChannelTest, ActivateProviderRefusesAnArgumentThatIsNotAMap) {
    for (const EncodableValue& argument :
         {EncodableValue(), EncodableValue(EncodableList{EncodableValue("ChatGPT")}),
          EncodableValue("ChatGPT"), EncodableValue(std::int32_t{7})}) {
        const MethodReply reply = harness.call(QStringLiteral("activateProvider"), argument);
        ASSERT_TRUE(reply.isError()) << argument.debugString().toStdString();
        EXPECT_EQ(reply.error().code, u"bad_arguments");
        EXPECT_EQ(reply.error().message, u"Expected a provider argument map.");
        EXPECT_TRUE(reply.error().details.isNull());
    }

    // Any map, even an empty one, reaches the activation and gets its map back.
    EncodableMap seen{{QStringLiteral("marker"), true}};
    BrowserSteps steps = UnavailableBrowserSteps();
    steps.activateProviderTab = [&seen](const Platform&, const EncodableMap& args) {
        seen = args;
        return EncodableMap{{QStringLiteral("success"), true}, {QStringLiteral("logs"), EncodableList{}}};
    };
    use(steps);
    const EncodableMap reply = harness.callMap(QStringLiteral("activateProvider"), EncodableMap{});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(at(reply, "success"), EncodableValue(true));
}

TEST_F(BrowserChannelTest, LongMethodsAnswerHonestlyUntilTheirWorkIsAvailable) {
    const EncodableMap activation = harness.callMap(QStringLiteral("activateProvider"),
                                                    EncodableMap{{QStringLiteral("name"), "ChatGPT"}});
    EXPECT_EQ(at(activation, "success"), EncodableValue(false));
    ASSERT_EQ(logsOf(activation).size(), 1);
    EXPECT_EQ(logsOf(activation).at(0).step, u"Result");
    EXPECT_EQ(logsOf(activation).at(0).result, u"FAIL: not available yet");

    // A non-map argument reads as an empty map here.
    for (const EncodableValue& argument : {EncodableValue(EncodableMap{}), EncodableValue()}) {
        const EncodableMap paste = harness.callMap(QStringLiteral("pasteAndSubmit"), argument);
        EXPECT_EQ(at(paste, "success"), EncodableValue(false));
        EXPECT_EQ(at(paste, "message"), EncodableValue("FAIL: not available yet"));
        ASSERT_EQ(logsOf(paste).size(), 1);
        EXPECT_EQ(logsOf(paste).at(0).result, u"FAIL: not available yet");
    }
}

// A paste that takes 5 s: each entry of the reply's step log carries the desktop clock's time
// when its step was logged, so the foreground check reads 5 s before the paste. Logged outside
// a call, an entry carries no time.
TEST_F(BrowserChannelTest, EachStepCarriesTheTimeItWasLogged) {
    BrowserSteps steps = UnavailableBrowserSteps();
    const auto slowPaste = [](const Platform& desktop, const EncodableMap&) {
        StepLog logs;
        AppendLogEntry(logs, QStringLiteral("Foreground Verification"), QStringLiteral("PASS"));
        desktop.clock.sleep(std::chrono::seconds(5));
        AppendLogEntry(logs, QStringLiteral("Paste"), QStringLiteral("PASS"));
        return EncodableMap{{QStringLiteral("success"), true}, {QStringLiteral("logs"), logs}};
    };
    steps.runPasteAndSubmit = slowPaste;
    steps.activateProviderTab = slowPaste;
    use(steps);
    for (const QString& method : {QStringLiteral("pasteAndSubmit"), QStringLiteral("activateProvider")}) {
        SCOPED_TRACE(method.toStdString());
        const qint64 start = harness.clock.now().toMSecsSinceEpoch();
        const QList<LogEntry> entries = logsOf(harness.callMap(method, EncodableMap{}));
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries.at(0).timeMs, start);
        EXPECT_EQ(entries.at(1).timeMs, start + 5000);
    }

    StepLog outside;
    AppendLogEntry(outside, QStringLiteral("Result"), QStringLiteral("PASS"));
    EXPECT_EQ(ReadLogEntries(outside).at(0).timeMs, 0);
}

TEST_F(BrowserChannelTest, OpenExternalUrlOpensOnlyWebAndMailAddresses) {
    const struct {
        EncodableValue argument;
        bool expected;
    } cases[] = {
        {EncodableMap{{QStringLiteral("url"), "https://www.perplexity.ai/"}}, true},
        {EncodableMap{{QStringLiteral("url"), "http://127.0.0.1:8080/chat"}}, true},
        {EncodableMap{{QStringLiteral("url"), "mailto:team@example.com?subject=Notes"}}, true},
        {EncodableMap{{QStringLiteral("url"), ""}}, false},
        {EncodableMap{}, false},
        {EncodableValue(), false},
        {EncodableMap{{QStringLiteral("url"), std::int32_t{5}}}, false},
        {EncodableMap{{QStringLiteral("url"), "file:///etc/passwd"}}, false},
        {EncodableMap{{QStringLiteral("url"), "/usr/share/applications/xterm.desktop"}}, false},
        {EncodableMap{{QStringLiteral("url"), "javascript:alert(1)"}}, false},
        {EncodableMap{{QStringLiteral("url"), "ms-screenclip:"}}, false},
    };
    for (const auto& c : cases) {
        const qsizetype before = opened().size();
        const EncodableMap reply = harness.callMap(QStringLiteral("openExternalUrl"), c.argument);
        EXPECT_EQ(at(reply, "success"), EncodableValue(c.expected)) << c.argument.debugString().toStdString();
        EXPECT_EQ(opened().size(), before + (c.expected ? 1 : 0)) << c.argument.debugString().toStdString();
    }
    EXPECT_EQ(opened().first().kind, SimShellRequest::Kind::OpenAddress);
    EXPECT_EQ(opened().first().target, u"https://www.perplexity.ai/");

    // The opener gets the address as it was checked, not with the no-break space around it.
    harness.callMap(
        QStringLiteral("openExternalUrl"),
        EncodableMap{{QStringLiteral("url"), QStringLiteral("\u00A0https://example.com/\u00A0")}});
    EXPECT_EQ(opened().last().target, u"https://example.com/");

    // The opener fails: the reply says so.
    harness.desktop.shell().setFailing(true);
    EXPECT_EQ(at(harness.callMap(QStringLiteral("openExternalUrl"),
                                 EncodableMap{{QStringLiteral("url"), "https://example.com/"}}),
                 "success"),
              EncodableValue(false));
}

TEST_F(BrowserChannelTest, ForegroundWindowHandleRestoresAndBringsTheWindowForward) {
    const WindowId browser = addForeignWindow(true);
    const EncodableMap reply =
        harness.callMap(QStringLiteral("foregroundWindowHandle"),
                        EncodableMap{{QStringLiteral("windowHandle"), std::int64_t(browser)}});
    EXPECT_EQ(at(reply, "success"), EncodableValue(true));
    EXPECT_FALSE(harness.desktop.window(browser)->minimized);
    EXPECT_EQ(harness.desktop.foreground(), browser);

    // A 32-bit handle is read too.
    const WindowId other = addForeignWindow();
    EXPECT_EQ(at(harness.callMap(QStringLiteral("foregroundWindowHandle"),
                                 EncodableMap{{QStringLiteral("windowHandle"), std::int32_t(other)}}),
                 "success"),
              EncodableValue(true));
    EXPECT_EQ(harness.desktop.foreground(), other);
}

TEST_F(BrowserChannelTest, ForegroundWindowHandleWithoutAWindowTouchesNothing) {
    const WindowId gone = addForeignWindow(true);
    harness.desktop.removeWindow(gone);
    const WindowId minimized = addForeignWindow(true);
    const EncodableValue arguments[] = {
        EncodableMap{{QStringLiteral("windowHandle"), std::int64_t{0}}},
        EncodableMap{},
        EncodableValue(),
        EncodableMap{{QStringLiteral("windowHandle"), QString::number(minimized)}},
        EncodableMap{{QStringLiteral("windowHandle"), double(minimized)}},
        EncodableMap{{QStringLiteral("windowHandle"), std::int64_t(gone)}},
    };
    for (const EncodableValue& argument : arguments) {
        EXPECT_EQ(at(harness.callMap(QStringLiteral("foregroundWindowHandle"), argument), "success"),
                  EncodableValue(false))
            << argument.debugString().toStdString();
        EXPECT_TRUE(harness.desktop.window(minimized)->minimized);
        EXPECT_EQ(harness.desktop.foreground(), 0);
    }

    // A desktop that refuses to hand over the foreground: false.
    const WindowId shown = addForeignWindow();
    harness.desktop.setForegroundLocked(true);
    EXPECT_EQ(at(harness.callMap(QStringLiteral("foregroundWindowHandle"),
                                 EncodableMap{{QStringLiteral("windowHandle"), std::int64_t(shown)}}),
                 "success"),
              EncodableValue(false));
}

// The look that waits for the user to leave a browser window: whether it is there and in front, and
// nothing moved.
TEST_F(BrowserChannelTest, WindowInFrontSaysWhetherTheWindowIsThereAndInFrontAndMovesNothing) {
    const WindowId browser = addForeignWindow();
    const WindowId other = addForeignWindow();
    const WindowId gone = addForeignWindow();
    harness.desktop.removeWindow(gone);
    harness.desktop.activate(browser, {});
    const struct {
        const char* name;
        EncodableValue argument;
        bool exists;
        bool inFront;
    } cases[] = {
        {"in front", EncodableMap{{QStringLiteral("windowHandle"), std::int64_t(browser)}}, true, true},
        {"behind", EncodableMap{{QStringLiteral("windowHandle"), std::int64_t(other)}}, true, false},
        {"gone", EncodableMap{{QStringLiteral("windowHandle"), std::int64_t(gone)}}, false, false},
        {"no handle", EncodableMap{}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodableMap reply = harness.callMap(QStringLiteral("windowInFront"), c.argument);
        EXPECT_EQ(at(reply, "exists"), EncodableValue(c.exists));
        EXPECT_EQ(at(reply, "inFront"), EncodableValue(c.inFront));
        EXPECT_EQ(at(reply, "lookedAtMs"),
                  EncodableValue(std::int64_t{harness.desktop.clock().now().toMSecsSinceEpoch()}));
        EXPECT_EQ(harness.desktop.foreground(), browser);
    }
}

TEST_F(BrowserChannelTest, ActivateVexaAiWindowAnswersWithOneOfItsTwoMessages) {
    const WindowId browser = addForeignWindow();
    harness.desktop.activate(browser, {});
    for (const EncodableValue& argument :
         {EncodableValue(), EncodableValue(EncodableList{}), EncodableValue("x")}) {
        const EncodableMap reply = harness.callMap(QStringLiteral("activateVexaAiWindow"), argument);
        EXPECT_EQ(at(reply, "success"), EncodableValue(true));
        EXPECT_EQ(at(reply, "message"), EncodableValue("PASS: VexaAI restored after quiet multi-AI send"));
        EXPECT_EQ(harness.desktop.foreground(), harness.mainId);
        harness.desktop.activate(browser, {});
    }

    harness.loseMainWindow();
    const EncodableMap reply = harness.callMap(QStringLiteral("activateVexaAiWindow"));
    EXPECT_EQ(at(reply, "success"), EncodableValue(false));
    EXPECT_EQ(at(reply, "message"), EncodableValue("FAIL: VexaAI could not be restored"));
    EXPECT_EQ(harness.desktop.foreground(), browser);
}

TEST_F(BrowserChannelTest, FocusProviderInputMessages) {
    // No foreground window: "FAIL: " and nothing after it.
    EncodableMap reply = harness.callMap(QStringLiteral("focusProviderInput"));
    EXPECT_EQ(at(reply, "success"), EncodableValue(false));
    EXPECT_EQ(at(reply, "message"), EncodableValue("FAIL: "));

    const WindowId browser = addForeignWindow();
    harness.desktop.activate(browser, {});
    reply = harness.callMap(QStringLiteral("focusProviderInput"),
                            EncodableMap{{QStringLiteral("name"), "Claude"}});
    EXPECT_EQ(at(reply, "success"), EncodableValue(false));
    EXPECT_EQ(at(reply, "message"), EncodableValue("FAIL: not available yet"));

    struct Seen {
        WindowId window = 0;
        QString name = QStringLiteral("unset");
    } seen;
    bool found = false;
    BrowserSteps steps = UnavailableBrowserSteps();
    steps.focusProviderPromptBox = [&](const Platform&, WindowId window, const QString& name,
                                       const vexa::runner::SiteProfile&, QString& detail) {
        seen = {window, name};
        detail = QStringLiteral("no visible prompt box in the lower page");
        return found;
    };
    use(steps);
    reply = harness.callMap(QStringLiteral("focusProviderInput"),
                            EncodableMap{{QStringLiteral("name"), "Claude"}});
    EXPECT_EQ(seen.window, browser);
    EXPECT_EQ(seen.name, u"Claude");
    EXPECT_EQ(at(reply, "message"), EncodableValue("FAIL: no visible prompt box in the lower page"));

    found = true;
    // A name of the wrong type reads as empty; a list argument as an empty map.
    for (const EncodableValue& argument :
         {EncodableValue(EncodableMap{{QStringLiteral("name"), std::int32_t{3}}}),
          EncodableValue(EncodableList{})}) {
        reply = harness.callMap(QStringLiteral("focusProviderInput"), argument);
        EXPECT_EQ(seen.name, QString());
        EXPECT_EQ(at(reply, "success"), EncodableValue(true));
        EXPECT_EQ(at(reply, "message"), EncodableValue("PASS: cursor placed in final AI chat input"));
    }
}

TEST_F(BrowserChannelTest, ResponseStateIsTheLookAtTheAisOwnPage) {
    const EncodableMap stand = harness.callMap(QStringLiteral("getProviderResponseState"));
    EXPECT_EQ(at(stand, "observed"), EncodableValue(false));
    EXPECT_EQ(at(stand, "responding"), EncodableValue(false));
    EXPECT_EQ(at(stand, "detail"), EncodableValue("FAIL: not available yet"));

    EncodableMap seenArgs;
    BrowserSteps steps = UnavailableBrowserSteps();
    steps.readResponseState = [&](const Platform&, const EncodableMap& args) {
        seenArgs = args;
        return EncodableMap{{QStringLiteral("observed"), true},
                            {QStringLiteral("responding"), true},
                            {QStringLiteral("detail"), QStringLiteral("Stop streaming")}};
    };
    use(steps);
    const EncodableMap arguments{{QStringLiteral("expectedWindowHandle"), std::int64_t(77)},
                                 {QStringLiteral("name"), "ChatGPT"}};
    const EncodableMap reply = harness.callMap(QStringLiteral("getProviderResponseState"), arguments);
    EXPECT_EQ(seenArgs, arguments);
    EXPECT_EQ(at(reply, "responding"), EncodableValue(true));
}

TEST(StepLogTest, EntriesInOrderWithTimingAndElapsedForms) {
    ManualClock clock;
    StepLog logs;
    AppendLogEntry(logs, QStringLiteral("Paste"),
                   QStringLiteral("PASS: existing draft replaced with current prompt"));
    AppendLogEntry(logs, QStringLiteral("Timing Submit Total"), TimingText(1520));
    const qint64 start = clock.elapsedMs();
    clock.sleep(std::chrono::milliseconds(250));
    AppendElapsedLogEntry(logs, clock, start, QStringLiteral("Composer"), QStringLiteral("OBSERVED: empty"));
    // A start later than the clock's reading cannot give a negative duration.
    AppendElapsedLogEntry(logs, clock, clock.elapsedMs() + 10, QStringLiteral("Send"),
                          QStringLiteral("ATTEMPTED"));

    ASSERT_EQ(logs.size(), 4u);
    const EncodableMap* first = logs.front().asMap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), 2u);  // exactly {step, result}

    const QList<LogEntry> entries = ReadLogEntries(logs);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(0).step, u"Paste");
    EXPECT_EQ(entries.at(1).result, u"1520 ms");
    EXPECT_EQ(entries.at(2).step, u"Experimental Composer");
    EXPECT_EQ(entries.at(2).result, u"OBSERVED: empty; elapsed=250 ms");
    EXPECT_EQ(entries.at(3).result, u"ATTEMPTED; elapsed=0 ms");
}
