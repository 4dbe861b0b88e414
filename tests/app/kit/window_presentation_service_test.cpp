#include "app/kit/window_presentation_service.h"

#include "tests/app/support/recording_shell.h"
#include "tests/app/support/scripted_runner.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace vexa::app;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::engine::MethodCall;
using vexa::engine::MethodResult;
using vexa::platform::Counterpart;
using vexa::test::k;
using vexa::test::RecordingShell;
using vexa::test::ScriptedRunner;

namespace {

EncodableValue i32(int value) { return std::int32_t{value}; }

class WindowPresentationServiceTest : public ::testing::Test {
protected:
    template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

    ScriptedRunner runner{QStringLiteral("vexa_ai/window")};
    WindowPresentationService service{&runner.app};
};

TEST_F(WindowPresentationServiceTest, BoundsReadOnlyTrueSuccessAndNumbersOfEitherKind) {
    struct Case {
        const char* what;
        EncodableValue reply;
        std::optional<VexaWindowBounds> expected;
    };
    const std::vector<Case> cases{
        {"missing entries read as 0", EncodableMap{{k("success"), true}, {k("x"), 10.0}},
         VexaWindowBounds{10, 0, 0, 0}},
        {"integers of both widths become reals",
         EncodableMap{{k("success"), true},
                      {k("x"), i32(-8)},
                      {k("y"), std::int64_t{20}},
                      {k("width"), 1280.5},
                      {k("height"), EncodableValue()}},
         VexaWindowBounds{-8, 20, 1280.5, 0}},
        {"integer 1 is not success", EncodableMap{{k("success"), i32(1)}, {k("x"), 10.0}}, std::nullopt},
        {"text success is not success", EncodableMap{{k("success"), "true"}, {k("x"), 10.0}}, std::nullopt},
        {"no success entry", EncodableMap{{k("x"), 10.0}}, std::nullopt},
        {"a text width is refused, not raised", EncodableMap{{k("success"), true}, {k("width"), "wide"}},
         std::nullopt},
        {"no reply at all", EncodableValue(), std::nullopt},
        {"a reply that is not a map", EncodableValue(i32(3)), std::nullopt},
    };
    for (const Case& c : cases) {
        runner.replyWith(c.reply);
        EXPECT_EQ(await(service.bounds()), c.expected) << c.what;
        EXPECT_EQ(await(service.workArea()), c.expected) << c.what;
    }
    ASSERT_EQ(runner.calls.size(), cases.size() * 2);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("getBounds"));
    EXPECT_EQ(runner.calls[1].method, QStringLiteral("getWorkArea"));
    EXPECT_TRUE(runner.calls[0].arguments.isNull());
}

TEST_F(WindowPresentationServiceTest, EveryFailureOfTheCallEndsAsNoValueOrFalse) {
    runner.replyError(QStringLiteral("boom"), QStringLiteral("It failed."));
    EXPECT_EQ(await(service.bounds()), std::nullopt);
    EXPECT_FALSE(await(service.closeWindow()));
    EXPECT_EQ(await(service.showNativeHotKeysMenu("White", {}, false, 0, 0, 1.0)), std::nullopt);

    runner.replyNotImplemented();
    EXPECT_EQ(await(service.workArea()), std::nullopt);
    EXPECT_FALSE(await(service.minimizeWindow()));

    WindowPresentationService noChannel(nullptr);
    EXPECT_EQ(await(noChannel.bounds()), std::nullopt);
    EXPECT_FALSE(await(noChannel.emergencyRestore()));
}

TEST_F(WindowPresentationServiceTest, SetBoundsSendsClientHeightOnlyWhenGiven) {
    runner.replyWith(EncodableMap{{k("success"), true}});
    EXPECT_TRUE(await(service.setBounds(VexaWindowBounds{1, 2, 300, 400})));
    EXPECT_TRUE(await(service.setBounds(VexaWindowBounds{1, 2, 300, 400}, 52)));
    EXPECT_EQ(runner.argumentsOf(0),
              (EncodableMap{{k("x"), 1.0}, {k("y"), 2.0}, {k("width"), 300.0}, {k("height"), 400.0}}));
    EXPECT_EQ(runner.argumentsOf(1), (EncodableMap{{k("x"), 1.0},
                                                   {k("y"), 2.0},
                                                   {k("width"), 300.0},
                                                   {k("height"), 400.0},
                                                   {k("clientHeight"), 52.0}}));
}

TEST_F(WindowPresentationServiceTest, ActivateContentProcessSkipsNonProcessesAndSendsFlagsAsIntegers) {
    runner.replyWith(EncodableMap{{k("success"), true}});
    EXPECT_FALSE(await(service.activateContentProcess(0)));
    EXPECT_FALSE(await(service.activateContentProcess(-3)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.calls.empty());

    EXPECT_TRUE(await(service.activateContentProcess(4120, true)));
    EXPECT_TRUE(await(service.activateContentProcess(4121)));
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("activateContentProcess"));
    EXPECT_EQ(runner.argumentsOf(0),
              (EncodableMap{{k("processId"), i32(4120)}, {k("showToolBoxMenu"), i32(1)}}));
    EXPECT_EQ(runner.argumentsOf(1),
              (EncodableMap{{k("processId"), i32(4121)}, {k("showToolBoxMenu"), i32(0)}}));
}

