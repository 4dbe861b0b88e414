// Which accessibility frame stands for a top-level window, when the layer names no
// window: by title, then place on screen, then active state; never a guess.
#include "platform/frame_matching.h"

#include <gtest/gtest.h>

#include <QList>

namespace vexa::platform {
namespace {

const QString kTitle = QStringLiteral("Notes - Chromium");
const QRect kHere(0, 0, 1200, 900);
const QRect kThere(300, 200, 900, 700);  // overlaps the window, mostly
const QRect kAway(1300, 0, 300, 300);    // beside it

struct Frame {
    QString name;
    std::optional<QRect> extents;
    std::optional<bool> active;
};

struct Case {
    const char* label;
    QList<Frame> frames;
    ForegroundIs foreground = ForegroundIs::Elsewhere;
    FrameChoice::Outcome outcome = FrameChoice::Outcome::Chosen;
    int index = -1;
    bool byActiveState = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

// The window being matched: at kHere with a 31-pixel title bar drawn by the window manager.
WindowInfo Window(const QString& title = kTitle) {
    WindowInfo info;
    info.title = title;
    info.rect = kHere;
    info.frameExtents = QMargins(0, 31, 0, 0);
    return info;
}

FrameChoice Choose(const Case& c, QList<int>* measured = nullptr) {
    QStringList names;
    for (const Frame& frame : c.frames)
        names.append(frame.name);
    return ChooseFrame(Window(), c.foreground, names, [&](int index) {
        if (measured)
            measured->append(index);
        return FrameLayout{c.frames.at(index).extents, c.frames.at(index).active};
    });
}

class FrameMatchingTest : public ::testing::TestWithParam<Case> {};

TEST_P(FrameMatchingTest, ChoosesOnlyWhatTheFactsSettle) {
    const Case& c = GetParam();
    const FrameChoice choice = Choose(c);
    EXPECT_EQ(choice.outcome, c.outcome);
    EXPECT_EQ(choice.index, c.outcome == FrameChoice::Outcome::Chosen ? c.index : -1);
    EXPECT_EQ(choice.byActiveState, c.byActiveState);
}

using O = FrameChoice::Outcome;
const QString kOther = QStringLiteral("Gemini - Chromium");
const QRect kClientArea(0, 31, 1200, 869);
constexpr ForegroundIs kThis = ForegroundIs::ThisWindow;
constexpr ForegroundIs kTwin = ForegroundIs::TwinWindow;
constexpr ForegroundIs kElse = ForegroundIs::Elsewhere;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FrameMatchingTest, ::testing::Values(
    Case{"OneTitleMatch", {{kOther, kHere, true}, {kTitle, kThere, false}}, kElse, O::Chosen, 1},
    // An exact name outranks a longer one that begins with the title.
    Case{"ExactBeforePrefix", {{kTitle + QStringLiteral(" 2"), kHere, false}, {kTitle, kThere, false}}, kElse, O::Chosen, 1},
    Case{"UnnamedFramesNeverStandForAWindow", {{QString(), kHere, true}}, kThis, O::NoMatch},
    // Two windows of one title: the frame where the window is (Chromium reports the whole
    // window, Firefox the client area below the title bar).
    Case{"SameTitleWholeWindowPlace", {{kTitle, kThere, false}, {kTitle, kHere, false}}, kElse, O::Chosen, 1},
    Case{"SameTitleClientAreaPlace", {{kTitle, kClientArea, false}, {kTitle, kThere, false}}, kElse, O::Chosen, 0},
    // A twin that reports no place cannot be it when the other is where the window is.
    Case{"SameTitleOtherPlaceUnknown", {{kTitle, std::nullopt, false}, {kTitle, kHere, false}}, kElse, O::Chosen, 1},
    // The same place: nothing tells them apart while the input is elsewhere.
    Case{"SamePlaceInputElsewhere", {{kTitle, kHere, false}, {kTitle, kHere, false}}, kElse, O::Ambiguous},
    Case{"SamePlaceThisWindowActive", {{kTitle, kHere, false}, {kTitle, kHere, true}}, kThis, O::Chosen, 1, true},
    Case{"SamePlaceTwinActive", {{kTitle, kHere, false}, {kTitle, kHere, true}}, kTwin, O::Chosen, 0, true},
    // The browser has not yet heard which window is in front.
    Case{"SamePlaceThisWindowNoneActive", {{kTitle, kHere, false}, {kTitle, kHere, false}}, kThis, O::Ambiguous},
    Case{"SamePlaceActiveStateUnreadable", {{kTitle, kHere, std::nullopt}, {kTitle, kHere, true}}, kThis, O::Ambiguous},
    // With three alike, the twin's active frame leaves two for this window.
    Case{"SamePlaceThreeWithTwinActive", {{kTitle, kHere, false}, {kTitle, kHere, true}, {kTitle, kHere, false}}, kTwin, O::Ambiguous},
    // The input on another program: an active frame here is stale, never a hint.
    Case{"SamePlaceActiveButInputElsewhere", {{kTitle, kHere, true}, {kTitle, kHere, false}}, kElse, O::Ambiguous},
    // No name matches (the page has just renamed its window): the frame that covers it.
    Case{"RenamedCoveredByOne", {{kOther, kAway, false}, {kOther, kHere, false}}, kElse, O::Chosen, 1},
    Case{"RenamedCoveredByTwoAlike", {{kOther, kHere, false}, {kOther, kHere, false}}, kElse, O::Ambiguous},
    Case{"RenamedBestPlace", {{kOther, kThere, false}, {kOther, kHere, false}}, kElse, O::Chosen, 1},
    Case{"RenamedCoveredByNone", {{kOther, kAway, false}, {kOther, std::nullopt, false}}, kElse, O::NoMatch}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });
// clang-format on

// Names alone settle the common case: nothing else is asked of the browser.
TEST(FrameMatching, AUniqueTitleIsChosenWithoutMeasuring) {
    QList<int> measured;
    const FrameChoice choice = Choose(
        Case{"", {{kOther, kHere, true}, {QString(), kHere, false}, {kTitle, kThere, false}}}, &measured);
    EXPECT_TRUE(choice.chosen());
    EXPECT_EQ(choice.index, 2);
    EXPECT_TRUE(measured.isEmpty());
}

TEST(FrameMatching, TitleRanks) {
    EXPECT_EQ(FrameTitleRank(QStringLiteral("Chat"), QStringLiteral("Chat")), 3);
    EXPECT_EQ(FrameTitleRank(QStringLiteral("Chat"), QStringLiteral("Chat - Chromium")), 2);
    EXPECT_EQ(FrameTitleRank(QStringLiteral("Chat - Chromium"), QStringLiteral("Chat")), 1);
    EXPECT_EQ(FrameTitleRank(QStringLiteral("Chat"), QStringLiteral("Notes")), 0);
    EXPECT_EQ(FrameTitleRank(QString(), QStringLiteral("Notes")), 0);
    EXPECT_EQ(FrameTitleRank(QStringLiteral("Chat"), QString()), 0);
}

}  // namespace
}  // namespace vexa::platform
