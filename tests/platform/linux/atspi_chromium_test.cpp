// The AT-SPI backend against a real Chromium on a private X display and accessibility
// bus, showing our own chat page. Skipped when Chromium is not installed.
#include "platform/linux/atspi_automation.h"
#include "platform/linux/x11_window_system.h"
#include "platform/linux/xtest_input.h"
#include "tests/support/a11y_session.h"
#include "tests/support/chat_page_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_session.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <signal.h>

namespace vexa::platform::linux_backend {
namespace {

using test::A11ySession;
using test::ChatPageServer;
using test::XvfbSession;

using vexa::test::waitUntil;

const QString kPromptId = QStringLiteral("prompt-textarea");

AutomationCondition editWithId(const QString& id) {
    return AutomationCondition::allOf(
        {AutomationCondition::ofType(ControlType::Edit), AutomationCondition::automationIdEquals(id)});
}
AutomationCondition buttonWithId(const QString& id) {
    return AutomationCondition::allOf(
        {AutomationCondition::ofType(ControlType::Button), AutomationCondition::automationIdEquals(id)});
}
AutomationCondition stopButton() {
    return AutomationCondition::allOf({AutomationCondition::ofType(ControlType::Button),
                                       AutomationCondition::nameEquals(QStringLiteral("Stop generating"))});
}

// Xvfb + openbox, the accessibility bus, the page server and one Chromium window with
// two tabs of the chat page.
struct BrowserDesktop {
    XvfbSession xvfb;
    ChatPageServer server;
    A11ySession a11y{xvfb};
    QTemporaryDir profile;
    std::unique_ptr<X11WindowSystem> windows;
    std::unique_ptr<AtspiAutomation> automation;
    std::unique_ptr<XTestInput> input;
    qint64 browserPid = 0;
    WindowId window = 0;

    // The browser goes before its profile folder is removed.
    ~BrowserDesktop() { a11y.stop(); }

    // Empty on success, else why not; `skip` tells a missing tool from a failure.
    QString start(bool& skip) {
        skip = true;
        const QString chromium = test::findProgram({QStringLiteral("chromium")});
        if (chromium.isEmpty())
            return QStringLiteral("chromium is not installed (Debian package chromium)");
        if (!xvfb.start())
            return xvfb.error();
        skip = false;
        if (!server.start())
            return server.error();
        if (!a11y.start())
            return a11y.error();
        a11y.exportToThisProcess();
        windows = std::make_unique<X11WindowSystem>(xvfb.display());
        automation = std::make_unique<AtspiAutomation>(windows.get());
        input = std::make_unique<XTestInput>(xvfb.display());
        if (!automation->isAvailable())
            return QStringLiteral("the accessibility bus does not answer: ") + automation->lastErrorText();

        browserPid = a11y.startProgram(
            chromium, test::chromiumArguments(profile.path(),
                                              {server.url(QStringLiteral("chat.html?title=Alpha%20Chat")),
                                               server.url(QStringLiteral("chat.html"))}));
        if (!browserPid)
            return a11y.error();
        const bool shown = waitUntil(
            [&] {
                for (WindowId id : windows->topLevelWindows()) {
                    const auto info = windows->windowInfo(id);
                    if (info && info->processId == browserPid &&
                        info->title.endsWith(QStringLiteral(" - Chromium"))) {
                        window = id;
                        return true;
                    }
                }
                return false;
            },
            30000);
        if (!shown)
            return QStringLiteral("no Chromium window appeared");
        // The page's tree arrives after the window: wait for the prompt box.
        const bool ready = waitUntil(
            [&] {
                // Titles pass through the address and "Untitled" while the pages load.
                const auto info = windows->windowInfo(window);
                if (!info || (info->title != QStringLiteral("Alpha Chat - Chromium") &&
                              info->title != QStringLiteral("VexaChat Test - Chromium")))
                    return false;
                const auto frame = automation->elementFromWindow(window);
                if (!frame.ok())
                    return false;
                const auto prompt = frame.value->findFirst(editWithId(kPromptId), TreeScope::Descendants);
                return prompt.ok() && prompt.value && bothTabsTitled(*frame.value);
            },
            60000);
        if (!ready)
            return QStringLiteral("the chat page's prompt box never showed in the accessibility tree: ") +
                   automation->lastErrorText();
        return {};
    }

