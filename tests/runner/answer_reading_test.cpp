// Reading an AI's answer off a simulated chat page: which turn is read, how its blocks come
// out as text, and why a page is not read.
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_page_markup.h"
#include "runner/browser/answer_reading.h"
#include "runner/browser/provider_page.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vexa::runner;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::ControlType;
using vexa::platform::ManualClock;
using vexa::platform::WindowId;
using vexa::platform::sim::addContainer;
using vexa::platform::sim::addList;
using vexa::platform::sim::addMarkup;
using vexa::platform::sim::addTable;
using vexa::platform::sim::addTextBlock;
using vexa::platform::sim::addTurn;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
using vexa::platform::sim::SimElementProps;
using vexa::platform::sim::SimPageFlavour;
using vexa::platform::sim::SimTabSpec;

namespace {

const QString kPrompt = QStringLiteral("Explain   the build\nin two lines");
// Zero-width joiner, right-to-left mark and an isolate pass through as the page holds them.
const QString kArabic = QStringLiteral("مرحبا\u200Dبالعالم \u200Fنعم\u2067 ok\u2069");

QString stringAt(const EncodableMap& reply, const char* key) {
    const QString* text = reply.at(QString::fromUtf8(key)).asString();
    return text ? *text : QStringLiteral("<not a string>");
}
QString textOf(const EncodableMap& reply) { return stringAt(reply, "text"); }
QString detailOf(const EncodableMap& reply) { return stringAt(reply, "detail"); }
bool flag(const EncodableMap& reply, const char* key) {
    return reply.at(QString::fromUtf8(key)) == EncodableValue(true);
}

class AnswerReadingTest : public ::testing::Test {
public:
    ManualClock clock;
    SimDesktop desktop{clock};
    SimBrowser* browser = nullptr;
    AnsweringPages looks;  // what the state looks found, as the browser channel keeps it

    // ChatGPT's page beside a Claude tab, with a sidebar whose chat is named by the prompt
    // and an earlier turn that asked the same prompt.
    void SetUp() override { open(QStringLiteral("/usr/lib/chromium/chromium"), 0); }

    void open(const QString& image, int selected) {
        SimBrowserLayout layout;
        layout.imagePath = image;
        layout.exposesEveryTab = image.contains(QStringLiteral("firefox"));
        layout.tabs = {
            SimTabSpec{.title = QStringLiteral("ChatGPT"), .address = QStringLiteral("chatgpt.com/c/1")},
            SimTabSpec{.title = QStringLiteral("Claude"), .address = QStringLiteral("claude.ai/new")}};
        layout.selectedTab = selected;
        browser = &desktop.addBrowser(layout);
        browser->addSidebar(0, {kPrompt, QStringLiteral("Older chat")});
        say(true, kPrompt);
        addTextBlock(*say(false, QStringLiteral("An earlier answer.")), QStringLiteral("paragraph"),
                     QStringLiteral("Its second paragraph."));
    }

    // A turn with one paragraph; returns the message for more blocks.
    std::shared_ptr<SimElement> say(bool fromUser, const QString& text) {
        auto message = addTurn(*browser->conversation(0), fromUser);
        addTextBlock(*message, QStringLiteral("paragraph"), text);
        return message;
    }

    EncodableMap args(const QString& prompt = kPrompt) const {
        return EncodableMap{
            {QStringLiteral("name"), QStringLiteral("ChatGPT")},
            {QStringLiteral("patterns"), vexa::engine::EncodableList{QStringLiteral("ChatGPT")}},
            {QStringLiteral("domain"), QStringLiteral("chatgpt.com")},
            {QStringLiteral("expectedWindowHandle"), std::int64_t(browser->window())},
            {QStringLiteral("answeringNames"),
             vexa::engine::EncodableList{QStringLiteral("Stop streaming"),
                                         QStringLiteral("Stop generating")}},
            {QStringLiteral("prompt"), prompt}};
    }
    EncodableMap read(const QString& prompt = kPrompt) {
        return ReadProviderResponse(desktop.platform(), args(prompt));
    }

