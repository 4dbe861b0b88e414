// The paste-and-submit pipeline on the simulated desktop: each provider's rules, the
// early stops, the first-use wait, and that a prompt never goes out twice.
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_system.h"
#include "runner/browser/paste_submit.h"
#include "runner/runner_utils.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <utility>

using namespace vexa::runner;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::AutomationStatus;
using vexa::platform::ControlType;
using vexa::platform::DesktopShortcut;
using vexa::platform::Input;
using vexa::platform::Key;
using vexa::platform::KeyEvent;
using vexa::platform::ManualClock;
using vexa::platform::Outcome;
using vexa::platform::Pattern;
using vexa::platform::Platform;
using vexa::platform::WindowId;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
using vexa::platform::sim::SimPromptBehaviour;
using vexa::platform::sim::SimTabSpec;
using vexa::platform::sim::SimWindow;

namespace {

const QString kPrompt = QStringLiteral("Summarise the attached minutes");

// Key input that refuses whole chords, as Windows does when another window blocks
// synthetic input; everything else reaches the simulated desktop.
class RefusingInput final : public Input {
public:
    explicit RefusingInput(Input& inner) : m_inner(inner) {}

    QList<QList<Key>> refused;

    int sendKeys(const QList<KeyEvent>& events) override {
        QList<Key> pressed;
        for (const KeyEvent& event : events)
            if (!event.release)
                pressed.append(event.key);
        return refused.contains(pressed) ? 0 : m_inner.sendKeys(events);
    }
    bool typeText(const QString& text) override { return m_inner.typeText(text); }
    Qt::KeyboardModifiers modifiers() const override { return m_inner.modifiers(); }
    Outcome runDesktopShortcut(DesktopShortcut shortcut) override {
        return m_inner.runDesktopShortcut(shortcut);
    }

private:
    Input& m_inner;
};

// The chat page each provider name is tried on.
SimTabSpec TabFor(const QString& provider) {
    const QString lower = provider.toLower();
    if (lower.contains(QStringLiteral("claude")))
        return {.title = QStringLiteral("New chat - Claude"), .address = QStringLiteral("claude.ai/new")};
    if (lower.contains(QStringLiteral("gemini")))
        return {.title = QStringLiteral("Gemini"), .address = QStringLiteral("gemini.google.com/app")};
    if (lower.contains(QStringLiteral("chatgpt")))
        return {.title = QStringLiteral("ChatGPT"), .address = QStringLiteral("chatgpt.com")};
    if (lower.contains(QStringLiteral("perplexity")))
        return {.title = QStringLiteral("Perplexity"),
                .address = QStringLiteral("www.perplexity.ai"),
                .promptName = QStringLiteral("Ask anything")};
    return {.title = QStringLiteral("Grok"), .address = QStringLiteral("grok.com")};
}

QStringList StepNames(const PasteSubmitResult& result) {
    QStringList names;
    for (const LogEntry& entry : ReadLogEntries(result.logs))
        names.append(entry.step);
    return names;
}

// The result of the one entry of that step; "<missing>" or "<repeated>" otherwise.
QString ResultOf(const PasteSubmitResult& result, const QString& step) {
    QString found = QStringLiteral("<missing>");
    int count = 0;
    for (const LogEntry& entry : ReadLogEntries(result.logs))
        if (entry.step == step && ++count == 1)
            found = entry.result;
    return count > 1 ? QStringLiteral("<repeated>") : found;
}

// The desktop's clock with a hook that runs once, right after the pipeline's first sleep
// of `at`: the moment just before the key that follows that wait.
class HookedClock final : public vexa::platform::Clock {
public:
    explicit HookedClock(ManualClock& inner) : m_inner(inner) {}

    std::chrono::milliseconds at{-1};
    std::function<void()> hook;

    QDateTime now() const override { return m_inner.now(); }
    qint64 elapsedMs() const override { return m_inner.elapsedMs(); }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override { return m_inner.delay(duration); }
    void sleep(std::chrono::milliseconds duration) override {
        m_inner.sleep(duration);
        if (hook && duration == at)
            std::exchange(hook, nullptr)();
    }

private:
    ManualClock& m_inner;
};

class PasteSubmitFixture {
public:
    PasteSubmitFixture() {
        SettledProviders().clear();
        desktop.clipboard().writeText(kPrompt);
    }
    ~PasteSubmitFixture() { SettledProviders().clear(); }

    ManualClock clock;
    HookedClock hookedClock{clock};
    SimDesktop desktop{clock};
    RefusingInput input{desktop.input()};
    SimBrowser* browser = nullptr;
    QString provider;
    QString domain;  // sent as `domain` when set

    Platform platform() {
        const Platform sim = desktop.platform();
        return {sim.windows, sim.automation, input,        sim.clipboard,
                sim.shell,   sim.spelling,   sim.registry, hookedClock};
    }

    // The provider's chat page in a browser window in front, `more` tabs behind it.
    SimBrowser& open(const QString& name, SimPromptBehaviour behaviour = {}, QList<SimTabSpec> more = {}) {
        provider = name;
        SimTabSpec tab = TabFor(name);
        tab.behaviour = std::move(behaviour);
        SimBrowserLayout layout;
        layout.tabs = QList<SimTabSpec>{tab} + more;
        browser = &desktop.addBrowser(layout);
        desktop.activate(browser->window(), {.raise = true, .setActive = true, .setFocus = true});
        return *browser;
    }

    EncodableMap args() const {
        EncodableMap map{{QStringLiteral("name"), provider},
                         {QStringLiteral("patterns"), EncodableList{EncodableValue(TabFor(provider).title)}},
                         {QStringLiteral("expectedWindowHandle"), qint64(browser->window())}};
        if (!domain.isEmpty())
            map[QStringLiteral("domain")] = domain;
        // The profile the application sends: a built-in site's by its page, an AI the user added
        // by the domain they gave it.
        const bool builtIn = !vexa::test::siteNamed(provider).isGeneric();
        return vexa::test::withSiteSigns(map, builtIn ? TabFor(provider).address : domain);
    }

    PasteSubmitResult run() { return RunPasteAndSubmit(platform(), args()); }