    // The page in the background tab loads on its own time: until it has, its tab is
    // named by its address.
    static bool bothTabsTitled(const AutomationElement& frame) {
        const auto tabs =
            frame.findAll(AutomationCondition::ofType(ControlType::TabItem), TreeScope::Descendants);
        if (!tabs.ok())
            return false;
        bool alpha = false;
        bool vexa = false;
        for (const auto& tab : tabs.value) {
            const QString name = tab->name().value_or(QString());
            alpha = alpha || name.startsWith(QStringLiteral("Alpha Chat"));
            vexa = vexa || name.startsWith(QStringLiteral("VexaChat Test"));
        }
        return alpha && vexa;
    }

    ElementPtr frame() {
        auto result = automation->elementFromWindow(window);
        if (!result.ok())
            ADD_FAILURE() << "frame: " << automation->lastErrorText().toStdString();
        return result.ok() ? result.value : nullptr;
    }
    // The page's document: the visible tab's only.
    ElementPtr document() {
        auto top = frame();
        if (!top)
            return nullptr;
        auto result =
            top->findFirst(AutomationCondition::ofType(ControlType::Document), TreeScope::Descendants);
        return result.ok() ? result.value : nullptr;
    }
    ElementPtr find(const AutomationCondition& condition) {
        auto top = frame();
        if (!top)
            return nullptr;
        auto result = top->findFirst(condition, TreeScope::Descendants);
        return result.ok() ? result.value : nullptr;
    }
};

class AtspiChromiumTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_desktop = std::make_unique<BrowserDesktop>();
        bool skip = false;
        s_problem = s_desktop->start(skip);
        s_skip = skip;
    }
    static void TearDownTestSuite() { s_desktop.reset(); }

    void SetUp() override {
        if (!s_problem.isEmpty()) {
            if (s_skip)
                GTEST_SKIP() << s_problem.toStdString();
            FAIL() << s_problem.toStdString();
        }
    }

    BrowserDesktop& desktop() { return *s_desktop; }

    static inline std::unique_ptr<BrowserDesktop> s_desktop;
    static inline QString s_problem;
    static inline bool s_skip = false;
};

TEST_F(AtspiChromiumTest, FrameIsFoundFromTheX11WindowByProcessAndTitle) {
    const auto info = desktop().windows->windowInfo(desktop().window);
    ASSERT_TRUE(info);
    const auto frame = desktop().automation->elementFromWindow(desktop().window);
    ASSERT_TRUE(frame.ok()) << desktop().automation->lastErrorText().toStdString();
    EXPECT_EQ(frame.value->controlType(), ControlType::Window);
    EXPECT_EQ(frame.value->name(), info->title);
    EXPECT_EQ(frame.value->processId(), desktop().browserPid);
    EXPECT_EQ(frame.value->nativeWindow(), desktop().window);
    EXPECT_FALSE(frame.value->frameworkId().value_or(QString()).isEmpty());

    // Two handles of the frame name the same element; the frame and its page do not.
    const auto again = desktop().automation->elementFromWindow(desktop().window);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(desktop().automation->sameElement(*frame.value, *again.value));
    const auto page = desktop().document();
    ASSERT_TRUE(page);
    EXPECT_FALSE(desktop().automation->sameElement(*frame.value, *page));
}

// The browser picks the elements on screen by their states in one call; what it gives must be
// exactly the elements that read as on screen one by one, alone and beside a role.
TEST_F(AtspiChromiumTest, OnScreenSearchGivesExactlyTheElementsThatReadOnScreen) {
    auto& d = desktop();
    const auto frame = d.frame();
    ASSERT_TRUE(frame);
    const auto keptOf = [&](const AutomationCondition& scope) {
        const auto all = frame->findAll(scope, TreeScope::Descendants);
        EXPECT_TRUE(all.ok());
        QList<ElementPtr> kept;
        for (const auto& element : all.value)
            if (element->isOffscreen() == false)
                kept.append(element);
        return kept;
    };
    const auto sameList = [&](const QList<ElementPtr>& a, const QList<ElementPtr>& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!d.automation->sameElement(*a[i], *b[i]))
                return false;
        return true;
    };
    for (const auto& [scope, label] :
         {std::pair{AutomationCondition::any(), "any element"},
          std::pair{AutomationCondition::ofType(ControlType::Button), "buttons"}}) {
        const auto onScreen = frame->findAll(
            AutomationCondition::allOf({scope, AutomationCondition::onScreen()}), TreeScope::Descendants);
        ASSERT_TRUE(onScreen.ok()) << label;
        const QList<ElementPtr> expected = keptOf(scope);
        EXPECT_FALSE(expected.isEmpty()) << label;
        EXPECT_TRUE(sameList(onScreen.value, expected))
            << label << ": " << onScreen.value.size() << " found, " << expected.size() << " on screen";
    }
    const auto alone = frame->findAll(AutomationCondition::onScreen(), TreeScope::Descendants);
    ASSERT_TRUE(alone.ok());
    EXPECT_TRUE(sameList(alone.value, keptOf(AutomationCondition::any())));
    const auto prompt = d.find(editWithId(kPromptId));
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(std::any_of(alone.value.begin(), alone.value.end(),
                            [&](const ElementPtr& e) { return d.automation->sameElement(*e, *prompt); }));
}