    // The user brought another window forward (the Chat Center) after the send.
    WindowId userTakesTheDesktop() {
        vexa::platform::sim::SimWindow own;
        own.title = QStringLiteral("VexaAI");
        const WindowId chatCenter = desktop.addWindow(own);
        desktop.activate(chatCenter, {.raise = true, .setActive = true, .setFocus = true});
        return chatCenter;
    }
};

TEST_F(AnswerReadingTest, ReadsTheLastAnswerAfterOurPromptAsThePageShowsIt) {
    // Our turn: the prompt as the page wraps it (a paragraph per line), then the answer.
    auto ours = addTurn(*browser->conversation(0), true);
    addTextBlock(*ours, QStringLiteral("paragraph"), QStringLiteral("Explain the build"));
    addTextBlock(*ours, QStringLiteral("paragraph"), QStringLiteral("in two lines"));
    auto answer = say(false, QStringLiteral("Run \uFFFC then test."));
    addTextBlock(*answer->children().front(), QStringLiteral("code"), QStringLiteral("cmake"));
    addList(*answer, {QStringLiteral("• configure"), QStringLiteral("• build")});
    addTextBlock(*answer, QStringLiteral("section"), QStringLiteral("int main() {\n    return 0;\n}\n"));
    addTable(*answer, {{QStringLiteral("Step"), QStringLiteral("Time")},
                       {QStringLiteral("build"), QStringLiteral("2 s")}});
    addTextBlock(*answer, QStringLiteral("paragraph"), kArabic);
    const QString promptBoxBefore = browser->promptBox(0)->text();

    const EncodableMap reply = read();

    EXPECT_TRUE(flag(reply, "observed")) << detailOf(reply).toStdString();
    EXPECT_FALSE(flag(reply, "responding"));
    EXPECT_EQ(textOf(reply), QStringLiteral("Run cmake then test.\n• configure\n• build\n"
                                            "int main() {\n    return 0;\n}\nStep\tTime\nbuild\t2 s\n") +
                                 kArabic);
    EXPECT_EQ(detailOf(reply), QStringLiteral("Answer read: %1 characters").arg(textOf(reply).size()));
    // Read only: no key went anywhere, the box and the shown tab are as they were.
    EXPECT_TRUE(desktop.input().records().isEmpty());
    EXPECT_EQ(browser->promptBox(0)->text(), promptBoxBefore);
    EXPECT_EQ(browser->selectedTab(), 0);
}

// The user went on chatting in the page: an answer ends where their next turn begins.
TEST_F(AnswerReadingTest, AnAnswerEndsAtTheUsersNextTurn) {
    say(true, QStringLiteral("First question"));
    say(false, QStringLiteral("First answer."));
    say(false, QStringLiteral("Its second message."));  // the AI may answer in more than one
    auto next = say(true, QStringLiteral("Second question,"));
    addTextBlock(*next, QStringLiteral("paragraph"), QStringLiteral("asked in the page"));
    say(false, QStringLiteral("Second answer."));

    EXPECT_EQ(textOf(read(QStringLiteral("First question"))),
              QStringLiteral("First answer.\nIts second message."));
    EXPECT_EQ(textOf(read(QStringLiteral("Second question, asked in the page"))),
              QStringLiteral("Second answer."));

    // A page whose answers look just like its user turns: the answer is still read whole.
    SetUp();
    say(true, QStringLiteral("Look-alike"));
    addTextBlock(*addTurn(*browser->conversation(0), true), QStringLiteral("paragraph"),
                 QStringLiteral("Same-shaped answer."));
    EXPECT_EQ(textOf(read(QStringLiteral("Look-alike"))), QStringLiteral("Same-shaped answer."));
}

TEST_F(AnswerReadingTest, SaysWhyAPageGaveNoAnswer) {
    struct Case {
        const char* what;
        std::function<void(AnswerReadingTest&)> given;
        bool observed;
        bool responding;
        QString text;
        QString detailPart;
        QString prompt = kPrompt;
    };
    const QList<Case> cases{
        {"prompt sent, nothing after it",
         [](AnswerReadingTest& t) { t.say(true, kPrompt); },
         true,
         false,
         {},
         QStringLiteral("No answer yet")},
        {"still answering",
         [](AnswerReadingTest& t) {
             t.say(true, kPrompt);
             t.say(false, QStringLiteral("First words"));
             t.browser->setAnswering(0, true);
         },
         true, true, QStringLiteral("First words"), QStringLiteral("still answering (")},
        // A chat in the sidebar named by the prompt is not our turn.
        {"prompt only in the sidebar",
         [](AnswerReadingTest&) {},
         true,
         false,
         {},
         QStringLiteral("The prompt that was sent is not on the page"),
         QStringLiteral("Older chat")},
        {"host changed",
         [](AnswerReadingTest& t) {
             t.say(true, kPrompt);
             t.say(false, QStringLiteral("Words"));
             t.browser->addressBar()->storedValue = QStringLiteral("evil.example/chatgpt");
         },
         false,
         false,
         {},
         QStringLiteral("is not on the chat host of ChatGPT")},
        {"window gone",
         [](AnswerReadingTest& t) { t.desktop.removeWindow(t.browser->window()); },
         false,
         false,
         {},
         QStringLiteral("Not read: the AI's window is gone")},
    };
    for (const Case& c : cases) {
        SetUp();
        c.given(*this);
        const EncodableMap reply = read(c.prompt);
        EXPECT_EQ(flag(reply, "observed"), c.observed) << c.what;
        EXPECT_EQ(flag(reply, "responding"), c.responding) << c.what;
        EXPECT_EQ(textOf(reply), c.text) << c.what;
        EXPECT_TRUE(detailOf(reply).contains(c.detailPart))
            << c.what << ": " << detailOf(reply).toStdString();
    }
}

TEST_F(AnswerReadingTest, ChromiumShowsTheAiTabForTheReadAndPutsTheUsersTabBack) {
    browser->selectTab(1);
    say(true, kPrompt);
    say(false, QStringLiteral("Hidden answer"));

    const EncodableMap reply = read();

    EXPECT_TRUE(flag(reply, "observed")) << detailOf(reply).toStdString();
    EXPECT_EQ(textOf(reply), QStringLiteral("Hidden answer"));
    EXPECT_EQ(browser->selectedTab(), 1);
    EXPECT_EQ(browser->tabItemControl(0)->selectRequests.size(), 1);
}

// Firefox exposes every tab's page: the AI's page is read where it is, checked by its own
// address, and no tab moves.
TEST_F(AnswerReadingTest, FirefoxReadsTheAiTabWhereItIsByItsOwnAddress) {
    open(QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), 1);
    say(true, kPrompt);
    say(false, QStringLiteral("First words"));

    EncodableMap reply = read();

    // (Whether it still answers is left to the real-browser test: the simulated page keeps a
    // hidden Stop in its tree, where a real page drops it.)
    EXPECT_TRUE(flag(reply, "observed")) << detailOf(reply).toStdString();
    EXPECT_EQ(textOf(reply), QStringLiteral("First words"));
    EXPECT_EQ(browser->selectedTab(), 1);
    EXPECT_TRUE(browser->tabItemControl(0)->selectRequests.isEmpty());

    // The AI's tab went elsewhere: nothing in the window is on its host.
    browser->document(0)->props.documentAddress = QStringLiteral("https://evil.example/chatgpt.com");
    reply = read();
    EXPECT_FALSE(flag(reply, "observed"));
    EXPECT_TRUE(
        detailOf(reply).contains(QStringLiteral("no tab of the window holds a page on the chat host")))
        << detailOf(reply).toStdString();
    EXPECT_EQ(browser->selectedTab(), 1);
}