    QStringList submitted() { return browser->promptBox(0)->messages(); }
    int enterPresses() {
        int count = 0;
        for (const auto& record : desktop.input().records())
            if (record.event.key == Key::Return && !record.event.release)
                ++count;
        return count;
    }
};

QStringList Before(bool claude) {
    QStringList steps{QStringLiteral("Foreground Verification"), QStringLiteral("Dispatch Context"),
                      QStringLiteral("First-Use Page Settle"), QStringLiteral("Provider Address")};
    if (claude)
        steps.append(QStringLiteral("Claude Attachment Cleanup"));
    steps << QStringLiteral("Timing Prompt Readiness") << QStringLiteral("Prompt Box Readiness")
          << QStringLiteral("Focus Input") << QStringLiteral("Clear Existing Draft")
          << QStringLiteral("Paste");
    return steps;
}

QStringList Steps(bool claude, const QStringList& middle) {
    return Before(claude) + middle +
           QStringList{QStringLiteral("Result"), QStringLiteral("Timing Submit Total")};
}

const QString kResultPass = QStringLiteral("PASS: activation, foreground, paste, and submit completed");
const QString kResultFail =
    QStringLiteral("FAIL/UNVERIFIED: submit did not pass verification; page left untouched");
const QString kNoResponding = QStringLiteral("INFO: No visible AI responding control found");
const QString kResponding = QStringLiteral("PASS: AI responding control is visible: Stop generating");
const QString kInputFocus = QStringLiteral("PASS: cursor placed in ongoing AI chat input");

QString StableSend(int times) {
    return QStringLiteral(
               "PASS: stable enabled Send button confirmed %1 times; attempt=%1; name=Send message")
        .arg(times);
}
QString SendNotStable(int checks) {
    return QStringLiteral("FAIL: enabled Send button did not become stable within %1 checks").arg(checks);
}
QString Invoked(const QString& provider) {
    return QStringLiteral("PASS: invoked exact send button Send message for ") + provider;
}

void DisableSend(PasteSubmitFixture&, SimBrowser& browser) {
    browser.sendButton(0)->enabledWhen = [] { return false; };
}
// A translated page: neither the composer nor its Send carries a name of the profile.
void TranslatePage(PasteSubmitFixture&, SimBrowser& browser) {
    browser.promptBox(0)->props.name = QStringLiteral("Pregunta lo que quieras...");
    browser.sendButton(0)->props.name = QStringLiteral("Enviar");
}
// A Send button that looks ready but cannot be pressed.
void SendWithoutInvoke(PasteSubmitFixture&, SimBrowser& browser) {
    browser.sendButton(0)->patterns = {Pattern::LegacyAccessible};
}

struct Scenario {
    const char* label;
    QString provider;
    SimPromptBehaviour behaviour;
    std::function<void(PasteSubmitFixture&, SimBrowser&)> setup;
    bool success = false;
    QStringList steps;
    QList<std::pair<QString, QString>> results;  // step, exact result
    int submissions = 0;
    int enterPresses = 0;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.label; }

class PasteSubmitScenario : public ::testing::TestWithParam<Scenario> {};

// Every rule set and outcome: the steps in order, their texts, the reply, and how
// often the page received the prompt.
TEST_P(PasteSubmitScenario, RunsTheProvidersRules) {
    const Scenario& scenario = GetParam();
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(scenario.provider, scenario.behaviour);
    if (scenario.setup)
        scenario.setup(f, browser);

    const PasteSubmitResult result = f.run();

    EXPECT_EQ(StepNames(result), scenario.steps);
    for (const auto& [step, text] : scenario.results)
        EXPECT_EQ(ResultOf(result, step), text) << step.toStdString();
    EXPECT_EQ(result.success, scenario.success);
    EXPECT_EQ(result.message, scenario.success
                                  ? QStringLiteral("Prompt pasted and submitted")
                                  : QStringLiteral("Prompt pasted, but submit could not be verified"));
    EXPECT_EQ(ResultOf(result, QStringLiteral("Result")), scenario.success ? kResultPass : kResultFail);
    EXPECT_EQ(f.submitted().size(), scenario.submissions);
    for (const QString& message : f.submitted())
        EXPECT_EQ(message, kPrompt);
    EXPECT_EQ(f.enterPresses(), scenario.enterPresses);
    EXPECT_EQ(SettledProviders().contains(scenario.provider.toLower()), scenario.success);
}

const QString kSend = QStringLiteral("Send");
const QString kSendAction = QStringLiteral("Timing Send Action");
const QString kObservation = QStringLiteral("Post-Submit Observation");
const QString kVerification = QStringLiteral("Submit Verification");
const QString kFocus = QStringLiteral("AI Input Focus");

const QStringList kGemini{QStringLiteral("Gemini Paste Settle"), QStringLiteral("Gemini Prompt Readiness"),
                          kSend, kSendAction, kObservation};
const QStringList kChatGpt{QStringLiteral("ChatGPT Paste Settle"), QStringLiteral("ChatGPT Prompt Readiness"),
                           QStringLiteral("ChatGPT Send Readiness"), QStringLiteral("ChatGPT Send Button")};
const QStringList kPerplexity{QStringLiteral("Perplexity Paste Verification"),
                              QStringLiteral("Perplexity Send Readiness"),
                              QStringLiteral("Perplexity Send Button"), kSendAction};
const QStringList kClaude{QStringLiteral("Claude First-Use Paste Settle"),
                          QStringLiteral("Claude Send Readiness"), QStringLiteral("Claude Send Button")};
const QString kClaudeDelivery = QStringLiteral("Claude Delivery Verification");
const QString kClaudeTiming = QStringLiteral("Timing Claude Verification");
const QStringList kClaudeRetry{kClaudeDelivery, QStringLiteral("Claude Responding State"),
                               QStringLiteral("Claude Retry Readiness"), QStringLiteral("Claude Send Retry")};

// The prompt box drops out of reach for two seconds after a submit (a page busy
// re-rendering), so the first two looks at it find nothing.
void BusyAfterSubmit(PasteSubmitFixture& f, SimBrowser& browser) {
    auto busyUntil = std::make_shared<qint64>(-1);
    ManualClock* clock = &f.clock;
    auto send = browser.sendButton(0);
    auto submit = send->onInvoke;
    send->onInvoke = [busyUntil, clock, submit] {
        *busyUntil = clock->elapsedMs() + 2000;
        return submit();
    };
    browser.promptBox(0)->enabledWhen = [busyUntil, clock] { return clock->elapsedMs() >= *busyUntil; };
}

// A file chip waiting in the composer whose remove button takes it off the page.
void PendingAttachment(PasteSubmitFixture&, SimBrowser& browser) {
    browser.addAttachment(0, QStringLiteral("minutes.pdf"));
}

const std::vector<Scenario> kScenarios = {
    // Generic rules: Enter, no value check.
    {"GenericEnterSubmits",
     QStringLiteral("Grok"),
     {},
     nullptr,
     true,
     Steps(false, {kSend, kSendAction, kObservation, kVerification, kFocus}),
     {{kSend, QStringLiteral("PASS: Enter sent to verified AI input")},
      {kObservation, QStringLiteral("PASS/OBSERVED: Enter was delivered; no automatic retry performed")},
      {kVerification, QStringLiteral("INFO: prompt-value verification is not configured for this provider")},
      {kFocus, kInputFocus}},
     1,
     1},
    {"GenericEnterRefused",
     QStringLiteral("Grok"),
     {},
     [](PasteSubmitFixture& f, SimBrowser&) { f.input.refused.append({Key::Return}); },
     false,
     Steps(false, {kSend, kSendAction}),
     {{kSend, QStringLiteral("FAIL: the desktop could not send Enter")}},
     0,
     0},

    // Gemini: Enter after an informative paste check; evidence when the box keeps text.
    {"GeminiComposerCleared",
     QStringLiteral("Gemini"),
     {},
     nullptr,
     true,
     Steps(false, kGemini + QStringList{kVerification, kFocus}),
     {{QStringLiteral("Gemini Paste Settle"), QStringLiteral("PASS: waited 650 ms before Enter")},
      {QStringLiteral("Gemini Prompt Readiness"),
       QStringLiteral("PASS: pasted prompt remained available across three checks; attempt=3")},
      {kVerification, QStringLiteral("PASS: prompt composer is empty after Enter")}},
     1,
     1},
    {"GeminiValueHidden",
     QStringLiteral("Gemini"),
     {.valueHidden = true},
     nullptr,
     true,
     Steps(false, kGemini + QStringList{kVerification, kFocus}),
     {{QStringLiteral("Gemini Prompt Readiness"),
       QStringLiteral("INFO: prompt value is not exposed; conservative timing used")},
      {kVerification, QStringLiteral("INFO: prompt value is not exposed after Enter")}},
     1,
     1},
    {"GeminiRespondingWithStaleValue",
     QStringLiteral("Gemini"),
     {.respondingMs = 60000, .staleValueMs = -1},
     nullptr,
     true,
     Steps(false, kGemini + QStringList{QStringLiteral("Gemini Responding State"),
                                        QStringLiteral("Gemini Delivery Evidence"), kFocus}),
     {{QStringLiteral("Gemini Responding State"), kResponding},
      {QStringLiteral("Gemini Delivery Evidence"),
       QStringLiteral(
           "PASS: Gemini entered a responding state; stale composer value ignored; duplicate retry "
           "blocked")}},
     1,
     1},
    {"GeminiStaleValueSendNotReady",
     QStringLiteral("Gemini"),
     {.staleValueMs = -1},
     nullptr,
     true,
     Steps(false, kGemini + QStringList{QStringLiteral("Gemini Responding State"),
                                        QStringLiteral("Gemini Post-Send Readiness"),
                                        QStringLiteral("Gemini Delivery Evidence"), kFocus}),
     {{QStringLiteral("Gemini Responding State"), kNoResponding},
      {QStringLiteral("Gemini Post-Send Readiness"), SendNotStable(8)},
      {QStringLiteral("Gemini Delivery Evidence"),
       QStringLiteral(
           "PASS/PROBABLE: Enter was delivered and the enabled Send control did not return to a stable "
           "ready state; stale composer value ignored; duplicate retry blocked")}},
     1,
     1},
    {"GeminiEnterInsertsNewline",
     QStringLiteral("Gemini"),
     {.enterInsertsNewline = true},
     nullptr,
     false,
     Steps(false, kGemini + QStringList{QStringLiteral("Gemini Responding State"),
                                        QStringLiteral("Gemini Post-Send Readiness"),
                                        QStringLiteral("Gemini Delivery Evidence")}),
     {{QStringLiteral("Gemini Responding State"), kNoResponding},
      {QStringLiteral("Gemini Post-Send Readiness"), StableSend(3)},
      {QStringLiteral("Gemini Delivery Evidence"),
       QStringLiteral("UNVERIFIED: composer still exposes the prompt and no post-send state transition was "
                      "confirmed; draft preserved; no retry")}},
     0,
     1},

    // ChatGPT: the exact Send button, Enter only when it is not there.
    {"ChatGptSendInvoked",
     QStringLiteral("ChatGPT"),
     {},
     nullptr,
     true,
     Steps(false, kChatGpt + QStringList{kSendAction, kObservation, kVerification, kFocus}),
     {{QStringLiteral("ChatGPT Paste Settle"), QStringLiteral("PASS: waited 500 ms before Enter")},
      {QStringLiteral("ChatGPT Send Readiness"), StableSend(3)},
      {QStringLiteral("ChatGPT Send Button"), Invoked(QStringLiteral("ChatGPT"))},
      {kObservation, QStringLiteral("PASS/OBSERVED: Enter was delivered; no automatic retry performed")},
      {kVerification, QStringLiteral("PASS: prompt composer is empty after Enter")}},
     1,
     0},
    {"ChatGptSendNeverStableFallsBackToEnter",
     QStringLiteral("ChatGPT"),
     {},
     DisableSend,
     true,
     Steps(false, kChatGpt + QStringList{QStringLiteral("ChatGPT Enter Fallback"), kSendAction, kObservation,
                                         kVerification, kFocus}),
     {{QStringLiteral("ChatGPT Send Readiness"), SendNotStable(10)},
      {QStringLiteral("ChatGPT Send Button"), QStringLiteral("INFO: exact Send button unavailable")},
      {QStringLiteral("ChatGPT Enter Fallback"),
       QStringLiteral("PASS: Enter sent because exact Send was unavailable")},
      {kVerification, QStringLiteral("PASS: prompt composer is empty after Enter")}},
     1,
     1},
    {"ChatGptSendNotInvokableFallsBackToEnter",
     QStringLiteral("ChatGPT"),
     {},
     SendWithoutInvoke,
     true,
     Steps(false, kChatGpt + QStringList{QStringLiteral("ChatGPT Enter Fallback"), kSendAction, kObservation,
                                         kVerification, kFocus}),
     {{QStringLiteral("ChatGPT Send Button"),
       QStringLiteral(
           "INFO: No invokable Send button; buttons=2; exactNamed=1; visibleEnabled=1; invokable=0")}},
     1,
     1},
    {"ChatGptSlowPasteStillSubmits",
     QStringLiteral("ChatGPT"),
     {.pasteDelayMs = 1500},
     nullptr,
     true,
     Steps(false, kChatGpt + QStringList{kSendAction, kObservation, kVerification, kFocus}),
     {{QStringLiteral("ChatGPT Prompt Readiness"),
       QStringLiteral(
           "INFO: UNSTABLE: pasted prompt was not stable across three checks; Enter retained without "
           "automatic retry")},
      {QStringLiteral("ChatGPT Send Button"), Invoked(QStringLiteral("ChatGPT"))}},
     1,
     0},
    {"ChatGptStaleValueSendNotReady",
     QStringLiteral("ChatGPT"),
     {.staleValueMs = -1},
     nullptr,
     true,
     Steps(false,
           kChatGpt + QStringList{kSendAction, kObservation, QStringLiteral("ChatGPT Responding State"),
                                  QStringLiteral("ChatGPT Post-Send Readiness"),
                                  QStringLiteral("ChatGPT Delivery Evidence"), kFocus}),
     {{QStringLiteral("ChatGPT Post-Send Readiness"), SendNotStable(8)},
      {QStringLiteral("ChatGPT Delivery Evidence"),
       QStringLiteral(
           "PASS/PROBABLE: Submit was invoked and the enabled Send control did not return to a stable "
           "ready state; stale composer value ignored; duplicate retry blocked")}},
     1,
     0},
    {"ChatGptRespondingWithStaleValue",
     QStringLiteral("ChatGPT"),
     {.respondingMs = 60000, .staleValueMs = -1},
     nullptr,
     true,
     Steps(false,
           kChatGpt + QStringList{kSendAction, kObservation, QStringLiteral("ChatGPT Responding State"),
                                  QStringLiteral("ChatGPT Delivery Evidence"), kFocus}),
     {{QStringLiteral("ChatGPT Delivery Evidence"),
       QStringLiteral(
           "PASS: ChatGPT entered a responding state; stale composer value ignored; duplicate retry "
           "blocked")}},
     1,
     0},
    {"ChatGptDroppedSendIsNotRepeated",
     QStringLiteral("ChatGPT"),
     {.ignoredSendClicks = 1},
     nullptr,
     false,
     Steps(false,
           kChatGpt + QStringList{kSendAction, kObservation, QStringLiteral("ChatGPT Responding State"),
                                  QStringLiteral("ChatGPT Post-Send Readiness"),
                                  QStringLiteral("ChatGPT Delivery Evidence")}),
     {{QStringLiteral("ChatGPT Responding State"), kNoResponding},
      {QStringLiteral("ChatGPT Post-Send Readiness"), StableSend(3)},
      {QStringLiteral("ChatGPT Delivery Evidence"),
       QStringLiteral("UNVERIFIED: composer still exposes the prompt and no post-send state transition was "
                      "confirmed; draft preserved; no retry")}},
     0,
     0},

    // Perplexity: exact Send only, never Enter.
    {"PerplexityComposerCleared",
     QStringLiteral("Perplexity"),
     {},
     nullptr,
     true,
     Steps(false, kPerplexity + QStringList{QStringLiteral("Perplexity Delivery Evidence"), kFocus}),
     {{QStringLiteral("Perplexity Paste Verification"),
       QStringLiteral("PASS: pasted prompt remained available across three checks; attempt=3")},
      {QStringLiteral("Perplexity Send Readiness"), StableSend(3)},
      {QStringLiteral("Perplexity Send Button"), Invoked(QStringLiteral("Perplexity"))},
      {QStringLiteral("Perplexity Delivery Evidence"),
       QStringLiteral("PASS/OBSERVED: composer cleared after exact Send; duplicate retry blocked")}},
     1,
     0},
    {"PerplexityResponding",
     QStringLiteral("Perplexity"),
     {.respondingMs = 60000},
     nullptr,
     true,
     Steps(false, kPerplexity + QStringList{QStringLiteral("Perplexity Delivery Evidence"), kFocus}),
     {{QStringLiteral("Perplexity Delivery Evidence"),
       QStringLiteral("PASS/OBSERVED: responding state appeared after exact Send; duplicate retry blocked")}},
     1,
     0},
    {"PerplexityUnstablePasteSubmitsNothing",
     QStringLiteral("Perplexity"),
     {.ignorePaste = true},
     nullptr,
     false,
     Steps(false, {QStringLiteral("Perplexity Paste Verification"), kSendAction}),
     {{QStringLiteral("Perplexity Paste Verification"),
       QStringLiteral("FAIL/UNVERIFIED: UNSTABLE: pasted prompt was not stable across three checks; draft "
                      "preserved; no submit")}},
     0,
     0},
    {"PerplexitySendNeverStableNoEnter",
     QStringLiteral("Perplexity"),
     {},
     DisableSend,
     false,
     Steps(false, kPerplexity),
     {{QStringLiteral("Perplexity Send Readiness"), SendNotStable(12)},
      {QStringLiteral("Perplexity Send Button"),
       QStringLiteral(
           "FAIL/UNVERIFIED: exact enabled Send button not stable; draft preserved; no Enter fallback")}},
     0,
     0},
    {"PerplexityTranslatedComposerAndSendAreRecognised",
     QStringLiteral("Perplexity"),
     {},
     TranslatePage,
     true,
     Steps(false, kPerplexity + QStringList{QStringLiteral("Perplexity Delivery Evidence"), kFocus}),
     {{QStringLiteral("Perplexity Send Readiness"),
       QStringLiteral("PASS: stable enabled Send button confirmed 3 times; attempt=3; name=Enviar")},
      {QStringLiteral("Perplexity Send Button"),
       QStringLiteral("PASS: invoked send button Enviar for Perplexity; healed: Send found by role and place "
                      "beside the composer; its name is now \u201CEnviar\u201D")}},
     1,
     0},
    {"PerplexitySendNotInvokableNoEnter",
     QStringLiteral("Perplexity"),
     {},
     SendWithoutInvoke,
     false,
     Steps(false, kPerplexity),
     {{QStringLiteral("Perplexity Send Button"),
       QStringLiteral("FAIL/UNVERIFIED: No invokable Send button; buttons=2; exactNamed=1; visibleEnabled=1; "
                      "invokable=0; draft preserved; no Enter fallback")}},
     0,
     0},
    {"PerplexityValueHiddenProbable",
     QStringLiteral("Perplexity"),
     {.valueHidden = true},
     nullptr,
     true,
     Steps(false, kPerplexity + QStringList{QStringLiteral("Perplexity Post-Send Readiness"),
                                            QStringLiteral("Perplexity Delivery Evidence"), kFocus}),
     {{QStringLiteral("Perplexity Paste Verification"),
       QStringLiteral(
           "INFO: INFO: prompt value is not exposed; conservative timing used; continuing to exact Send "
           "readiness")},
      {QStringLiteral("Perplexity Post-Send Readiness"), SendNotStable(8)},
      {QStringLiteral("Perplexity Delivery Evidence"),
       QStringLiteral(
           "PASS/PROBABLE: exact Submit was invoked and its enabled Send control did not return to a "
           "stable ready state; stale composer value ignored; duplicate retry blocked")}},
     1,
     0},
    {"PerplexityDroppedSendIsNotRepeated",
     QStringLiteral("Perplexity"),
     {.ignoredSendClicks = 1},
     nullptr,
     false,
     Steps(false, kPerplexity + QStringList{QStringLiteral("Perplexity Post-Send Readiness"),
                                            QStringLiteral("Perplexity Delivery Evidence")}),
     {{QStringLiteral("Perplexity Post-Send Readiness"), StableSend(3)},
      {QStringLiteral("Perplexity Delivery Evidence"),
       QStringLiteral("FAIL/UNVERIFIED: exact Send was invoked but no responding state, empty composer, or "
                      "Send-state transition was observed; no retry; Prompt still contains text")}},
     0,
     0},

    // Claude: exact Send, Enter fallback, and one Send retry when the prompt stays.
    {"ClaudeClearedOnFirstLook",
     QStringLiteral("Claude"),
     {},
     nullptr,
     true,
     Steps(true, kClaude + QStringList{kSendAction, kClaudeDelivery, kClaudeTiming}),
     {{QStringLiteral("Claude Attachment Cleanup"),
       QStringLiteral("PASS: no pending attachment control was exposed")},
      {QStringLiteral("Claude First-Use Paste Settle"),
       QStringLiteral("PASS: waited 1100 ms for Claude composer readiness")},
      {QStringLiteral("Claude Send Readiness"), StableSend(2)},
      {QStringLiteral("Claude Send Button"), Invoked(QStringLiteral("Claude"))},
      {kClaudeDelivery, QStringLiteral("PASS: composer is empty after Send; attempt=1")}},
     1,
     0},
    {"ClaudeClearedOnThirdLook",
     QStringLiteral("Claude"),
     {},
     BusyAfterSubmit,
     true,
     Steps(true, kClaude + QStringList{kSendAction, kClaudeDelivery, kClaudeTiming}),
     {{kClaudeDelivery, QStringLiteral("PASS: composer is empty after Send; attempt=3")}},
     1,
     0},
    {"ClaudeRemovesPendingAttachment",
     QStringLiteral("Claude"),
     {},
     PendingAttachment,
     true,
     Steps(true, kClaude + QStringList{kSendAction, kClaudeDelivery, kClaudeTiming}),
     {{QStringLiteral("Claude Attachment Cleanup"),
       QStringLiteral("PASS: removed 1 pending attachment control(s)")}},
     1,
     0},
    {"ClaudeSendNeverStableFallsBackToEnter",
     QStringLiteral("Claude"),
     {},
     DisableSend,
     true,
     Steps(true, kClaude + QStringList{QStringLiteral("Claude Enter Fallback"), kSendAction, kClaudeDelivery,
                                       kClaudeTiming}),
     {{QStringLiteral("Claude Send Readiness"), SendNotStable(20)},
      {QStringLiteral("Claude Send Button"), QStringLiteral("INFO: Send invocation skipped until stable")},
      {QStringLiteral("Claude Enter Fallback"), QStringLiteral("PASS: Enter sent to verified Claude input")}},
     1,
     1},
    {"ClaudeSendNotInvokableFallsBackToEnter",
     QStringLiteral("Claude"),
     {},
     SendWithoutInvoke,
     true,
     Steps(true, kClaude + QStringList{QStringLiteral("Claude Enter Fallback"), kSendAction, kClaudeDelivery,
                                       kClaudeTiming}),
     {{QStringLiteral("Claude Send Button"),
       QStringLiteral(
           "INFO: No invokable Send button; buttons=2; exactNamed=1; visibleEnabled=1; invokable=0")}},
     1,
     1},
    {"ClaudeRetryDelivers",
     QStringLiteral("Claude"),
     {.ignoredSendClicks = 1},
     nullptr,
     true,
     Steps(true, kClaude + QStringList{kSendAction} + kClaudeRetry +
                     QStringList{QStringLiteral("Claude Retry Verification"), kClaudeTiming}),
     {{kClaudeDelivery, QStringLiteral("RETRY: prompt remains in composer after first Send")},
      {QStringLiteral("Claude Responding State"), kNoResponding},
      {QStringLiteral("Claude Retry Readiness"), StableSend(3)},
      {QStringLiteral("Claude Send Retry"), Invoked(QStringLiteral("Claude"))},
      {QStringLiteral("Claude Retry Verification"),
       QStringLiteral("PASS: composer is empty after retry; attempt=1")}},
     1,
     0},
    {"ClaudeRetryAlsoDropped",
     QStringLiteral("Claude"),
     {.ignoredSendClicks = 2},
     nullptr,
     false,
     Steps(true, kClaude + QStringList{kSendAction} + kClaudeRetry +
                     QStringList{QStringLiteral("Claude Retry Verification"), kClaudeTiming}),
     {{QStringLiteral("Claude Retry Verification"),
       QStringLiteral("FAIL: prompt still present after retry; draft preserved")}},
     0,
     0},
    {"ClaudeRespondingNoRetry",
     QStringLiteral("Claude"),
     {.respondingMs = 60000, .staleValueMs = -1},
     nullptr,
     true,
     Steps(true, kClaude + QStringList{kSendAction, kClaudeDelivery,
                                       QStringLiteral("Claude Responding State"), kClaudeTiming}),
     {{kClaudeDelivery, QStringLiteral("RETRY: prompt remains in composer after first Send")},
      {QStringLiteral("Claude Responding State"), kResponding}},
     1,
     0},
    {"ClaudeSendLeftReadyStateProbable",
     QStringLiteral("Claude"),
     {.staleValueMs = -1},
     nullptr,
     true,
     Steps(true, kClaude + QStringList{kSendAction} + kClaudeRetry +
                     QStringList{QStringLiteral("Claude Delivery Evidence"), kClaudeTiming}),
     {{QStringLiteral("Claude Retry Readiness"), SendNotStable(20)},
      {QStringLiteral("Claude Send Retry"), QStringLiteral("INFO: retry skipped; Send never became stable")},
      {QStringLiteral("Claude Delivery Evidence"),
       QStringLiteral(
           "PASS/PROBABLE: exact Send was invoked and the enabled Send control left its ready state; "
           "stale composer value ignored; duplicate retry blocked")}},
     1,
     0},
    {"ClaudeValueNeverExposed",
     QStringLiteral("Claude"),
     {.valueHidden = true},
     nullptr,
     false,
     Steps(true, kClaude + QStringList{kSendAction, kClaudeDelivery, kClaudeTiming}),
     {{kClaudeDelivery,
       QStringLiteral("UNVERIFIED: Prompt text value is not exposed; prompt was not deleted")}},
     1,
     0},
    {"ClaudeEnterFallbackKeptTextIsNotRetried",
     QStringLiteral("Claude"),
     {.enterInsertsNewline = true},
     DisableSend,
     false,
     Steps(true, kClaude + QStringList{QStringLiteral("Claude Enter Fallback"), kSendAction} + kClaudeRetry +
                     QStringList{kClaudeTiming}),
     {{QStringLiteral("Claude Send Retry"), QStringLiteral("INFO: retry skipped; Send never became stable")}},
     0,
     1},
};

INSTANTIATE_TEST_SUITE_P(RuleSets, PasteSubmitScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.label; });

