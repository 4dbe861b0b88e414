// The readers that look at browser windows (element texts, rectangles, titles, image
// names, the address bar) on the simulated desktop, and the step-log formatting.
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/automation_readers.h"

#include <gtest/gtest.h>

using namespace vexa::runner;
using vexa::platform::ControlType;
using vexa::platform::ManualClock;
using vexa::platform::Pattern;
using vexa::platform::ProcessId;
using vexa::platform::WindowId;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
using vexa::platform::sim::SimElementProps;
using vexa::platform::sim::SimTabSpec;
using vexa::platform::sim::SimWindow;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

class AutomationReadersTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};

    // A plain window at the desktop's origin, 1200 x 1000, so element rectangles read as given.
    WindowId plainWindow(const QString& title = {}) {
        SimWindow window;
        window.title = title;
        window.rect = QRect(0, 0, 1200, 1000);
        return desktop.addWindow(window);
    }

    std::shared_ptr<SimElement> addEdit(WindowId window, SimElementProps props) {
        props.type = ControlType::Edit;
        return desktop.window(window)->automationRoot->addChild(props);
    }

    SimBrowser& browserAt(const QString& address) {
        SimBrowserLayout layout;
        layout.tabs = {SimTabSpec{QStringLiteral("Chat"), address, QStringLiteral("Message"), {}}};
        return desktop.addBrowser(layout);
    }
};

}  // namespace

TEST_F(AutomationReadersTest, ElementTextsAndBounds) {
    EXPECT_EQ(ElementName(nullptr), QString());
    EXPECT_EQ(ElementAutomationId(nullptr), QString());
    EXPECT_EQ(ElementClassName(nullptr), QString());
    EXPECT_EQ(ElementBoundsText(nullptr), u"<unavailable>");

    const WindowId window = plainWindow();
    const auto edit = addEdit(window, {.name = QStringLiteral("Message"),
                                       .automationId = QStringLiteral("prompt-textarea"),
                                       .className = QStringLiteral("ProseMirror"),
                                       .rect = QRect(-20, 40, 300, 30)});
    EXPECT_EQ(ElementName(edit.get()), u"Message");
    EXPECT_EQ(ElementAutomationId(edit.get()), u"prompt-textarea");
    EXPECT_EQ(ElementClassName(edit.get()), u"ProseMirror");
    EXPECT_EQ(ElementBoundsText(edit.get()), u"-20,40,280,70");

    // An element that has gone from the page reads as nothing.
    desktop.window(window)->automationRoot->removeChild(edit);
    EXPECT_EQ(ElementName(edit.get()), QString());
    EXPECT_EQ(ElementBoundsText(edit.get()), u"<unavailable>");
}

TEST_F(AutomationReadersTest, WindowTitleAndProcessImageName) {
    const WindowId titled = plainWindow(QStringLiteral("Inbox - Chromium"));
    const WindowId untitled = plainWindow();
    EXPECT_EQ(WindowTitle(desktop.platform().windows, titled), u"Inbox - Chromium");
    EXPECT_EQ(WindowTitle(desktop.platform().windows, untitled), QString());
    desktop.removeWindow(titled);
    EXPECT_EQ(WindowTitle(desktop.platform().windows, titled), QString());

    const struct {
        const char* path;
        const char* name;
    } images[] = {
        {"/opt/Google/CHROME.EXE", "chrome.exe"},
        {"/usr/lib/chromium/chromium", "chromium"},
        {"C:\\Program Files\\Mozilla Firefox\\firefox.exe", "firefox.exe"},
        {"firefox-esr", "firefox-esr"},
        {"", ""},  // a process whose executable cannot be read
    };
    for (const auto& image : images) {
        const ProcessId pid = desktop.addProcess(q(image.path));
        EXPECT_EQ(ProcessImageName(desktop.platform().windows, pid), q(image.name)) << image.path;
    }
    EXPECT_EQ(ProcessImageName(desktop.platform().windows, 999999), QString());
}

