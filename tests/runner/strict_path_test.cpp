// The experimental providers' strict path, through the paste-and-submit pipeline on
// the simulated desktop, and its text rules.
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_input.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/strict_path.h"

#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

using namespace vexa::runner;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::Clock;
using vexa::platform::ControlType;
using vexa::platform::Key;
using vexa::platform::ManualClock;
using vexa::platform::Pattern;
using vexa::platform::Platform;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
using vexa::platform::sim::SimElementProps;
using vexa::platform::sim::SimPromptBehaviour;
using vexa::platform::sim::SimTabSpec;
using vexa::platform::sim::SimWindow;

namespace {

const QString kPrompt = QStringLiteral("Compare the two quarterly reports");
const QString kDelivered =
    QStringLiteral("Experimental: composer cleared after submit; verify response on page");
const QString kStopped =
    QStringLiteral("Experimental: stopped or delivery unverified; inspect trace and page before retry");

// The desktop's manual clock with things the user does at given moments: each action
// runs once, right after the sleep that carries the clock past its moment.
class ScriptedClock final : public Clock {
public:
    explicit ScriptedClock(ManualClock& inner) : m_inner(inner) {}

    void at(qint64 ms, std::function<void()> action) { m_actions.push_back({ms, std::move(action)}); }

    QDateTime now() const override { return m_inner.now(); }
    qint64 elapsedMs() const override { return m_inner.elapsedMs(); }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override { return m_inner.delay(duration); }
    void sleep(std::chrono::milliseconds duration) override {
        m_inner.sleep(duration);
        for (auto& [ms, action] : m_actions) {
            if (action && ms <= m_inner.elapsedMs())
                std::exchange(action, nullptr)();
        }
    }

private:
    ManualClock& m_inner;
    std::vector<std::pair<qint64, std::function<void()>>> m_actions;
};

// The chat host the user set up for each AI these runs are for.
QString ChatHostOf(const QString& provider) {
    if (provider == u"Qwen" || provider == u"通义千问")
        return QStringLiteral("chat.qwen.ai");
    if (provider == u"Doubao" || provider == u"豆包")
        return QStringLiteral("www.doubao.com");
    return provider == u"DeepSeek" ? QStringLiteral("chat.deepseek.com") : QString();
}

class StrictFixture {
public:
    StrictFixture() {
        SettledProviders().clear();
        desktop.clipboard().writeText(kPrompt);
    }
    ~StrictFixture() { SettledProviders().clear(); }

    ManualClock manual;
    SimDesktop desktop{manual};
    ScriptedClock clock{manual};
    SimBrowser* browser = nullptr;
    QString provider;

    Platform platform() {
        const Platform sim = desktop.platform();
        return {sim.windows, sim.automation, sim.input,    sim.clipboard,
                sim.shell,   sim.spelling,   sim.registry, clock};
    }

    SimBrowser& open(const QString& name, const QString& address, const QString& composerName,
                     SimPromptBehaviour behaviour = {}) {
        provider = name;
        SimBrowserLayout layout;
        layout.tabs = {SimTabSpec{
            .title = name, .address = address, .promptName = composerName, .behaviour = behaviour}};
        browser = &desktop.addBrowser(layout);
        desktop.activate(browser->window(), {.raise = true, .setActive = true, .setFocus = true});
        return *browser;
    }

    // Another input on the page, relative to the window like the prompt box.
    std::shared_ptr<SimElement> addInput(const QString& name, QRect rect, bool password = false) {
        auto input = browser->document(0)->addChild(
            {.type = ControlType::Edit, .name = name, .rect = rect, .focusable = true, .password = password});
        input->patterns = {Pattern::Value};
        return input;
    }

    // A window of another program that the user clicks.
    void clickAway() {
        SimWindow other;
        other.title = QStringLiteral("Notes");
        desktop.activate(desktop.addWindow(other), {.setActive = true});
    }