// Delivered only on the page's own evidence, for every rule set: a box that never showed the paste
// and reads empty after Enter sent nothing, and a Stop control already there before the submit (an
// earlier answer still being written) is no sign the page took this prompt. What is sent on weaker
// signs (a value the page hides, a Send control that left its ready state) is a success, never verified.
TEST(PasteSubmit, VerifiedOnlyWhenThePageShowsItTookThePrompt) {
    const struct {
        const char* label;
        QString provider;
        SimPromptBehaviour behaviour;
        bool answeringBefore;
        bool success;
        bool verified;
    } cases[] = {
        {"Gemini box ignores the paste",
         QStringLiteral("Gemini"),
         {.ignorePaste = true},
         false,
         false,
         false},
        {"ChatGPT box ignores the paste",
         QStringLiteral("ChatGPT"),
         {.ignorePaste = true},
         false,
         false,
         false},
        {"Claude box ignores the paste",
         QStringLiteral("Claude"),
         {.ignorePaste = true},
         false,
         false,
         false},
        {"Gemini drops Enter under an earlier answer",
         QStringLiteral("Gemini"),
         {.enterInsertsNewline = true},
         true,
         false,
         false},
        {"Claude drops Send under an earlier answer",
         QStringLiteral("Claude"),
         {.ignoredSendClicks = 5},
         true,
         false,
         false},
        {"Gemini value hidden", QStringLiteral("Gemini"), {.valueHidden = true}, false, true, false},
        {"Generic rules", QStringLiteral("Grok"), {}, false, true, false},
        {"Gemini box emptied", QStringLiteral("Gemini"), {}, true, true, true},
        {"ChatGPT starts answering",
         QStringLiteral("ChatGPT"),
         {.respondingMs = 60000, .staleValueMs = -1},
         false,
         true,
         true},
        {"Claude box emptied", QStringLiteral("Claude"), {}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PasteSubmitFixture f;
        SimBrowser& browser = f.open(c.provider, c.behaviour);
        browser.setAnswering(0, c.answeringBefore);
        const PasteSubmitResult result = f.run();
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.verified, c.verified);
    }
}

