// What a simulated chat page shows besides an answer, named by the provider catalogue's signs for
// the AI through the one page reader: each sign, and the pages that only look like one.
#include "app/providers/ai_page_signs.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_desktop.h"
#include "runner/browser/answer_reading.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vexa::runner;
using vexa::engine::EncodableList;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;
using vexa::platform::ManualClock;
using vexa::platform::sim::addTextBlock;
using vexa::platform::sim::addTurn;
using vexa::platform::sim::SimBrowser;
using vexa::platform::sim::SimBrowserLayout;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
using vexa::platform::sim::SimTabSpec;

namespace {

const QString kPrompt = QStringLiteral("Plan a three-day trip to Rome");

QString stringAt(const EncodableMap& reply, const char* key) {
    const auto found = reply.find(QString::fromUtf8(key));
    const QString* text = found == reply.end() ? nullptr : found->second.asString();
    return text ? *text : QString();
}

EncodableList listOf(const QStringList& texts) {
    EncodableList list;
    for (const QString& text : texts)
        list.emplace_back(text);
    return list;
}

class PageOutcomeTest : public ::testing::Test {
public:
    ManualClock clock;
    SimDesktop desktop{clock};
    SimBrowser* browser = nullptr;
    vexa::app::AiProvider provider = vexa::app::AiProvider::builtInProviders().first();  // ChatGPT