    PasteSubmitResult run() {
        EncodableMap args{{QStringLiteral("name"), provider},
                          {QStringLiteral("patterns"), EncodableList{EncodableValue(provider)}},
                          {QStringLiteral("expectedWindowHandle"), qint64(browser->window())}};
        // The profile the application sends for the AI, found by its chat host as the user set it up.
        args.merge(vexa::test::siteArguments(ChatHostOf(provider)));
        return RunPasteAndSubmit(platform(), args);
    }

    int keyPresses(Key key) {
        int count = 0;
        for (const auto& record : desktop.input().records())
            if (record.event.key == key && !record.event.release)
                ++count;
        return count;
    }
};

QStringList StepNames(const PasteSubmitResult& result) {
    QStringList names;
    for (const LogEntry& entry : ReadLogEntries(result.logs))
        names.append(entry.step);
    return names;
}

// The page as the DeepSeek tests see it: the composer below, wide enough, named.
const QString kDeepSeekAddress = QStringLiteral("chat.deepseek.com/a/chat/s/42");
const QString kDeepSeekComposer = QStringLiteral("Message DeepSeek");

TEST(StrictPath, DeliversOnceAndLogsOnlyCountsAndFixedTexts) {
    StrictFixture f;
    SimBrowser& browser = f.open(QStringLiteral("DeepSeek"), kDeepSeekAddress, kDeepSeekComposer);

    const PasteSubmitResult result = f.run();

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, kDelivered);
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("Experimental Profile"),
         QStringLiteral(
             "RC340 best-effort; provider=DeepSeek; automatic resend=OFF; prompt/labels/values not logged; "
             "elapsed=0 ms")},
        {QStringLiteral("Experimental Identity"),
         QStringLiteral("PASS: exact chat host and foreground verified; elapsed=0 ms")},
        {QStringLiteral("Experimental Input Scan"),
         QStringLiteral("attempt=1; edits=2; usable=2; namedCandidates=1; elapsed=0 ms")},
        {QStringLiteral("Experimental Focus"),
         QStringLiteral("PASS: exact editable composer focused; elapsed=0 ms")},
        {QStringLiteral("Experimental Paste"),
         QStringLiteral("KEY SENT: awaiting exact text verification; elapsed=0 ms")},
        {QStringLiteral("Experimental Paste Verification"),
         QStringLiteral("PASS: exact clipboard text matched; content omitted; elapsed=200 ms")},
        {QStringLiteral("Experimental Submit"),
         QStringLiteral("ATTEMPTED: Enter once; no automatic resend; elapsed=200 ms")},
        {QStringLiteral("Experimental Delivery"),
         QStringLiteral(
             "OBSERVED: verified composer cleared after Enter; server receipt not independently verified; "
             "elapsed=450 ms")},
    };
    const QList<LogEntry> entries = ReadLogEntries(result.logs);
    ASSERT_EQ(entries.size(), 2 + expected.size());
    EXPECT_EQ(entries.at(0).step, QStringLiteral("Foreground Verification"));
    EXPECT_EQ(entries.at(1).step, QStringLiteral("Dispatch Context"));
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries.at(2 + i).step, expected.at(i).first);
        EXPECT_EQ(entries.at(2 + i).result, expected.at(i).second);
    }
    for (const LogEntry& entry : entries)
        EXPECT_FALSE(entry.result.contains(kPrompt) || entry.result.contains(kDeepSeekComposer))
            << entry.step.toStdString();

    EXPECT_EQ(browser.promptBox(0)->messages(), QStringList{kPrompt});
    EXPECT_EQ(f.keyPresses(Key::Return), 1);
    // The strict path keeps out of the first-use bookkeeping of the other providers.
    EXPECT_TRUE(SettledProviders().isEmpty());
}

struct StrictCase {
    const char* label;
    QString provider;
    QString address;
    QString composer;
    SimPromptBehaviour behaviour;
    std::function<void(StrictFixture&)> setup;
    QString lastStep;    // without "Experimental "
    QString lastResult;  // up to "; elapsed="
    qint64 lastElapsed = 0;
    int scans = 0;   // Input Scan entries
    int pastes = 0;  // Ctrl+V sent
    int enters = 0;  // Enter sent
    int submissions = 0;
};

void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.label; }

class StrictPathCase : public ::testing::TestWithParam<StrictCase> {};