// Firefox exposes every tab's page as on screen: with two tabs of the AI's site in one window, the page
// read and looked at is the shown tab's, never the first in the tree, whichever of the two is shown.
TEST_F(AnswerReadingTest, FirefoxReadsTheShownTabOfTwoOfOneSite) {
    SimBrowserLayout layout;
    layout.imagePath = QStringLiteral("/usr/lib/firefox-esr/firefox-esr");
    layout.exposesEveryTab = layout.everyPageOnScreen = true;
    layout.tabs = {
        SimTabSpec{.title = QStringLiteral("Other chat"),
                   .address = QStringLiteral("chatgpt.com/c/1"),
                   .stopName = QStringLiteral("Stop streaming")},
        SimTabSpec{.title = QStringLiteral("ChatGPT"), .address = QStringLiteral("chatgpt.com/c/2")}};
    layout.selectedTab = 1;
    browser = &desktop.addBrowser(layout);
    const QStringList answers{QStringLiteral("The other tab's answer"), QStringLiteral("Our answer")};
    for (int tab : {0, 1}) {
        addTextBlock(*addTurn(*browser->conversation(tab), true), QStringLiteral("paragraph"), kPrompt);
        addTextBlock(*addTurn(*browser->conversation(tab), false), QStringLiteral("paragraph"),
                     answers.at(tab));
    }
    browser->setAnswering(0, true);
    for (int shown : {1, 0}) {
        SCOPED_TRACE(shown);
        browser->selectTab(shown);
        const EncodableMap reply = read();
        EXPECT_TRUE(flag(reply, "observed")) << detailOf(reply).toStdString();
        EXPECT_EQ(textOf(reply), answers.at(shown));
        EXPECT_EQ(flag(reply, "responding"), shown == 0);
        EXPECT_TRUE(stringAt(reply, "address").endsWith(QStringLiteral("chatgpt.com/c/%1").arg(shown + 1)))
            << stringAt(reply, "address").toStdString();
        const EncodableMap state = ReadResponseStateOfPage(desktop.platform(), args(), &looks);
        EXPECT_EQ(flag(state, "responding"), shown == 0) << detailOf(state).toStdString();
    }
}

// A Chromium window that others cover whole stops updating its page unless the browser was started
// with --disable-backgrounding-occluded-windows: there nothing is read (it would be the page as it was
// when covered) and the reply says why; started so, or not covered whole, the page is read.
TEST_F(AnswerReadingTest, ACoveredChromiumWindowIsReadOnlyWhereTheBrowserKeepsItCurrent) {
    const QString keeps = QStringLiteral("--disable-backgrounding-occluded-windows");
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started with the flag" : "started without it");
        SimBrowserLayout layout;
        layout.imagePath = QStringLiteral("/usr/lib/chromium/chromium");
        layout.process = desktop.addProcess(layout.imagePath, started ? QStringList{keeps} : QStringList{});
        layout.tabs = {
            SimTabSpec{.title = QStringLiteral("ChatGPT"), .address = QStringLiteral("chatgpt.com/c/1")}};
        browser = &desktop.addBrowser(layout);
        say(true, kPrompt);
        say(false, QStringLiteral("Day 1: the Forum."));
        vexa::platform::sim::SimWindow cover;
        cover.title = QStringLiteral("VexaAI");
        cover.rect = QRect(50, 40, 1300, 950);
        const WindowId front = desktop.addWindow(cover);
        desktop.activate(front, {.raise = true, .setActive = true, .setFocus = true});

        AnswerPlaces places;
        EncodableMap reply = ReadProviderResponse(desktop.platform(), args(), &places);
        EncodableMap state = ReadResponseStateOfPage(desktop.platform(), args(), &places.answering());
        EXPECT_EQ(flag(reply, "observed"), started) << detailOf(reply).toStdString();
        EXPECT_EQ(reply.count(QStringLiteral("covered")) > 0, !started);
        EXPECT_EQ(state.count(QStringLiteral("covered")) > 0, !started) << detailOf(state).toStdString();
        EXPECT_EQ(textOf(reply), started ? QStringLiteral("Day 1: the Forum.") : QString());
        if (!started) {
            EXPECT_TRUE(detailOf(reply).contains(keeps)) << detailOf(reply).toStdString();
        }

        // Moved aside a little: a window partly shown is kept current.
        desktop.window(front)->rect = QRect(300, 40, 1300, 950);
        reply = ReadProviderResponse(desktop.platform(), args(), &places);
        EXPECT_TRUE(flag(reply, "observed")) << detailOf(reply).toStdString();
        EXPECT_EQ(textOf(reply), QStringLiteral("Day 1: the Forum."));
        desktop.window(front)->visible = false;
    }
}

// Characters that XHTML cannot carry, planted in the texts after the page is built. Chromium
// gives an empty text for a text that holds a lone surrogate.
void Plant(SimElement& element, const QString& placeholder, const QString& text, SimPageFlavour flavour) {
    if (element.props.text && element.props.text->contains(placeholder)) {
        const bool unsayable = text.size() == 1 && text.front().isSurrogate();
        element.props.text = unsayable && flavour == SimPageFlavour::Chromium
                                 ? QString()
                                 : QString(*element.props.text).replace(placeholder, text);
    }
    for (const auto& kid : element.children())
        Plant(*kid, placeholder, text, flavour);
}

