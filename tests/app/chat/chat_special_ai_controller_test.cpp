#include "app/chat/chat_center_page.h"
#include "app/chat/chat_special_ai_controller.h"
#include "app/kit/app_preferences.h"
#include "app/kit/channel_reply.h"
#include "app/kit/service_error.h"
#include "app/workspace/symbolic_variable_store.h"
#include "app/workspace/vexa_home_service.h"
#include "tests/app/chat/fake_chat_center_context.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <type_traits>

using namespace vexa::app;
using namespace std::chrono_literals;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::test::k;
using vexa::test::ScriptedRunner;
using vexa::test::spin;

namespace {

using Notices = std::vector<std::pair<QString, std::chrono::milliseconds>>;

const QString kStudio = QStringLiteral("https://www.studio.example/create?mode=video");
const QString kPerplexity = QStringLiteral("https://www.perplexity.ai/");
const QString kAttempted = QStringLiteral(
    "Special AI: delivery attempted. Check the service before retrying. Your prompt is retained.");
const QString kNotVerified = QStringLiteral("Special AI: automatic delivery was not verified. Prompt copied; "
                                            "click the service input and paste manually.");

EncodableMap entry(const char* step, const char* result) {
    return EncodableMap{{k("step"), step}, {k("result"), result}};
}

// A window found (with a handle unless 0) or not; each with a line the trace keeps and one of
// the runner's verbose discovery lines, which it leaves out.
EncodableMap activation(bool success, std::int64_t handle = 701) {
    EncodableMap reply{{k("success"), success},
                       {k("logs"), EncodableList{success ? entry("Tab Selection", "PASS: tab selected")
                                                         : entry("Discovery", "FAIL: no matching tab"),
                                                 entry("Top-level windows", "INFO: 4 windows")}}};
    if (success && handle) {
        reply[k("windowHandle")] = handle;
        reply[k("selectedTitle")] = "Studio";
    }
    return reply;
}

EncodableMap paste(bool success, EncodableList logs = {}) {
    if (logs.empty())
        logs = {success ? entry("Paste", "PASS: pasted") : entry("Submit", "FAIL: no submission seen"),
                entry("X-Ray prompt", "INFO: verbose")};
    return EncodableMap{{k("success"), success}, {k("logs"), logs}};
}

// A trace line without its leading time.
QStringList untimed(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines)
        out << line.mid(line.indexOf(QStringLiteral(" | ")) + 3);
    return out;
}