TEST_F(AtspiChromiumTest, WindowWithoutAccessibilityTreeIsReportedPlainly) {
    // xmessage is an Xaw program: never on the accessibility bus.
    const qint64 pid =
        desktop().a11y.startProgram(QStringLiteral("xmessage"), {QStringLiteral("no tree here")});
    ASSERT_NE(pid, 0) << desktop().a11y.error().toStdString();
    WindowId other = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (WindowId id : desktop().windows->topLevelWindows()) {
            const auto info = desktop().windows->windowInfo(id);
            if (info && id != desktop().window && info->title == QStringLiteral("xmessage"))
                other = id;
        }
        return other != 0;
    }));
    const auto frame = desktop().automation->elementFromWindow(other);
    EXPECT_FALSE(frame.ok());
    EXPECT_FALSE(desktop().automation->lastErrorText().isEmpty());
    ::kill(pid_t(pid), SIGTERM);

    // A window that has gone.
    EXPECT_EQ(desktop().automation->elementFromWindow(0x7ffffff0).status,
              AutomationStatus::ElementNotAvailable);
}

TEST_F(AtspiChromiumTest, PromptBoxSendAndStopFollowThePage) {
    auto& d = desktop();
    ASSERT_TRUE(d.windows->activate(d.window, {true, true, true, true}));
    ASSERT_TRUE(waitUntil([&] { return d.windows->foregroundWindow() == d.window; }));

    ElementPtr prompt;
    ASSERT_TRUE(waitUntil([&] { return bool(prompt = d.find(editWithId(kPromptId))); }));
    EXPECT_EQ(prompt->name(), QStringLiteral("Message VexaChat"));
    EXPECT_EQ(prompt->automationId(), kPromptId);
    EXPECT_EQ(prompt->isEnabled(), true);
    EXPECT_EQ(prompt->isKeyboardFocusable(), true);
    EXPECT_EQ(prompt->isOffscreen(), false);
    EXPECT_TRUE(prompt->hasPattern(Pattern::Value));
    EXPECT_EQ(prompt->value(), QString());
    // Screen coordinates, in the lower part of the window (the page puts it at the bottom).
    const auto rect = prompt->boundingRectangle();
    const auto windowRect = d.windows->windowInfo(d.window)->rect;
    ASSERT_TRUE(rect && !rect->isEmpty());
    // Chromium may report the page a few pixels taller than the window while the
    // window manager places it; the top is what the prompt-box rules read.
    EXPECT_TRUE(windowRect.intersects(*rect))
        << rect->x() << "," << rect->y() << " " << rect->width() << "x" << rect->height() << " in "
        << windowRect.x() << "," << windowRect.y() << " " << windowRect.width() << "x" << windowRect.height();
    EXPECT_GE(rect->top(), windowRect.top() + windowRect.height() * 55 / 100);
    EXPECT_LT(rect->top(), windowRect.bottom());

    // The browser's own address bar is an Edit too, but not inside the page.
    const auto frame = d.frame();
    ASSERT_TRUE(frame);
    const auto edits = frame->findAll(AutomationCondition::ofType(ControlType::Edit), TreeScope::Descendants);
    ASSERT_TRUE(edits.ok());
    bool addressBar = false;
    for (const auto& edit : edits.value)
        addressBar = addressBar || edit->name().value_or(QString()).contains(QStringLiteral("Address"));
    EXPECT_TRUE(addressBar);

    const auto send = d.find(buttonWithId(QStringLiteral("send")));
    ASSERT_TRUE(send);
    EXPECT_EQ(send->isEnabled(), false);
    EXPECT_TRUE(send->hasPattern(Pattern::Invoke));
    EXPECT_FALSE(d.find(stopButton()));

    // Parents lead from the prompt box to the composer form that also holds Send, and
    // end at the frame: the application above it belongs to no window.
    ElementPtr holder = prompt;
    bool holdsSend = false;
    for (int level = 0; level < 6 && holder && !holdsSend; ++level) {
        const auto parent = holder->parentElement();
        ASSERT_TRUE(parent.ok()) << automationStatusText(parent.status).toStdString();
        holder = parent.value;
        holdsSend = holder && holder->findFirst(buttonWithId(QStringLiteral("send"))).value != nullptr;
    }
    ASSERT_TRUE(holdsSend);
    EXPECT_NE(holder->controlType(), ControlType::Document);
    const auto above = frame->parentElement();
    EXPECT_TRUE(above.ok());
    EXPECT_EQ(above.value, nullptr);

    ASSERT_EQ(prompt->setFocus(), AutomationStatus::Ok);
    ASSERT_TRUE(waitUntil([&] { return prompt->hasKeyboardFocus() == true; }));
    const auto focused = d.automation->focusedElement();
    ASSERT_TRUE(focused.ok() && focused.value);
    EXPECT_TRUE(d.automation->sameElement(*focused.value, *prompt));

    ASSERT_TRUE(d.input->typeText(QStringLiteral("hello there")));
    EXPECT_TRUE(waitUntil([&] { return prompt->value() == QStringLiteral("hello there"); }))
        << prompt->value().value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_TRUE(waitUntil([&] { return send->isEnabled() == true; }));

    ASSERT_EQ(send->invoke(), AutomationStatus::Ok);
    ElementPtr stop;
    ASSERT_TRUE(waitUntil([&] { return bool(stop = d.find(stopButton())); }));
    EXPECT_EQ(stop->isOffscreen(), false);
    EXPECT_TRUE(waitUntil([&] { return prompt->value() == QString(); }));
    EXPECT_EQ(send->isEnabled(), false);

    // Hidden again: gone from the tree.
    ASSERT_EQ(stop->invoke(), AutomationStatus::Ok);
    EXPECT_TRUE(waitUntil([&] { return !d.find(stopButton()); }));
}