// A conversation as each browser exposes it (the simulated tree is built from the markup the way
// Chromium or Firefox gives it): our turn, whose message is the prompt, then the answer. The
// answer reads the same in both, and as the page shows it.
TEST_F(AnswerReadingTest, FindsOurTurnAndReadsTheAnswerAsEachBrowserExposesIt) {
    struct Case {
        const char* what;
        QString prompt;
        QString ours;    // our message's markup
        QString answer;  // the answer's markup
        QString expected;
        bool earlierLongTurn = false;
        QString chromiumExpected{};  // where Chromium cannot give what the page shows
    };
    const QString table =
        QStringLiteral("<table><tr><th>Yes</th><th>No</th></tr><tr><td>1</td><td>2</td></tr></table>");
    const QList<Case> cases{
        {"a quote in a table cell", QStringLiteral("Yes"), QStringLiteral("<p>Yes</p>"),
         QStringLiteral("<p>Here:</p>") + table, QStringLiteral("Here:\nYes\tNo\n1\t2")},
        {"a quote as a list item", QStringLiteral("1"), QStringLiteral("<p>1</p>"),
         QStringLiteral("<p>Count:</p><ul><li><p>1</p></li><li><p>2</p></li></ul>"),
         QStringLiteral("Count:\n\u2022 \n1\n\u2022 \n2")},
        {"a quote as a heading", QStringLiteral("Python"), QStringLiteral("<p>Python</p>"),
         QStringLiteral("<h2>Python</h2><p>A language.</p>"), QStringLiteral("Python\nA language.")},
        {"a multi-line prompt, a paragraph a line", QStringLiteral("List   the steps\nin two lines"),
         QStringLiteral("<p>List the steps</p><p>in two lines</p>"), QStringLiteral("<p>Two lines.</p>"),
         QStringLiteral("Two lines.")},
        {"emoji", QStringLiteral("Hi \U0001F600 there"), QStringLiteral("<p>Hi \U0001F600 there</p>"),
         QStringLiteral("<p>Smile \U0001F600\U0001F44D back</p>"),
         QStringLiteral("Smile \U0001F600\U0001F44D back")},
        {"an earlier turn longer than the cap", QStringLiteral("Go on"), QStringLiteral("<p>Go on</p>"),
         QStringLiteral("<p>Went on.</p>"), QStringLiteral("Went on."), true},
        {"inline code, a link, emphasis", QStringLiteral("Run it"), QStringLiteral("<p>Run it</p>"),
         QStringLiteral("<p>Run <code>make test</code> with care and read <a href=\"#\">the guide</a> "
                        "first.</p><p>This is <em>really</em> <strong>important</strong> now, "
                        "<a href=\"#\"><em>linked</em> words</a>.</p>"),
         QStringLiteral("Run make test with care and read the guide first.\n"
                        "This is really important now, linked words.")},
        {"a nested list", QStringLiteral("Steps?"), QStringLiteral("<p>Steps?</p>"),
         QStringLiteral("<ul><li>configure<ul><li>debug</li><li>release</li></ul></li><li>build</li></ul>"),
         QStringLiteral("\u2022 configure\n\u25E6 debug\n\u25E6 release\n\u2022 build")},
        {"bare text between paragraphs", QStringLiteral("Bare?"), QStringLiteral("<p>Bare?</p>"),
         QStringLiteral("<p>First.</p>Bare text between.<p>Last.</p>"),
         QStringLiteral("First.\nBare text between.\nLast.")},
        {"a table", QStringLiteral("Times?"), QStringLiteral("<p>Times?</p>"),
         QStringLiteral(
             "<table><tr><th>Step</th><th>Time</th></tr><tr><td>build</td><td>2 s</td></tr></table>"),
         QStringLiteral("Step\tTime\nbuild\t2 s")},
        {"a NUL and a lone surrogate", QStringLiteral("Odd?"), QStringLiteral("<p>Odd?</p>"),
         QStringLiteral("<p>A NUL {NUL} inside.</p><p>A lone {SUR} surrogate.</p><p>The end.</p>"),
         QStringLiteral("A NUL \uFFFD inside.\nA lone \uFFFD surrogate.\nThe end."), false,
         QStringLiteral("A NUL \uFFFD inside.\n\uFFFD\nThe end.")},
        {"ChatGPT's hidden speaker heading", QStringLiteral("Hello?"), QStringLiteral("<p>Hello?</p>"),
         QStringLiteral("<h6>ChatGPT said:</h6><p>Hello.</p>"), QStringLiteral("Hello.")},
    };
    for (const SimPageFlavour flavour : {SimPageFlavour::Chromium, SimPageFlavour::Firefox}) {
        const char* browserName = flavour == SimPageFlavour::Chromium ? "Chromium" : "Firefox";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(browserName) + ": " + c.what);
            open(flavour == SimPageFlavour::Chromium ? QStringLiteral("/usr/lib/chromium/chromium")
                                                     : QStringLiteral("/usr/lib/firefox-esr/firefox-esr"),
                 0);
            if (c.earlierLongTurn) {
                say(true, QStringLiteral("Write a lot"));
                say(false, QString(kAnswerTextCap + 1000, u'w'));
            }
            // A turn asked before with the same prompt, and its answer: not ours.
            auto& log = *browser->conversation(0);
            addMarkup(
                log, QStringLiteral("<div>") + c.ours + QStringLiteral("</div><div><p>Old answer.</p></div>"),
                flavour);
            addMarkup(log,
                      QStringLiteral("<div>") + c.ours + QStringLiteral("</div><div>") + c.answer +
                          QStringLiteral("</div>"),
                      flavour);
            Plant(log, QStringLiteral("{NUL}"), QString(QChar(0)), flavour);
            Plant(log, QStringLiteral("{SUR}"), QString(QChar(0xD800)), flavour);

            const EncodableMap reply = read(c.prompt);

            EXPECT_TRUE(flag(reply, "observed")) << detailOf(reply).toStdString();
            const QString expected = flavour == SimPageFlavour::Chromium && !c.chromiumExpected.isEmpty()
                                         ? c.chromiumExpected
                                         : c.expected;
            EXPECT_EQ(textOf(reply).toStdString(), expected.toStdString()) << detailOf(reply).toStdString();
            // Words the browser could not give are never dropped silently.
            EXPECT_EQ(detailOf(reply).contains(QStringLiteral("gave no words")), expected != c.expected)
                << detailOf(reply).toStdString();
        }
    }
}