// How each run ends: its one final entry, how far it got, and what the page received.
TEST_P(StrictPathCase, EndsWithItsEntry) {
    const StrictCase& c = GetParam();
    StrictFixture f;
    SimBrowser& browser = f.open(c.provider, c.address, c.composer, c.behaviour);
    if (c.setup)
        c.setup(f);

    const PasteSubmitResult result = f.run();

    const QList<LogEntry> entries = ReadLogEntries(result.logs);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().step, QStringLiteral("Experimental ") + c.lastStep);
    EXPECT_EQ(entries.last().result, c.lastResult + QStringLiteral("; elapsed=%1 ms").arg(c.lastElapsed));
    EXPECT_EQ(StepNames(result).count(QStringLiteral("Experimental Input Scan")), c.scans);
    const bool success =
        c.lastStep == QStringLiteral("Delivery") && c.lastResult.startsWith(QStringLiteral("OBSERVED"));
    EXPECT_EQ(result.success, success);
    EXPECT_EQ(result.message, success ? kDelivered : kStopped);
    EXPECT_EQ(f.keyPresses(Key::V), c.pastes);
    EXPECT_EQ(f.keyPresses(Key::Return), c.enters);
    EXPECT_EQ(browser.promptBox(0)->messages().size(), c.submissions);
    EXPECT_FALSE(StepNames(result).contains(QStringLiteral("Result")));
}

const QString kInputFail =
    QStringLiteral("FAIL: no unique named composer; check login/page readiness; nothing pasted");
const QString kObserved = QStringLiteral(
    "OBSERVED: verified composer cleared after Enter; server receipt not independently verified");
const QString kMismatch =
    QStringLiteral("FAIL/UNVERIFIED: no exact text match; no submit; inspect draft manually");

