#include "app/providers/ai_window_service.h"

#include "app/kit/app_preferences.h"
#include "app/kit/file_io.h"
#include "app/kit/file_work_queue.h"
#include "app/providers/ai_page_signs.h"
#include "app/providers/ai_provider_store.h"
#include "app/providers/ai_site_profile.h"
#include "app/workspace/vexa_home_service.h"
#include "platform/shared_file.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/file_work.h"
#include "tests/support/gui_turn.h"
#include "tests/support/qt_test_helpers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

using namespace vexa::app;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::test::k;
using vexa::test::ScriptedRunner;

namespace vexa::app {
static void PrintTo(const AiWindowResult& r, std::ostream* os) {
    *os << "{success=" << r.success << " logs=[" << r.logs.join(QStringLiteral(" // ")).toStdString()
        << "] handle=";
    *os << (r.windowHandle ? std::to_string(*r.windowHandle) : "none");
    *os << " title=" << (r.selectedTitle ? r.selectedTitle->toStdString() : "none") << "}";
}
static void PrintTo(const AiResponseState& s, std::ostream* os) {
    *os << "{observed=" << s.observed << " responding=" << s.responding
        << " detail=" << s.detail.toStdString() << "}";
}
static void PrintTo(const AiAnswerRead& a, std::ostream* os) {
    *os << "{observed=" << a.observed << " responding=" << a.responding << " text=" << a.text.toStdString()
        << " detail=" << a.detail.toStdString() << "}";
}
}  // namespace vexa::app