TEST_F(AutomationReadersTest, AddressBarCandidatesByWordsOrGeometry) {
    const WindowId window = plainWindow();
    const QRect windowRect(0, 0, 1200, 1000);
    const struct {
        const char* name;
        const char* automationId;
        const char* className;
        QRect rect;
        bool expected;
    } cases[] = {
        {"", "", "", QRect(10, 0, 300, 30), true},     // at the very top
        {"", "", "", QRect(10, 349, 300, 30), true},   // still in the top 35 %
        {"", "", "", QRect(10, 350, 300, 30), false},  // 350 is the limit
        {"", "", "", QRect(10, 400, 300, 30), false},
        {"", "", "", QRect(10, 0, 179, 30), false},
        {"", "", "", QRect(10, 0, 180, 30), true},
        {"", "", "", QRect(10, 0, 300, 121), false},
        {"", "", "", QRect(10, 0, 300, 120), true},
        {"", "", "", QRect(10, 0, 300, 0), false},
        {"Search with Google or enter address", "", "", QRect(10, 400, 50, 30), true},
        {"", "omnibox", "", QRect(10, 900, 10, 10), true},
        {"", "", "UrlBar LOCATION", QRect(10, 900, 10, 10), true},
    };
    for (const auto& c : cases) {
        const auto edit = addEdit(window, {.name = q(c.name),
                                           .automationId = q(c.automationId),
                                           .className = q(c.className),
                                           .rect = c.rect});
        EXPECT_EQ(IsAddressBarCandidate(edit.get(), windowRect), c.expected)
            << c.name << c.automationId << c.className << " top=" << c.rect.top() << " w=" << c.rect.width()
            << " h=" << c.rect.height();
    }
    EXPECT_FALSE(IsAddressBarCandidate(nullptr, windowRect));

    // By geometry the element must begin inside the window, and the window must have a height.
    const auto top = addEdit(window, {.rect = QRect(10, 50, 300, 30)});
    EXPECT_FALSE(IsAddressBarCandidate(top.get(), QRect(0, 100, 1200, 1000)));
    EXPECT_FALSE(IsAddressBarCandidate(top.get(), QRect()));
}

TEST_F(AutomationReadersTest, WhatLooksLikeAnAddress) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"https://example.com", true},
        {"HTTP://x", true},
        {"chatgpt.com/c/1", true},
        {"perplexity.ai", true},
        // Chromium's address bar has no scheme: such an address reads as https.
        {"example.com/docs?page=2", true},
        {"www.bbc.co.uk", true},
        {"localhost:8080/chat", true},
        {"127.0.0.1:8000/", true},
        {"Address and search bar", false},
        {"Search Google or type a URL", false},
        {"how to cook rice", false},
        {"news", false},
        {"e.g.", false},
        {"1.5", false},
        {"chrome://settings", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeAddress(q(c.text)), c.expected) << c.text;
}

TEST_F(AutomationReadersTest, ReadsTheAddressBarOfABrowserWindow) {
    EXPECT_EQ(ReadAddressBarUrl(nullptr), QString());
    const struct {
        const char* shown;
        const char* expected;
    } cases[] = {
        {"chatgpt.com/c/6710", "chatgpt.com/c/6710"},
        {"https://Claude.ai/new", "https://Claude.ai/new"},  // exactly as shown
        {"example.com/docs", "example.com/docs"},
        {"https://example.com/docs", "https://example.com/docs"},
        {"", ""},  // a new tab: the bar's name is no address
        {"weather tomorrow", ""},
    };
    for (const auto& c : cases) {
        SimBrowser& browser = browserAt(q(c.shown));
        const auto root = desktop.automation().elementFromWindow(browser.window());
        ASSERT_TRUE(root.ok());
        EXPECT_EQ(ReadAddressBarUrl(root.value.get()), q(c.expected)) << c.shown;
    }
}

TEST_F(AutomationReadersTest, AddressTextsAreTriedInOrderAndOnlyOnCandidates) {
    const WindowId window = plainWindow();
    // The page's prompt box holds an address, but it sits low in the window: not a bar.
    const auto prompt =
        addEdit(window, {.name = QStringLiteral("Message"), .rect = QRect(300, 800, 600, 60)});
    prompt->patterns = {Pattern::Value};
    prompt->storedValue = QStringLiteral("https://paste.example/");
    // A bar without a value pattern that exposes its address as help text.
    const auto bar = addEdit(window, {.name = QStringLiteral("Location"),
                                      .helpText = QStringLiteral("https://www.perplexity.ai/"),
                                      .rect = QRect(100, 40, 800, 28)});
    const auto root = desktop.automation().elementFromWindow(window);
    EXPECT_EQ(ReadAddressBarUrl(root.value.get()), u"https://www.perplexity.ai/");

    // The legacy value comes before the help text.
    bar->patterns = {Pattern::LegacyAccessible};
    bar->legacy.value = QStringLiteral("perplexity.ai/search/1");
    EXPECT_EQ(ReadAddressBarUrl(root.value.get()), u"perplexity.ai/search/1");
}