// The limit or error banners between the conversation and the composer before the submit are told
// with the result, so that a later read does not name this turn by them; the conversation's own
// words (an earlier turn's notice among them) are not.
TEST(PasteSubmit, TellsTheBannersThatStoodBeforeTheSubmit) {
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(QStringLiteral("ChatGPT"));
    auto earlier = vexa::platform::sim::addTurn(*browser.conversation(0), true);
    vexa::platform::sim::addTextBlock(*earlier, QStringLiteral("paragraph"),
                                      QStringLiteral("Earlier question"));
    auto notice = vexa::platform::sim::addTurn(*browser.conversation(0), false);
    vexa::platform::sim::addTextBlock(*notice, QStringLiteral("paragraph"),
                                      QStringLiteral("You\u2019ve reached your usage limit."));
    EXPECT_TRUE(f.run().standingNotices.isEmpty());

    PasteSubmitFixture g;
    SimBrowser& bannered = g.open(QStringLiteral("ChatGPT"));
    const auto composer = bannered.promptBox(0)->parent();
    auto banner = vexa::platform::sim::addContainer(*bannered.document(0), QStringLiteral("alert"));
    vexa::platform::sim::addTextBlock(*banner, QStringLiteral("paragraph"),
                                      QString::fromUtf8("Etwas ist schiefgelaufen."));
    vexa::platform::sim::addTextBlock(*banner, QStringLiteral("paragraph"),
                                      QStringLiteral("Bitte neu laden."));
    bannered.document(0)->removeChild(composer);
    bannered.document(0)->appendChild(composer);
    const PasteSubmitResult result = g.run();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.standingNotices,
              QStringList{QStringLiteral("Etwas ist schiefgelaufen. Bitte neu laden.")});
}

