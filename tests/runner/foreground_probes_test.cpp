// The foreground check and the prompt-box probes on the simulated desktop.
#include "app/providers/ai_page_signs.h"
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/foreground_probes.h"
#include "tests/runner/browser_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vexa::runner;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::AutomationCondition;
using vexa::platform::AutomationStatus;
using vexa::platform::ControlType;
using vexa::platform::ManualClock;
using vexa::platform::Pattern;
using vexa::platform::Platform;
using vexa::platform::WindowId;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
using vexa::platform::sim::SimElementProps;
using vexa::platform::sim::SimTabSpec;
using vexa::platform::sim::SimWindow;

namespace {

// An element whose SetFocus is decided by the test: it may hand the focus to another
// element (a page's inner editor) or fail.
class ScriptedFocusElement final : public SimElement {
public:
    using SimElement::SimElement;
    std::function<AutomationStatus()> onFocus;

    AutomationStatus setFocus() override { return onFocus ? onFocus() : SimElement::setFocus(); }
};

// An element with a Value pattern whose reads follow a script (nullopt: unreadable);
// the last entry repeats.
class ScriptedValueElement final : public SimElement {
public:
    using SimElement::SimElement;
    std::vector<std::optional<QString>> values;
    mutable size_t reads = 0;

    std::optional<QString> value() const override {
        if (values.empty())
            return std::nullopt;
        return values.at(std::min(reads++, values.size() - 1));
    }
};

SimElementProps editProps(QRect rect, QString name = QStringLiteral("Editor")) {
    return {.type = ControlType::Edit, .name = std::move(name), .rect = rect, .focusable = true};
}

class ForegroundProbesTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
    Platform platform = desktop.platform();

    // A window at the desktop's origin, 1000 x 1000: the lower-page line lies at 550
    // (200 for Perplexity), and element rectangles read as given.
    WindowId plainWindow(const QString& title = QStringLiteral("Chat - Chromium")) {
        SimWindow window;
        window.title = title;
        window.rect = QRect(0, 0, 1000, 1000);
        const WindowId id = desktop.addWindow(window);
        desktop.activate(id, {});
        return id;
    }

    std::shared_ptr<SimElement> add(WindowId window, SimElementProps props) {
        return desktop.window(window)->automationRoot->addChild(std::move(props));
    }

    template <typename T>
    std::shared_ptr<T> addCustom(const std::shared_ptr<SimElement>& parent, WindowId window,
                                 SimElementProps props) {
        auto element = std::make_shared<T>(desktop, window, std::move(props));
        parent->appendChild(element);
        return element;
    }

    std::shared_ptr<SimElement> focused(WindowId window) {
        return desktop.window(window)->focusedElement.lock();
    }

    bool focus(WindowId window, const QString& provider, QString& detail) {
        // Perplexity's sign-in panel, as the provider catalogue names it for the call.
        const QStringList panel =
            vexa::app::pageSignsFor(
                vexa::app::AiProvider{.url = QStringLiteral("https://www.perplexity.ai/")})
                .signInPanel;
        return FocusProviderPromptBox(platform, window, provider, vexa::test::siteNamed(provider), detail,
                                      panel);
    }

    // A Perplexity chat page whose own prompt box has a name Perplexity never uses, so
    // only the elements a test adds can be its composer.
    SimBrowser& perplexityBrowser(const QString& address = QStringLiteral("www.perplexity.ai/search/new")) {
        SimBrowserLayout layout;
        layout.rect = QRect(0, 0, 1000, 1000);
        SimTabSpec tab;
        tab.title = QStringLiteral("Perplexity");
        tab.address = address;
        layout.tabs = {tab};
        SimBrowser& browser = desktop.addBrowser(layout);
        desktop.activate(browser.window(), {});
        return browser;
    }
};