QStringList labelTexts(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// A Chat Center over scripted browser and window channels with a project and the manual clock.
// Windows are found, pastes succeed and addresses open unless a test scripts otherwise; each
// activation takes 300 ms and each paste 700 ms of the clock.
class ChatSpecialAiControllerTest : public ::testing::Test {
protected:
    ChatSpecialAiControllerTest() {
        AppPreferences::resetForTesting();
        VexaHomeService(screen.manualClock)
            .setHomePath(QDir(screen.home.path()).filePath(QStringLiteral("Alpha")), QStringLiteral("Alpha"));
        screen.pageArgs.language = QStringLiteral("English");
        screen.values.recipients.specialAiUrl = kStudio;
        browser.answer = [this](const MethodCall& call, MethodResult& result) { answer(call, result); };
        window.replyWith(EncodableMap{{k("success"), true}});
        controller.setMyAiConfiguration(
            [this](QWidget*, MyAiProfile profile, QString language, AiWindowService) {
                return configureMyAi(std::move(profile), std::move(language));
            });
    }
    ~ChatSpecialAiControllerTest() override { AppPreferences::resetForTesting(); }

    void answer(const MethodCall& call, MethodResult& result) {
        const EncodableValue* name = call.arguments.asMap() ? call.arguments.find(k("name")) : nullptr;
        const QString key = call.method + (name && name->asString() ? u' ' + *name->asString() : QString());
        calls << key;
        callTimes << screen.manualClock.elapsedMs();
        if (call.method == QStringLiteral("activateProvider"))
            screen.manualClock.advance(300ms);
        if (call.method == QStringLiteral("pasteAndSubmit"))
            screen.manualClock.advance(700ms);
        if (QList<EncodableValue>& queue = scripted[call.method]; !queue.isEmpty()) {
            result.success(queue.takeFirst());
            return;
        }
        if (call.method == QStringLiteral("activateProvider"))
            result.success(activation(true));
        else if (call.method == QStringLiteral("pasteAndSubmit"))
            result.success(paste(true));
        else
            result.success(EncodableMap{{k("success"), true}});
    }

    QCoro::Task<std::optional<MyAiProfile>> configureMyAi(MyAiProfile profile, QString language) {
        configuredSlots << profile.slot;
        EXPECT_EQ(language, QStringLiteral("English"));
        if (myAiFailure)
            throw ServiceError(*myAiFailure);
        co_return myAiAnswer;
    }

    // Runs an operation to its end: answers each readiness question in turn and lets the clock
    // reach every wait.
    template <typename T> T run(QCoro::Task<T> task, QList<bool> readyAnswers = {}) {
        for (int i = 0; i < 5000 && !task.isReady(); ++i) {
            QCoreApplication::processEvents();
            if (QDialog* dialog = openDialog(ChatSpecialAiController::kReadyDialogKey)) {
                questions << labelTexts(dialog);
                questionTimes << screen.manualClock.elapsedMs();
                if (readyAnswers.isEmpty()) {
                    ADD_FAILURE() << "an unexpected readiness question";
                    dialog->reject();
                    continue;
                }
                dialog
                    ->findChild<QPushButton*>(readyAnswers.takeFirst()
                                                  ? ChatSpecialAiController::kReadyRetryKey
                                                  : ChatSpecialAiController::kReadySkipKey)
                    ->click();
            } else if (screen.manualClock.pendingDelays() > 0) {
                screen.manualClock.advanceToNextDeadline();
            }
        }
        EXPECT_TRUE(task.isReady());
        EXPECT_TRUE(readyAnswers.isEmpty()) << "questions left unasked";
        spin();
        if constexpr (!std::is_void_v<T>)
            return QCoro::waitFor(std::move(task));
    }

    QDialog* openDialog(const QString& key) {
        auto* dialog = screen.host.findChild<QDialog*>(key);
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    // Starts `operation`, fills the address form it opens with `typed` (none: Cancel) and runs
    // the operation to its end. Answers what the form showed.
    QStringList configure(QCoro::Task<> operation, const std::optional<QString>& typed,
                          bool byEnter = false) {
        spin();
        QDialog* form = openDialog(ChatSpecialAiController::kAddressDialogKey);
        if (!form) {
            ADD_FAILURE() << "no address form";
            return {};
        }
        auto* field = form->findChild<QLineEdit*>(ChatSpecialAiController::kAddressFieldKey);
        QStringList shown = labelTexts(form);
        shown << QStringLiteral("field: ") + field->text()
              << QStringLiteral("hint: ") + field->placeholderText();
        if (!typed) {
            form->findChild<QPushButton*>(ChatSpecialAiController::kAddressCancelKey)->click();
        } else {
            field->setText(*typed);
            if (byEnter)
                QTest::keyClick(field, Qt::Key_Return);
            else
                form->findChild<QPushButton*>(ChatSpecialAiController::kAddressSaveKey)->click();
        }
        run(std::move(operation));
        EXPECT_EQ(openDialog(ChatSpecialAiController::kAddressDialogKey), nullptr);
        return shown;
    }

    QStringList trace() const { return untimed(screen.values.trace.statusLines); }
    QString argument(std::size_t call, const char* key) const {
        const auto& arguments = browser.argumentsOf(call);
        const auto found = arguments.find(k(key));
        return found == arguments.end() ? QString() : valueText(&found->second);
    }
    void reset() {
        calls.clear();
        callTimes.clear();
        browser.calls.clear();
        scripted.clear();
        screen.values.trace.statusLines.clear();
        screen.notices.clear();
        questions.clear();
        QApplication::clipboard()->clear();
    }

    ScriptedRunner browser{vexa::engine::kBrowserChannel};
    ScriptedRunner window{vexa::engine::kWindowChannel};
    vexa::test::FakeChatCenterContext screen{&browser.app, &window.app};
    ChatSpecialAiController& controller = screen.specialAiController();
    QHash<QString, QList<EncodableValue>> scripted;  // by method
    QStringList calls;
    QList<qint64> callTimes;
    QList<QStringList> questions;
    QList<qint64> questionTimes;
    QList<int> configuredSlots;
    std::optional<MyAiProfile> myAiAnswer;
    std::optional<QString> myAiFailure;
};

TEST(ChatSpecialAiProvidersTest, AreBuiltForTheAddressAndTheUse) {
    using Use = ChatSpecialAiController::SpecialAiUse;
    const struct {
        QString url;
        Use use;
        QString name;
        QStringList patterns;
    } cases[] = {
        {kStudio, Use::control, QStringLiteral("Special AI"), {QStringLiteral("studio.example")}},
        {kStudio, Use::send, QStringLiteral("Special AI"), {QStringLiteral("studio.example")}},
        {QStringLiteral("https://not a host"), Use::control, QStringLiteral("Special AI"), {}},
        {QStringLiteral("https://WWW.Perplexity.AI/search"),
         Use::control,
         QStringLiteral("Perplexity"),
         {QStringLiteral("Perplexity")}},
        {QStringLiteral("https://perplexity.ai/"),
         Use::send,
         QStringLiteral("Perplexity"),
         {QStringLiteral("Perplexity"), QStringLiteral("perplexity.ai")}},
        // Another host under Perplexity's name is no Perplexity chat.
        {QStringLiteral("https://labs.perplexity.ai/"),
         Use::send,
         QStringLiteral("Special AI"),
         {QStringLiteral("labs.perplexity.ai")}},
        {QStringLiteral("https://chat.deepseek.com/a/chat"),
         Use::send,
         QStringLiteral("DeepSeek"),
         {QStringLiteral("DeepSeek")}},
    };
    for (const auto& c : cases) {
        const AiProvider provider = ChatSpecialAiController::specialAiProvider(c.url, c.use);
        EXPECT_EQ(provider.name, c.name) << c.url.toStdString();
        EXPECT_EQ(provider.titlePatterns, c.patterns) << c.url.toStdString();
        EXPECT_EQ(provider.url, c.url);
        EXPECT_TRUE(provider.enabled);
        EXPECT_FALSE(provider.isBuiltIn);
        EXPECT_TRUE(provider.company.isEmpty());
        EXPECT_EQ(provider.duplicateRule, AiProvider::kFirstActive);
    }
    EXPECT_EQ(ChatSpecialAiController::myWebProvider(QStringLiteral("https://www.news.example/today"))
                  .titlePatterns,
              QStringList{QStringLiteral("news.example")});
    EXPECT_EQ(ChatSpecialAiController::myWebProvider(QStringLiteral("https://")).titlePatterns,
              QStringList());
    EXPECT_EQ(ChatSpecialAiController::myWebProvider(kStudio).name, QStringLiteral("My Web"));
}

TEST_F(ChatSpecialAiControllerTest, EachOutcomeIsTracedAndToldAsItIs) {
    SymbolicVariableStore().writeAll(
        {SymbolicVariable{QStringLiteral("brief"), QStringLiteral("/data/brief.pdf")}});
    const QString prompt = QStringLiteral("Animate &brief");
    const QString expanded = QStringLiteral("Animate /data/brief.pdf");
    const QStringList start{
        "Special AI | Dispatch | START; 14 characters; prompt text not logged",
        "Special AI | Clipboard | PASS: copied 23 characters; this does not confirm delivery",
        "Special AI | URL | Configured host=www.studio.example; URL path/query not logged",
        "Special AI | Locate/Activate | BEGIN: locate existing service window",
    };
    const QStringList notFound{
        "Special AI | Discovery | FAIL: no matching tab",
        "Special AI | Locate/Activate | FAIL; window id=none",
        "Special AI | Paste/Submit | SKIPPED: no verified service window; no paste or submit attempted",
        "Special AI | Open URL | BEGIN: open saved service; opening alone does not send a prompt",
        "Special AI | Open URL | Open request completed; page readiness and delivery not verified",
        "Special AI | Result | NOT SENT: no verified window; prompt copied; click service input and paste "
        "manually; "
        "elapsed=300 ms",
    };
    const struct {
        const char* what;
        QList<EncodableValue> activations;
        QList<EncodableValue> pastes;
        bool answer;
        QStringList calls;
        QStringList lines;  // after `start`
        QString notice;
    } cases[] = {
        {"attempted",
         {},
         {},
         true,
         {"activateProvider Special AI", "pasteAndSubmit Special AI"},
         {"Special AI | Tab Selection | PASS: tab selected",
          "Special AI | Locate/Activate | PASS; window id=0x2bd",
          "Special AI | Paste/Submit | BEGIN: verified window id=0x2bd; native input checks follow",
          "Special AI | Paste | PASS: pasted",
          "Special AI | Paste/Submit | Native routine returned success; service acceptance is not guaranteed",
          "Special AI | Result | ATTEMPTED: check service before retrying; prompt retained; elapsed=1000 ms"},
         kAttempted},
        {"unverified",
         {},
         {paste(false)},
         false,
         {"activateProvider Special AI", "pasteAndSubmit Special AI"},
         {"Special AI | Tab Selection | PASS: tab selected",
          "Special AI | Locate/Activate | PASS; window id=0x2bd",
          "Special AI | Paste/Submit | BEGIN: verified window id=0x2bd; native input checks follow",
          "Special AI | Submit | FAIL: no submission seen",
          "Special AI | Paste/Submit | FAIL: native routine did not verify submission; inspect native trace "
          "above",
          "Special AI | Result | UNVERIFIED: prompt retained and copied; manual paste may be needed; "
          "elapsed=1000 ms"},
         kNotVerified},
        {"not sent: no window",
         {activation(false)},
         {},
         false,
         {"activateProvider Special AI", "openExternalUrl"},
         notFound,
         kNotVerified},
        {"not sent: a window without a handle is no verified window",
         {activation(true, 0)},
         {},
         false,
         {"activateProvider Special AI", "openExternalUrl"},
         {"Special AI | Tab Selection | PASS: tab selected",
          "Special AI | Locate/Activate | PASS; window id=none", notFound[2], notFound[3], notFound[4],
          notFound[5]},
         kNotVerified},
    };
    for (const auto& c : cases) {
        reset();
        scripted[QStringLiteral("activateProvider")] = c.activations;
        scripted[QStringLiteral("pasteAndSubmit")] = c.pastes;

        EXPECT_EQ(run(controller.sendSpecialAi(prompt)), c.answer) << c.what;

        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(trace(), start + c.lines) << c.what;
        EXPECT_EQ(screen.notices, (Notices{{c.notice, 8s}})) << c.what;
        EXPECT_EQ(QApplication::clipboard()->text(), expanded)
            << c.what << ": the prompt stays for a manual paste";
        if (calls.contains(QStringLiteral("openExternalUrl"))) {
            EXPECT_EQ(argument(1, "url"), kStudio) << c.what;
        }
        if (calls.contains(QStringLiteral("pasteAndSubmit Special AI"))) {
            EXPECT_EQ(argument(1, "expectedWindowHandle"), QStringLiteral("701")) << c.what;
        }
    }
}

TEST_F(ChatSpecialAiControllerTest, ASendWithoutAnAddressOpensTheFormAndSendsNothing) {
    screen.values.recipients.specialAiUrl = QStringLiteral("https://");
    QCoro::Task<bool> sending = controller.sendSpecialAi(QStringLiteral("Draw"));
    spin();
    ASSERT_TRUE(sending.isReady()) << "the send goes on while the form is open";
    EXPECT_FALSE(QCoro::waitFor(std::move(sending)));
    EXPECT_EQ(trace(),
              (QStringList{
                  "Special AI | Dispatch | START; 4 characters; prompt text not logged",
                  "Special AI | Clipboard | PASS: copied 4 characters; this does not confirm delivery",
                  "Special AI | URL | MISSING: configure Special AI before sending",
                  "Special AI | Result | NOT SENT: URL missing; configure then press Send to AI again; "
                  "elapsed=0 ms",
              }));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(screen.notices.empty());
    QDialog* form = openDialog(ChatSpecialAiController::kAddressDialogKey);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(labelTexts(form).contains(QStringLiteral("Configure Special AI")));
    form->reject();
    spin();
}

TEST_F(ChatSpecialAiControllerTest, AnExperimentalServiceIsReachedThroughItsOwnProfile) {
    screen.values.recipients.specialAiUrl = QStringLiteral("https://chat.deepseek.com/");
    EXPECT_TRUE(run(controller.sendSpecialAi(QStringLiteral("Hello"))));
    EXPECT_EQ(calls, (QStringList{"activateProvider DeepSeek", "pasteAndSubmit DeepSeek"}));
    EXPECT_EQ(
        trace().mid(3, 2),
        (QStringList{
            "Special AI | Experimental Profile | DeepSeek; RC340; no automatic resend; prompt not logged",
            "Special AI | Locate/Activate | BEGIN: locate existing service window"}));
}

TEST_F(ChatSpecialAiControllerTest, PerplexityNotFoundIsOpenedOnceAndCheckedTwiceBeforeTheUserIsAsked) {
    screen.values.recipients.specialAiUrl = kPerplexity;
    for (const bool ready : {true, false}) {
        reset();
        scripted[QStringLiteral("activateProvider")] = {activation(false), activation(false),
                                                        activation(false)};

        const bool answer = run(controller.sendSpecialAi(QStringLiteral("Ask this")), {ready});

        // Each look comes a second after the previous step ended.
        const QStringList looked{"activateProvider Perplexity", "openExternalUrl",
                                 "activateProvider Perplexity", "activateProvider Perplexity"};
        ASSERT_EQ(calls.mid(0, 4), looked) << ready;
        EXPECT_EQ(callTimes[2] - callTimes[1], 1000) << ready;
        EXPECT_EQ(callTimes[3] - (callTimes[2] + 300), 1000) << ready;
        EXPECT_EQ(browser.argumentsOf(0).at(k("patterns")),
                  EncodableValue(EncodableList{"Perplexity", "perplexity.ai"}));
        ASSERT_EQ(questions.size(), 1) << ready;
        EXPECT_TRUE(questions[0].contains(QStringLiteral("Perplexity is not ready \u2014 nothing sent")));
        EXPECT_TRUE(questions[0].contains(
            QStringLiteral("Select the Perplexity tab. If a sign-in panel is shown, sign in yourself or "
                           "dismiss it if the website "
                           "allows. Make sure the Ask anything box is available.\n\nThen return here and "
                           "retry Perplexity only. "
                           "VexaAI will not enter credentials or resend to earlier recipients.")));
        ASSERT_EQ(window.calls.size(), 1u);
        EXPECT_EQ(window.calls[0].method, QStringLiteral("activateContentProcess"))
            << "VexaAI comes forward to ask";
        window.calls.clear();

        EXPECT_EQ(
            trace().count(QStringLiteral(
                "Special AI | Open URL | Opening Perplexity, then checking page readiness; not yet sent")),
            1);
        EXPECT_EQ(trace().count(QStringLiteral("Perplexity | Discovery | FAIL: no matching tab")), 3)
            << "every look's lines, once";
        if (ready) {
            EXPECT_TRUE(answer);
            EXPECT_EQ(calls.mid(4),
                      (QStringList{"activateProvider Perplexity", "pasteAndSubmit Perplexity"}));
            EXPECT_TRUE(
                trace().contains(QStringLiteral("Special AI | Locate/Activate | PASS; window id=0x2bd")));
        } else {
            EXPECT_FALSE(answer);
            EXPECT_EQ(calls.size(), 4) << "the address counts as opened: it is not opened twice";
            EXPECT_EQ(trace().mid(trace().size() - 4, 3),
                      (QStringList{
                          "Special AI | Paste/Submit | SKIPPED: no verified service window; no paste or "
                          "submit attempted",
                          "Special AI | Open URL | BEGIN: open saved service; opening alone does not send a "
                          "prompt",
                          "Special AI | Open URL | Open request completed; page readiness and delivery not "
                          "verified"}));
        }
    }
}

TEST_F(ChatSpecialAiControllerTest, OnlyAPerplexityPasteStoppedAtTheInputAsksBeforeTryingOnceMore) {
    const EncodableMap focusFailed = paste(
        false, {entry("Focus Input", "FAIL: prompt box not focusable"), entry("Submit", "FAIL: not sent")});
    const EncodableMap failedAfterPaste =
        paste(false, {entry("Focus Input", "FAIL: first try"), entry("Paste", "PASS: pasted"),
                      entry("Submit", "FAIL: no submission seen")});
    const struct {
        const char* what;
        QString url;
        EncodableMap firstPaste;
        QList<bool> answers;
        QStringList calls;
        bool answer;
    } cases[] = {
        {"Perplexity, ready",
         kPerplexity,
         focusFailed,
         {true},
         {"activateProvider Perplexity", "pasteAndSubmit Perplexity", "activateProvider Perplexity",
          "pasteAndSubmit Perplexity"},
         true},
        {"Perplexity, skipped",
         kPerplexity,
         focusFailed,
         {false},
         {"activateProvider Perplexity", "pasteAndSubmit Perplexity"},
         false},
        {"Perplexity, the paste had happened",
         kPerplexity,
         failedAfterPaste,
         {},
         {"activateProvider Perplexity", "pasteAndSubmit Perplexity"},
         false},
        {"another service",
         kStudio,
         focusFailed,
         {},
         {"activateProvider Special AI", "pasteAndSubmit Special AI"},
         false},
    };
    for (const auto& c : cases) {
        reset();
        screen.values.recipients.specialAiUrl = c.url;
        scripted[QStringLiteral("pasteAndSubmit")] = {c.firstPaste};

        EXPECT_EQ(run(controller.sendSpecialAi(QStringLiteral("Ask this")), c.answers), c.answer) << c.what;

        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(questions.size(), c.answers.size()) << c.what;
        EXPECT_EQ(screen.notices.back().first, c.answer ? kAttempted : kNotVerified) << c.what;
    }
}

TEST_F(ChatSpecialAiControllerTest, AScreenRemovedDuringTheSendStopsIt) {
    browser.holdReplies = true;
    QCoro::Task<bool> sending = controller.sendSpecialAi(QStringLiteral("Going"));
    browser.waitForCalls(1);
    ASSERT_EQ(browser.calls.size(), 1u);
    const QStringList lines = screen.values.trace.statusLines;
    screen.isMounted = false;
    screen.isDisposed = true;
    browser.holdReplies = false;
    answer(browser.calls[0], *browser.held[0]);
    browser.held.clear();

    EXPECT_FALSE(run(std::move(sending)));
    EXPECT_EQ(browser.calls.size(), 1u) << "nothing pasted or opened";
    EXPECT_EQ(screen.values.trace.statusLines, lines);
    EXPECT_TRUE(screen.notices.empty());
}

TEST_F(ChatSpecialAiControllerTest, TheSpecialAiControlMarksTheServiceOrSaysWhyNot) {
    const struct {
        const char* what;
        QString url;
        bool found;
        QStringList calls;
        QString routing;
        bool marked;
        QString notice;
    } cases[] = {
        {"found",
         kStudio,
         true,
         {"activateProvider Special AI"},
         "provider=Special AI; host=studio.example",
         true,
         "Special AI foreground requested. Select AI controls prompt recipients."},
        {"not found: opened",
         kStudio,
         false,
         {"activateProvider Special AI", "openExternalUrl"},
         "provider=Special AI; host=studio.example",
         true,
         "Special AI opened. Select it in Select AI to receive prompts."},
        {"Perplexity found",
         kPerplexity,
         true,
         {"activateProvider Perplexity"},
         "provider=Perplexity; host=perplexity.ai",
         true,
         "Perplexity foreground requested. Select AI controls prompt recipients."},
        {"Perplexity not found: nothing opened",
         kPerplexity,
         false,
         {"activateProvider Perplexity"},
         "provider=Perplexity; host=perplexity.ai",
         false,
         "Existing Perplexity session was not found. No new session was opened."},
    };
    for (const auto& c : cases) {
        reset();
        ChatRecipientFields& r = screen.values.recipients;
        r.specialAiUrl = c.url;
        r.myWebActive = true;
        r.specialAiActive = false;
        r.foregroundAiName = QStringLiteral("Claude");
        r.selectedProviderNames = {QStringLiteral("Claude")};
        screen.values.trace.userMessage = QStringLiteral("No ongoing Claude session found.");
        scripted[QStringLiteral("activateProvider")] = {activation(c.found)};

        run(controller.activateSpecialAi());

        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(browser.argumentsOf(0).at(k("patterns")),
                  EncodableValue(c.url == kPerplexity ? EncodableList{"Perplexity"}
                                                      : EncodableList{"studio.example"}))
            << c.what;
        QStringList expected{
            "Special AI | Button | Activation requested; this does not send a prompt",
            "Special AI | Button Routing | " + c.routing,
            c.found
                ? c.routing.section(u'=', 1, 1).section(u';', 0, 0) + " | Tab Selection | PASS: tab selected"
                : c.routing.section(u'=', 1, 1).section(u';', 0, 0) + " | Discovery | FAIL: no matching tab"};
        if (!c.found && c.url == kPerplexity)
            expected << "Special AI | Open URL | BLOCKED: existing Perplexity session not found; no "
                        "duplicate opened";
        EXPECT_EQ(trace(), expected) << c.what;
        EXPECT_EQ(r.specialAiActive, c.marked) << c.what;
        EXPECT_EQ(r.foregroundAiName, c.marked ? std::optional(QStringLiteral("Special AI")) : std::nullopt)
            << c.what;
        EXPECT_FALSE(r.myWebActive) << c.what;
        EXPECT_FALSE(screen.values.trace.userMessage) << c.what;
        EXPECT_EQ(r.selectedProviderNames, QSet<QString>{QStringLiteral("Claude")}) << "the selection stays";
        EXPECT_EQ(screen.notices, (Notices{{c.notice, 4s}})) << c.what;
    }
}

TEST_F(ChatSpecialAiControllerTest, MyWebComesForwardOrOpensAndPausesSending) {
    AppPreferences::instance().setString(ChatSpecialAiController::kMyWebUrlKey,
                                         QStringLiteral("  https://www.news.example/today \n"));
    run(controller.loadMyWebPreference());
    ASSERT_EQ(screen.values.recipients.myWebUrl, QStringLiteral("https://www.news.example/today"));

    for (const bool found : {true, false}) {
        reset();
        ChatRecipientFields& r = screen.values.recipients;
        r.specialAiActive = true;
        r.myWebActive = false;
        r.foregroundAiName = QStringLiteral("Special AI");
        scripted[QStringLiteral("activateProvider")] = {activation(found)};

        run(controller.activateMyWeb());

        const QStringList expectedCalls = found ? QStringList{"activateProvider My Web"}
                                                : QStringList{"activateProvider My Web", "openExternalUrl"};
        EXPECT_EQ(calls, expectedCalls);
        EXPECT_EQ(browser.argumentsOf(0).at(k("patterns")), EncodableValue(EncodableList{"news.example"}));
        EXPECT_TRUE(r.myWebActive);
        EXPECT_FALSE(r.specialAiActive);
        EXPECT_EQ(r.foregroundAiName, QStringLiteral("Special AI")) << "the mark's name is left as it is";
        EXPECT_EQ(screen.notices,
                  (Notices{{found ? QStringLiteral("My Web active \u2014 AI dispatch is paused.")
                                  : QStringLiteral("My Web opened \u2014 AI dispatch is paused."),
                            4s}}));
    }
}

TEST_F(ChatSpecialAiControllerTest, TheAddressFormsStoreOnlyCompleteWebAddresses) {
    using Kind = bool;  // true: Special AI
    const struct {
        const char* what;
        Kind special;
        std::optional<QString> typed;   // none: Cancel
        std::optional<QString> stored;  // none: refused (or cancelled)
        bool byEnter = false;
    } cases[] = {
        {"no scheme", true, QStringLiteral("  studio.example/new  "),
         QStringLiteral("https://studio.example/new")},
        {"no scheme, My Web", false, QStringLiteral("news.example"), QStringLiteral("https://news.example")},
        {"Enter saves", false, QStringLiteral("http://news.example:8080/a"),
         QStringLiteral("http://news.example:8080/a"), true},
        {"ftp", true, QStringLiteral("ftp://files.example"), std::nullopt},
        {"ftp, My Web", false, QStringLiteral("ftp://files.example"), std::nullopt},
        {"an address behind a scheme", false, QStringLiteral("https://ftp://files.example"), std::nullopt},
        {"empty", true, QStringLiteral("   "), std::nullopt},
        {"cancelled", true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        reset();
        ChatRecipientFields& r = screen.values.recipients;
        r.specialAiUrl = QStringLiteral("https://old.example/");
        r.myWebUrl = QStringLiteral("https://old.example/");
        const QString key =
            c.special ? ChatSpecialAiController::kSpecialAiUrlKey : ChatSpecialAiController::kMyWebUrlKey;
        AppPreferences::instance().setString(key, QStringLiteral("https://old.example/"));

        const QStringList shown = configure(
            c.special ? controller.configureSpecialAi() : controller.configureMyWeb(), c.typed, c.byEnter);

        EXPECT_TRUE(shown.contains(c.special ? QStringLiteral("Configure Special AI")
                                             : QStringLiteral("Configure My Web")))
            << c.what;
        EXPECT_TRUE(shown.contains(
            c.special
                ? QStringLiteral("Save a specialized AI service URL, such as an image or video generator. "
                                 "Send to AI attempts prompt delivery. Foreground control and submission are "
                                 "not guaranteed; manual paste is the fallback.")
                : QStringLiteral("My Web can open or foreground any webpage. It is not treated as an AI and "
                                 "never receives \u201CSend to AI\u201D messages.")))
            << c.what;
        EXPECT_TRUE(shown.contains(QStringLiteral("Webpage URL")));
        EXPECT_TRUE(shown.contains(QStringLiteral("field: https://old.example/"))) << "pre-filled";
        EXPECT_TRUE(shown.contains(QStringLiteral("hint: ") + ChatSpecialAiController::kAddressHint));

        const QString expected = c.stored.value_or(QStringLiteral("https://old.example/"));
        EXPECT_EQ(AppPreferences::instance().getString(key), expected) << c.what;
        EXPECT_EQ(c.special ? r.specialAiUrl : r.myWebUrl, expected) << c.what;
        if (c.stored) {
            // The saved address is brought forward at once.
            EXPECT_EQ(calls.value(0), c.special ? QStringLiteral("activateProvider Special AI")
                                                : QStringLiteral("activateProvider My Web"))
                << c.what;
            if (c.special) {
                EXPECT_EQ(trace().value(0),
                          QStringLiteral("Special AI | Configuration | URL saved for host=") +
                              ChatSpecialAiController::hostOf(*c.stored) + QStringLiteral("; no prompt sent"))
                    << c.what;
            }
        } else {
            EXPECT_TRUE(calls.isEmpty()) << c.what;
            EXPECT_TRUE(trace().isEmpty()) << c.what;
            EXPECT_EQ(screen.notices,
                      c.typed ? (Notices{{QStringLiteral("Enter a complete webpage address."), 4s}})
                              : Notices{})
                << c.what;
        }
    }
}

TEST_F(ChatSpecialAiControllerTest, TheControlsWithoutAnAddressOpenTheirForm) {
    for (const bool special : {true, false}) {
        screen.values.recipients.specialAiUrl.clear();
        screen.values.recipients.myWebUrl.clear();
        const QStringList shown =
            configure(special ? controller.activateSpecialAi() : controller.activateMyWeb(), std::nullopt);
        EXPECT_TRUE(shown.contains(special ? QStringLiteral("Configure Special AI")
                                           : QStringLiteral("Configure My Web")));
        EXPECT_TRUE(calls.isEmpty());
    }
}

TEST_F(ChatSpecialAiControllerTest, AMyAiChipBringsItsPrimaryAiForward) {
    MyAiProfile copilot;
    copilot.slot = 2;
    copilot.aiName = QStringLiteral("Copilot");
    copilot.userUrl = QStringLiteral("https://copilot.example/");
    copilot.associatedPrimaryAi = QStringLiteral("Gemini");
    const struct {
        const char* what;
        std::optional<qint64> remembered;
        QList<EncodableValue> foreground;  // answers of foregroundWindowHandle
        QList<EncodableValue> activations;
        QStringList calls;
        std::optional<QString> message;
        std::optional<qint64> rememberedAfter;
    } cases[] = {
        {"through the remembered window",
         41,
         {EncodableMap{{k("success"), true}}},
         {},
         {"foregroundWindowHandle"},
         std::nullopt,
         41},
        {"the remembered window is gone",
         41,
         {EncodableMap{{k("success"), false}}},
         {activation(true, 42)},
         {"foregroundWindowHandle", "activateProvider Gemini"},
         std::nullopt,
         42},
        {"found", std::nullopt, {}, {activation(true, 43)}, {"activateProvider Gemini"}, std::nullopt, 43},
        {"not found",
         std::nullopt,
         {},
         {activation(false)},
         {"activateProvider Gemini"},
         QStringLiteral("The \u201CGemini\u201D browser could not be opened."),
         std::nullopt},
        {"found without a handle",
         std::nullopt,
         {},
         {activation(true, 0)},
         {"activateProvider Gemini"},
         QStringLiteral("The \u201CGemini\u201D browser could not be opened."),
         std::nullopt},
    };
    for (const auto& c : cases) {
        reset();
        ChatRecipientFields& r = screen.values.recipients;
        r.myAiProfiles = MyAiProfile::emptySlots();
        r.myAiProfiles[1] = copilot;
        r.lastWindowHandles.clear();
        if (c.remembered)
            r.lastWindowHandles.insert(QStringLiteral("Gemini"), *c.remembered);
        screen.values.trace.userMessage = QStringLiteral("an earlier message");
        scripted[QStringLiteral("foregroundWindowHandle")] = c.foreground;
        scripted[QStringLiteral("activateProvider")] = c.activations;

        run(controller.openMyAiWorkspace(2));

        EXPECT_EQ(calls, c.calls) << c.what;
        if (c.remembered) {
            EXPECT_EQ(argument(0, "windowHandle"), QString::number(*c.remembered)) << c.what;
        }
        EXPECT_EQ(screen.values.trace.userMessage, c.message) << c.what;
        EXPECT_EQ(r.lastWindowHandles.contains(QStringLiteral("Gemini"))
                      ? std::optional(r.lastWindowHandles.value(QStringLiteral("Gemini")))
                      : std::nullopt,
                  c.rememberedAfter)
            << c.what;
        EXPECT_TRUE(configuredSlots.isEmpty()) << c.what;
    }

    // A Primary AI that the row does not know.
    reset();
    copilot.associatedPrimaryAi = QStringLiteral("Grok");
    screen.values.recipients.myAiProfiles[1] = copilot;
    run(controller.openMyAiWorkspace(2));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(screen.values.trace.userMessage,
              QStringLiteral("The associated \u201CPrimary AI\u201D browser is not available."));
}

TEST_F(ChatSpecialAiControllerTest, UnusedChipsAndGearsConfigureTheirSlot) {
    MyAiProfile unselected;
    unselected.slot = 3;
    unselected.aiName = QStringLiteral("Kimi");
    unselected.recommendedUrl = QStringLiteral("https://www.kimi.com/");
    unselected.selected = false;
    MyAiProfile saved = unselected;
    saved.selected = true;
    saved.userUrl = QStringLiteral("https://kimi.example/");
    ChatRecipientFields& r = screen.values.recipients;
    r.myAiProfiles = MyAiProfile::emptySlots();
    r.myAiProfiles[2] = unselected;

    // An empty chip, a gear, and a configured chip whose selected flag is off.
    myAiAnswer = std::nullopt;
    run(controller.openMyAiWorkspace(1));
    run(controller.configureMyAiWorkspace(4));
    myAiAnswer = saved;
    run(controller.openMyAiWorkspace(3));
    EXPECT_EQ(configuredSlots, (QList<int>{1, 4, 3}));
    EXPECT_TRUE(calls.isEmpty()) << "configuring activates nothing";
    EXPECT_EQ(r.myAiProfiles[2], saved);
    EXPECT_EQ(r.myAiProfiles[0], MyAiProfile::emptySlot(1)) << "cancelled: unchanged";

    // The dialog saves the profile itself; a store that cannot be written is told, not thrown.
    myAiFailure = QStringLiteral("Excel could not create My_AI.xlsx.");
    run(controller.configureMyAiWorkspace(2));
    EXPECT_EQ(screen.notices, (Notices{{QStringLiteral("Excel could not create My_AI.xlsx."), 4s}}));
    EXPECT_EQ(r.myAiProfiles[1], MyAiProfile::emptySlot(2));
}

QCoro::Task<std::optional<MyAiProfile>> noProfile() { co_return std::nullopt; }

// The page's own controls reach these operations: without addresses the two forms open, and
// the My AI chip and gear configure their slots.
TEST(ChatSpecialAiPageTest, TheRowsControlsReachTheirOperations) {
    vexa::test::TestHome home;
    AppPreferences::resetForTesting();
    vexa::platform::ManualClock clock;
    vexa::test::ManualTimers timers;
    ChatCenterPageArgs args;
    args.language = QStringLiteral("English");
    ChatCenterPage page(args, nullptr, vexa::test::offlinePageEnvironment(clock, timers));
    page.resize(1100, 900);
    spin();
    ChatCenterPageState* state = page.state();
    QList<int> configured;
    state->specialAiController().setMyAiConfiguration(
        [list = &configured](QWidget*, MyAiProfile profile, QString, AiWindowService) {
            list->append(profile.slot);
            return noProfile();
        });

    const struct {
        const char* control;
        QString form;  // the address form's title; none: a My AI slot
    } cases[] = {
        {"special-ai-button", QStringLiteral("Configure Special AI")},
        {"my-web-button-radio", QStringLiteral("Configure My Web")},
        {"my-ai-profile-2", QString()},
        {"my-ai-profile-4-configure", QString()},
    };
    for (const auto& c : cases) {
        auto* control = page.findChild<QAbstractButton*>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        control->click();
        spin();
        auto* form = page.findChild<QDialog*>(ChatSpecialAiController::kAddressDialogKey);
        EXPECT_EQ(form != nullptr, !c.form.isEmpty()) << c.control;
        if (form) {
            EXPECT_TRUE(labelTexts(form).contains(c.form)) << c.control;
            form->reject();
            spin();
        }
    }
    EXPECT_EQ(configured, (QList<int>{2, 4}));
    state->dispose();
    AppPreferences::resetForTesting();
}

}  // namespace