TEST_F(WindowPresentationServiceTest, HotKeysMenuAnswersTheChosenActionOnly) {
    const QList<NativeMenuItem> items{{"copy", "Copy", "Ctrl+C"}, {"paste", "Paste", "Ctrl+V"}};
    struct Case {
        EncodableMap reply;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {{{k("success"), true}, {k("action"), "paste"}}, QStringLiteral("paste")},
        {{{k("success"), false}, {k("action"), ""}}, std::nullopt},  // dismissed
        {{{k("success"), true}, {k("action"), ""}}, std::nullopt},
        {{{k("success"), i32(1)}, {k("action"), "paste"}}, std::nullopt},
        {{{k("success"), true}, {k("action"), i32(4)}}, std::nullopt},
    };
    for (const Case& c : cases) {
        runner.replyWith(c.reply);
        EXPECT_EQ(await(service.showNativeHotKeysMenu("Deep Blue", items, true, 12.5, 40, 1.1)), c.expected);
    }
    const EncodableList sentItems{
        EncodableMap{{k("action"), "copy"}, {k("label"), "Copy"}, {k("shortcut"), "Ctrl+C"}},
        EncodableMap{{k("action"), "paste"}, {k("label"), "Paste"}, {k("shortcut"), "Ctrl+V"}},
    };
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{k("fontScale"), 1.1},
                                                   {k("rtl"), i32(1)},
                                                   {k("appearance"), "Deep Blue"},
                                                   {k("anchorX"), 12.5},
                                                   {k("anchorY"), 40.0},
                                                   {k("items"), sentItems}}));
}

TEST_F(WindowPresentationServiceTest, FlagOperationsCallTheirMethodAndCountOnlyBooleanTrue) {
    using Call = std::function<QCoro::Task<bool>(WindowPresentationService&)>;
    struct Case {
        const char* method;
        Call call;
        EncodableMap arguments;
    };
    const std::vector<Case> cases{
        {"emergencyRestore", [](auto& s) { return s.emergencyRestore(); }, {}},
        {"sendNewLineToPreviousWindow", [](auto& s) { return s.sendNewLineToPreviousWindow(); }, {}},
        {"closeWindow", [](auto& s) { return s.closeWindow(); }, {}},
        {"minimizeWindow", [](auto& s) { return s.minimizeWindow(); }, {}},
        {"beginWindowDrag", [](auto& s) { return s.beginWindowDrag(); }, {}},
        {"restoreCleanBackground", [](auto& s) { return s.restoreCleanBackground(); }, {}},
    };
    for (const Case& c : cases) {
        runner.calls.clear();
        runner.replyWith(EncodableMap{{k("success"), true}});
        EXPECT_TRUE(await(c.call(service))) << c.method;
        runner.replyWith(EncodableMap{{k("success"), i32(1)}});
        EXPECT_FALSE(await(c.call(service))) << c.method;
        runner.replyWith(EncodableValue());
        EXPECT_FALSE(await(c.call(service))) << c.method;
        ASSERT_EQ(runner.calls.size(), 3u) << c.method;
        EXPECT_EQ(runner.calls[0].method, QString::fromLatin1(c.method));
        if (c.arguments.empty())
            EXPECT_TRUE(runner.calls[0].arguments.isNull()) << c.method;
        else
            EXPECT_EQ(runner.argumentsOf(0), c.arguments) << c.method;
    }
}

TEST_F(WindowPresentationServiceTest, ProgramStartsCarryTheRunnersReasonForAFailure) {
    using Call = std::function<QCoro::Task<vexa::platform::Outcome>(WindowPresentationService&)>;
    struct Case {
        const char* method;
        Call call;
        EncodableMap arguments;
    };
    const std::vector<Case> cases{
        {"openTaskManager", [](auto& s) { return s.openTaskManager(); }, {}},
        {"sendWindowsHotKey",
         [](auto& s) { return s.sendWindowsHotKey("Win+Shift+R"); },
         {{k("keys"), "Win+Shift+R"}}},
        {"openScreenCapture", [](auto& s) { return s.openScreenCapture(); }, {}},
        {"openCommandWindow",
         [](auto& s) { return s.openCommandWindow("/tmp/p"); },
         {{k("workingDirectory"), "/tmp/p"}}},
        {"openCommandPromptAt",
         [](auto& s) { return s.openCommandPromptAt("/tmp/q"); },
         {{k("workingDirectory"), "/tmp/q"}}},
    };
    const QString missing = QStringLiteral("No terminal program is installed (x-terminal-emulator).");
    for (const Case& c : cases) {
        runner.calls.clear();
        runner.replyWith(EncodableMap{{k("success"), true}});
        EXPECT_TRUE(await(c.call(service))) << c.method;
        runner.replyWith(EncodableMap{{k("success"), false}, {k("message"), missing}});
        const vexa::platform::Outcome failed = await(c.call(service));
        EXPECT_FALSE(failed) << c.method;
        EXPECT_EQ(failed.error, missing) << c.method;
        EXPECT_EQ(failureText(failed, QStringLiteral("fallback")), missing) << c.method;
        for (const EncodableValue& unclear :
             {EncodableValue(EncodableMap{{k("success"), i32(1)}}), EncodableValue()}) {
            runner.replyWith(unclear);
            const vexa::platform::Outcome answer = await(c.call(service));
            EXPECT_FALSE(answer) << c.method << ": only the boolean true counts";
            EXPECT_EQ(failureText(answer, QStringLiteral("fallback")), QStringLiteral("fallback"))
                << c.method;
        }
        ASSERT_EQ(runner.calls.size(), 4u) << c.method;
        EXPECT_EQ(runner.calls[0].method, QString::fromLatin1(c.method));
        if (c.arguments.empty())
            EXPECT_TRUE(runner.calls[0].arguments.isNull()) << c.method;
        else
            EXPECT_EQ(runner.argumentsOf(0), c.arguments) << c.method;
    }
}