// The retry presses Send exactly once more, whatever the page does with it.
TEST(PasteSubmit, ClaudePressesSendAtMostTwice) {
    PasteSubmitFixture f;
    f.open(QStringLiteral("Claude"), {.ignoredSendClicks = 5});
    EXPECT_FALSE(f.run().success);
    EXPECT_EQ(f.browser->promptBox(0)->behaviour.ignoredSendClicks, 3);
    EXPECT_EQ(f.enterPresses(), 0);
}

struct EarlyStop {
    const char* label;
    QString provider;
    std::function<void(PasteSubmitFixture&, SimBrowser&)> setup;
    QString lastStep;
    QString message;  // empty: the prompt box's detail
};

void PrintTo(const EarlyStop& stop, std::ostream* out) { *out << stop.label; }

class PasteSubmitEarlyStop : public ::testing::TestWithParam<EarlyStop> {};

// A stop before the submit answers at once: no Result entry, the draft untouched,
// nothing submitted, and the provider not settled.
TEST_P(PasteSubmitEarlyStop, StopsWithItsMessage) {
    const EarlyStop& stop = GetParam();
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(stop.provider);
    browser.promptBox(0)->setValue(QStringLiteral("my draft"));
    if (stop.setup)
        stop.setup(f, browser);

    const PasteSubmitResult result = f.run();

    EXPECT_FALSE(result.success);
    ASSERT_FALSE(StepNames(result).isEmpty());
    EXPECT_EQ(StepNames(result).last(), stop.lastStep);
    EXPECT_FALSE(StepNames(result).contains(QStringLiteral("Result")));
    if (stop.message.isEmpty()) {
        const QString detail = ResultOf(result, QStringLiteral("Prompt Box Readiness"));
        EXPECT_TRUE(detail.startsWith(QStringLiteral("FAIL: prompt box did not become stable; last result=")))
            << detail.toStdString();
        EXPECT_EQ(result.message, detail);
        EXPECT_EQ(ResultOf(result, QStringLiteral("Focus Input")), QStringLiteral("FAIL: ") + detail);
    } else {
        EXPECT_EQ(result.message, stop.message);
    }
    EXPECT_EQ(browser.promptBox(0)->text(), QStringLiteral("my draft"));
    EXPECT_TRUE(f.submitted().isEmpty());
    EXPECT_EQ(f.enterPresses(), 0);
    EXPECT_TRUE(SettledProviders().isEmpty());
}