TEST_F(AutomationReadersTest, AddressBarHostMatchesTheHostOrItsWwwForm) {
    SimBrowser& browser = browserAt(QString());
    const auto platform = desktop.platform();
    const struct {
        const char* shown;
        bool expected;
    } cases[] = {
        {"perplexity.ai/search/1", true},
        {"https://www.perplexity.ai/?q=1", true},
        {"perplexity.ai:443/#top", true},
        {"PERPLEXITY.AI", true},
        {"perplexity.ai.example.com/", false},
        {"labs.perplexity.ai/", false},
        {"wwwperplexity.ai/", false},
        {"https://example.com/?next=perplexity.ai", false},
        {"", false},
    };
    for (const auto& c : cases) {
        browser.addressBar()->storedValue = q(c.shown);
        EXPECT_EQ(AddressBarHostMatches(platform, browser.window(), QStringLiteral("perplexity.ai")),
                  c.expected)
            << c.shown;
    }

    browser.addressBar()->storedValue = QStringLiteral("perplexity.ai");
    EXPECT_FALSE(AddressBarHostMatches(platform, 0, QStringLiteral("perplexity.ai")));
    desktop.automation().setAvailable(false);
    EXPECT_FALSE(AddressBarHostMatches(platform, browser.window(), QStringLiteral("perplexity.ai")));
    desktop.automation().setAvailable(true);
    desktop.removeWindow(browser.window());
    EXPECT_FALSE(AddressBarHostMatches(platform, browser.window(), QStringLiteral("perplexity.ai")));
}

TEST(StepLogFormattingTest, HandlesInHexadecimal) {
    EXPECT_EQ(FormatHwnd(0), u"0x0");
    EXPECT_EQ(FormatHwnd(0xFFFFFFFFu), u"0xFFFFFFFF");
    EXPECT_EQ(FormatHwnd(0x40010), u"0x40010");
    EXPECT_EQ(FormatHwnd(0x80040201u), u"0x80040201");
    EXPECT_EQ(FormatHwnd(quint32(0x1234abcdu)), u"0x1234ABCD");
}

TEST(StepLogFormattingTest, QuoteForLogKeepsOneLineOfAtMost180Bytes) {
    const QString exact(180, u'a');
    EXPECT_EQ(QuoteForLog(exact), exact);
    EXPECT_EQ(QuoteForLog(QString(181, u'a')), QString(177, u'a') + QStringLiteral("..."));
    EXPECT_EQ(QuoteForLog(QStringLiteral("Plan\r\nnext\rstep\n")), u"Plan  next step ");
    EXPECT_EQ(QuoteForLog(QString()), QString());

    // Never cut inside a character: a two-byte letter across byte 177 moves the cut back.
    const QString accented = QString(176, u'a') + QString(10, QChar(0x00E9));
    const QString quoted = QuoteForLog(accented);
    EXPECT_EQ(quoted, QString(176, u'a') + QStringLiteral("..."));
    EXPECT_LE(quoted.toUtf8().size(), 180);

    // Three-byte characters: 60 fit exactly, 61 become 59 and "...".
    const QString han60(60, QChar(0x4E2D));
    EXPECT_EQ(QuoteForLog(han60), han60);
    EXPECT_EQ(QuoteForLog(QString(61, QChar(0x4E2D))), QString(59, QChar(0x4E2D)) + QStringLiteral("..."));

    // Four-byte characters (surrogate pairs) stay whole.
    QString emoji;
    for (int i = 0; i < 50; ++i)
        emoji += QString::fromUcs4(U"\U0001F600");
    const QByteArray bytes = QuoteForLog(emoji).toUtf8();
    EXPECT_EQ(bytes.size(), 176 + 3);
    EXPECT_TRUE(bytes.endsWith("..."));
    EXPECT_FALSE(QuoteForLog(emoji).contains(QChar(0xFFFD)));
}

TEST(StepLogFormattingTest, ElapsedMillisecondsOnTheInjectedClock) {
    ManualClock clock;
    const qint64 start = clock.elapsedMs();
    EXPECT_EQ(ElapsedMs(clock, start), 0);
    clock.sleep(std::chrono::milliseconds(1234));
    EXPECT_EQ(ElapsedMs(clock, start), 1234);
}