namespace {

EncodableValue i32(int value) { return std::int32_t{value}; }

const QDateTime kNow(QDate(2026, 1, 5), QTime(9, 3, 7, 450));

// A trace line at the test clock's time.
QString L(const QString& subject, const QString& step, const QString& result) {
    return QStringLiteral("2026-01-05T09:03:07.450 | ") + subject + QStringLiteral(" | ") + step +
           QStringLiteral(" | ") + result;
}

EncodableMap logEntry(const char* step, const char* result) {
    EncodableMap entry{{k("result"), result}};
    if (step)
        entry[k("step")] = step;
    return entry;
}

AiProvider chatGpt() { return AiProvider::builtInProviders().at(0); }

AiProvider named(const QString& name) {
    AiProvider provider = chatGpt();
    provider.name = name;
    return provider;
}

TEST(AiWindowServiceText, TraceLinesJoinFourFieldsAfterTheLocalTimeInTheChatCentersForm) {
    struct Case {
        QDateTime time;
        const char *subject, *step, *result, *expected;
    };
    const std::vector<Case> cases{
        {kNow, "ChatGPT", "Paste", "PASS: pasted",
         "2026-01-05T09:03:07.450 | ChatGPT | Paste | PASS: pasted"},
        {QDateTime(QDate(987, 11, 30), QTime(23, 59, 59, 999)), "VexaAI", "Quiet Mode", "",
         "0987-11-30T23:59:59.999 | VexaAI | Quiet Mode | "},
        {QDateTime(QDate(2026, 7, 1), QTime(0, 0)), " Claude ", "Result", "a | b",
         "2026-07-01T00:00:00.000 |  Claude  | Result | a | b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiWindowService::line(c.time, c.subject, c.step, c.result), QString::fromUtf8(c.expected));

    // A time given in another zone is written as local time.
    const QDateTime utc = kNow.toUTC();
    EXPECT_EQ(AiWindowService::line(utc, "A", "B", "C"), AiWindowService::line(kNow, "A", "B", "C"));
}

TEST(AiWindowServiceText, CompactErrorKeepsTheFirstNonEmptyLineUpTo160Characters) {
    const QString x157(157, QLatin1Char('x'));
    struct Case {
        QString error, expected;
    };
    const std::vector<Case> cases{
        {"first\nsecond", "first"},
        {"\n   \r\n  second line  \r\nthird", "second line"},
        {"only\r\n", "only"},
        {"", "Error returned"},
        {" \n\t\r\n ", "Error returned"},
        {QString(200, QLatin1Char('y')), QString(157, QLatin1Char('y')) + "..."},
        {QString(160, QLatin1Char('z')), QString(160, QLatin1Char('z'))},
        {x157 + "abcd", x157 + "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiWindowService::compactError(c.error), c.expected) << c.error.toStdString();
}

class AiWindowServiceTest : public ::testing::Test {
protected:
    AiWindowServiceTest() {
        AppPreferences::resetForTesting();
        VexaHomeService().setHomePath(project, QStringLiteral("Alpha"));
    }
    ~AiWindowServiceTest() override {
        // A memory write that failed on a worker is told with a later activation: not another test's.
        vexa::platform::takeSharedFileNotices();
        AppPreferences::resetForTesting();
    }

    template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

    std::optional<ProviderWindowMemory> memory(const QString& name) {
        return AiProviderStore(clock).readMemory(name);
    }

    vexa::test::TestHome home;
    vexa::platform::ManualClock clock{kNow};
    QString project = QDir(home.path()).filePath(QStringLiteral("Projects/Alpha"));
    ScriptedRunner runner{QStringLiteral("vexa_ai/browser")};
    AiWindowService service{&runner.app, clock};
};

TEST_F(AiWindowServiceTest, ActivationSendsTheRememberedWindowAndRemembersTheSelectedOne) {
    // Each activation's memory written when it answers.
    const vexa::app::InlineFileWork inlineWork;
    runner.replyWith(EncodableMap{
        {k("success"), true},
        {k("logs"), EncodableList{logEntry("Foreground Verification", "PASS: in front"), "not a map",
                                  logEntry(nullptr, "INFO: tab selected")}},
        {k("browser"), " Chromium "},
        {k("windowHandle"), std::int64_t{1} << 40},
        {k("selectedTitle"), "  New chat - ChatGPT "},
        {k("selectedTabIndex"), i32(2)},
        {k("selectedAutomationId"), "tab-7"},
    });
    const AiWindowResult first = await(service.activateExistingWindow(chatGpt()));
    EXPECT_EQ(first, (AiWindowResult{true,
                                     {L("ChatGPT", "Foreground Verification", "PASS: in front"),
                                      L("ChatGPT", "Native", "INFO: tab selected")},
                                     std::int64_t{1} << 40,
                                     QStringLiteral("New chat - ChatGPT"),
                                     2}));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("activateProvider"));
    // The AI's site profile goes with the call: the runner keeps none of its own.
    EncodableMap expected{{k("name"), "ChatGPT"},
                          {k("domain"), "chatgpt.com"},
                          {k("patterns"), EncodableList{"ChatGPT"}},
                          {k("rememberedTitle"), ""},
                          {k("rememberedBrowser"), ""},
                          {k("rememberedAutomationId"), ""},
                          {k("rememberedWindowHandle"), ""},
                          {k("rememberedTabIndex"), ""}};
    expected.merge(siteProfileArguments(chatGpt()));
    EXPECT_EQ(runner.argumentsOf(0), expected);

    const std::optional<ProviderWindowMemory> stored = memory(QStringLiteral("ChatGPT"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(AiProviderStore::kMemoryTitle), QStringLiteral("New chat - ChatGPT"));
    EXPECT_EQ(stored->value(AiProviderStore::kMemoryBrowser), QStringLiteral("Chromium"));
    EXPECT_EQ(stored->value(AiProviderStore::kMemoryWindowHandle), QStringLiteral("1099511627776"));
    EXPECT_EQ(stored->value(AiProviderStore::kMemoryTabIndex), QStringLiteral("2"));
    EXPECT_EQ(stored->value(AiProviderStore::kMemoryAutomationId), QStringLiteral("tab-7"));

    // The next activation goes straight to the remembered window.
    await(service.activateExistingWindow(chatGpt()));
    ASSERT_EQ(runner.calls.size(), 2u);
    const EncodableMap& again = runner.argumentsOf(1);
    EXPECT_EQ(again.at(k("rememberedTitle")), EncodableValue("New chat - ChatGPT"));
    EXPECT_EQ(again.at(k("rememberedBrowser")), EncodableValue("Chromium"));
    EXPECT_EQ(again.at(k("rememberedAutomationId")), EncodableValue("tab-7"));
    EXPECT_EQ(again.at(k("rememberedWindowHandle")), EncodableValue("1099511627776"));
    EXPECT_EQ(again.at(k("rememberedTabIndex")), EncodableValue("2"));
    EXPECT_EQ(memory(QStringLiteral("ChatGPT"))->value(AiProviderStore::kMemorySuccessCount),
              QStringLiteral("2"));
}

TEST_F(AiWindowServiceTest, ActivationRepliesOfEveryKind) {
    const QString failed = QStringLiteral("Activation failed: ");
    runner.replyWith(EncodableValue(i32(5)));
    const AiWindowResult notAMap = await(service.activateExistingWindow(chatGpt()));
    EXPECT_FALSE(notAMap.success);
    ASSERT_EQ(notAMap.logs.size(), 1);
    EXPECT_TRUE(
        notAMap.logs[0].startsWith(L("ChatGPT", "Result", failed + "Unexpected reply to activateProvider")));

    struct Case {
        const char* what;
        std::function<void()> script;
        AiWindowResult expected;
    };
    const std::vector<Case> cases{
        {"integer 1 is not success",
         [&] {
             runner.replyWith(EncodableMap{
                 {k("success"), i32(1)}, {k("selectedTitle"), "Chat"}, {k("logs"), EncodableList{}}});
         },
         {false, {L("ChatGPT", "Result", "Activation failed")}, std::nullopt, QStringLiteral("Chat")}},
        {"success with a blank title",
         [&] {
             runner.replyWith(EncodableMap{
                 {k("success"), true}, {k("selectedTitle"), "   "}, {k("windowHandle"), i32(77)}});
         },
         {true, {L("ChatGPT", "Result", "Ready")}, 77, std::nullopt}},
        {"handle as decimal text",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), true}, {k("windowHandle"), "12345"}});
         },
         {true, {L("ChatGPT", "Result", "Ready")}, 12345, std::nullopt}},
        {"handle as other text",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), true}, {k("windowHandle"), "abc"}});
         },
         {true, {L("ChatGPT", "Result", "Ready")}, std::nullopt, std::nullopt}},
        {"logs that are not a list",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), false}, {k("logs"), "FAIL: nothing"}});
         },
         {false, {L("ChatGPT", "Result", "Activation failed")}, std::nullopt, std::nullopt}},
        {"no reply",
         [&] { runner.replyWith(EncodableValue()); },
         {false, {L("ChatGPT", "Result", "No native response")}, std::nullopt, std::nullopt}},
        {"error reply, first line blank",
         [&] { runner.replyError("uia", "\n  COM call failed  \nHRESULT 0x80004005"); },
         {false, {L("ChatGPT", "Result", failed + "COM call failed")}, std::nullopt, std::nullopt}},
        {"arguments refused",
         [&] { runner.replyError("bad_arguments", "Expected a provider argument map."); },
         {false,
          {L("ChatGPT", "Result", failed + "Expected a provider argument map.")},
          std::nullopt,
          std::nullopt}},
        {"runner without the method",
         [&] { runner.replyNotImplemented(); },
         {false,
          {L("ChatGPT", "Native accessibility", AiWindowService::kNotUpdatedActivation)},
          std::nullopt,
          std::nullopt}},
        {"runner without a handler",
         [&] { runner.removeHandler(); },
         {false,
          {L("ChatGPT", "Native accessibility", AiWindowService::kNotUpdatedActivation)},
          std::nullopt,
          std::nullopt}},
    };
    for (const Case& c : cases) {
        c.script();
        EXPECT_EQ(await(service.activateExistingWindow(chatGpt())), c.expected) << c.what;
    }
    EXPECT_EQ(memory(QStringLiteral("ChatGPT")), std::nullopt)
        << "no activation above left a title to remember";

    EXPECT_EQ(
        await(AiWindowService(nullptr, clock).activateExistingWindow(chatGpt())),
        (AiWindowResult{
            false, {L("ChatGPT", "Native accessibility", AiWindowService::kNotUpdatedActivation)}, {}, {}}));
}