const std::vector<EarlyStop> kEarlyStops = {
    {"WrongForeground", QStringLiteral("ChatGPT"),
     [](PasteSubmitFixture& f, SimBrowser&) {
         SimWindow other;
         other.title = QStringLiteral("ChatGPT - Notes");
         f.desktop.activate(f.desktop.addWindow(other), {.setActive = true});
     },
     QStringLiteral("Foreground Verification"),
     QStringLiteral("Wrong AI is in the foreground; send blocked")},
    {"PromptBoxNotReady",
     QStringLiteral("Grok"),
     [](PasteSubmitFixture&, SimBrowser& browser) {
         browser.promptBox(0)->enabledWhen = [] { return false; };
     },
     QStringLiteral("Focus Input"),
     {}},
    {"ClaudePromptBoxNotReady",
     QStringLiteral("Claude"),
     [](PasteSubmitFixture&, SimBrowser& browser) { browser.promptBox(0)->props.offscreen = true; },
     QStringLiteral("Focus Input"),
     {}},
    {"SelectAllRefused", QStringLiteral("Gemini"),
     [](PasteSubmitFixture& f, SimBrowser&) {
         f.input.refused.append({Key::Control, Key::A});
     },
     QStringLiteral("Clear Existing Draft"), QStringLiteral("Could not select existing draft text")},
    {"PasteRefused", QStringLiteral("Perplexity"),
     [](PasteSubmitFixture& f, SimBrowser&) {
         f.input.refused.append({Key::Control, Key::V});
     },
     QStringLiteral("Paste"), QStringLiteral("Paste failed")},
};

INSTANTIATE_TEST_SUITE_P(Stops, PasteSubmitEarlyStop, ::testing::ValuesIn(kEarlyStops),
                         [](const ::testing::TestParamInfo<EarlyStop>& info) { return info.param.label; });

TEST(PasteSubmit, WrongForegroundAnswersAfterTheFirstWaitWithoutKeys) {
    PasteSubmitFixture f;
    f.open(QStringLiteral("Grok"));
    EncodableMap args = f.args();
    args[QStringLiteral("expectedWindowHandle")] = qint64(f.browser->window() + 1);

    const PasteSubmitResult result = RunPasteAndSubmit(f.platform(), args);

    EXPECT_EQ(StepNames(result), QStringList{QStringLiteral("Foreground Verification")});
    EXPECT_EQ(ResultOf(result, QStringLiteral("Foreground Verification")),
              QStringLiteral("FAIL: foreground window id does not match activated AI window"));
    EXPECT_EQ(f.clock.elapsedMs(), 260);
    EXPECT_TRUE(f.desktop.input().records().isEmpty());
}

// The rules come with the site's profile, by its chat host: the AI's name plays no part, and an AI
// the user adds (or a call without a profile) follows the generic ones.
TEST(PasteSubmit, RuleSetFollowsTheSiteProfile) {
    const QList<std::pair<QString, PasteRules>> cases = {
        {QStringLiteral("claude.ai"), PasteRules::WatchComposer},
        {QStringLiteral("gemini.google.com"), PasteRules::SettleEnter},
        {QStringLiteral("chatgpt.com"), PasteRules::SettleSend},
        {QStringLiteral("chat.openai.com"), PasteRules::SettleSend},
        {QStringLiteral("www.perplexity.ai"), PasteRules::NamedComposer},
        {QStringLiteral("chat.deepseek.com"), PasteRules::Strict},
        {QStringLiteral("chat.qwen.ai"), PasteRules::Strict},
        {QStringLiteral("www.doubao.com"), PasteRules::Strict},
        {QStringLiteral("grok.com"), PasteRules::Generic},
        {QStringLiteral("claude.example.org"), PasteRules::Generic},
        {QString(), PasteRules::Generic},
    };
    for (const auto& [host, rules] : cases)
        EXPECT_EQ(vexa::test::siteOf(host).pasteRules, rules) << host.toStdString();
    EXPECT_EQ(
        SiteCatalogueArg(EncodableMap{{QStringLiteral("name"), QStringLiteral("Claude")}}).own.pasteRules,
        PasteRules::Generic);
}

// The first-use wait stays until one send has succeeded, then is gone for good.
// A second box just like the composer, low on the page beside it: neither stands out, so nothing is
// typed and the send says the page changed, with what it saw.
TEST(PasteSubmit, TwoAlikeComposersAreAChangedPageAndGetNoKey) {
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(QStringLiteral("Gemini"));
    const auto box = browser.promptBox(0);
    QRect twin = box->props.rect;
    twin.translate(0, -twin.height() - 10);
    browser.document(0)->addChild(
        {.type = ControlType::Edit, .name = box->props.name, .rect = twin, .focusable = true});

    const PasteSubmitResult result = f.run();
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.startsWith(
        QStringLiteral("Page changed: two composer candidates scored close; seen: ")))
        << result.message.toStdString();
    EXPECT_TRUE(result.message.endsWith(QStringLiteral("; nothing typed")));
    EXPECT_EQ(PasteAndSubmitReply(f.platform(), f.args()).at(QStringLiteral("pageChanged")),
              EncodableValue(true));
    EXPECT_TRUE(f.desktop.input().records().isEmpty());
    EXPECT_TRUE(f.submitted().isEmpty());
}

