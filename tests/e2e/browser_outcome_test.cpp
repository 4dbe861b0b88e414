// A failure shown after the prompt, named from a real browser's page: a runner process delivers
// the prompt to a provider-shaped page (tests/support/chat_page_server with fail=), which then
// shows a usage limit, an error, a sign-in page or a human check instead of its answer; the read
// names it with the provider catalogue's signs for the AI.
#include "app/providers/ai_page_signs.h"
#include "tests/e2e/browser_channel_driver.h"
#include "tests/e2e/browser_delivery_support.h"

#include <gtest/gtest.h>

namespace vexa::runner {
namespace {

using platform::WindowId;
using test::Json;
using test::StepLog;
using test::TestBrowser;

const QString kPrompt = QStringLiteral("Plan the build in two steps");

struct OutcomeCase {
    std::string label;
    TestBrowser browser;
    test::ChatPageServer::Query query;  // what the page does after the submit
    QString sign;                       // as the read names it at last; empty: an answer
    QString words;                      // the sign's quoted words, or the answer read
    QString firstSign{};                // a sign seen before that (a human check that passes)
    bool https = false;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.label; }

QJsonArray listOf(const QStringList& texts) {
    QJsonArray list;
    for (const QString& text : texts)
        list.append(text);
    return list;
}

using BrowserOutcomeTest = test::ProviderBrowserTest<OutcomeCase>;

TEST_P(BrowserOutcomeTest, NamesWhatThePageShowedAfterThePrompt) {
    const OutcomeCase& c = GetParam();
    const QString label = QStringLiteral("outcome-%1").arg(QString::fromStdString(c.label));
    test::ChatPageServer::Query query = c.query;
    query.append({QStringLiteral("page"), label});
    QUrl url(real.server.chatUrl(QStringLiteral("claude"), query));
    url.setHost(QStringLiteral("claude.ai"));
    QString problem;
    const WindowId window = browsers.openWindow({url.toString(QUrl::FullyEncoded)}, QStringLiteral("Claude"),
                                                QStringLiteral("Write your prompt to Claude"), problem);
    ASSERT_NE(window, 0u) << problem.toStdString();
    test::BrowserChannelDriver runner;
    ASSERT_TRUE(runner.start(real.a11y.environment())) << runner.error().toStdString();
    ASSERT_TRUE(real.bringToFront(window));

    const app::AiProvider claude = app::AiProvider::builtInProviders().at(2);
    const app::AiPageSigns& signs = app::pageSignsFor(claude);
    // As the application sends: the site's signs go with the send and with every read.
    QJsonObject args{{QStringLiteral("name"), QStringLiteral("Claude")},
                     {QStringLiteral("domain"), QStringLiteral("claude.ai")},
                     {QStringLiteral("patterns"), QJsonArray{QStringLiteral("Claude")}},
                     {QStringLiteral("expectedWindowHandle"), qint64(window)},
                     {QStringLiteral("answeringNames"), listOf(signs.answering)},
                     {QStringLiteral("signInNames"), listOf(signs.signIn)},
                     {QStringLiteral("verificationTexts"), listOf(signs.verification)},
                     {QStringLiteral("usageLimitTexts"), listOf(signs.usageLimit)},
                     {QStringLiteral("siteErrorTexts"), listOf(signs.siteError)}};
    ASSERT_TRUE(runner.setClipboard(kPrompt));
    const QJsonObject delivered = runner.call(QStringLiteral("pasteAndSubmit"), args);
    // A page that turns into another one at the submit leaves the send unverified; it was submitted.
    if (c.sign != u"signIn" && c.firstSign.isEmpty()) {
        ASSERT_TRUE(delivered.value(QStringLiteral("success")).toBool()) << StepLog(delivered).toStdString();
    }
    ASSERT_TRUE(test::waitUntil([&] { return real.server.count(QStringLiteral("submission"), label) >= 1; }))
        << StepLog(delivered).toStdString();

    args.insert(QStringLiteral("prompt"), kPrompt);
    // The banners the send found on the page before its submit are not this turn's.
    args.insert(QStringLiteral("standingNotices"), delivered.value(QStringLiteral("standingNotices")));
    QJsonObject reply;
    QStringList seen;
    const auto named = [&] {
        const QString sign = reply.value(QStringLiteral("sign")).toString();
        const QString text = reply.value(QStringLiteral("text")).toString();
        if (!c.sign.isEmpty())
            return sign == c.sign;
        return sign.isEmpty() && !reply.value(QStringLiteral("responding")).toBool() && !text.isEmpty() &&
               (c.words.isEmpty() || text == c.words);
    };
    const bool ended = test::waitUntil(
        [&] {
            reply = runner.call(QStringLiteral("readProviderResponse"), args);
            if (!reply.value(QStringLiteral("sign")).toString().isEmpty())
                seen.append(reply.value(QStringLiteral("sign")).toString());
            else if (!reply.value(QStringLiteral("text")).toString().isEmpty())
                seen.append(QStringLiteral("answer"));
            return reply.value(QStringLiteral("observed")).toBool() && named();
        },
        40000, 200);
    ASSERT_TRUE(ended) << Json(reply) << "\nseen: " << seen.join(u',').toStdString();
    if (!c.sign.isEmpty()) {
        EXPECT_EQ(reply.value(QStringLiteral("signText")).toString().toStdString(), c.words.toStdString());
    }
    if (!c.firstSign.isEmpty()) {
        EXPECT_EQ(seen.value(0).toStdString(), c.firstSign.toStdString()) << seen.join(u',').toStdString();
    }
    for (const QString& one : seen) {
        EXPECT_TRUE(one == c.sign || one == c.firstSign || (c.sign.isEmpty() && one == u"answer"))
            << "never named otherwise: " << seen.join(u',').toStdString();
    }
}

const QStringList kTwoParagraphLimit{QStringLiteral("You\u2019ve hit your message limit."),
                                     QStringLiteral("Upgrade your plan, or try again after 5:00 PM.")};
const QStringList kSpanishLimit{QString::fromUtf8("Has alcanzado el límite de mensajes."),
                                QString::fromUtf8("Podrás volver a escribir a las 17:00."),
                                QString::fromUtf8("Mejora tu plan para seguir ahora.")};
const QString kGermanLimit =
    QStringLiteral("Sie haben das Nachrichtenlimit erreicht. Versuchen Sie es um 17 Uhr erneut.");

std::vector<OutcomeCase> Cases() {
    std::vector<OutcomeCase> cases;
    for (const auto& [name, browser] :
         {std::pair{"Chromium", TestBrowser::Chromium}, std::pair{"FirefoxEsr", TestBrowser::FirefoxEsr}}) {
        const auto add = [&cases, name = std::string(name), browser = browser](
                             const char* what, test::ChatPageServer::Query query, const QString& sign,
                             const QString& words, const QString& firstSign = {}) {
            cases.push_back(
                OutcomeCase{std::string(what) + name, browser, std::move(query), sign, words, firstSign});
        };
        add("GermanLimit",
            {{QStringLiteral("fail"), QStringLiteral("limit")}, {QStringLiteral("failtext"), kGermanLimit}},
            QStringLiteral("usageLimit"), kGermanLimit);
        add("SiteError", {{QStringLiteral("fail"), QStringLiteral("error")}}, QStringLiteral("siteError"),
            QStringLiteral("Something went wrong. If this issue persists please contact us through our help "
                           "center."));
        add("SignIn", {{QStringLiteral("fail"), QStringLiteral("signin")}}, QStringLiteral("signIn"),
            QStringLiteral("Log in"));
        add("CheckThatPasses",
            {{QStringLiteral("fail"), QStringLiteral("check")},
             {QStringLiteral("check"), QStringLiteral("15000")}},
            {}, QStringLiteral("Here is the plan."), QStringLiteral("verification"));
        add("OldBannerThenAnswer",
            {{QStringLiteral("banner"), QStringLiteral("Something went wrong.")},
             {QStringLiteral("answer"), QStringLiteral("1500")}},
            {}, {});
        add("TwoParagraphLimit",
            {{QStringLiteral("fail"), QStringLiteral("limit")},
             {QStringLiteral("failtext"), kTwoParagraphLimit.join(u'\n')}},
            QStringLiteral("usageLimit"), kTwoParagraphLimit.join(u' '));
        add("SpanishLimit",
            {{QStringLiteral("fail"), QStringLiteral("limit")},
             {QStringLiteral("failtext"), kSpanishLimit.join(u'\n')}},
            QStringLiteral("usageLimit"), kSpanishLimit.join(u' '));
        add("AnswerQuotingALimit",
            {{QStringLiteral("answer"), QStringLiteral("1500")},
             {QStringLiteral("blocks"), QStringLiteral("quote")}},
            {},
            QStringLiteral(
                "When the page shows this:\nYou\u2019ve hit your message limit.\nTry again after 5:00 "
                "PM.\nwait until then, or start a new chat on another plan."));
        // The limit is named while it stands alone, then the answer below it is an answer, never
        // named otherwise.
        add("LimitThenAnswerAnyway",
            {{QStringLiteral("fail"), QStringLiteral("limitanswer")},
             {QStringLiteral("failtext"), QStringLiteral("You are out of free messages until 5 PM.")},
             {QStringLiteral("check"), QStringLiteral("15000")},
             {QStringLiteral("answer"), QStringLiteral("1500")}},
            {}, {}, QStringLiteral("usageLimit"));
        add("BannerAtComposerThenAnswer",
            {{QStringLiteral("banner"), QStringLiteral("Something went wrong. Reload the page.")},
             {QStringLiteral("bannerat"), QStringLiteral("composer")},
             {QStringLiteral("answer"), QStringLiteral("1500")}},
            {}, {});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserOutcomeTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.label; });

}  // namespace
}  // namespace vexa::runner