TEST_F(AiWindowServiceTest, ASecondActivationOfTheSameProviderIsRefusedWhileTheFirstRuns) {
    runner.holdReplies = true;
    QCoro::Task<AiWindowResult> first = service.activateExistingWindow(named(QStringLiteral("ChatGPT")));
    QCoro::Task<AiWindowResult> second = service.activateExistingWindow(named(QStringLiteral("  chatgpt ")));
    ASSERT_TRUE(second.isReady()) << "refused at once";
    EXPECT_EQ(await(std::move(second)),
              (AiWindowResult{
                  false, {L("  chatgpt ", "Decision", AiWindowService::kDuplicateActivation)}, {}, {}}));

    // Another provider, or another service instance, is not held back.
    QCoro::Task<AiWindowResult> gemini = service.activateExistingWindow(named(QStringLiteral("Gemini")));
    AiWindowService otherService(&runner.app, clock);
    QCoro::Task<AiWindowResult> elsewhere =
        otherService.activateExistingWindow(named(QStringLiteral("ChatGPT")));
    runner.waitForCalls(3);
    ASSERT_EQ(runner.calls.size(), 3u);
    EXPECT_EQ(runner.argumentsOf(1).at(k("name")), EncodableValue("Gemini"));

    for (auto& held : runner.held)
        held->success(EncodableMap{{k("success"), true}});
    runner.held.clear();
    EXPECT_TRUE(await(std::move(first)).success);
    EXPECT_TRUE(await(std::move(gemini)).success);
    EXPECT_TRUE(await(std::move(elsewhere)).success);

    runner.holdReplies = false;
    runner.replyWith(EncodableMap{{k("success"), true}});
    EXPECT_EQ(await(service.activateExistingWindow(named(QStringLiteral(" chatgpt")))).logs,
              QStringList{L(" chatgpt", "Result", "Ready")});
    EXPECT_EQ(runner.calls.size(), 4u);
}