// The window is 1200 x 900 at (100, 60): the scan line lies 180 below its top; the
// prompt box sits at (300, 710) relative, 600 wide.
const std::vector<StrictCase> kStrictCases = {
    {"QwenOnTongyi",
     QStringLiteral("通义千问"),
     QStringLiteral("www.tongyi.com/qianwen"),
     QStringLiteral("输入问题"),
     {},
     nullptr,
     QStringLiteral("Delivery"),
     kObserved,
     450,
     1,
     1,
     1,
     1},
    {"QwenOnItsChatHost",
     QStringLiteral("Qwen"),
     QStringLiteral("chat.qwen.ai/c/7"),
     QStringLiteral("How can I help?  Ask"),
     {},
     nullptr,
     QStringLiteral("Delivery"),
     kObserved,
     450,
     1,
     1,
     1,
     1},
    {"DoubaoByChineseName",
     QStringLiteral("豆包"),
     QStringLiteral("www.doubao.com/chat/"),
     QStringLiteral("发消息"),
     {},
     nullptr,
     QStringLiteral("Delivery"),
     kObserved,
     450,
     1,
     1,
     1,
     1},
    {"WrongHost",
     QStringLiteral("DeepSeek"),
     QStringLiteral("www.deepseek.com"),
     kDeepSeekComposer,
     {},
     nullptr,
     QStringLiteral("Identity"),
     QStringLiteral("FAIL: foreground or exact chat host mismatch; nothing pasted"),
     0,
     0,
     0,
     0,
     0},
    {"SearchFieldBesideComposer",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {},
     [](StrictFixture& f) { f.addInput(QStringLiteral("Search chats"), QRect(300, 400, 600, 40)); },
     QStringLiteral("Delivery"),
     kObserved,
     450,
     1,
     1,
     1,
     1},
    {"SignInFormOnly",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     QStringLiteral("Phone number"),
     {},
     nullptr,
     QStringLiteral("Input"),
     kInputFail,
     2800,
     8,
     0,
     0,
     0},
    {"TwoMessageInputs",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     QStringLiteral("Message"),
     {},
     [](StrictFixture& f) { f.addInput(QStringLiteral("Message"), QRect(300, 500, 600, 64)); },
     QStringLiteral("Input"),
     kInputFail,
     2800,
     8,
     0,
     0,
     0},
    {"DraftIsNeverOverwritten",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {},
     [](StrictFixture& f) { f.browser->promptBox(0)->setValue(QStringLiteral("my own notes")); },
     QStringLiteral("Existing Draft"),
     QStringLiteral("BLOCKED: composer is nonempty; clear or save it manually; nothing pasted"),
     0,
     1,
     0,
     0,
     0},
    {"ValueNotExposed",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {.valueHidden = true},
     nullptr,
     QStringLiteral("Input Value"),
     QStringLiteral("FAIL: ValuePattern unavailable; nothing pasted"),
     0,
     1,
     0,
     0,
     0},
    {"EmptyClipboard",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {},
     [](StrictFixture& f) { f.desktop.clipboard().writeText(QString()); },
     QStringLiteral("Clipboard"),
     QStringLiteral("FAIL: empty clipboard or focus changed; nothing pasted"),
     0,
     1,
     0,
     0,
     0},
    {"ClipboardHeldByAnotherProgram",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {},
     [](StrictFixture& f) { f.desktop.clipboard().setLocked(true); },
     QStringLiteral("Clipboard"),
     QStringLiteral("FAIL: empty clipboard or focus changed; nothing pasted"),
     0,
     1,
     0,
     0,
     0},
    {"PasteKeysRefused",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {},
     [](StrictFixture& f) { f.desktop.input().limitNextBatch(0); },
     QStringLiteral("Paste"),
     QStringLiteral("FAIL: Ctrl+V not confirmed; no submit or automatic retry"),
     0,
     1,
     0,
     0,
     0},
    {"CrLfClipboardMatchesLfComposer",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {.pasteAsLineFeeds = true},
     [](StrictFixture& f) { f.desktop.clipboard().writeText(QStringLiteral("line one\r\nline two")); },
     QStringLiteral("Delivery"),
     kObserved,
     450,
     1,
     1,
     1,
     1},
    {"TrailingSpaceIsNoMatch",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {.pasteAddsSpace = true},
     [](StrictFixture& f) { f.desktop.clipboard().writeText(QStringLiteral("abc")); },
     QStringLiteral("Paste Verification"),
     kMismatch,
     2000,
     1,
     1,
     0,
     0},
    {"UserClicksAwayDuringVerification",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {.pasteDelayMs = 1000},
     [](StrictFixture& f) { f.clock.at(900, [&f] { f.clickAway(); }); },
     QStringLiteral("Paste Verification"),
     kMismatch,
     800,
     1,
     1,
     0,
     0},
    {"EnterRefused",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {},
     [](StrictFixture& f) { f.clock.at(300, [&f] { f.desktop.input().setRefusingInput(true); }); },
     QStringLiteral("Submit"),
     QStringLiteral("FAIL/UNVERIFIED: focus changed or Enter failed; no retry"),
     200,
     1,
     1,
     0,
     0},
    {"ComposerKeepsTextAfterEnter",
     QStringLiteral("DeepSeek"),
     kDeepSeekAddress,
     kDeepSeekComposer,
     {.enterInsertsNewline = true},
     nullptr,
     QStringLiteral("Delivery"),
     QStringLiteral("UNVERIFIED: composer did not expose a cleared state; check page; do not resend blindly"),
     3200,
     1,
     1,
     1,
     0},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, StrictPathCase, ::testing::ValuesIn(kStrictCases),
                         [](const ::testing::TestParamInfo<StrictCase>& info) { return info.param.label; });

// Inputs that are never the composer: too narrow, in the top fifth, a password field
// (which is not even usable).
TEST(StrictPath, ScanCountsOnlyWideNamedInputsBelowTheTopFifth) {
    StrictFixture f;
    f.open(QStringLiteral("DeepSeek"), kDeepSeekAddress, kDeepSeekComposer);
    f.addInput(QStringLiteral("Message"), QRect(300, 400, 120, 40));
    f.addInput(QStringLiteral("Message"), QRect(300, 100, 600, 40));
    f.addInput(QStringLiteral("Message"), QRect(300, 500, 600, 40), true);

    const PasteSubmitResult result = f.run();

    EXPECT_TRUE(result.success);
    const QList<LogEntry> entries = ReadLogEntries(result.logs);
    const auto scan = std::find_if(entries.begin(), entries.end(), [](const LogEntry& entry) {
        return entry.step == QStringLiteral("Experimental Input Scan");
    });
    ASSERT_NE(scan, entries.end());
    EXPECT_EQ(scan->result, QStringLiteral("attempt=1; edits=5; usable=4; namedCandidates=1; elapsed=0 ms"));
}

