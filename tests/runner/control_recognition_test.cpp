// The composer recognised by its features together, on the simulated desktop: each built-in site's
// page before and after a redesign, and the scoring's own rules.
#include "runner/browser/control_recognition.h"
#include "runner/browser/foreground_probes.h"
#include "tests/runner/browser_test_support.h"
#include "tests/support/redesign_pages.h"

#include <gtest/gtest.h>

namespace {

using namespace vexa::runner;
using vexa::platform::ControlType;
using vexa::platform::ManualClock;
using vexa::platform::WindowId;
using vexa::platform::sim::SimDesktop;
using vexa::platform::sim::SimElement;
namespace redesign = vexa::test::redesign;

struct Outcome {
    bool focused = false;
    int index = -1;  // the page control that got the focus
    QString detail;
};

Outcome Focus(const redesign::Page& page, const QString& site) {
    ManualClock clock;
    SimDesktop desktop{clock};
    WindowId window = 0;
    const auto elements = redesign::Show(desktop, page, window);
    Outcome outcome;
    outcome.focused =
        FocusProviderPromptBox(desktop.platform(), window, site, vexa::test::siteNamed(site), outcome.detail);
    // A focus the page itself put somewhere (a dialog's field) is not one the search moved there.
    const auto focused = desktop.window(window)->focusedElement.lock();
    if (page.focused < 0 || focused != elements.at(page.focused))
        outcome.index = int(elements.indexOf(focused));
    return outcome;
}

TEST(ControlRecognitionTest, EveryRedesignPairFindsTheComposerOrRefusesNeverADecoy) {
    const QList<redesign::Pair> pairs = redesign::Pairs();
    ASSERT_GE(pairs.size(), 60);
    for (const redesign::Pair& pair : pairs) {
        SCOPED_TRACE((pair.site + QStringLiteral(": ") + pair.change).toStdString());
        const Outcome before = Focus(pair.before, pair.site);
        EXPECT_TRUE(before.focused) << before.detail.toStdString();
        EXPECT_EQ(before.index, pair.before.composer);
        EXPECT_FALSE(before.detail.contains(QStringLiteral("healed"))) << before.detail.toStdString();

        const Outcome after = Focus(pair.after, pair.site);
        EXPECT_FALSE(pair.after.decoys.contains(after.index)) << after.detail.toStdString();
        switch (pair.expect) {
        case redesign::Expect::Found:
            EXPECT_TRUE(after.focused) << after.detail.toStdString();
            EXPECT_EQ(after.index, pair.after.composer) << after.detail.toStdString();
            break;
        case redesign::Expect::FoundOrRefused:
            EXPECT_TRUE(after.index == pair.after.composer || after.index < 0) << after.detail.toStdString();
            if (!after.focused) {
                EXPECT_TRUE(after.detail.startsWith(QStringLiteral("Page changed: ")))
                    << after.detail.toStdString();
            }
            break;
        case redesign::Expect::Refused:
            EXPECT_FALSE(after.focused);
            // Seen and refused, or nothing like a composer where one may be.
            EXPECT_TRUE(after.detail.startsWith(QStringLiteral("Page changed: ")) ||
                        after.detail == QStringLiteral("No visible keyboard-focusable prompt box found"))
                << after.detail.toStdString();
            break;
        }
        // A composer that lost its names and id was found by its other features: the trace says so.
        const redesign::Control& composer = pair.after.controls.at(pair.after.composer);
        const redesign::Control& was = pair.before.controls.at(pair.before.composer);
        if (after.focused && composer.id.isEmpty() && composer.name != was.name &&
            !vexa::test::siteNamed(pair.site).composer.names.contains(composer.name.toLower())) {
            EXPECT_TRUE(after.detail.contains(QStringLiteral("; healed: composer found by")))
                << after.detail.toStdString();
        }
    }
}

// The scoring's own rules, one feature at a time, on the candidates alone.
TEST(ControlRecognitionTest, ScoresFeaturesTogetherAndRefusesCloseOrWeakOnes) {
    ManualClock clock;
    SimDesktop desktop{clock};
    WindowId window = 0;
    redesign::Page page;
    const int form = page.add({ControlType::Group, {}, {}, QRect(100, 780, 800, 160)});
    const int box =
        page.add({ControlType::Edit, QStringLiteral("Notes"), {}, QRect(120, 800, 680, 100), true, form});
    page.add({ControlType::Button, QStringLiteral("Send"), {}, QRect(820, 860, 40, 40), true, form});
    const int low =
        page.add({ControlType::Edit, QStringLiteral("Reply"), {}, QRect(120, 600, 200, 40), true});
    const auto elements = redesign::Show(desktop, page, window);
    const auto candidates = [&](std::initializer_list<int> indexes) {
        QList<ControlCandidate> list;
        for (int index : indexes)
            list.append({elements.at(index), elements.at(index)->name().value_or(QString()).toLower()});
        return list;
    };
    SiteControl signs;
    signs.names = {QStringLiteral("message")};
    signs.roles = {QStringLiteral("edit"), QStringLiteral("document")};
    const QRect frame(0, 0, 1000, 1000);

    // Role, neighbours (Send in its form), size and place: found, and the trace says by what.
    Recognition found =
        RecognizeControl(candidates({box, low}), signs, {}, frame, 550, QStringLiteral("composer"));
    EXPECT_EQ(found.kind, Recognition::Kind::Healed);
    EXPECT_EQ(found.element, elements.at(box));
    EXPECT_EQ(found.score, 70);
    EXPECT_EQ(found.runnerUp, 30);
    EXPECT_EQ(
        found.note,
        QStringLiteral(
            "healed: composer found by role, neighbours, size and place; its name is now \u201CNotes\u201D"));

    // Named as the profile names it: found by its first feature, no note.
    signs.names = {QStringLiteral("notes")};
    found = RecognizeControl(candidates({box, low}), signs, {}, frame, 550, QStringLiteral("composer"));
    EXPECT_EQ(found.kind, Recognition::Kind::Found);
    EXPECT_TRUE(found.note.isEmpty());

    // Two alike within the margin: refused, with what was seen.
    signs.names = {QStringLiteral("notes"), QStringLiteral("reply")};
    RecognitionWeights weights;
    weights.neighbour = 0;
    weights.wide = 0;
    weights.low = 0;
    const Recognition close =
        RecognizeControl(candidates({box, low}), signs, {}, frame, 550, QStringLiteral("composer"), weights);
    EXPECT_EQ(close.kind, Recognition::Kind::Refused);
    EXPECT_EQ(close.element, nullptr);
    EXPECT_EQ(close.note,
              QStringLiteral("two composer candidates scored close; seen: \u201CNotes\u201D (edit) 70, "
                             "\u201CReply\u201D (edit) 70"));

    // Above the line, or of a role the profile does not list: no candidate at all.
    signs.roles = {QStringLiteral("document")};
    const Recognition none =
        RecognizeControl(candidates({box, low}), signs, {}, frame, 550, QStringLiteral("composer"));
    EXPECT_EQ(none.kind, Recognition::Kind::Refused);
    EXPECT_EQ(none.score, 0);
    EXPECT_EQ(none.note, QStringLiteral("no composer scored well; seen: no candidate"));
}

// A modal dialog that keeps the focus in its own field ends the readiness wait at its first look,
// and says what it saw; the same dialog without the focus does not stop a send.
TEST(ControlRecognitionTest, ADialogHoldingTheFocusIsRefusedAtOnce) {
    const vexa::runner::SiteProfile site = vexa::test::siteNamed(QStringLiteral("Claude"));
    const redesign::Page page = [&] {
        redesign::Page shown = redesign::PageOf(*vexa::app::builtInSiteProfile(QStringLiteral("claude.ai")));
        vexa::test::redesign::Expect expect{};
        for (const auto& [change, apply] : redesign::Redesigns())
            if (change == QStringLiteral("upgrade dialog holding the focus"))
                apply(shown, expect);
        return shown;
    }();
    for (const bool holdsFocus : {true, false}) {
        SCOPED_TRACE(holdsFocus);
        ManualClock clock;
        SimDesktop desktop{clock};
        WindowId window = 0;
        redesign::Page shown = page;
        if (!holdsFocus)
            shown.focused = -1;
        const auto elements = redesign::Show(desktop, shown, window);
        QString detail;
        const qint64 start = clock.elapsedMs();
        const bool ready = WaitForPromptBoxReady(desktop.platform(), window, QStringLiteral("Claude"), site,
                                                 std::chrono::milliseconds(3500), detail);
        const auto focused = desktop.window(window)->focusedElement.lock();
        if (holdsFocus) {
            EXPECT_FALSE(ready);
            EXPECT_EQ(detail,
                      QStringLiteral("FAIL: Page changed: a dialog over the page holds the focus "
                                     "(\u201CUpgrade your plan\u201D; focus on \u201CEmail address\u201D); "
                                     "nothing typed"));
            EXPECT_EQ(clock.elapsedMs(), start);
            EXPECT_EQ(focused, elements.at(page.focused));
        } else {
            EXPECT_TRUE(ready) << detail.toStdString();
            EXPECT_EQ(focused, elements.at(page.composer));
        }
    }
}

}  // namespace