TEST_F(ForegroundProbesTest, FocusableOnScreenNeedsEveryPropertyToRead) {
    const WindowId window = plainWindow();
    struct Case {
        const char* label;
        SimElementProps props;
        bool expected;
    };
    const Case cases[] = {
        {"usable", editProps(QRect(10, 20, 30, 40)), true},
        {"disabled", {.rect = QRect(10, 20, 30, 40), .enabled = false, .focusable = true}, false},
        {"not focusable", {.rect = QRect(10, 20, 30, 40), .focusable = false}, false},
        {"offscreen", {.rect = QRect(10, 20, 30, 40), .offscreen = true, .focusable = true}, false},
        {"empty rectangle", {.rect = QRect(10, 20, 0, 40), .focusable = true}, false},
    };
    for (const Case& c : cases) {
        const auto element = add(window, c.props);
        QRect rect;
        EXPECT_EQ(IsFocusableOnScreen(element.get(), &rect), c.expected) << c.label;
        if (c.expected) {
            EXPECT_EQ(rect, QRect(10, 20, 30, 40)) << c.label;
        }
        EXPECT_EQ(IsFocusableOnScreen(element.get()), c.expected) << c.label;
    }
    EXPECT_FALSE(IsFocusableOnScreen(nullptr));
    // A gone element reads nothing.
    const auto gone = add(window, editProps(QRect(10, 20, 30, 40)));
    desktop.window(window)->automationRoot->removeChild(gone);
    EXPECT_FALSE(IsFocusableOnScreen(gone.get()));
}

TEST_F(ForegroundProbesTest, ForegroundTargetByHandleIgnoresTheTitle) {
    const WindowId chat = plainWindow(QStringLiteral("ChatGPT - Chromium"));
    const WindowId expected = plainWindow(QStringLiteral("Other - Chromium"));
    QString detail;
    const EncodableMap args{{QStringLiteral("expectedWindowHandle"), std::int64_t(expected)},
                            {QStringLiteral("name"), "ChatGPT"}};
    EXPECT_FALSE(VerifyForegroundTarget(platform, chat, args, detail));
    EXPECT_EQ(detail, u"FAIL: foreground window id does not match activated AI window");
    EXPECT_TRUE(VerifyForegroundTarget(platform, expected, args, detail));
    EXPECT_EQ(detail, u"PASS: foreground window id matches activated AI window");

    for (const WindowId gone : {WindowId(0), WindowId(expected + 1000)}) {
        EXPECT_FALSE(VerifyForegroundTarget(platform, gone, args, detail));
        EXPECT_EQ(detail, u"No foreground window");
    }
}

TEST_F(ForegroundProbesTest, ForegroundTargetByTitle) {
    const WindowId window = plainWindow(QStringLiteral("New chat | chatgpt - Chromium"));
    const QString pass = QStringLiteral("PASS: foreground title is New chat | chatgpt - Chromium");
    const QString fail = QStringLiteral("FAIL: foreground title is New chat | chatgpt - Chromium");
    struct Case {
        const char* label;
        EncodableMap args;
        bool expected;
    };
    const Case cases[] = {
        {"pattern in other case",
         {{QStringLiteral("patterns"), EncodableList{EncodableValue("ChatGPT")}}},
         true},
        {"empty pattern", {{QStringLiteral("patterns"), EncodableList{EncodableValue("")}}}, false},
        {"nothing to look for", {}, false},
        {"non-string patterns skipped, then the name",
         {{QStringLiteral("patterns"),
           EncodableList{EncodableValue(std::int32_t{7}), EncodableValue("Claude")}},
          {QStringLiteral("name"), "New Chat"}},
         true},
        {"name of another kind", {{QStringLiteral("name"), std::int32_t{3}}}, false},
        {"no match", {{QStringLiteral("patterns"), EncodableList{EncodableValue("Gemini")}}}, false},
    };
    for (const Case& c : cases) {
        QString detail;
        EXPECT_EQ(VerifyForegroundTarget(platform, window, c.args, detail), c.expected) << c.label;
        EXPECT_EQ(detail, c.expected ? pass : fail) << c.label;
    }
}