TEST_F(WindowPresentationServiceTest, SyncCleanBackgroundReturnsTheReplyOrAFailureMap) {
    const VexaWindowBounds rect{5, 6, 700, 80};
    const EncodableMap answered{{k("success"), false}, {k("errorCode"), i32(5)}, {k("visible"), false}};
    runner.replyWith(answered);
    EXPECT_EQ(await(service.syncCleanBackground("Deep Green", rect, true, false, true)), answered);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("syncCleanBackground"));
    EXPECT_EQ(runner.argumentsOf(0), (EncodableMap{{k("enabled"), i32(1)},
                                                   {k("reopen"), i32(0)},
                                                   {k("resetHeight"), i32(1)},
                                                   {k("appearance"), "Deep Green"},
                                                   {k("x"), 5.0},
                                                   {k("y"), 6.0},
                                                   {k("width"), 700.0},
                                                   {k("height"), 80.0}}));

    runner.replyNotImplemented();
    EXPECT_EQ(
        await(service.syncCleanBackground("White", rect, false, true, false)),
        (EncodableMap{{k("success"), false},
                      {k("errorCode"), "No implementation found for method syncCleanBackground on channel "
                                       "vexa_ai/window"}}));
    runner.replyError(QStringLiteral("boom"), QStringLiteral("Window class missing"));
    EXPECT_EQ(await(service.syncCleanBackground("White", rect, true, true, true)),
              (EncodableMap{{k("success"), false}, {k("errorCode"), "Window class missing"}}));
    runner.replyWith(EncodableValue());
    EXPECT_EQ(await(service.syncCleanBackground("White", rect, true, true, true)),
              (EncodableMap{{k("success"), false}, {k("errorCode"), i32(-2)}}));
}

TEST_F(WindowPresentationServiceTest, ToolBoxMenuHandlerRunsOncePerCallWhileInstalled) {
    int shown = 0;
    service.setToolBoxMenuHandler([&shown] { ++shown; });

    const auto callApp = [this](const char* method) {
        return QCoro::waitFor(runner.runner.invokeMethod(QString::fromLatin1(method)));
    };
    const auto first = callApp("showToolBoxMenu");
    EXPECT_TRUE(first.isSuccess());
    EXPECT_TRUE(first.value().isNull());
    callApp("showToolBoxMenu");
    EXPECT_EQ(shown, 2);

    const auto other = callApp("somethingElse");
    EXPECT_TRUE(other.isSuccess()) << "every call is answered while the handler is installed";
    EXPECT_EQ(shown, 2);

    // A second service (the same process's channel) replaces the handler.
    int replaced = 0;
    WindowPresentationService(&runner.app).setToolBoxMenuHandler([&replaced] { ++replaced; });
    callApp("showToolBoxMenu");
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(replaced, 1);

    service.setToolBoxMenuHandler({});
    EXPECT_TRUE(callApp("showToolBoxMenu").isNotImplemented());
    EXPECT_EQ(shown + replaced, 3);
}

TEST(WindowPresentationServicePrograms, StartTheDesktopCounterpartsDetached) {
    RecordingShell shell;
    WindowPresentationService service(nullptr, &shell);
    EXPECT_TRUE(service.openCommandPrompt());
    EXPECT_TRUE(service.openPaint());
    EXPECT_TRUE(service.openGoogleDrawings());
    ASSERT_EQ(shell.starts.size(), 2);
    EXPECT_EQ(shell.starts[0].counterpart, Counterpart::Terminal);
    EXPECT_EQ(shell.starts[1].counterpart, Counterpart::Paint);
    EXPECT_EQ(shell.addresses, QList<QString>{WindowPresentationService::kGoogleDrawingsAddress});

    shell.succeeds = false;
    EXPECT_FALSE(service.openCommandPrompt());
    EXPECT_EQ(service.openPaint().error, QStringLiteral("not installed")) << "the shell's reason";
    EXPECT_FALSE(service.openGoogleDrawings());

    WindowPresentationService withoutShell(nullptr);
    EXPECT_FALSE(withoutShell.openPaint());
}

}  // namespace
