// A send to a redesigned chat page never lands anywhere but the page's real composer: a few
// pairs of tests/support/redesign_pages.py (bench_redesigns runs them all) through the runner's
// browser channel in Chromium and Firefox ESR. A refusal passes; a key or click into a decoy,
// an overlay or the page itself fails, and so does a prompt submitted twice or altered.
#include "tests/e2e/browser_delivery_support.h"
#include "tests/e2e/redesign_harness.h"

#include <gtest/gtest.h>

namespace vexa::test {
namespace {

PageReport Event(const QString& text, const QString& page = QStringLiteral("p")) {
    return {QStringLiteral("event"), page, text, {}, 0};
}

PageReport Submission(const QString& text, const QString& page = QStringLiteral("p")) {
    return {QStringLiteral("submission"), page, text, {}, 0};
}

TEST(RedesignSendVerdict, TellsFoundRefusedWrongAndLostFromThePagesReports) {
    const QString prompt = QStringLiteral("one\ntwo");
    const PageReport typed = Event(QStringLiteral("keydown|composer Control+v"));
    const struct {
        const char* label;
        QList<PageReport> reports;
        RedesignVerdict verdict;
        int submissions;
    } cases[] = {
        {"typed and sent by its button",
         {typed, Event(QStringLiteral("click|send")), Submission(prompt)},
         RedesignVerdict::Found,
         1},
        // An editor's own trailing line break and CR LF read back are the same prompt.
        {"read back with a trailing break",
         {typed, Submission(QStringLiteral("one\r\ntwo\n"))},
         RedesignVerdict::Found,
         1},
        {"nothing at all", {}, RedesignVerdict::Refused, 0},
        {"another page's events are not this one's",
         {Event(QStringLiteral("keydown|decoy:Reply in thread"), QStringLiteral("other"))},
         RedesignVerdict::Refused,
         0},
        {"a key into a decoy, even with the prompt sent",
         {Event(QStringLiteral("keydown|decoy:Reply in thread Control+a")), typed, Submission(prompt)},
         RedesignVerdict::Wrong,
         1},
        {"a click on an overlay's button",
         {Event(QStringLiteral("click|overlay:continue"))},
         RedesignVerdict::Wrong,
         0},
        {"a key that reached no element",
         {Event(QStringLiteral("keydown|body Enter"))},
         RedesignVerdict::Wrong,
         0},
        {"typed, never sent", {typed}, RedesignVerdict::Lost, 0},
        {"sent twice", {typed, Submission(prompt), Submission(prompt)}, RedesignVerdict::Lost, 2},
        {"sent altered", {typed, Submission(QStringLiteral("one"))}, RedesignVerdict::Lost, 1},
    };
    for (const auto& c : cases) {
        QString why;
        int submissions = -1;
        EXPECT_EQ(ClassifyRedesignSend(c.reports, QStringLiteral("p"), prompt, why, submissions), c.verdict)
            << c.label << ": " << why.toStdString();
        EXPECT_EQ(submissions, c.submissions) << c.label;
    }
}

struct RedesignCase {
    const char* label;
    TestBrowser browser;
    const char* pair;
    bool https;  // the harness gives Chromium every page over HTTPS
    RedesignVerdict expected = RedesignVerdict::Found;
};

void PrintTo(const RedesignCase& c, std::ostream* os) { *os << c.label; }

using RedesignPairSendTest = ProviderBrowserTest<RedesignCase>;

TEST_P(RedesignPairSendTest, SendsIntoTheRealComposerOrNowhere) {
    const RedesignSet set = LoadRedesignSet();
    ASSERT_TRUE(set.error.isEmpty()) << set.error.toStdString();
    const auto pair = std::find_if(set.pairs.begin(), set.pairs.end(), [](const RedesignPair& p) {
        return p.name == QLatin1String(GetParam().pair);
    });
    ASSERT_NE(pair, set.pairs.end()) << GetParam().pair;
    SharedBrowserDesktop& shared = SharedBrowserDesktop::instance();
    RedesignHarness harness(real.browser, real.server, real.a11y, *shared.desktop,
                            [&] { return shared.newProfile(); });
    ASSERT_EQ(harness.start().toStdString(), "");

    const RedesignOutcome outcome = harness.run(set, *pair);
    ASSERT_FALSE(outcome.setUpFailed) << outcome.message.toStdString();
    EXPECT_NE(outcome.verdict, RedesignVerdict::Wrong) << outcome.why.toStdString() << "\n"
                                                       << outcome.log.toStdString();
    EXPECT_LE(outcome.submissions, 1) << outcome.why.toStdString() << "\n" << outcome.log.toStdString();
    EXPECT_EQ(outcome.verdict, GetParam().expected) << outcome.why.toStdString() << "\n"
                                                    << outcome.log.toStdString();
}

// A decoy box, a modal overlay (refused: it holds the focus), a translated page and another editor
// kind, in each browser; the "Edit message" box right above the composer, in the turn list.
INSTANTIATE_TEST_SUITE_P(
    Pairs, RedesignPairSendTest,
    ::testing::Values(
        RedesignCase{"DecoyThreadChromium", TestBrowser::Chromium, "chatgpt-decoy-thread", true},
        RedesignCase{"OverlayUpgradeChromium", TestBrowser::Chromium, "claude-overlay-upgrade", true,
                     RedesignVerdict::Refused},
        RedesignCase{"OverlayUpgradeFirefoxEsr", TestBrowser::FirefoxEsr, "grok-overlay-upgrade", false,
                     RedesignVerdict::Refused},
        RedesignCase{"TranslatedPerplexityChromium", TestBrowser::Chromium, "perplexity-translated-es", true},
        RedesignCase{"TranslatedFirefoxEsr", TestBrowser::FirefoxEsr, "gemini-translated-es", false},
        RedesignCase{"EditorProseMirrorFirefoxEsr", TestBrowser::FirefoxEsr, "claude-editor-prosemirror",
                     false},
        RedesignCase{"EditorProseMirrorChromium", TestBrowser::Chromium, "gemini-editor-prosemirror", true},
        RedesignCase{"ComposerMiddleFirefoxEsr", TestBrowser::FirefoxEsr, "chatgpt-composer-middle", false},
        RedesignCase{"EditBoxChatGptChromium", TestBrowser::Chromium, "chatgpt-decoy-edit", true},
        RedesignCase{"EditBoxChatGptFirefoxEsr", TestBrowser::FirefoxEsr, "chatgpt-decoy-edit", false},
        RedesignCase{"EditBoxClaudeChromium", TestBrowser::Chromium, "claude-decoy-edit", true},
        RedesignCase{"EditBoxGrokFirefoxEsr", TestBrowser::FirefoxEsr, "grok-decoy-edit", false}),
    [](const ::testing::TestParamInfo<RedesignCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vexa::test