TEST_F(AiWindowServiceTest, AFailedMemoryWriteLeavesTheActivationStanding) {
    // The window was found and brought forward: a memory that cannot be kept costs only the
    // shortcut next time, and nobody waits to hear of it.
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/VexaAI/AI_Providers.xlsx")));
    runner.replyWith(
        EncodableMap{{k("success"), true}, {k("selectedTitle"), "Chat"}, {k("windowHandle"), i32(9)}});
    AiWindowService onWorker(&runner.app, clock);
    const AiWindowResult result = await(onWorker.activateExistingWindow(chatGpt()));
    vexa::test::settleFileWork();
    EXPECT_EQ(result, (AiWindowResult{true, {L("ChatGPT", "Result", "Ready")}, 9, QStringLiteral("Chat")}));
}

// A click's activation reads no workbook on its thread: it passes the remembered window read for
// the file on the queue, and one that another window wrote meanwhile is read there for the next.
TEST_F(AiWindowServiceTest, AClicksActivationPassesTheWindowReadOnTheQueue) {
    AiProviderStore store(clock);
    const auto remember = [&](const char* title) {
        store.recordMemory(QStringLiteral("ChatGPT"), QStringLiteral("tab-1"), QStringLiteral("Firefox"),
                           QStringLiteral("0"), QString::fromLatin1(title), QStringLiteral("5"));
    };
    remember("Old chat");
    AiWindowService onWorker(&runner.app, clock);
    vexa::test::settleFileWork();
    remember("New chat");  // another window's write
    const auto activateInAClick = [&] {
        std::optional<QCoro::Task<AiWindowResult>> running;
        vexa::test::asGuiTurn([&] { running.emplace(onWorker.activateExistingWindow(chatGpt())); });
        await(std::move(*running));
    };
    runner.replyWith(EncodableMap{{k("success"), true}});
    activateInAClick();
    vexa::test::settleFileWork();
    activateInAClick();
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.argumentsOf(0).at(k("rememberedTitle")), EncodableValue("Old chat"));
    EXPECT_EQ(runner.argumentsOf(1).at(k("rememberedTitle")), EncodableValue("New chat"));
}

TEST_F(AiWindowServiceTest, TheActivationDoesNotWaitForTheMemoryAndKeepsAnotherWindowsMemory) {
    const QString workbook = project + QStringLiteral("/VexaAI/AI_Providers.xlsx");
    AiProviderStore store(clock);
    store.ensureWorkbook();
    // What another window writes while this one's write waits for the lock.
    const QByteArray before = readFileBytes(workbook);
    store.recordMemory(QStringLiteral("Gemini"), QStringLiteral("tab-3"), QStringLiteral("Firefox"),
                       QStringLiteral("1"), QStringLiteral("Gemini chat"), QStringLiteral("77"));
    const QByteArray otherWindow = readFileBytes(workbook);
    writeFileAtomically(workbook, before);

    QLockFile lock(workbook + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock(0));
    runner.replyWith(
        EncodableMap{{k("success"), true}, {k("selectedTitle"), "Plan"}, {k("windowHandle"), i32(9)}});
    {
        AiWindowService onWorker(&runner.app, clock);
        EXPECT_TRUE(await(onWorker.activateExistingWindow(chatGpt())).success)
            << "answered while its memory waits for the lock";
        // The next activation goes to the window just found, although the file does not hold it yet.
        await(onWorker.activateExistingWindow(chatGpt()));
        ASSERT_EQ(runner.calls.size(), 2u);
        EXPECT_EQ(runner.argumentsOf(1).at(k("rememberedTitle")), EncodableValue("Plan"));
        EXPECT_EQ(runner.argumentsOf(1).at(k("rememberedWindowHandle")), EncodableValue("9"));
    }  // the window closes with its writes still queued
    EXPECT_EQ(readFileBytes(workbook), before);

    writeFileAtomically(workbook, otherWindow);
    lock.unlock();
    vexa::test::settleFileWork();
    const std::optional<ProviderWindowMemory> chat = memory(QStringLiteral("ChatGPT"));
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->value(AiProviderStore::kMemoryTitle), QStringLiteral("Plan"));
    EXPECT_EQ(chat->value(AiProviderStore::kMemorySuccessCount), QStringLiteral("2"));
    const std::optional<ProviderWindowMemory> gemini = memory(QStringLiteral("Gemini"));
    ASSERT_TRUE(gemini) << "the other window's memory survives";
    EXPECT_EQ(gemini->value(AiProviderStore::kMemoryTitle), QStringLiteral("Gemini chat"));
}