    // ChatGPT's tab beside Claude's; `signInButton`: the tab shows a page without the chat.
    void open(const QString& title = QStringLiteral("ChatGPT"), const QString& signInButton = {},
              const QString& address = QStringLiteral("chatgpt.com/c/1")) {
        SimBrowserLayout layout;
        layout.tabs = {
            SimTabSpec{.title = title, .address = address, .signInButton = signInButton},
            SimTabSpec{.title = QStringLiteral("Claude"), .address = QStringLiteral("claude.ai/new")}};
        browser = &desktop.addBrowser(layout);
    }
    std::shared_ptr<SimElement> say(bool fromUser, const QString& text) {
        auto message = addTurn(*browser->conversation(0), fromUser);
        addTextBlock(*message, QStringLiteral("paragraph"), text);
        return message;
    }
    // One message of the AI in several paragraphs.
    std::shared_ptr<SimElement> sayInParagraphs(const QStringList& paragraphs) {
        auto message = addTurn(*browser->conversation(0), false);
        for (const QString& text : paragraphs)
            addTextBlock(*message, QStringLiteral("paragraph"), text);
        return message;
    }
    // A banner between the conversation and the composer, as chat pages show one.
    void banner(const QString& text) {
        const auto composer = browser->promptBox(0)->parent();
        addTextBlock(*browser->document(0), QStringLiteral("alert"), text);
        browser->document(0)->removeChild(composer);
        browser->document(0)->appendChild(composer);
    }
    // Messages the send found on the page before the submit.
    QStringList standing;
    EncodableMap read() {
        const vexa::app::AiPageSigns& signs = vexa::app::pageSignsFor(provider);
        const EncodableMap args{{QStringLiteral("name"), provider.name},
                                {QStringLiteral("patterns"), listOf(provider.titlePatterns)},
                                {QStringLiteral("domain"), provider.host()},
                                {QStringLiteral("expectedWindowHandle"), std::int64_t(browser->window())},
                                {QStringLiteral("answeringNames"), listOf(signs.answering)},
                                {QStringLiteral("signInNames"), listOf(signs.signIn)},
                                {QStringLiteral("verificationTexts"), listOf(signs.verification)},
                                {QStringLiteral("usageLimitTexts"), listOf(signs.usageLimit)},
                                {QStringLiteral("siteErrorTexts"), listOf(signs.siteError)},
                                {QStringLiteral("standingNotices"), listOf(standing)},
                                {QStringLiteral("prompt"), kPrompt}};
        return ReadProviderResponse(desktop.platform(), args);
    }
};

struct Case {
    const char* what;
    std::function<void(PageOutcomeTest&)> given;
    QString sign;       // as the reply names it; empty: none
    QString signText;   // the page's words, quoted; for an answer, the answer read
    QString opening{};  // a message of its own that opens the answer read, the answer after it
};

TEST_F(PageOutcomeTest, EachSignIsNamedAndPagesThatOnlyLookLikeOneAreNot) {
    const QString german =
        QString::fromUtf8("Sie haben das Limit für GPT-4o erreicht. Versuchen Sie es nach 17:00 Uhr erneut.");
    const QString quoting = QStringLiteral(
        "When the page says \u201CYou\u2019ve reached our limit of messages per hour\u201D, wait an hour: "
        "the limit resets by itself, and nothing you typed is lost.");
    const QList<Case> cases{
        {"an answer",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.say(false, QStringLiteral("Day 1: the Forum."));
         },
         {},
         QStringLiteral("Day 1: the Forum.")},
        {"a sign-in page where the chat was",
         [](PageOutcomeTest& t) { t.open(QStringLiteral("Welcome back"), QStringLiteral("Log in")); },
         QStringLiteral("signIn"), QStringLiteral("Log in")},
        {"a German sign-in page",
         [](PageOutcomeTest& t) { t.open(QStringLiteral("Willkommen"), QStringLiteral("Anmelden")); },
         QStringLiteral("signIn"), QStringLiteral("Anmelden")},
        {"a human check",
         [](PageOutcomeTest& t) {
             t.open(QStringLiteral("Just a moment..."), QStringLiteral("Verify you are human"));
         },
         QStringLiteral("verification"), QStringLiteral("Just a moment...")},
        {"the usage limit in place of the answer",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.say(false, QStringLiteral(
                              "You\u2019ve reached our limit of messages per hour. Please try again later."));
         },
         QStringLiteral("usageLimit"),
         QStringLiteral("You\u2019ve reached our limit of messages per hour. Please try again later.")},
        {"a German limit message",
         [german](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.say(false, german);
         },
         QStringLiteral("usageLimit"), german},
        {"a site error after the prompt, as a banner above the composer",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             // Above the composer, as chat pages show it: the composer moves after it.
             const auto composer = t.browser->promptBox(0)->parent();
             addTextBlock(*t.browser->document(0), QStringLiteral("alert"),
                          QStringLiteral("Something went wrong. If this issue persists please contact us."));
             t.browser->document(0)->removeChild(composer);
             t.browser->document(0)->appendChild(composer);
         },
         QStringLiteral("siteError"),
         QStringLiteral("Something went wrong. If this issue persists please contact us.")},
        {"an old error banner before the prompt, then an answer",
         [](PageOutcomeTest& t) {
             t.say(true, QStringLiteral("Earlier question"));
             t.say(false, QStringLiteral("Something went wrong."));
             t.say(true, kPrompt);
             t.say(false, QStringLiteral("Day 1: the Forum."));
         },
         {},
         QStringLiteral("Day 1: the Forum.")},
        {"an old error banner before the prompt, no answer yet",
         [](PageOutcomeTest& t) {
             t.say(true, QStringLiteral("Earlier question"));
             t.say(false, QStringLiteral("Something went wrong."));
             t.say(true, kPrompt);
         },
         {},
         {}},
        {"an answer quoting a limit message",
         [quoting](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.say(false, quoting);
         },
         {},
         quoting},
        {"an answer that mentions signing in and human checks",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.say(false,
                   QStringLiteral("Log in to the museum site; if it asks you to verify you are human, do."));
         },
         {},
         QStringLiteral("Log in to the museum site; if it asks you to verify you are human, do.")},
        {"a page on the host with neither the turn nor the composer",
         [](PageOutcomeTest& t) {
             auto box = t.browser->promptBox(0);
             t.browser->document(0)->removeChild(box->parent());
         },
         QStringLiteral("noComposer"),
         {}},
        {"the tab left the AI's host",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.browser->addressBar()->storedValue = QStringLiteral("accounts.example/login");
         },
         QStringLiteral("offHost"),
         {}},
        {"a limit message of two paragraphs",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.sayInParagraphs({QStringLiteral("You\u2019ve hit the message limit for GPT-4o."),
                                QStringLiteral("Upgrade to Plus, or try again after 5:00 PM.")});
         },
         QStringLiteral("usageLimit"),
         QStringLiteral(
             "You\u2019ve hit the message limit for GPT-4o. Upgrade to Plus, or try again after 5:00 PM.")},
        {"a Spanish limit message of three paragraphs",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.sayInParagraphs({QString::fromUtf8("Has alcanzado el límite de mensajes."),
                                QString::fromUtf8("Podrás volver a escribir a las 17:00."),
                                QString::fromUtf8("Mejora tu plan para seguir ahora.")});
         },
         QStringLiteral("usageLimit"),
         QString::fromUtf8("Has alcanzado el límite de mensajes. Podrás volver a escribir a las 17:00. "
                           "Mejora tu plan para seguir ahora.")},
        {"a German error message of two paragraphs",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.sayInParagraphs({QStringLiteral("Etwas ist schiefgelaufen."),
                                QStringLiteral("Bitte laden Sie die Seite neu.")});
         },
         QStringLiteral("siteError"),
         QStringLiteral("Etwas ist schiefgelaufen. Bitte laden Sie die Seite neu.")},
        {"an answer that quotes a notice of two paragraphs inside it",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             auto message = addTurn(*t.browser->conversation(0), false);
             addTextBlock(*message, QStringLiteral("paragraph"), QStringLiteral("The page told me:"));
             auto quote = vexa::platform::sim::addContainer(*message, QStringLiteral("block quote"));
             addTextBlock(*quote, QStringLiteral("paragraph"),
                          QStringLiteral("You\u2019ve hit your message limit."));
             addTextBlock(*quote, QStringLiteral("paragraph"), QStringLiteral("Try again later."));
             addTextBlock(*message, QStringLiteral("paragraph"), QStringLiteral("Wait an hour."));
         },
         {},
         QStringLiteral(
             "The page told me:\nYou\u2019ve hit your message limit.\nTry again later.\nWait an hour.")},
        {"a long answer that opens with words like a notice",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.sayInParagraphs({QStringLiteral("Usage limit aside, Rome is easy in three days."),
                                QStringLiteral("Day 1: the Forum. ").repeated(30)});
         },
         {},
         QStringLiteral("Usage limit aside, Rome is easy in three days.\n") +
             QStringLiteral("Day 1: the Forum. ").repeated(30).trimmed()},
        {"a limit message while the page still writes",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.say(false, QStringLiteral("You\u2019ve reached your usage limit."));
             t.browser->setAnswering(0, true);
         },
         {},
         QStringLiteral("You\u2019ve reached your usage limit.")},
        {"a limit message, then the answer anyway",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.say(false, QStringLiteral("You\u2019ve reached your usage limit."));
             auto answer = addTurn(*t.browser->conversation(0), false);
             addTextBlock(*answer, QStringLiteral("paragraph"), QStringLiteral("Day 1: the Forum."));
             vexa::platform::sim::addList(*answer, {QStringLiteral("Colosseum"), QStringLiteral("Pantheon")});
         },
         {},
         QStringLiteral("You\u2019ve reached your usage limit.\nDay 1: the Forum.\nColosseum\nPantheon"),
         QStringLiteral("You\u2019ve reached your usage limit.")},
        // Chromium leaves a message's plain wrapper out: the paragraphs stand side by side.
        {"a limit message, then the answer anyway, with no element around either",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             auto& conversation = *t.browser->conversation(0);
             addTextBlock(conversation, QStringLiteral("paragraph"),
                          QStringLiteral("You\u2019ve reached your usage limit."));
             addTextBlock(conversation, QStringLiteral("paragraph"), QStringLiteral("Day 1: the Forum."));
             vexa::platform::sim::addList(conversation,
                                          {QStringLiteral("Colosseum"), QStringLiteral("Pantheon")});
         },
         {},
         QStringLiteral("You\u2019ve reached your usage limit.\nDay 1: the Forum.\nColosseum\nPantheon"),
         QStringLiteral("You\u2019ve reached your usage limit.")},
        {"a banner that stood before the send, no answer yet",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.banner(QStringLiteral("Something went wrong. Reload the page."));
             t.standing = {QStringLiteral("Something went wrong. Reload the page.")};
         },
         {},
         {}},
        {"a banner that stood before the send, then an answer",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.say(false, QStringLiteral("Day 1: the Forum."));
             t.banner(QStringLiteral("Something went wrong. Reload the page."));
             t.standing = {QStringLiteral("Something went wrong. Reload the page.")};
         },
         {},
         QStringLiteral("Day 1: the Forum.")},
        {"this turn's banner beside one that stood before",
         [](PageOutcomeTest& t) {
             t.say(true, kPrompt);
             t.banner(QStringLiteral("Something went wrong. Reload the page."));
             t.banner(QStringLiteral("You\u2019ve reached your usage limit."));
             t.standing = {QStringLiteral("Something went wrong. Reload the page.")};
         },
         QStringLiteral("usageLimit"), QStringLiteral("You\u2019ve reached your usage limit.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        standing.clear();
        c.given(*this);
        const EncodableMap reply = read();
        EXPECT_EQ(stringAt(reply, "sign"), c.sign) << stringAt(reply, "detail").toStdString();
        EXPECT_EQ(stringAt(reply, "openingNotice"), c.opening);
        if (c.sign.isEmpty()) {
            EXPECT_EQ(stringAt(reply, "text"), c.signText);
            // The conversation the answer is in, kept with it.
            EXPECT_TRUE(stringAt(reply, "address").endsWith(QStringLiteral("chatgpt.com/c/1")))
                << stringAt(reply, "address").toStdString();
        } else if (!c.signText.isEmpty()) {
            EXPECT_EQ(stringAt(reply, "signText"), c.signText);
        }
    }
}

// An AI the user added gets the generic signs: its sign-in page and a limit message in its own
// page are named all the same.
TEST_F(PageOutcomeTest, AnAiTheUserAddedGetsTheGenericSigns) {
    provider = vexa::app::AiProvider{.name = QStringLiteral("MyChat"),
                                     .url = QStringLiteral("https://mychat.example/"),
                                     .titlePatterns = {QStringLiteral("MyChat")}};
    open(QStringLiteral("MyChat"), {}, QStringLiteral("mychat.example/c/4"));
    say(true, kPrompt);
    say(false, QStringLiteral("Nutzungslimit erreicht. Bitte warten."));
    EXPECT_EQ(stringAt(read(), "sign"), QStringLiteral("usageLimit"));

    open(QStringLiteral("MyChat"), QStringLiteral("Sign in"), QStringLiteral("mychat.example/login"));
    EXPECT_EQ(stringAt(read(), "sign"), QStringLiteral("signIn"));
}

}  // namespace