// The heading a page puts before an answer only to say who speaks is left out in the languages
// the app names it in; a heading of the answer's own that merely looks like one stays.
TEST_F(AnswerReadingTest, TheSpeakerHeadingIsLeftOutInTheSitesLanguage) {
    const QStringList labels{QStringLiteral("ChatGPT said:"), QStringLiteral("ChatGPT hat gesagt:"),
                             QStringLiteral("ChatGPT a dit :"), QStringLiteral("ChatGPT dijo:"),
                             QStringLiteral("\u0642\u0627\u0644 ChatGPT:")};
    const struct {
        const char* what;
        QString heading;
        bool labelsGiven;
        bool leftOut;
    } cases[] = {
        {"English", QStringLiteral("ChatGPT said:"), true, true},
        {"German", QStringLiteral("ChatGPT hat gesagt:"), true, true},
        {"French, a no-break space before the colon", QStringLiteral("ChatGPT a dit\u00A0:"), true, true},
        {"Spanish, in capitals", QStringLiteral("CHATGPT DIJO:"), true, true},
        {"Arabic", QStringLiteral("\u0642\u0627\u0644 ChatGPT:"), true, true},
        {"the answer's own heading", QStringLiteral("What the guide said:"), true, false},
        {"no labels given: the English form", QStringLiteral("ChatGPT said:"), false, true},
        {"no labels given: German stays", QStringLiteral("ChatGPT hat gesagt:"), false, false},
    };
    for (const SimPageFlavour flavour : {SimPageFlavour::Chromium, SimPageFlavour::Firefox}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(flavour == SimPageFlavour::Chromium ? "Chromium: " : "Firefox: ") +
                         c.what);
            open(flavour == SimPageFlavour::Chromium ? QStringLiteral("/usr/lib/chromium/chromium")
                                                     : QStringLiteral("/usr/lib/firefox-esr/firefox-esr"),
                 0);
            addMarkup(*browser->conversation(0),
                      QStringLiteral("<div><p>Hello?</p></div><div><h6>") + c.heading +
                          QStringLiteral("</h6><p>Hello.</p></div>"),
                      flavour);
            EncodableMap arguments = args(QStringLiteral("Hello?"));
            if (c.labelsGiven) {
                vexa::engine::EncodableList list;
                for (const QString& label : labels)
                    list.emplace_back(label);
                arguments[QStringLiteral("speakerLabels")] = std::move(list);
            }
            const EncodableMap reply = ReadProviderResponse(desktop.platform(), arguments);
            const QString expected =
                c.leftOut ? QStringLiteral("Hello.") : c.heading + QStringLiteral("\nHello.");
            EXPECT_EQ(textOf(reply).toStdString(), expected.toStdString()) << detailOf(reply).toStdString();
        }
    }
}

QList<AnswerLink> linksOf(const EncodableMap& reply) {
    QList<AnswerLink> links;
    const auto* list = reply.at(QStringLiteral("links")).asList();
    if (!list)
        return links;
    for (const EncodableValue& value : *list) {
        const EncodableMap* link = value.asMap();
        links.append(AnswerLink{stringAt(*link, "text"), stringAt(*link, "address")});
    }
    return links;
}

// Every link the answer shows is kept with its words and address, in page order, read from the
// tree as each browser gives it: in lists, tables, footnotes and Arabic text. Links of an earlier
// answer are not this one's, an anchor with no address is only words, a link shown twice is one
// source, and a link without words is named by its address.
TEST_F(AnswerReadingTest, KeepsEveryLinkTheAnswerShowsAndNoOther) {
    const QString answer = QStringLiteral(
        "<p>See <a href=\"https://example.org/guide\">the <em>build</em> guide</a> and <a>an anchor</a>.</p>"
        "<ul><li>Docs: <a href=\"https://docs.example.org/a?b=1#c\">reference</a></li>"
        "<li><a href=\"javascript:alert(1)\">run me</a></li></ul>"
        "<table><tr><th>Tool</th><th>Site</th></tr>"
        "<tr><td>cmake</td><td><a href=\"https://cmake.org/\">cmake.org</a></td></tr></table>"
        "<p>A claim<a href=\"#fn1\">1</a>.</p>"
        "<p>\u0627\u0642\u0631\u0623 <a href=\"https://ar.example.org/\u062F\u0644\u064A\u0644\">"
        "\u0627\u0644\u062F\u0644\u064A\u0644</a> \u0647\u0646\u0627.</p>"
        "<ol><li>Source: <a href=\"https://example.org/guide\">the build guide</a></li>"
        "<li><a href=\"https://paper.example.org/\"></a></li></ol>");
    const QList<AnswerLink> expected{
        {QStringLiteral("the build guide"), QStringLiteral("https://example.org/guide")},
        {QStringLiteral("reference"), QStringLiteral("https://docs.example.org/a?b=1#c")},
        {QStringLiteral("run me"), QStringLiteral("javascript:alert(1)")},
        {QStringLiteral("cmake.org"), QStringLiteral("https://cmake.org/")},
        {QStringLiteral("1"), QStringLiteral("#fn1")},
        {QStringLiteral("\u0627\u0644\u062F\u0644\u064A\u0644"),
         QStringLiteral("https://ar.example.org/\u062F\u0644\u064A\u0644")},
        {QStringLiteral("https://paper.example.org/"), QStringLiteral("https://paper.example.org/")},
    };
    for (const SimPageFlavour flavour : {SimPageFlavour::Chromium, SimPageFlavour::Firefox}) {
        SCOPED_TRACE(flavour == SimPageFlavour::Chromium ? "Chromium" : "Firefox");
        open(flavour == SimPageFlavour::Chromium ? QStringLiteral("/usr/lib/chromium/chromium")
                                                 : QStringLiteral("/usr/lib/firefox-esr/firefox-esr"),
             0);
        auto& log = *browser->conversation(0);
        addMarkup(log,
                  QStringLiteral("<div><p>Where?</p></div><div><p>Old <a href=\"https://old.example/\">"
                                 "link</a>.</p></div>"),
                  flavour);
        addMarkup(log, QStringLiteral("<div><p>Where?</p></div><div>") + answer + QStringLiteral("</div>"),
                  flavour);

        const QList<AnswerLink> links = linksOf(read(QStringLiteral("Where?")));

        ASSERT_EQ(links.size(), expected.size());
        for (qsizetype i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].text.toStdString(), expected[i].text.toStdString()) << i;
            EXPECT_EQ(links[i].address.toStdString(), expected[i].address.toStdString()) << i;
        }
    }
}

// An answer of 500 links keeps them all; a link whose words run to 10,000 characters keeps its
// address and the start of its words, never half a character.
TEST_F(AnswerReadingTest, ManyLinksAndAHugeLinkTextAreKept) {
    QString answer = QStringLiteral("<p><a href=\"https://long.example/\">") +
                     QString(kLinkTextCap - 2, u'w') + QStringLiteral("\U0001F600") +
                     QString(10000 - kLinkTextCap, u'w') + QStringLiteral("</a></p><ul>");
    for (int i = 0; i < 500; ++i)
        answer += QStringLiteral("<li><a href=\"https://example.org/%1\">Source %1</a></li>").arg(i);
    answer += QStringLiteral("</ul>");
    addMarkup(*browser->conversation(0),
              QStringLiteral("<div><p>Many?</p></div><div>") + answer + QStringLiteral("</div>"),
              SimPageFlavour::Chromium);

    const QList<AnswerLink> links = linksOf(read(QStringLiteral("Many?")));

    ASSERT_EQ(links.size(), 501);
    EXPECT_EQ(links[0].address, QStringLiteral("https://long.example/"));
    EXPECT_EQ(links[0].text, QString(kLinkTextCap - 2, u'w') + QChar(0x2026));
    EXPECT_EQ(links[500].text, QStringLiteral("Source 499"));
    EXPECT_EQ(links[500].address, QStringLiteral("https://example.org/499"));
}