TEST_F(AiWindowServiceTest, PasteAndSubmitRepliesOfEveryKind) {
    struct Case {
        const char* what;
        std::function<void()> script;
        bool success;
        QStringList lines;
    };
    const std::vector<Case> cases{
        {"success without message",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), true}});
         },
         true,
         {L("ChatGPT", "Submit", "Prompt pasted and submitted")}},
        {"integer 1 is not success",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), i32(1)}});
         },
         false,
         {L("ChatGPT", "Submit", "Submit failed")}},
        {"message only",
         [&] {
             runner.replyWith(EncodableMap{{k("success"), false},
                                           {k("message"), "Wrong AI is in the foreground; send blocked"}});
         },
         false,
         {L("ChatGPT", "Submit", "Wrong AI is in the foreground; send blocked")}},
        {"step log wins over the message",
         [&] {
             runner.replyWith(
                 EncodableMap{{k("success"), true},
                              {k("message"), "Prompt pasted and submitted"},
                              {k("logs"), EncodableList{logEntry("Paste", "PASS: pasted"),
                                                        logEntry(nullptr, "PASS/OBSERVED: sent")}}});
         },
         true,
         {L("ChatGPT", "Paste", "PASS: pasted"), L("ChatGPT", "Submit", "PASS/OBSERVED: sent")}},
        {"no reply",
         [&] { runner.replyWith(EncodableValue()); },
         false,
         {L("ChatGPT", "Submit", "Submit failed")}},
        {"error reply",
         [&] { runner.replyError("x", "Clipboard busy\nretry later"); },
         false,
         {L("ChatGPT", "Submit", "Clipboard busy")}},
        {"runner without the method",
         [&] { runner.replyNotImplemented(); },
         false,
         {L("ChatGPT", "Submit", "VexaAI runner is not updated")}},
    };
    for (const Case& c : cases) {
        c.script();
        EXPECT_EQ(await(service.pasteAndSubmit(chatGpt(), 55)), (AiWindowResult{c.success, c.lines, {}, {}}))
            << c.what;
    }
    // The banners the page showed before the submit come back with the result.
    runner.replyWith(EncodableMap{{k("success"), true},
                                  {k("standingNotices"), EncodableList{"something went wrong.", i32(3)}}});
    EXPECT_EQ(await(service.pasteAndSubmit(AiProvider::builtInProviders().at(1))).standingNotices,
              QStringList{QStringLiteral("something went wrong.")});
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("pasteAndSubmit"));
    EncodableMap first = runner.argumentsOf(0);
    EXPECT_EQ(first.at(k("name")), EncodableValue("ChatGPT"));
    EXPECT_EQ(first.at(k("patterns")), EncodableValue(EncodableList{"ChatGPT"}));
    EXPECT_EQ(first.at(k("domain")), EncodableValue("chatgpt.com"));
    EXPECT_EQ(first.at(k("expectedWindowHandle")), EncodableValue(std::int64_t{55}));
    // The site's signs go with the send, from the provider catalogue: the runner keeps none.
    const AiPageSigns& signs = pageSignsFor(chatGpt());
    const auto listed = [](const QStringList& texts) {
        EncodableList list;
        for (const QString& text : texts)
            list.emplace_back(text);
        return EncodableValue(list);
    };
    EXPECT_EQ(first.at(k("answeringNames")), listed(signs.answering));
    EXPECT_EQ(first.at(k("signInPanelNames")), listed(signs.signInPanel));
    EXPECT_EQ(first.at(k("usageLimitTexts")), listed(signs.usageLimit));
    EXPECT_EQ(first.at(k("siteErrorTexts")), listed(signs.siteError));
    const EncodableMap last = runner.argumentsOf(runner.calls.size() - 1);
    EXPECT_EQ(last.at(k("name")), EncodableValue("Gemini"));
    EXPECT_EQ(last.count(k("expectedWindowHandle")), 0u);
}