// An earlier message opened for editing is named like the composer, but lies in the turn list; a
// translated composer carries none of its names and is recognised by its features, traced as healed.
TEST(StrictPath, TheTurnListIsNoPlaceForTheComposerAndATranslatedOneIsHealed) {
    for (const bool translated : {false, true}) {
        SCOPED_TRACE(translated);
        StrictFixture f;
        SimBrowser& browser =
            f.open(QStringLiteral("DeepSeek"), kDeepSeekAddress,
                   translated ? QStringLiteral("Nachricht an DeepSeek") : kDeepSeekComposer);
        const auto log = browser.document(0)->addChild({.type = ControlType::Group,
                                                        .name = QStringLiteral("Conversation"),
                                                        .rect = QRect(0, 250, 1000, 300),
                                                        .roleName = QStringLiteral("log")});
        const auto edit = log->addChild({.type = ControlType::Edit,
                                         .name = QStringLiteral("Edit message"),
                                         .rect = QRect(300, 420, 600, 120),
                                         .focusable = true});
        edit->patterns = {Pattern::Value};

        const PasteSubmitResult result = f.run();

        EXPECT_TRUE(result.success);
        EXPECT_EQ(browser.promptBox(0)->value(), QString());
        const QList<LogEntry> entries = ReadLogEntries(result.logs);
        const auto scan = std::find_if(entries.begin(), entries.end(), [](const LogEntry& entry) {
            return entry.step == QStringLiteral("Experimental Input Scan");
        });
        ASSERT_NE(scan, entries.end());
        EXPECT_TRUE(scan->result.contains(u"namedCandidates=1")) << scan->result.toStdString();
        EXPECT_EQ(scan->result.contains(u"healed: composer found by"), translated)
            << scan->result.toStdString();
    }
}

// A ProseMirror-like composer: an editable, focusable block with no edit role, found by its state.
TEST(StrictPath, AnEditorWithoutAnEditRoleIsAComposer) {
    StrictFixture f;
    SimBrowser& browser = f.open(QStringLiteral("DeepSeek"), kDeepSeekAddress, kDeepSeekComposer);
    browser.promptBox(0)->props.type = ControlType::Group;
    browser.promptBox(0)->props.editable = true;

    const PasteSubmitResult result = f.run();

    EXPECT_TRUE(result.success);
    const QList<LogEntry> entries = ReadLogEntries(result.logs);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const LogEntry& entry) {
        return entry.step == QStringLiteral("Experimental Input Scan") &&
               entry.result.contains(u"namedCandidates=1");
    }));
}

// The page leaves the provider's host while the scan waits: the scan stops early.
TEST(StrictPath, ScanStopsWhenTheWindowIsNoLongerTheChat) {
    StrictFixture f;
    f.open(QStringLiteral("DeepSeek"), kDeepSeekAddress, QStringLiteral("Phone number"));
    f.clock.at(700, [&f] { f.clickAway(); });

    const PasteSubmitResult result = f.run();

    EXPECT_EQ(StepNames(result).count(QStringLiteral("Experimental Input Scan")), 3);
    EXPECT_EQ(ReadLogEntries(result.logs).last().result, kInputFail + QStringLiteral("; elapsed=700 ms"));
}