TEST_F(AnswerReadingTest, AHugeAnswerIsCutAtTheCap) {
    say(true, kPrompt);
    say(false, QString(5 * 1024 * 1024, QChar(u'x')));  // 10 MB of text

    const EncodableMap reply = read();

    EXPECT_GT(textOf(reply).size(), kAnswerTextCap - 1000);
    EXPECT_LE(textOf(reply).size(), kAnswerTextCap);
    EXPECT_TRUE(detailOf(reply).contains(QStringLiteral("cut at"))) << detailOf(reply).toStdString();
}

// A paragraph of the page that counts how often its words are read.
class CountedText final : public SimElement {
public:
    using SimElement::SimElement;
    std::optional<QString> textContent() const override {
        ++reads;
        return SimElement::textContent();
    }
    mutable int reads = 0;
};

TEST_F(AnswerReadingTest, WhileThePageWritesOnlyItsAnswerIsReadAgain) {
    auto older = std::make_shared<CountedText>(desktop, browser->window(),
                                               SimElementProps{.type = ControlType::Text,
                                                               .roleName = QStringLiteral("paragraph"),
                                                               .text = QStringLiteral("An older note.")});
    browser->conversation(0)->appendChild(older);
    say(true, kPrompt);
    auto answer = say(false, QStringLiteral("First block."));
    browser->setAnswering(0, true);
    AnswerPlaces places;
    const auto readNow = [&] { return ReadProviderResponse(desktop.platform(), args(), &places); };

    // The first read finds the answer on the whole page.
    EXPECT_EQ(textOf(readNow()), QStringLiteral("First block."));
    EXPECT_GT(older->reads, 0);

    // The page writes on, in its message and in a message after it: read where it was found.
    older->reads = 0;
    addTextBlock(*answer, QStringLiteral("paragraph"), QStringLiteral("Second block."));
    say(false, QStringLiteral("A second message."));
    EncodableMap reply = readNow();
    EXPECT_TRUE(flag(reply, "responding"));
    EXPECT_EQ(textOf(reply), QStringLiteral("First block.\nSecond block.\nA second message."));
    EXPECT_EQ(older->reads, 0);

    // The page built its conversation anew: the turn read before is gone, the whole page is read.
    auto conversation = browser->conversation(0);
    while (conversation->children().back() != older)
        conversation->removeChild(conversation->children().back());
    say(true, kPrompt);
    say(false, QStringLiteral("Rebuilt answer."));
    EXPECT_EQ(textOf(readNow()), QStringLiteral("Rebuilt answer."));
    EXPECT_GT(older->reads, 0);

    // A quiet page is read whole, whatever was found before.
    older->reads = 0;
    browser->setAnswering(0, false);
    reply = readNow();
    EXPECT_FALSE(flag(reply, "responding"));
    EXPECT_EQ(textOf(reply), QStringLiteral("Rebuilt answer."));
    EXPECT_GT(older->reads, 0);
    EXPECT_EQ(places.size(), 1);
}

// While the page writes, a state look and a read of the text so far ask the browser for the same few
// elements however long the conversation before the turn is: a search of the page or a listing of
// every turn, made every second, costs the browser more with every turn.
TEST_F(AnswerReadingTest, WhileThePageWritesALookCostsTheSameHoweverLongTheConversation) {
    std::vector<quint64> visited;
    for (int earlier : {2, 40}) {
        SCOPED_TRACE(earlier);
        open(QStringLiteral("/usr/lib/chromium/chromium"), 0);
        for (int turn = 0; turn < earlier; ++turn) {
            say(true, QStringLiteral("Question %1").arg(turn));
            addTextBlock(*say(false, QStringLiteral("Answer %1.").arg(turn)), QStringLiteral("paragraph"),
                         QStringLiteral("More of it."));
        }
        say(true, kPrompt);
        auto answer = say(false, QStringLiteral("First block."));
        browser->setAnswering(0, true);
        AnswerPlaces places;
        const auto stateNow = [&] {
            return ReadResponseStateOfPage(desktop.platform(), args(), &places.answering());
        };
        const auto readNow = [&] { return ReadProviderResponse(desktop.platform(), args(), &places); };
        // The first look and read find the page, its control and the answer.
        EXPECT_TRUE(flag(stateNow(), "responding"));
        EXPECT_EQ(textOf(readNow()), QStringLiteral("First block."));

        addTextBlock(*answer, QStringLiteral("paragraph"), QStringLiteral("Second block."));
        const quint64 before = desktop.automation().elementsVisited();
        EXPECT_TRUE(flag(stateNow(), "responding"));
        EncodableMap reply = readNow();
        visited.push_back(desktop.automation().elementsVisited() - before);
        EXPECT_TRUE(flag(reply, "responding"));
        EXPECT_EQ(textOf(reply), QStringLiteral("First block.\nSecond block."));
        EXPECT_TRUE(flag(reply, "promptFound"));
        EXPECT_EQ(stringAt(reply, "address"), QStringLiteral("https://chatgpt.com/c/1"));

        // Done: no control, and the page read whole gives the same answer.
        browser->setAnswering(0, false);
        EXPECT_FALSE(flag(stateNow(), "responding"));
        reply = readNow();
        EXPECT_FALSE(flag(reply, "responding"));
        EXPECT_EQ(textOf(reply), QStringLiteral("First block.\nSecond block."));
    }
    EXPECT_EQ(visited.at(0), visited.at(1)) << "elements the browser went through for one look and one read";
}

}  // namespace