TEST_F(ForegroundProbesTest, PromptBoxMustBeginAtOrBelowTheLowerPageLine) {
    struct Case {
        const char* name;
        int top;
        bool expected;
    };
    // Window top 0, height 1000: the line is at 550.
    // Above it only a box still named as the profile names it (a new chat's composer in the upper
    // middle); an unnamed one there is no composer.
    const Case cases[] = {{"Notes", 549, false}, {"Notes", 550, true}, {"Message", 549, true}};
    for (const Case& c : cases) {
        const WindowId window = plainWindow();
        const auto edit = add(window, editProps(QRect(100, c.top, 400, 80), QString::fromUtf8(c.name)));
        QString detail;
        EXPECT_EQ(focus(window, QStringLiteral("Claude"), detail), c.expected) << c.top;
        EXPECT_EQ(detail.startsWith(QStringLiteral("Verified lower-page AI prompt box focused for Claude")),
                  c.expected)
            << detail.toStdString();
        if (!c.expected) {
            EXPECT_EQ(detail, QStringLiteral("No visible keyboard-focusable prompt box found"));
        }
        EXPECT_EQ(focused(window) == edit, c.expected) << c.top;
    }
}

// Two boxes that look equally like the composer: neither gets the focus, and the page is said to have
// changed. A named box still wins over a larger unnamed one.
TEST_F(ForegroundProbesTest, CloseCandidatesAreRefusedAndANamedBoxBeatsALargerOne) {
    {
        const WindowId window = plainWindow();
        add(window, editProps(QRect(100, 600, 400, 80), QStringLiteral("Message")));
        add(window, editProps(QRect(100, 700, 400, 80), QStringLiteral("Chat input")));
        QString detail;
        EXPECT_FALSE(focus(window, QStringLiteral("Gemini"), detail));
        EXPECT_TRUE(detail.startsWith(
            QStringLiteral("Page changed: two composer candidates scored close; seen: "
                           "\u201CChat input\u201D (edit) 90, \u201CMessage\u201D (edit) 80")))
            << detail.toStdString();
        EXPECT_TRUE(detail.endsWith(QStringLiteral("; nothing typed")));
        EXPECT_EQ(focused(window), nullptr);
    }
    for (const int width : {300, 301}) {
        const WindowId window = plainWindow();
        add(window, editProps(QRect(100, 600, width, 100)));
        add(window, editProps(QRect(500, 600, 200, 200)));
        QString detail;
        EXPECT_FALSE(focus(window, QStringLiteral("Gemini"), detail)) << width;
        EXPECT_TRUE(detail.startsWith(QStringLiteral("Page changed: no composer scored well"))) << width;
        EXPECT_EQ(focused(window), nullptr);
    }
    {
        const WindowId window = plainWindow();
        add(window, editProps(QRect(0, 560, 1000, 400)));
        const auto prompt = add(window, editProps(QRect(100, 600, 310, 50), QStringLiteral("Ask Gemini")));
        QString detail;
        EXPECT_TRUE(focus(window, QStringLiteral("Gemini"), detail));
        EXPECT_EQ(focused(window), prompt);
        EXPECT_EQ(detail, QStringLiteral("Verified lower-page AI prompt box focused for Gemini"));
    }
}

// Only enabled, focusable controls of the profile's roles count, never a browser field; a named
// document standing where the edit box was is found, and the trace says what changed.
TEST_F(ForegroundProbesTest, OnlyFocusableControlsOfTheProfilesRolesQualify) {
    const WindowId window = plainWindow();
    const auto document = add(window, {.type = ControlType::Document,
                                       .name = QStringLiteral("Message"),
                                       .rect = QRect(0, 600, 900, 300),
                                       .focusable = true});
    add(window,
        {.type = ControlType::Edit, .name = QStringLiteral("Message"), .rect = QRect(0, 600, 900, 100)});
    add(window, editProps(QRect(0, 700, 900, 100), QStringLiteral("Search Google or type a URL")));
    QString detail;
    EXPECT_TRUE(focus(window, QStringLiteral("ChatGPT"), detail));
    EXPECT_EQ(detail,
              QStringLiteral("Verified lower-page AI prompt box focused for ChatGPT; healed: composer found "
                             "by role, name, size and place; it is now a document"));
    EXPECT_EQ(focused(window), document);

    // A page without the profile's other role: nothing qualifies.
    const WindowId plain = plainWindow();
    add(plain, {.type = ControlType::Document,
                .name = QStringLiteral("Message"),
                .rect = QRect(0, 600, 900, 300),
                .focusable = true});
    add(plain, editProps(QRect(0, 700, 900, 100), QStringLiteral("Search Google or type a URL")));
    EXPECT_FALSE(
        FocusProviderPromptBox(platform, plain, QStringLiteral("Any"), SiteCatalogueArg({}).own, detail));
    EXPECT_EQ(detail, u"No visible keyboard-focusable prompt box found");
    EXPECT_EQ(focused(plain), nullptr);
}