// The strict sites' profiles come from the catalogue by their chat hosts.
TEST(StrictPath, ProfilesComeFromTheSiteCatalogue) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("chat.deepseek.com"), QStringLiteral("DeepSeek")},
        {QStringLiteral("chat.qwen.ai"), QStringLiteral("Qwen")},
        {QStringLiteral("www.tongyi.com"), QStringLiteral("Qwen")},
        {QStringLiteral("doubao.com"), QStringLiteral("Doubao")},
    };
    for (const auto& [host, display] : cases) {
        const SiteProfile site = vexa::test::siteOf(host);
        EXPECT_EQ(site.pasteRules, PasteRules::Strict) << host.toStdString();
        const ExperimentalProfile profile = ExperimentalProfileOf(site);
        EXPECT_EQ(profile.displayName, display) << host.toStdString();
        EXPECT_FALSE(profile.composerNames.isEmpty()) << host.toStdString();
    }
    EXPECT_EQ(ExperimentalProfileOf(vexa::test::siteOf(QStringLiteral("chat.qwen.ai"))).chatHosts.size(), 2);
    EXPECT_EQ(
        ExperimentalProfileOf(vexa::test::siteOf(QStringLiteral("chat.deepseek.com"))).composerNames.first(),
        QStringLiteral("message deepseek"));
    // The company's own pages are not its chat host.
    EXPECT_FALSE(ExperimentalProfileOf(vexa::test::siteOf(QStringLiteral("chat.deepseek.com")))
                     .chatHosts.contains(QStringLiteral("deepseek.com")));
}

TEST(StrictPath, ComposerNamesExcludeSearchAndSignInFields) {
    const ExperimentalProfile deepseek =
        ExperimentalProfileOf(vexa::test::siteOf(QStringLiteral("chat.deepseek.com")));
    const ExperimentalProfile doubao =
        ExperimentalProfileOf(vexa::test::siteOf(QStringLiteral("www.doubao.com")));
    const QList<std::tuple<const ExperimentalProfile*, QString, bool>> cases = {
        {&deepseek, QStringLiteral("message deepseek"), true},
        {&deepseek, QStringLiteral("给 deepseek 发送消息"), true},
        {&deepseek, QStringLiteral("search chats"), false},
        {&deepseek, QStringLiteral("message search"), false},
        {&deepseek, QStringLiteral("phone number"), false},
        {&deepseek, QStringLiteral("email address"), false},
        {&deepseek, QStringLiteral("验证码"), false},
        {&deepseek, QStringLiteral("ask anything"), false},
        {&deepseek, QString(), false},
        {&doubao, QStringLiteral("问豆包"), true},
        {&doubao, QStringLiteral("ask anything"), true},
        {&doubao, QStringLiteral("搜索"), false},
        {&doubao, QStringLiteral("输入手机号"), false},
    };
    for (const auto& [profile, name, composer] : cases)
        EXPECT_EQ(IsExperimentalComposerName(*profile, name), composer) << name.toStdString();
}

TEST(StrictPath, NormalizePastedTextTurnsOnlyCrLfPairsIntoLf) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\rb\n"), QStringLiteral("a\rb\n")},
        {QStringLiteral("a\r\r\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("\n\r"), QStringLiteral("\n\r")},
        {QStringLiteral("\r\n\r\n"), QStringLiteral("\n\n")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizePastedText(in), out);
}

TEST(StrictPath, ReadElementValueNeedsTheValuePattern) {
    ManualClock clock;
    SimDesktop desktop{clock};
    SimWindow window;
    const auto id = desktop.addWindow(window);
    auto field = desktop.window(id)->automationRoot->addChild({.type = ControlType::Edit});
    field->storedValue = QStringLiteral("x\r\ny");

    QString text = QStringLiteral("unchanged");
    EXPECT_FALSE(ReadElementValue(*field, text));
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    field->patterns = {Pattern::Value};
    EXPECT_TRUE(ReadElementValue(*field, text));
    EXPECT_EQ(text, QStringLiteral("x\ny"));

    // A box whose lines are blocks of their own: its text holds one U+FFFC per line.
    field->storedValue = QString(2, QChar(0xFFFC));
    field->addChild({.type = ControlType::Group, .text = QStringLiteral("first line")});
    field->addChild({.type = ControlType::Group, .text = QStringLiteral("second line\n")});
    EXPECT_TRUE(ReadElementValue(*field, text));
    EXPECT_EQ(text, QStringLiteral("first line\nsecond line"));
}

}  // namespace