namespace {

// The page is looked at in the AI's own tab, found by its remembered window and position and
// checked by its address, whatever window is in front and whatever the conversation named its tab.
class OwnTabTest : public AnswerReadingTest {
public:
    // With `earlier` turns of a long conversation before the prompt's.
    void openRetitled(int staleAfterShowMs, int earlier = 0,
                      const QString& image = QStringLiteral("/usr/lib/chromium/chromium")) {
        SimBrowserLayout layout;
        layout.imagePath = image;
        layout.exposesEveryTab = image.contains(QStringLiteral("firefox"));
        layout.staleAfterShowMs = staleAfterShowMs;
        layout.tabs = {
            SimTabSpec{.title = QStringLiteral("Gemini"), .address = QStringLiteral("gemini.google.com/app")},
            SimTabSpec{.title = QStringLiteral("Trip to Rome plans"),
                       .address = QStringLiteral("chatgpt.com/c/9"),
                       .stopName = QStringLiteral("Stop streaming")}};
        layout.selectedTab = 1;
        browser = &desktop.addBrowser(layout);
        for (int turn = 0; turn < earlier; ++turn) {
            addTextBlock(*addTurn(*browser->conversation(1), true), QStringLiteral("paragraph"),
                         QStringLiteral("Question %1").arg(turn));
            addTextBlock(*addTurn(*browser->conversation(1), false), QStringLiteral("paragraph"),
                         QStringLiteral("Answer %1.").arg(turn));
        }
        addTextBlock(*addTurn(*browser->conversation(1), true), QStringLiteral("paragraph"), kPrompt);
        addTextBlock(*addTurn(*browser->conversation(1), false), QStringLiteral("paragraph"),
                     QStringLiteral("First words."));
        browser->selectTab(0);  // the user went to Gemini's tab; ChatGPT writes on, hidden
        addTextBlock(*addTurn(*browser->conversation(1), false), QStringLiteral("paragraph"),
                     QStringLiteral("More words."));
    }
    EncodableMap withTab(EncodableMap arguments) const {
        arguments[QStringLiteral("tabIndex")] = std::int64_t(1);
        return arguments;
    }
};

TEST_F(OwnTabTest, StateAndAnswerComeFromTheAisOwnTabNotTheWindowInFront) {
    SimBrowserLayout layout;
    layout.tabs = {SimTabSpec{.title = QStringLiteral("ChatGPT"),
                              .address = QStringLiteral("chatgpt.com/c/1"),
                              .stopName = QStringLiteral("Stop streaming")}};
    browser = &desktop.addBrowser(layout);
    say(true, kPrompt);
    say(false, QStringLiteral("Half an answer"));
    browser->setAnswering(0, true);
    userTakesTheDesktop();

    EncodableMap state = ReadResponseStateOfPage(desktop.platform(), args(), &looks);
    EXPECT_TRUE(flag(state, "observed")) << detailOf(state).toStdString();
    EXPECT_TRUE(flag(state, "responding")) << "ChatGPT's own name for its stop control";
    EXPECT_FALSE(detailOf(state).contains(QStringLiteral("foreground")));
    EncodableMap reply = read();
    EXPECT_TRUE(flag(reply, "responding"));
    EXPECT_EQ(textOf(reply), QStringLiteral("Half an answer"));

    browser->setAnswering(0, false);
    state = ReadResponseStateOfPage(desktop.platform(), args(), &looks);
    EXPECT_TRUE(flag(state, "observed"));
    EXPECT_FALSE(flag(state, "responding"));
    EXPECT_TRUE(desktop.input().records().isEmpty());
}

// While the page writes, a state look asks only the page and its stop control the last look found;
// what they say must still be the page's own: a tab the user left, or a control gone, is looked at
// afresh.
TEST_F(OwnTabTest, AStateLookWhileThePageWritesSeesTheTabLeftAndTheControlGone) {
    for (const char* image : {"/usr/lib/chromium/chromium", "/usr/lib/firefox-esr/firefox-esr"}) {
        SCOPED_TRACE(image);
        SimBrowserLayout layout;
        layout.imagePath = QString::fromLatin1(image);
        layout.exposesEveryTab = layout.imagePath.contains(QStringLiteral("firefox"));
        layout.tabs = {
            SimTabSpec{.title = QStringLiteral("ChatGPT"),
                       .address = QStringLiteral("chatgpt.com/c/1"),
                       .stopName = QStringLiteral("Stop streaming")},
            SimTabSpec{.title = QStringLiteral("Notes"), .address = QStringLiteral("notes.test/")}};
        browser = &desktop.addBrowser(layout);
        say(true, kPrompt);
        say(false, QStringLiteral("Half an answer"));
        browser->setAnswering(0, true);
        userTakesTheDesktop();
        for (int look = 0; look < 2; ++look)
            EXPECT_TRUE(flag(ReadResponseStateOfPage(desktop.platform(), args(), &looks), "responding"))
                << look;

        browser->selectTab(1);  // the user reads their notes; ChatGPT writes on
        EncodableMap state = ReadResponseStateOfPage(desktop.platform(), args(), &looks);
        EXPECT_TRUE(flag(state, "hidden")) << detailOf(state).toStdString();
        EXPECT_EQ(flag(state, "responding"), layout.exposesEveryTab) << "Firefox shows the hidden page";

        browser->selectTab(0);
        EXPECT_TRUE(flag(ReadResponseStateOfPage(desktop.platform(), args(), &looks), "responding"));
        browser->setAnswering(0, false);
        state = ReadResponseStateOfPage(desktop.platform(), args(), &looks);
        EXPECT_TRUE(flag(state, "observed"));
        EXPECT_FALSE(flag(state, "responding")) << detailOf(state).toStdString();
    }
}

TEST_F(OwnTabTest, ChromiumFindsAHiddenRetitledTabByItsPlaceAndAddressAndConfirmsItsRead) {
    struct Case {
        const char* name;
        bool userInBrowser;
        int staleAfterShowMs;
        bool readNow = false;  // the user asked for the read there and then
    };
    for (const Case& c : {Case{"user elsewhere", false, 0}, Case{"first read stale", false, 200},
                          Case{"user works in the browser window", true, 0},
                          Case{"user in the window asks for the read", true, 0, true}}) {
        SCOPED_TRACE(c.name);
        openRetitled(c.staleAfterShowMs);
        if (c.userInBrowser)
            desktop.activate(browser->window(), {.raise = true, .setActive = true, .setFocus = true});
        else
            userTakesTheDesktop();

        const EncodableMap state = ReadResponseStateOfPage(desktop.platform(), withTab(args()), &looks);
        EXPECT_FALSE(flag(state, "observed")) << "a state look never shows a tab";
        EXPECT_TRUE(flag(state, "hidden"));
        EXPECT_TRUE(flag(state, "later"));
        EncodableMap arguments = withTab(args());
        if (c.readNow)
            arguments[QStringLiteral("showNow")] = true;
        const EncodableMap reply = ReadProviderResponse(desktop.platform(), arguments);
        EXPECT_TRUE(flag(reply, "hidden"));
        EXPECT_EQ(browser->selectedTab(), 0) << "the user's tab is back";
        if (c.userInBrowser && !c.readNow) {
            EXPECT_FALSE(flag(reply, "observed"));
            EXPECT_TRUE(flag(reply, "later"));
            EXPECT_TRUE(browser->tabItemControl(1)->selectRequests.isEmpty());
            continue;
        }
        EXPECT_TRUE(flag(reply, "observed")) << detailOf(reply).toStdString();
        EXPECT_EQ(textOf(reply), QStringLiteral("First words.\nMore words."));
        EXPECT_EQ(browser->tabItemControl(1)->selectRequests.size(), 1);
    }
}

// Several AIs as tabs of one window behind VexaAI: Chromium's hidden tab is shown for each read while
// it writes, Firefox's page is read where it is. Such a read asks the window's address bar, its tabs,
// the AI's page and its stop control through what the reads before found, and the answer where it
// is: the browser goes through as many elements however long the conversation, and each read is
// exact; once the page is quiet it is read whole. A tab opened and shown since makes the tabs be
// found again.
TEST_F(OwnTabTest, AHiddenTabReadWhileItWritesCostsTheSameHoweverLongTheConversation) {
    for (const char* image : {"/usr/lib/chromium/chromium", "/usr/lib/firefox-esr/firefox-esr"}) {
        std::vector<quint64> visited;
        for (int earlier : {2, 40}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 earlier turns")
                             .arg(QString::fromLatin1(image))
                             .arg(earlier)
                             .toStdString());
            openRetitled(0, earlier, QString::fromLatin1(image));
            const std::shared_ptr<SimElement> answer = browser->conversation(1)->children().back();
            browser->setAnswering(1, true);
            userTakesTheDesktop();
            AnswerPlaces places;
            const auto readNow = [&] {
                return ReadProviderResponse(desktop.platform(), withTab(args()), &places);
            };
            EncodableMap reply = readNow();
            EXPECT_TRUE(flag(reply, "responding")) << detailOf(reply).toStdString();
            EXPECT_EQ(textOf(reply), QStringLiteral("First words.\nMore words."));

            addTextBlock(*answer, QStringLiteral("paragraph"), QStringLiteral("Then these."));
            const quint64 before = desktop.automation().elementsVisited();
            reply = readNow();
            visited.push_back(desktop.automation().elementsVisited() - before);
            EXPECT_TRUE(flag(reply, "hidden"));
            EXPECT_TRUE(flag(reply, "responding")) << detailOf(reply).toStdString();
            EXPECT_EQ(textOf(reply), QStringLiteral("First words.\nMore words.\nThen these."));
            EXPECT_EQ(stringAt(reply, "address"), QStringLiteral("https://chatgpt.com/c/9"));
            EXPECT_EQ(browser->selectedTab(), 0) << "the user's tab is back";

            // The user opens a tab of their own and shows it: the AI's tab is still found, and put back.
            const int notes = browser->openTab(
                SimTabSpec{.title = QStringLiteral("Notes"), .address = QStringLiteral("notes.test/")});
            addTextBlock(*answer, QStringLiteral("paragraph"), QStringLiteral("Last words."));
            reply = readNow();
            EXPECT_TRUE(flag(reply, "observed")) << detailOf(reply).toStdString();
            EXPECT_EQ(textOf(reply), QStringLiteral("First words.\nMore words.\nThen these.\nLast words."));
            EXPECT_EQ(browser->selectedTab(), notes);

            // Done: no control; the page read whole gives the same answer.
            browser->setAnswering(1, false);
            reply = readNow();
            EXPECT_FALSE(flag(reply, "responding")) << detailOf(reply).toStdString();
            EXPECT_EQ(textOf(reply), QStringLiteral("First words.\nMore words.\nThen these.\nLast words."));
        }
        EXPECT_EQ(visited.at(0), visited.at(1))
            << image << ": elements the browser went through for one read";
    }
}