// A slow paste in the runner: each line shows when the runner logged its step, not when the
// reply came; an entry without a time (an older runner) or with one of another type reads as
// the reply's arrival.
TEST_F(AiWindowServiceTest, StepLinesCarryTheTimeTheRunnerLoggedThem) {
    const auto at = [](qint64 msBeforeNow) {
        return EncodableValue(std::int64_t{kNow.addMSecs(-msBeforeNow).toMSecsSinceEpoch()});
    };
    EncodableMap foreground = logEntry("Foreground Verification", "PASS: in front");
    foreground[k("time")] = at(5450);
    EncodableMap paste = logEntry("Paste", "PASS: pasted");
    paste[k("time")] = at(450);
    EncodableMap textTime = logEntry("Result", "PASS");
    textTime[k("time")] = "1767600000000";
    runner.replyWith(EncodableMap{
        {k("success"), true},
        {k("logs"), EncodableList{foreground, paste, logEntry("Timing Send Action", "0 ms"), textTime}}});
    const auto lineAt = [](const char* time, const QString& step, const QString& result) {
        return QString::fromUtf8(time) + QStringLiteral(" | ChatGPT | ") + step + QStringLiteral(" | ") +
               result;
    };
    EXPECT_EQ(await(service.pasteAndSubmit(chatGpt(), 55)).logs,
              (QStringList{
                  lineAt("2026-01-05T09:03:02.000", QStringLiteral("Foreground Verification"),
                         QStringLiteral("PASS: in front")),
                  lineAt("2026-01-05T09:03:07.000", QStringLiteral("Paste"), QStringLiteral("PASS: pasted")),
                  L("ChatGPT", "Timing Send Action", "0 ms"), L("ChatGPT", "Result", "PASS")}));
}

// A page where no composer stood out: nothing was typed, and the turn is a changed page.
TEST_F(AiWindowServiceTest, PasteOnAChangedPageNamesTheTurnPageChanged) {
    runner.replyWith(
        EncodableMap{{k("success"), false},
                     {k("pageChanged"), true},
                     {k("message"), "Page changed: no composer scored well; seen: no candidate"}});
    const AiWindowResult changed = await(service.pasteAndSubmit(chatGpt(), 55));
    EXPECT_FALSE(changed.success);
    EXPECT_EQ(changed.pasteOutcome, AnswerOutcome::PageChanged);
    EXPECT_EQ(changed.pasteDetail,
              QStringLiteral("Page changed: no composer scored well; seen: no candidate"));
    runner.replyWith(EncodableMap{{k("success"), true}, {k("pageChanged"), true}});
    EXPECT_EQ(await(service.pasteAndSubmit(chatGpt(), 55)).pasteOutcome, AnswerOutcome::None);
}

TEST_F(AiWindowServiceTest, FocusProviderInputHasOneLineAndThePassedHandle) {
    runner.replyWith(
        EncodableMap{{k("success"), true}, {k("message"), "PASS: cursor placed in final AI chat input"}});
    EXPECT_EQ(
        await(service.focusProviderInput(chatGpt(), 31)),
        (AiWindowResult{
            true, {L("ChatGPT", "Final Focus", "PASS: cursor placed in final AI chat input")}, 31, {}}));
    // With the site's profile, by which the runner finds the composer.
    EncodableMap expected{{k("name"), "ChatGPT"}, {k("expectedWindowHandle"), std::int64_t{31}}};
    expected.merge(siteProfileArguments(chatGpt()));
    EXPECT_EQ(runner.argumentsOf(0), expected);

    runner.replyWith(EncodableMap{{k("success"), true}});
    EXPECT_EQ(await(service.focusProviderInput(chatGpt())),
              (AiWindowResult{true, {L("ChatGPT", "Final Focus", "AI input focused")}, std::nullopt, {}}));
    expected.erase(k("expectedWindowHandle"));
    EXPECT_EQ(runner.argumentsOf(1), expected);

    runner.replyWith(EncodableValue());
    EXPECT_EQ(await(service.focusProviderInput(chatGpt(), 31)),
              (AiWindowResult{false, {L("ChatGPT", "Final Focus", "AI input focus failed")}, 31, {}}));
    runner.replyNotImplemented();
    EXPECT_EQ(await(service.focusProviderInput(chatGpt(), 31)),
              (AiWindowResult{false, {L("ChatGPT", "Final Focus", "VexaAI runner is not updated")}, {}, {}}));
    runner.replyError("x", "");
    EXPECT_EQ(await(service.focusProviderInput(chatGpt(), 31)),
              (AiWindowResult{false, {L("ChatGPT", "Final Focus", "x")}, {}, {}}));
}