TEST_F(AtspiChromiumTest, TabsAreListedAndTheDefaultActionSwitchesThem) {
    auto& d = desktop();
    const auto frame = d.frame();
    ASSERT_TRUE(frame);
    const auto strip = frame->findAll(AutomationCondition::ofType(ControlType::Tab), TreeScope::Descendants);
    ASSERT_TRUE(strip.ok());
    EXPECT_FALSE(strip.value.isEmpty());
    const auto tabs =
        frame->findAll(AutomationCondition::ofType(ControlType::TabItem), TreeScope::Descendants);
    ASSERT_TRUE(tabs.ok());
    ElementPtr alpha, vexa;
    for (const auto& tab : tabs.value) {
        // Chromium may append hover-card text to a tab's name.
        const QString name = tab->name().value_or(QString());
        if (name.startsWith(QStringLiteral("Alpha Chat")))
            alpha = tab;
        else if (name.startsWith(QStringLiteral("VexaChat Test")))
            vexa = tab;
    }
    ASSERT_TRUE(alpha && vexa) << tabs.value.size();
    ASSERT_TRUE(alpha->hasPattern(Pattern::SelectionItem));
    ASSERT_NE(alpha->isSelected(), vexa->isSelected());

    const ElementPtr other = alpha->isSelected() == true ? vexa : alpha;
    const QString otherTitle =
        other == alpha ? QStringLiteral("Alpha Chat") : QStringLiteral("VexaChat Test");
    const ElementPtr first = other == alpha ? vexa : alpha;
    // Generous bounds: a loaded machine may take seconds to switch.
    ASSERT_EQ(other->select(), AutomationStatus::Ok);
    EXPECT_TRUE(
        waitUntil([&] { return other->isSelected() == true && first->isSelected() == false; }, 30000));
    // The window follows, and its frame is found under the new title.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto info = d.windows->windowInfo(d.window);
            return info && info->title.startsWith(otherTitle);
        },
        30000));
    const auto reframed = d.automation->elementFromWindow(d.window);
    ASSERT_TRUE(reframed.ok()) << d.automation->lastErrorText().toStdString();
    EXPECT_TRUE(reframed.value->name().value_or(QString()).startsWith(otherTitle));

    ASSERT_EQ(first->select(), AutomationStatus::Ok);
    EXPECT_TRUE(waitUntil([&] { return first->isSelected() == true; }, 30000));
}