TEST(PasteSubmit, FirstUseWaitUntilTheFirstSuccess) {
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(QStringLiteral("Grok"));
    const auto settles = [](const PasteSubmitResult& result) {
        return StepNames(result).contains(QStringLiteral("First-Use Page Settle"));
    };

    f.input.refused.append({Key::Return});
    const PasteSubmitResult failed = f.run();
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(ResultOf(failed, QStringLiteral("First-Use Page Settle")),
              QStringLiteral("PASS: waited 1800 ms after initial provider activation"));
    EXPECT_TRUE(SettledProviders().isEmpty());

    f.input.refused.clear();
    EXPECT_TRUE(settles(f.run()));
    EXPECT_EQ(SettledProviders(), QSet<QString>{QStringLiteral("grok")});

    // Another letter case is the same provider.
    f.provider = QStringLiteral("GROK");
    const qint64 before = f.clock.elapsedMs();
    const PasteSubmitResult settled = f.run();
    EXPECT_TRUE(settled.success);
    EXPECT_FALSE(settles(settled));
    EXPECT_EQ(ResultOf(settled, QStringLiteral("Timing Submit Total")),
              TimingText(f.clock.elapsedMs() - before));
    EXPECT_EQ(browser.promptBox(0)->messages().size(), 2);
}

TEST(PasteSubmit, ReplacesTheDraftAndLogsTheDispatchContext) {
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(QStringLiteral("Grok"));
    browser.promptBox(0)->setValue(QStringLiteral("half-written draft"));

    const EncodableMap reply = PasteAndSubmitReply(f.platform(), f.args());

    EXPECT_EQ(reply.at(QStringLiteral("success")), EncodableValue(true));
    EXPECT_EQ(*reply.at(QStringLiteral("message")).asString(), QStringLiteral("Prompt pasted and submitted"));
    const QList<LogEntry> entries = ReadLogEntries(*reply.at(QStringLiteral("logs")).asList());
    ASSERT_GE(entries.size(), 2);
    const QString handle = QString::number(f.browser->window());
    EXPECT_EQ(entries.at(1).result,
              QStringLiteral("Provider=Grok; foreground window id=%1; expected window id=%1").arg(handle));
    EXPECT_EQ(browser.promptBox(0)->messages(), QStringList{kPrompt});
    for (const LogEntry& entry : entries)
        EXPECT_FALSE(entry.result.contains(kPrompt)) << entry.step.toStdString();
}

TEST(PasteSubmit, WithoutExpectedHandleTheTitleDecidesAndContextShowsZero) {
    PasteSubmitFixture f;
    f.open(QStringLiteral("Grok"));
    EncodableMap args = f.args();
    args.erase(QStringLiteral("expectedWindowHandle"));

    const PasteSubmitResult result = RunPasteAndSubmit(f.platform(), args);

    EXPECT_TRUE(result.success);
    EXPECT_EQ(ResultOf(result, QStringLiteral("Dispatch Context")),
              QStringLiteral("Provider=Grok; foreground window id=%1; expected window id=0")
                  .arg(f.browser->window()));
}

// An editor that offers a Value pattern whose value cannot be read.
class UnreadableValueEditor final : public SimElement {
public:
    using SimElement::SimElement;
    std::optional<QString> value() const override { return std::nullopt; }
};

// A value that cannot be read says nothing about delivery: it is not an empty box.
TEST(PasteSubmit, UnreadableComposerValueIsNoEvidence) {
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(QStringLiteral("Claude"));
    browser.promptBox(0)->props.offscreen = true;
    auto editor = std::make_shared<UnreadableValueEditor>(
        f.desktop, browser.window(),
        vexa::platform::sim::SimElementProps{.type = ControlType::Edit,
                                             .name = QStringLiteral("Write your prompt to Claude"),
                                             .rect = QRect(300, 700, 600, 64),
                                             .focusable = true});
    editor->patterns = {Pattern::Value};
    browser.document(0)->appendChild(editor);

    const PasteSubmitResult result = f.run();

    EXPECT_FALSE(result.success);
    EXPECT_EQ(ResultOf(result, QStringLiteral("Claude Delivery Verification")),
              QStringLiteral("UNVERIFIED: Prompt text value is not exposed; prompt was not deleted"));
}

const QString kPageNotVerified =
    QStringLiteral("The window in front does not show the provider's page; nothing pasted");

// Whatever the rule set, the page in front must be on the provider's chat host before
// anything on it is pressed, focused or typed into: an edit field low on some other page
// takes a prompt as readily as a chat's prompt box.
enum class Verdict { OnHost, NotOnHost, Unreadable, NoHostKnown };

struct AddressCase {
    const char* label;
    QString provider;
    QString domain;   // the application's `domain` argument
    QString address;  // what the window's address bar shows
    Verdict verdict;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.label; }

// The "Provider Address" entry of each verdict.
QString VerdictText(const AddressCase& c) {
    switch (c.verdict) {
    case Verdict::OnHost:
        return QStringLiteral("PASS: address \"%1\" is on the chat host of %2").arg(c.address, c.provider);
    case Verdict::NotOnHost:
        return QStringLiteral("BLOCKED: address \"%1\" is not on the chat host of %2; nothing pasted")
            .arg(c.address, c.provider);
    case Verdict::Unreadable:
        return QStringLiteral(
            "BLOCKED: the address bar of the window in front could not be read; nothing pasted");
    case Verdict::NoHostKnown:
        return QStringLiteral("BLOCKED: no chat host is known for %1; nothing pasted").arg(c.provider);
    }
    return {};
}

class PasteSubmitAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(PasteSubmitAddress, OnlyAPageOnTheProvidersHostGetsKeys) {
    const AddressCase& c = GetParam();
    PasteSubmitFixture f;
    f.domain = c.domain;
    SimBrowser& browser = f.open(c.provider);
    browser.addressBar()->storedValue = c.address;
    // What Claude's rules press before the paste, if they get that far.
    browser.addAttachment(0, QStringLiteral("minutes.pdf"));

    const PasteSubmitResult result = f.run();

    EXPECT_EQ(ResultOf(result, QStringLiteral("Provider Address")), VerdictText(c));
    if (c.verdict == Verdict::OnHost) {
        EXPECT_TRUE(result.success) << result.message.toStdString();
        EXPECT_EQ(f.submitted(), QStringList{kPrompt});
        return;
    }
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, kPageNotVerified);
    EXPECT_EQ(StepNames(result).last(), QStringLiteral("Provider Address"));
    EXPECT_TRUE(f.desktop.input().records().isEmpty());
    EXPECT_EQ(browser.pendingAttachments(0), QStringList{QStringLiteral("minutes.pdf")});
    EXPECT_EQ(browser.promptBox(0)->hasKeyboardFocus(), false);
    EXPECT_TRUE(SettledProviders().isEmpty());
}