TEST_F(AiWindowServiceTest, ResponseStateCountsOnlyBooleanTrue) {
    struct Case {
        const char* what;
        std::function<void()> script;
        AiResponseState expected;
    };
    const std::vector<Case> cases{
        {"answering",
         [&] {
             runner.replyWith(
                 EncodableMap{{k("observed"), true}, {k("responding"), true}, {k("detail"), "Stop visible"}});
         },
         {true, true, "Stop visible"}},
        {"integers are not true",
         [&] {
             runner.replyWith(EncodableMap{{k("observed"), i32(1)}, {k("responding"), i32(1)}});
         },
         {false, false, "No response-state detail"}},
        {"no reply", [&] { runner.replyWith(EncodableValue()); }, {false, false, "No response-state detail"}},
        {"runner without the method",
         [&] { runner.replyNotImplemented(); },
         {false, false, "VexaAI runner is not updated"}},
        {"error reply",
         [&] { runner.replyError("x", "Tree walk failed\nat depth 3"); },
         {false, false, "Response-state check failed: Tree walk failed"}},
    };
    for (const Case& c : cases) {
        c.script();
        EXPECT_EQ(await(service.readResponseState(chatGpt(), 8, 2)), c.expected) << c.what;
    }
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("getProviderResponseState"));
    EXPECT_EQ(runner.argumentsOf(0).at(k("expectedWindowHandle")), EncodableValue(std::int64_t{8}));
    // The AI's own tab, and the names its site gives the control it shows while it writes.
    EXPECT_EQ(runner.argumentsOf(0).at(k("tabIndex")), EncodableValue(std::int64_t{2}));
    const EncodableList* answering = runner.argumentsOf(0).at(k("answeringNames")).asList();
    ASSERT_NE(answering, nullptr);
    EXPECT_TRUE(std::find(answering->begin(), answering->end(), EncodableValue("Stop streaming")) !=
                answering->end());
    EXPECT_EQ(runner.argumentsOf(0).at(k("siteProfile")),
              siteProfileArguments(chatGpt()).at(k("siteProfile")));
    EXPECT_EQ(runner.argumentsOf(0).size(), 8u);
}

TEST_F(AiWindowServiceTest, ReadingAnAnswerSendsThePromptAndDecodesTheReply) {
    struct Case {
        const char* what;
        std::function<void()> script;
        AiAnswerRead expected;
    };
    const std::vector<Case> cases{
        {"answer so far",
         [&] {
             runner.replyWith(EncodableMap{{k("observed"), true},
                                           {k("responding"), true},
                                           {k("text"), "Line one\n\tcode"},
                                           {k("detail"), "Answer read"}});
         },
         // A runner that does not say whether it found the prompt found it when it read text.
         {.observed = true,
          .responding = true,
          .text = "Line one\n\tcode",
          .detail = "Answer read",
          .promptFound = true}},
        {"a text that is not a string is no text",
         [&] {
             runner.replyWith(EncodableMap{{k("observed"), i32(1)}, {k("text"), i32(7)}});
         },
         {false, false, {}, "No answer detail"}},
        {"runner without the method",
         [&] { runner.replyNotImplemented(); },
         {false, false, {}, "VexaAI runner is not updated"}},
        {"error reply",
         [&] { runner.replyError("x", "Tree walk failed\nat depth 3"); },
         {false, false, {}, "Reading the answer failed: Tree walk failed"}},
    };
    for (const Case& c : cases) {
        c.script();
        EXPECT_EQ(await(service.readProviderResponse(chatGpt(), QStringLiteral("Why?"), 8)), c.expected)
            << c.what;
    }
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("readProviderResponse"));
    const EncodableMap args = runner.argumentsOf(0);
    EXPECT_EQ(args.at(k("prompt")), EncodableValue("Why?"));
    EXPECT_EQ(args.at(k("expectedWindowHandle")), EncodableValue(std::int64_t{8}));
    EXPECT_EQ(args.at(k("name")), EncodableValue(chatGpt().name));
    // The page's speaker headings, with the AI's name, in the site's interface languages.
    const auto* labels = args.at(k("speakerLabels")).asList();
    ASSERT_NE(labels, nullptr);
    for (const char* label : {"ChatGPT said:", "ChatGPT hat gesagt:", "ChatGPT a dit :", "ChatGPT dijo:"})
        EXPECT_NE(std::find(labels->begin(), labels->end(), EncodableValue(label)), labels->end()) << label;
    // And the signs that name the turn's outcome: sign-in, human check, usage limit, site error.
    for (const char* signs : {"signInNames", "verificationTexts", "usageLimitTexts", "siteErrorTexts"})
        EXPECT_NE(args.at(k(signs)).asList(), nullptr) << signs;
    EXPECT_NE(args.at(k("siteProfile")).asMap(), nullptr);
    EXPECT_NE(args.at(k("otherSites")).asList(), nullptr);
    EXPECT_EQ(args.size(), 14u);
    EXPECT_EQ(args.count(k("standingNotices")), 0u) << "none stood before the send";

    // The banners the send found on the page before its submit go with every read of the turn.
    runner.replyWith(EncodableMap{{k("observed"), true}});
    await(service.readProviderResponse(chatGpt(), QStringLiteral("Why?"), 8, std::nullopt,
                                       {QStringLiteral("something went wrong.")}));
    EXPECT_EQ(runner.argumentsOf(runner.calls.size() - 1).at(k("standingNotices")),
              EncodableValue(EncodableList{"something went wrong."}));
}