// Firefox shows its address bar as an editable combo box: such a field is an edit field
// to the callers, and a drop-down list is not.
TEST_F(AtspiChromiumTest, AnEditableComboBoxIsAnEditFieldAndADropDownListIsNot) {
    auto& d = desktop();
    QTemporaryDir profile;
    const qint64 pid = d.a11y.startProgram(
        test::findProgram({QStringLiteral("chromium")}),
        test::chromiumArguments(
            profile.path(),
            {d.server.chatUrl(QStringLiteral("sim"), {{QStringLiteral("title"), QStringLiteral("Lists")},
                                                      {QStringLiteral("lists"), QStringLiteral("1")}})}));
    ASSERT_NE(pid, 0) << d.a11y.error().toStdString();
    WindowId window = 0;
    ElementPtr combo;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (WindowId id : d.windows->topLevelWindows()) {
                const auto info = d.windows->windowInfo(id);
                if (info && info->processId == pid && info->title == QStringLiteral("Lists - Chromium"))
                    window = id;
            }
            if (!window)
                return false;
            const auto frame = d.automation->elementFromWindow(window);
            if (!frame.ok())
                return false;
            const auto found = frame.value->findFirst(
                AutomationCondition::allOf(
                    {AutomationCondition::ofType(ControlType::Edit),
                     AutomationCondition::nameEquals(QStringLiteral("Find a prompt"))}),
                TreeScope::Descendants);
            combo = found.ok() ? found.value : nullptr;
            return bool(combo);
        },
        30000))
        << "the combo box was not found as an edit field";
    EXPECT_EQ(combo->controlType(), ControlType::Edit);

    const auto frame = d.automation->elementFromWindow(window);
    ASSERT_TRUE(frame.ok());
    const auto list = frame.value->findFirst(AutomationCondition::nameEquals(QStringLiteral("Model")),
                                             TreeScope::Descendants);
    ASSERT_TRUE(list.ok() && list.value);
    EXPECT_NE(list.value->controlType(), ControlType::Edit);
    const auto edits =
        frame.value->findAll(AutomationCondition::ofType(ControlType::Edit), TreeScope::Descendants);
    ASSERT_TRUE(edits.ok());
    QStringList names;
    for (const auto& edit : edits.value)
        names << edit->name().value_or(QString());
    EXPECT_TRUE(names.contains(QStringLiteral("Find a prompt"))) << names.join(u'|').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Model"))) << names.join(u'|').toStdString();
    ::kill(pid_t(pid), SIGTERM);
}

TEST_F(AtspiChromiumTest, FrozenBrowserFailsCallsWithinTheTimeout) {
    auto& d = desktop();
    const auto prompt = d.find(editWithId(kPromptId));
    ASSERT_TRUE(prompt);
    ASSERT_EQ(::kill(pid_t(d.browserPid), SIGSTOP), 0);
    struct Resume {
        qint64 pid;
        ~Resume() { ::kill(pid_t(pid), SIGCONT); }
    } resume{d.browserPid};

    // The text is never cached: the call goes to the stopped browser and times out. A call
    // may ask the bus a few things (interfaces, then the text), each bounded by 800 ms; a
    // call left to the bus's own 25 s default would take far longer than these bounds, which
    // leave a loaded machine room besides.
    constexpr qint64 kCallBound = 12000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(prompt->value());
    EXPECT_LT(timer.restart(), kCallBound) << "the text";
    EXPECT_FALSE(prompt->boundingRectangle());
    EXPECT_LT(timer.restart(), kCallBound) << "the rectangle";
    // The window's tree cannot be had either, and finding that out takes no longer.
    EXPECT_FALSE(d.automation->elementFromWindow(d.window).ok());
    EXPECT_LT(timer.elapsed(), kCallBound) << "the window's tree";
}

}  // namespace
}  // namespace vexa::platform::linux_backend