// A hidden tab in the window the user works in is waited for only while the window may still hold
// it: with no tab there that could be the AI's (closed meanwhile), the look says the page left it.
TEST_F(OwnTabTest, AHiddenTabClosedInTheWindowInFrontIsNotWaitedFor) {
    SimBrowserLayout layout;
    layout.tabs = {
        SimTabSpec{.title = QStringLiteral("Gemini"), .address = QStringLiteral("gemini.google.com/app")},
        SimTabSpec{.title = QStringLiteral("Notes"), .address = QStringLiteral("notes.test/")}};
    browser = &desktop.addBrowser(layout);
    desktop.activate(browser->window(), {.raise = true, .setActive = true, .setFocus = true});
    EncodableMap arguments = args();
    arguments[QStringLiteral("tabIndex")] = std::int64_t(2);  // where ChatGPT's tab was
    const EncodableMap reply = ReadProviderResponse(desktop.platform(), arguments);
    EXPECT_FALSE(flag(reply, "observed"));
    EXPECT_FALSE(flag(reply, "later")) << detailOf(reply).toStdString();
    EXPECT_EQ(reply.at(QStringLiteral("sign")), EncodableValue(QStringLiteral("offHost")));
    EXPECT_EQ(browser->selectedTab(), 0);
}

}  // namespace