TEST_F(AiWindowServiceTest, RestoringTheOwnWindowWritesOneQuietModeLine) {
    struct Case {
        std::function<void()> script;
        AiWindowResult expected;
    };
    const std::vector<Case> cases{
        {[&] {
             runner.replyWith(EncodableMap{{k("success"), true}});
         },
         {true, {L("VexaAI", "Quiet Mode", "VexaAI restored to foreground")}, {}, {}}},
        {[&] {
             runner.replyWith(
                 EncodableMap{{k("success"), false}, {k("message"), "FAIL: VexaAI could not be restored"}});
         },
         {false, {L("VexaAI", "Quiet Mode", "FAIL: VexaAI could not be restored")}, {}, {}}},
        {[&] { runner.replyWith(EncodableValue()); },
         {false, {L("VexaAI", "Quiet Mode", "Restore failed")}, {}, {}}},
        {[&] { runner.replyNotImplemented(); },
         {false, {L("VexaAI", "Quiet Mode", "VexaAI runner is not updated")}, {}, {}}},
    };
    for (const Case& c : cases) {
        c.script();
        EXPECT_EQ(await(service.activateVexaAiWindow()), c.expected);
    }
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("activateVexaAiWindow"));
    EXPECT_TRUE(runner.calls[0].arguments.isNull());
}

TEST_F(AiWindowServiceTest, ForegroundAndExternalAddressSkipWhatCannotBeHandedOn) {
    runner.replyWith(EncodableMap{{k("success"), true}});
    EXPECT_FALSE(await(service.foregroundWindowHandle(0)));
    EXPECT_FALSE(await(service.openExternalUrl(QStringLiteral("chatgpt.com"))));
    EXPECT_FALSE(await(service.openExternalUrl(QStringLiteral("not an address"))));
    EXPECT_FALSE(await(service.openExternalUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(await(service.openExternalUrl(QStringLiteral("vexa-app:open"))));
    EXPECT_FALSE(await(service.openExternalUrl(QStringLiteral("mailto:a@example.com?attach=/etc/passwd"))));
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());

    EXPECT_TRUE(await(service.foregroundWindowHandle(4242)));
    EXPECT_TRUE(await(service.openExternalUrl(QStringLiteral("\u00A0https://chat.deepseek.com/a?b=c d"))));
    EXPECT_TRUE(await(service.openExternalUrl(QStringLiteral("mailto:someone@example.com"))));
    ASSERT_EQ(runner.calls.size(), 3u);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("foregroundWindowHandle"));
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{k("windowHandle"), std::int64_t{4242}}}));
    EXPECT_EQ(runner.calls[1].method, QStringLiteral("openExternalUrl"));
    EXPECT_EQ(runner.argumentsOf(1), (EncodableMap{{k("url"), "https://chat.deepseek.com/a?b=c d"}}));

    runner.replyWith(EncodableMap{{k("success"), i32(1)}});
    EXPECT_FALSE(await(service.foregroundWindowHandle(4242)));
    EXPECT_FALSE(await(service.openExternalUrl(QStringLiteral("https://claude.ai/new"))));
    runner.replyNotImplemented();
    EXPECT_FALSE(await(service.foregroundWindowHandle(4242)));
    EXPECT_FALSE(await(service.openExternalUrl(QStringLiteral("https://claude.ai/new"))));
}

}  // namespace