// ChatGPT's editor may hand the focus to an inner element accessibility does not place (not
// keyboard-focusable): taken for ChatGPT alone, and only within its composer. A focus that lands on
// any other control (one above the composer, an edit box) is never taken, whatever the site.
TEST_F(ForegroundProbesTest, ChatGptAcceptsAFocusProxyOnlyWithinItsComposer) {
    struct Case {
        const char* provider;
        QRect proxy;
        bool focusable;
        bool expected;
    };
    const Case cases[] = {
        {"ChatGPT", QRect(110, 710, 300, 20), false, true},  // inside the composer
        {"Claude", QRect(110, 710, 300, 20), false, false},
        {"ChatGPT", QRect(100, 100, 400, 40), true, false},  // above it
        {"Claude", QRect(100, 100, 400, 40), true, false},
        {"ChatGPT", QRect(100, 600, 600, 80), true, false},  // another box low on the page
        {"Claude", QRect(100, 600, 600, 80), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " proxy at " + std::to_string(c.proxy.top()));
        const WindowId window = plainWindow();
        const auto proxy =
            add(window, {.type = ControlType::Group, .rect = c.proxy, .focusable = c.focusable});
        const auto composer = addCustom<ScriptedFocusElement>(desktop.window(window)->automationRoot, window,
                                                              editProps(QRect(100, 700, 600, 80)));
        // The page moves the focus itself, even to an element accessibility calls unfocusable.
        composer->onFocus = [&] {
            desktop.window(window)->focusedElement = proxy;
            return AutomationStatus::Ok;
        };
        QString detail;
        EXPECT_EQ(focus(window, QString::fromUtf8(c.provider), detail), c.expected);
        EXPECT_EQ(detail, c.expected
                              ? QStringLiteral("Verified lower-page ChatGPT composer focused through "
                                               "accessibility proxy")
                              : QStringLiteral("Focused control is not a verified lower-page AI prompt box"));
        // The focus was moved before the place test failed; that is all a failure leaves.
        EXPECT_EQ(focused(window), proxy);
    }
}