const QString kElsewhere = QStringLiteral("127.0.0.1:8000/notes");

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pages, PasteSubmitAddress,
    ::testing::Values(
        AddressCase{"ClaudeElsewhere", "Claude", {}, kElsewhere, Verdict::NotOnHost},
        AddressCase{"GeminiElsewhere", "Gemini", {}, kElsewhere, Verdict::NotOnHost},
        AddressCase{"ChatGptElsewhere", "ChatGPT", {}, kElsewhere, Verdict::NotOnHost},
        AddressCase{"PerplexityElsewhere", "Perplexity", {}, kElsewhere, Verdict::NotOnHost},
        AddressCase{"GenericElsewhere", "Grok", "grok.com", kElsewhere, Verdict::NotOnHost},
        // Another provider's chat is no better.
        AddressCase{"ClaudeOnChatGpt", "Claude", "claude.ai", "chatgpt.com/c/1", Verdict::NotOnHost},
        // The host must be the provider's, not merely appear in the text.
        AddressCase{"GeminiHostAsALabelOfAnother", "Gemini", {}, "gemini.google.com.evil.test/app", Verdict::NotOnHost},
        AddressCase{"ChatGptHostInTheQuery", "ChatGPT", {}, "https://evil.test/?next=chatgpt.com", Verdict::NotOnHost},
        AddressCase{"AddressUnreadable", "Gemini", {}, {}, Verdict::Unreadable},
        // A provider outside the known ones is known by its domain alone.
        AddressCase{"GenericWithoutDomain", "VexaChat", {}, "chat.vexa.test/c/7", Verdict::NoHostKnown},
        AddressCase{"GenericByItsDomain", "VexaChat", "www.chat.vexa.test", "chat.vexa.test/c/7", Verdict::OnHost},
        AddressCase{"ChatGptEarlierHost", "ChatGPT", {}, "https://chat.openai.com/c/1", Verdict::OnHost},
        // Firefox shows a search address decoded, blanks and all.
        AddressCase{"PerplexityShownDecoded", "Perplexity", {}, "www.perplexity.ai/search/what is a tide", Verdict::OnHost}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.label); });
// clang-format on

// Keys go to whichever window has the input when they are sent: the user who turns to
// another tab or window while the pipeline waits gets no key of it there.
TEST(PasteSubmit, NoKeyOnceTheUserTurnsToAnotherPage) {
    const QString notes = QStringLiteral("notes.example.com/draft");
    const struct {
        const char* label;
        QString provider;
        int waitBeforeKey;  // the pipeline's wait right before that key
        bool anotherWindow;
        QString guard;
        QString message;
    } cases[] = {
        {"another tab before Ctrl+A", "Gemini", 120, false,
         QStringLiteral("BLOCKED: address \"%1\" is not on the chat host of Gemini; no key sent").arg(notes),
         kPageNotVerified},
        {"another window before Ctrl+V", "Claude", 70, true,
         QStringLiteral("BLOCKED: another window came to the front; no key sent"), kPageNotVerified},
        {"another tab before Enter", "Grok", 220, false,
         QStringLiteral("BLOCKED: address \"%1\" is not on the chat host of Grok; no key sent").arg(notes),
         QStringLiteral("Prompt pasted, but submit could not be verified")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PasteSubmitFixture f;
        SimBrowser& browser = f.open(c.provider, {}, {vexa::test::tab(QStringLiteral("Notes"), notes)});
        SimBrowser& other =
            vexa::test::addBrowser(f.desktop, {vexa::test::tab(QStringLiteral("Notes"), notes)}, 0);
        qsizetype keysBefore = -1;
        f.hookedClock.at = std::chrono::milliseconds(c.waitBeforeKey);
        f.hookedClock.hook = [&] {
            keysBefore = f.desktop.input().records().size();
            if (c.anotherWindow)
                f.desktop.activate(other.window(), {.raise = true, .setActive = true, .setFocus = true});
            else
                browser.selectTab(1);
        };

        const PasteSubmitResult result = f.run();

        EXPECT_GE(keysBefore, 0);
        EXPECT_EQ(f.desktop.input().records().size(), keysBefore);
        EXPECT_EQ(ResultOf(result, QStringLiteral("Keystroke Guard")), c.guard);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(browser.promptBox(0)->messages().isEmpty());
        EXPECT_TRUE(browser.promptBox(1)->text().isEmpty());
        EXPECT_TRUE(other.promptBox(0)->text().isEmpty());
    }
}

// The page took the prompt and the user went straight back to their own window: the cursor is not put
// back in the prompt box, which would pull the browser over them and their next keys into the page.
TEST(PasteSubmit, NoFocusOnceTheUserHasGoneBackToTheirWindow) {
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(QStringLiteral("Gemini"));
    vexa::platform::sim::SimWindow own;
    own.title = QStringLiteral("VexaAI");
    const vexa::platform::WindowId chatCenter = f.desktop.addWindow(own);
    qsizetype requests = -1;
    f.hookedClock.at = std::chrono::milliseconds(800);  // the look after the submit
    f.hookedClock.hook = [&] {
        f.desktop.activate(chatCenter, {.raise = true, .setActive = true, .setFocus = true});
        requests = f.desktop.windowSystem().activationRequests().size();
    };

    const PasteSubmitResult result = f.run();

    EXPECT_TRUE(result.success);
    EXPECT_EQ(browser.promptBox(0)->messages(), QStringList{kPrompt});
    EXPECT_EQ(
        ResultOf(result, kFocus),
        QStringLiteral("SKIPPED: another window is in front; the cursor is left where the user has it"));
    EXPECT_EQ(f.desktop.windowSystem().activationRequests().size(), requests);
    EXPECT_EQ(f.desktop.foreground(), chatCenter);
}

// Only chips of the composer are removed: a "Delete file" button of the page's file
// panel is the user's, never ours to press. Disabled until the attachment probe keeps
// to the prompt box's own container; today it presses every removal button it finds.
TEST(PasteSubmit, ClaudeCleanupLeavesButtonsOutsideTheComposer) {
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(QStringLiteral("Claude"));
    auto panel = browser.document(0)->addChild({.type = ControlType::Group,
                                                .name = QStringLiteral("Project files"),
                                                .rect = QRect(0, 100, 240, 600)});
    auto deleteFile = panel->addChild({.type = ControlType::Button,
                                       .name = QStringLiteral("Delete file"),
                                       .rect = QRect(12, 120, 200, 32),
                                       .focusable = true});
    deleteFile->patterns = {Pattern::Invoke};
    int presses = 0;
    deleteFile->onInvoke = [&presses] {
        ++presses;
        return AutomationStatus::Ok;
    };

    const PasteSubmitResult result = f.run();

    EXPECT_EQ(presses, 0);
    EXPECT_EQ(ResultOf(result, QStringLiteral("Claude Attachment Cleanup")),
              QStringLiteral("PASS: no pending attachment control was exposed"));
}

// A Send carrying none of the names is pressed only when it is the one button beside the composer:
// while it stays disabled, the voice button beside it is never taken for it.
TEST(PasteSubmit, AnUnnamedSendStillDisabledLeavesTheVoiceButtonUnpressed) {
    PasteSubmitFixture f;
    SimBrowser& browser = f.open(QStringLiteral("Perplexity"));
    TranslatePage(f, browser);
    DisableSend(f, browser);
    const QRect send = browser.sendButton(0)->props.rect;
    auto voice = browser.sendButton(0)->parent()->addChild({.type = ControlType::Button,
                                                            .name = QStringLiteral("Dictar"),
                                                            .rect = send.translated(-48, 0),
                                                            .focusable = true});
    voice->patterns = {Pattern::Invoke};
    int presses = 0;
    voice->onInvoke = [&presses] {
        ++presses;
        return AutomationStatus::Ok;
    };

    const PasteSubmitResult result = f.run();

    EXPECT_FALSE(result.success);
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(f.submitted().isEmpty());
}

}  // namespace