// Firefox exposes every tab's page, each reading as on screen: the composer of the tab shown is
// the one found, never another tab's, and a shown page that cannot be told apart is refused.
TEST_F(ForegroundProbesTest, OnlyTheShownTabsComposerIsACandidate) {
    struct Case {
        const char* name;
        QStringList titles;
        QStringList addresses;
        int shown;
        bool found;
    };
    const Case cases[] = {
        {"titles differ",
         {"ChatGPT", "Chat two", "Chat three"},
         {"chatgpt.com/c/1", "chatgpt.com/c/1", "chatgpt.com/c/1"},
         1,
         true},
        {"same titles, the address tells",
         {"ChatGPT", "ChatGPT", "ChatGPT"},
         {"chatgpt.com/c/1", "chatgpt.com/c/2", "chatgpt.com/c/3"},
         2,
         true},
        {"same title and address", {"ChatGPT", "ChatGPT"}, {"chatgpt.com/", "chatgpt.com/"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimBrowserLayout layout;
        layout.imagePath = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");
        layout.titleSuffix = QStringLiteral(" — Mozilla Firefox");
        layout.exposesEveryTab = true;
        layout.rect = QRect(0, 0, 1000, 1000);
        for (int i = 0; i < c.titles.size(); ++i) {
            SimTabSpec tab;
            tab.title = c.titles.at(i);
            tab.address = c.addresses.at(i);
            layout.tabs.append(tab);
        }
        layout.selectedTab = c.shown;
        SimBrowser& browser = desktop.addBrowser(layout);
        desktop.activate(browser.window(), {});
        QString detail;
        EXPECT_EQ(focus(browser.window(), QStringLiteral("ChatGPT"), detail), c.found)
            << detail.toStdString();
        EXPECT_EQ(focused(browser.window()) == browser.promptBox(c.shown), c.found);
        for (int i = 0; i < browser.tabCount(); ++i) {
            if (i != c.shown) {
                EXPECT_NE(focused(browser.window()), browser.promptBox(i)) << i;
            }
        }
        if (!c.found) {
            EXPECT_EQ(detail, u"The page of the tab shown could not be told from the window's other tabs; "
                              u"nothing typed");
        }
    }
}

TEST_F(ForegroundProbesTest, FocusFailuresNameTheirCause) {
    QString detail;
    EXPECT_FALSE(focus(0, QStringLiteral("Claude"), detail));
    EXPECT_EQ(detail, u"No foreground browser window");

    const WindowId window = plainWindow();
    const auto composer = addCustom<ScriptedFocusElement>(desktop.window(window)->automationRoot, window,
                                                          editProps(QRect(100, 700, 600, 80)));
    composer->onFocus = [] { return AutomationStatus::Failed; };
    EXPECT_FALSE(focus(window, QStringLiteral("Claude"), detail));
    EXPECT_EQ(detail, u"Prompt box found, but SetFocus failed");

    // The focus lands in a field that reads as the browser's own, even for ChatGPT.
    const auto omnibox = add(window, {.type = ControlType::Group,
                                      .name = QStringLiteral("Address and search bar"),
                                      .rect = QRect(100, 700, 400, 40),
                                      .focusable = true});
    composer->onFocus = [&] { return omnibox->setFocus(); };
    EXPECT_FALSE(focus(window, QStringLiteral("ChatGPT"), detail));
    EXPECT_EQ(detail, u"Browser search/address field detected; message was not sent");

    desktop.automation().setAvailable(false);
    EXPECT_FALSE(focus(window, QStringLiteral("Claude"), detail));
    EXPECT_EQ(detail, u"UI Automation unavailable");
}

TEST_F(ForegroundProbesTest, PerplexityComposerThroughItsContainedProxy) {
    SimBrowser& browser = perplexityBrowser();
    const WindowId window = browser.window();
    const auto composer = addCustom<ScriptedFocusElement>(browser.document(0), window,
                                                          {.type = ControlType::Document,
                                                           .name = QStringLiteral("Ask anything..."),
                                                           .rect = QRect(200, 300, 600, 120)});
    const auto inner = composer->addChild(
        {.type = ControlType::Group, .rect = QRect(210, 310, 580, 100), .focusable = true});
    composer->onFocus = [&] { return inner->setFocus(); };
    QString detail;
    EXPECT_TRUE(focus(window, QStringLiteral("perplexity"), detail));
    EXPECT_EQ(detail, u"Verified Perplexity composer; role=50030; namedCandidates=1; browserFocusable=false; "
                      u"focus=contained proxy");
    EXPECT_EQ(focused(window), inner);

    // Focus that lands outside the composer is not accepted.
    const auto elsewhere =
        add(window, {.type = ControlType::Group, .rect = QRect(200, 500, 600, 100), .focusable = true});
    composer->onFocus = [&] { return elsewhere->setFocus(); };
    EXPECT_FALSE(focus(window, QStringLiteral("Perplexity"), detail));
    EXPECT_EQ(detail,
              u"Perplexity composer focus not verified; focused control is not the named composer or its "
              u"contained proxy; nothing pasted");
}

TEST_F(ForegroundProbesTest, PerplexityComposerFocusedExactly) {
    SimBrowser& browser = perplexityBrowser();
    const auto composer =
        browser.document(0)->addChild(editProps(QRect(200, 250, 600, 80), QStringLiteral("Ask a follow-up")));
    QString detail;
    EXPECT_TRUE(focus(browser.window(), QStringLiteral("Perplexity"), detail));
    EXPECT_EQ(detail, u"Verified Perplexity composer; role=50004; namedCandidates=1; browserFocusable=true; "
                      u"focus=exact element");
    EXPECT_EQ(focused(browser.window()), composer);
}

TEST_F(ForegroundProbesTest, PerplexityRefusesBeforeMovingFocus) {
    {
        SimBrowser& browser = perplexityBrowser(QStringLiteral("www.google.com/search?q=perplexity.ai"));
        const auto composer = browser.document(0)->addChild(
            editProps(QRect(200, 250, 600, 80), QStringLiteral("Ask anything")));
        const auto before = focused(browser.window());
        QString detail;
        EXPECT_FALSE(focus(browser.window(), QStringLiteral("Perplexity"), detail));
        EXPECT_EQ(detail, u"Perplexity URL not verified; nothing pasted");
        EXPECT_EQ(focused(browser.window()), before);
        EXPECT_NE(before, composer);
    }
    {
        SimBrowser& browser = perplexityBrowser();
        browser.document(0)->addChild(editProps(QRect(200, 250, 600, 80), QStringLiteral("Ask anything")));
        // An offscreen sign-in control does not count; a visible one does.
        browser.document(0)->addChild({.type = ControlType::Button,
                                       .name = QStringLiteral("Login or Sign Up"),
                                       .rect = QRect(10, 10, 90, 30),
                                       .offscreen = true});
        QString detail;
        EXPECT_TRUE(focus(browser.window(), QStringLiteral("Perplexity"), detail)) << detail.toStdString();
        desktop.window(browser.window())->focusedElement.reset();
        browser.document(0)->addChild({.type = ControlType::Button,
                                       .name = QStringLiteral("Continue with Google"),
                                       .rect = QRect(10, 10, 90, 30)});
        EXPECT_FALSE(focus(browser.window(), QStringLiteral("Perplexity"), detail));
        EXPECT_EQ(detail,
                  u"Perplexity sign-in panel visible; nothing pasted. Make page ready manually, then retry.");
        EXPECT_EQ(focused(browser.window()), nullptr);
    }
}

TEST_F(ForegroundProbesTest, PerplexityWithoutComposerCountsWhatItSaw) {
    SimBrowser& browser = perplexityBrowser();
    // The simulated page's own box would be recognised by its features: gone here.
    browser.promptBox(0)->props.offscreen = true;
    const auto page = browser.document(0);
    // Off screen: neither read nor counted.
    page->addChild({.type = ControlType::Document,
                    .name = QStringLiteral("Ask anything"),
                    .rect = QRect(200, 300, 600, 100),
                    .offscreen = true});
    page->addChild({.type = ControlType::Button,
                    .name = QStringLiteral("Ask follow-up"),
                    .rect = QRect(200, 450, 90, 30),
                    .focusable = true});
    // Named and visible, but above the 20 % line (200).
    page->addChild({.type = ControlType::Edit,
                    .name = QStringLiteral("Ask anything"),
                    .rect = QRect(200, 150, 600, 40)});
    const auto root = desktop.window(browser.window())->automationRoot;
    const int scanned = int(root->findAll(AutomationCondition::onScreen()).value.size());
    ASSERT_LT(scanned, int(root->findAll({}).value.size()));
    QString detail;
    EXPECT_FALSE(focus(browser.window(), QStringLiteral("Perplexity"), detail));
    EXPECT_EQ(detail,
              QStringLiteral("No verified Perplexity composer; scannedControls=%1; named=2; visible=2; "
                             "nonFocusableNamed=1; wrongType=1")
                  .arg(scanned));
}

// Renamed or translated, Perplexity's composer is no longer named as its profile names it: it is
// recognised by its features together, and the trace says so.
TEST_F(ForegroundProbesTest, PerplexityRenamedComposerIsRecognisedByItsFeatures) {
    for (const QString& name :
         {QStringLiteral("Where knowledge begins"), QStringLiteral("Pregunta lo que quieras...")}) {
        SimBrowser& browser = perplexityBrowser();
        browser.promptBox(0)->props.name = name;
        QString detail;
        EXPECT_TRUE(focus(browser.window(), QStringLiteral("Perplexity"), detail)) << detail.toStdString();
        EXPECT_TRUE(detail.startsWith(u"Verified Perplexity composer; role=50004; namedCandidates=0;"))
            << detail.toStdString();
        EXPECT_TRUE(
            detail.contains(QStringLiteral("healed: composer found by role, neighbours, size and place; its "
                                           "name is now \u201C%1\u201D")
                                .arg(name)))
            << detail.toStdString();
        EXPECT_EQ(focused(browser.window()), browser.promptBox(0));
    }
}

// A busy browser shows the focus where it was asked to go only a while later: the probe judges
// the place once the focus has moved, within its bound, and not the element focused before.
TEST_F(ForegroundProbesTest, AFocusThatLandsLateIsWaitedForWithinABound) {
    const struct {
        int lagMs;
        bool verified;
        qint64 waitedMs;
    } cases[] = {{0, true, 0}, {600, true, 600}, {5000, false, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lagMs);
        SimBrowserLayout layout;
        SimTabSpec tab;
        tab.title = QStringLiteral("Claude");
        tab.behaviour.focusLagMs = c.lagMs;
        layout.tabs = {tab};
        SimBrowser& browser = desktop.addBrowser(layout);
        desktop.activate(browser.window(), {.setFocus = true});
        QString detail;
        const qint64 start = clock.elapsedMs();
        EXPECT_EQ(focus(browser.window(), QStringLiteral("Claude"), detail), c.verified);
        EXPECT_EQ(detail, c.verified
                              ? QStringLiteral("Verified lower-page AI prompt box focused for Claude")
                              : QStringLiteral("Focused control is not a verified lower-page AI prompt box"));
        EXPECT_GE(clock.elapsedMs() - start, c.waitedMs);
        EXPECT_LT(clock.elapsedMs() - start, c.waitedMs + 100);
    }
}

TEST_F(ForegroundProbesTest, PromptBoxReadyNeedsThreeSuccessesInARow) {
    using std::chrono::milliseconds;
    const WindowId window = plainWindow();
    const auto composer =
        addCustom<ScriptedFocusElement>(desktop.window(window)->automationRoot, window,
                                        editProps(QRect(100, 700, 600, 80), QStringLiteral("Message")));
    std::vector<bool> script;
    size_t checks = 0;
    composer->onFocus = [&] {
        const bool ok = script.at(std::min(checks++, script.size() - 1));
        return ok ? composer->SimElement::setFocus() : AutomationStatus::Failed;
    };
    const QString verified = QStringLiteral("Verified lower-page AI prompt box focused for Claude");
    const auto wait = [&](milliseconds bound, QString& detail) {
        return WaitForPromptBoxReady(platform, window, QStringLiteral("Claude"),
                                     vexa::test::siteNamed(QStringLiteral("Claude")), bound, detail);
    };

    // Checks 30 ms apart: a steady composer is ready after the third look, not after fixed pauses.
    script = {true, true, false, true, true, true};
    QString detail;
    qint64 start = clock.elapsedMs();
    EXPECT_TRUE(wait(milliseconds(3500), detail));
    EXPECT_EQ(detail,
              QStringLiteral("PASS: verified prompt box remained ready across three checks; attempt=6; ") +
                  verified);
    EXPECT_EQ(checks, 6u);
    EXPECT_EQ(clock.elapsedMs() - start, 5 * 30);

    // Within its bound the page never shows three good looks in a row.
    script = {true, true, false};
    checks = 0;
    start = clock.elapsedMs();
    EXPECT_FALSE(wait(milliseconds(600), detail));
    EXPECT_EQ(detail,
              u"FAIL: prompt box did not become stable; last result=Prompt box found, but SetFocus failed");
    EXPECT_GE(clock.elapsedMs() - start, 600);
    EXPECT_LT(clock.elapsedMs() - start, 600 + 30);

    // A composer that moves between looks is not steady yet: the count starts again where it stopped.
    script = {true};
    checks = 0;
    composer->onFocus = [&] {
        ++checks;
        if (checks == 2)
            composer->props.rect.moveTop(720);
        return composer->SimElement::setFocus();
    };
    EXPECT_TRUE(wait(milliseconds(3500), detail));
    EXPECT_TRUE(detail.contains(u"attempt=4;")) << detail.toStdString();

    checks = 0;
    EXPECT_FALSE(wait(milliseconds(0), detail));
    EXPECT_EQ(detail, u"FAIL: prompt box did not become stable; last result=Prompt box not ready");
    EXPECT_EQ(checks, 0u);
}

// A ProseMirror-like editor's own text holds one U+FFFC per paragraph: its paragraphs are read in,
// so an empty one (a paragraph with only its line break) reads empty and a typed one holds text.
TEST_F(ForegroundProbesTest, AnEditorsValueReadsItsParagraphs) {
    const WindowId window = plainWindow();
    const auto editor = add(
        window,
        {.type = ControlType::Group, .rect = QRect(100, 700, 600, 80), .focusable = true, .editable = true});
    editor->patterns = {Pattern::Value};
    editor->storedValue = QString(QChar(0xFFFC));
    const auto paragraph = editor->addChild(
        {.type = ControlType::Text, .roleName = QStringLiteral("paragraph"), .text = QStringLiteral("\n")});
    ASSERT_EQ(editor->setFocus(), AutomationStatus::Ok);
    QString detail;
    bool exposed = false;
    EXPECT_FALSE(InspectComposerValue(platform, detail, exposed));
    EXPECT_EQ(detail, u"Prompt is empty");
    paragraph->props.text = QStringLiteral("Hello");
    EXPECT_TRUE(InspectComposerValue(platform, detail, exposed));
    EXPECT_EQ(detail, u"Prompt still contains text");
}

TEST_F(ForegroundProbesTest, InspectComposerValue) {
    const WindowId window = plainWindow();
    const auto withValue = add(window, editProps(QRect(100, 700, 600, 80)));
    withValue->patterns = {Pattern::Value};
    const auto withoutValue = add(window, editProps(QRect(100, 800, 600, 80)));
    struct Case {
        std::shared_ptr<SimElement> element;
        QString value;
        bool expected;
        const char* detail;
        bool exposed;
    };
    const Case cases[] = {
        {withValue, QStringLiteral("Hello"), true, "Prompt still contains text", true},
        {withValue, QString(), false, "Prompt is empty", true},
        {withoutValue, QString(), false, "Prompt text value is not exposed", false},
    };
    for (const Case& c : cases) {
        c.element->storedValue = c.value;
        ASSERT_EQ(c.element->setFocus(), AutomationStatus::Ok);
        QString detail;
        bool exposed = !c.exposed;
        EXPECT_EQ(InspectComposerValue(platform, detail, exposed), c.expected) << c.detail;
        EXPECT_EQ(detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(exposed, c.exposed) << c.detail;
    }
    desktop.automation().setAvailable(false);
    QString detail;
    bool exposed = true;
    EXPECT_FALSE(InspectComposerValue(platform, detail, exposed));
    EXPECT_EQ(detail, u"UI Automation unavailable");
    EXPECT_FALSE(exposed);
}

TEST_F(ForegroundProbesTest, PastedPromptMustHoldTextThreeChecksInARow) {
    const WindowId window = plainWindow();
    const auto box = addCustom<ScriptedValueElement>(desktop.window(window)->automationRoot, window,
                                                     editProps(QRect(100, 700, 600, 80)));
    box->patterns = {Pattern::Value};
    ASSERT_EQ(box->setFocus(), AutomationStatus::Ok);
    const QString text = QStringLiteral("Hello");

    box->values = {text, QString(), text, text, text};
    QString detail;
    bool exposed = false;
    qint64 start = clock.elapsedMs();
    EXPECT_TRUE(VerifyPastedPromptStable(platform, 8, detail, exposed));
    EXPECT_EQ(detail, u"PASS: pasted prompt remained available across three checks; attempt=5");
    EXPECT_TRUE(exposed);
    EXPECT_EQ(clock.elapsedMs() - start, 4 * 180);

    // An unreadable value breaks the run, but the pattern was there.
    box->reads = 0;
    box->values = {text, text, std::nullopt, text, text};
    start = clock.elapsedMs();
    EXPECT_FALSE(VerifyPastedPromptStable(platform, 5, detail, exposed));
    EXPECT_EQ(detail, u"UNSTABLE: pasted prompt was not stable across three checks");
    EXPECT_TRUE(exposed);
    EXPECT_EQ(clock.elapsedMs() - start, 5 * 180);

    // No checks at all, and an element without a Value pattern: nothing exposed.
    exposed = true;
    EXPECT_FALSE(VerifyPastedPromptStable(platform, 0, detail, exposed));
    EXPECT_EQ(detail, u"INFO: prompt value is not exposed; conservative timing used");
    EXPECT_FALSE(exposed);
    box->patterns.clear();
    EXPECT_FALSE(VerifyPastedPromptStable(platform, 7, detail, exposed));
    EXPECT_EQ(detail, u"INFO: prompt value is not exposed; conservative timing used");
    EXPECT_FALSE(exposed);
}

}  // namespace
