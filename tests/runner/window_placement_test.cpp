// The placement rules of the main window as pure functions: fitting into a work area,
// what setBounds makes of its arguments at 96 and 144 DPI, and the emergency window.
#include "runner/window_placement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexa::runner;
using vexa::engine::EncodableMap;
using vexa::engine::EncodableValue;

namespace {

const QRect kWork(0, 0, 1920, 1040);

std::string describe(const QRect& r) {
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

TEST(ClampRectToArea, FitsOrKeepsReachable) {
    const struct {
        const char* what;
        QRect requested;
        int minimumHeight;
        FitMode mode;
        QRect expected;
    } cases[] = {
        {"inside stays", QRect(100, 50, 400, 300), 300, FitMode::Fit, QRect(100, 50, 400, 300)},
        {"too narrow is widened to 160", QRect(100, 50, 90, 300), 300, FitMode::Fit,
         QRect(100, 50, 160, 300)},
        {"minimum height grows it", QRect(100, 50, 400, 100), 240, FitMode::Loose, QRect(100, 50, 400, 240)},
        {"fit: past the right edge moves in", QRect(1800, 50, 400, 100), 100, FitMode::Fit,
         QRect(1520, 50, 400, 100)},
        {"fit: below the bottom moves up", QRect(10, 1000, 400, 100), 100, FitMode::Fit,
         QRect(10, 940, 400, 100)},
        {"fit: far left lands on the edge", QRect(-900, 10, 400, 100), 100, FitMode::Fit,
         QRect(0, 10, 400, 100)},
        {"loose: far left keeps 48 pixels inside", QRect(-5000, 10, 400, 500), 240, FitMode::Loose,
         QRect(-352, 10, 400, 500)},
        {"loose: far right keeps 48 pixels inside", QRect(5000, 10, 400, 500), 240, FitMode::Loose,
         QRect(1872, 10, 400, 500)},
        {"loose: below keeps the top 48 above the bottom", QRect(10, 5000, 400, 500), 240, FitMode::Loose,
         QRect(10, 992, 400, 500)},
        {"loose: may hang over the right edge", QRect(1700, 900, 400, 500), 240, FitMode::Loose,
         QRect(1700, 900, 400, 500)},
        {"above the work area moves down (fit)", QRect(10, -300, 400, 100), 100, FitMode::Fit,
         QRect(10, 0, 400, 100)},
        {"above the work area moves down (loose)", QRect(10, -300, 400, 500), 240, FitMode::Loose,
         QRect(10, 0, 400, 500)},
        {"larger than the work area shrinks to it", QRect(-50, -50, 3000, 2000), 240, FitMode::Fit,
         QRect(0, 0, 1920, 1040)},
    };
    for (const auto& c : cases) {
        const QRect fitted = ClampRectToArea(c.requested, kWork, c.minimumHeight, c.mode);
        EXPECT_EQ(fitted, c.expected) << c.what << ": got " << describe(fitted);
    }
}

TEST(ClampRectToArea, WorksInTheWorkAreaOfASecondMonitorAndWithoutOne) {
    const QRect second(1920, 40, 1280, 984);
    EXPECT_EQ(ClampRectToArea(QRect(0, 0, 400, 500), second, 240, FitMode::Loose), QRect(1568, 40, 400, 500));
    EXPECT_EQ(ClampRectToArea(QRect(0, 0, 400, 100), second, 100, FitMode::Fit), QRect(1920, 40, 400, 100));
    const QRect odd(-7, -7, 10, 10);
    EXPECT_EQ(ClampRectToArea(odd, std::nullopt, 240, FitMode::Fit), odd) << "no work area: unchanged";
}

TEST(PlaceUnits, ScaleAndTruncation) {
    EXPECT_EQ(ScaleForDpi(0), 1.0);
    EXPECT_EQ(ScaleForDpi(96), 1.0);
    EXPECT_EQ(ScaleForDpi(144), 1.5);
    EXPECT_EQ(ToPhysical(10.9, 1.5), 16);
    EXPECT_EQ(ToPhysical(-10.9, 1.5), -16) << "toward zero";
    EXPECT_EQ(ToPhysical(std::nan(""), 1.0), 0);
    EXPECT_EQ(ToPhysical(1e300, 1.0), 1 << 24);
}

struct PlanCase {
    const char* what;
    EncodableMap args;
    QRect requested;
    QRect fitted;
    bool compact;
};

void checkPlans(int dpi, const std::optional<QMargins>& frame, const std::vector<PlanCase>& cases) {
    const double scale = ScaleForDpi(dpi);
    for (const PlanCase& c : cases) {
        const BoundsRequest plan = PlanBounds(&c.args, scale, frame, [](const QRect&) { return kWork; });
        EXPECT_EQ(plan.requested, c.requested)
            << dpi << " dpi, " << c.what << ": got " << describe(plan.requested);
        EXPECT_EQ(plan.fitted, c.fitted) << dpi << " dpi, " << c.what << ": got " << describe(plan.fitted);
        EXPECT_EQ(plan.compact, c.compact) << dpi << " dpi, " << c.what;
    }
}

EncodableMap box(double x, double y, double width, double height) {
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

TEST(PlanBounds, ModesAndHeightsAt96Dpi) {
    const QMargins fullFrame(8, 31, 8, 8);
    checkPlans(96, fullFrame,
               {
                   {"no arguments: a compact 200 x 470 at 20, 20",
                    {},
                    QRect(20, 20, 200, 470),
                    QRect(20, 20, 200, 470),
                    true},
                   {"a boolean is no number",
                    {{"width", true}, {"x", false}},
                    QRect(20, 20, 200, 470),
                    QRect(20, 20, 200, 470),
                    true},
                   {"width 300 is compact", box(100, 100, 300, 400), QRect(100, 100, 300, 400),
                    QRect(100, 100, 300, 400), true},
                   {"width 301 is full", box(100, 100, 301, 400), QRect(100, 100, 301, 400),
                    QRect(100, 100, 301, 400), false},
                   {"height 120 keeps its height and fits", box(1900, 1000, 400, 120),
                    QRect(1900, 1000, 400, 120), QRect(1520, 920, 400, 120), false},
                   {"height 121 is at least 240 and may hang over", box(1700, 900, 400, 121),
                    QRect(1700, 900, 400, 121), QRect(1700, 900, 400, 240), false},
                   {"a width below 160 pixels is widened", box(10, 10, 100.7, 300), QRect(10, 10, 100, 300),
                    QRect(10, 10, 160, 300), true},
                   {"client height adds the frame the window has now",
                    {{"width", 800}, {"height", 50}, {"clientHeight", 400}},
                    QRect(20, 20, 800, 439),
                    QRect(20, 20, 800, 439),
                    false},
                   {"a client height of 0 is ignored",
                    {{"clientHeight", 0}, {"height", 300}},
                    QRect(20, 20, 200, 300),
                    QRect(20, 20, 200, 300),
                    true},
               });
    // The frame of a compact window has no title bar; a window whose frame cannot be
    // read keeps the height argument.
    checkPlans(96, QMargins(8, 8, 8, 8),
               {{"compact frame",
                 {{"width", 800}, {"clientHeight", 400}},
                 QRect(20, 20, 800, 416),
                 QRect(20, 20, 800, 416),
                 false}});
    checkPlans(96, std::nullopt,
               {{"no frame known",
                 {{"width", 800}, {"clientHeight", 400}},
                 QRect(20, 20, 800, 470),
                 QRect(20, 20, 800, 470),
                 false}});
}

TEST(PlanBounds, ModesAndHeightsAt144Dpi) {
    checkPlans(144, QMargins(12, 46, 12, 12),
               {
                   {"no arguments", {}, QRect(30, 30, 300, 705), QRect(30, 30, 300, 705), true},
                   {"logical width 300 stays compact (450 physical)", box(10, 10, 300, 400),
                    QRect(15, 15, 450, 600), QRect(15, 15, 450, 600), true},
                   {"logical width 301", box(10, 10, 301, 400), QRect(15, 15, 451, 600),
                    QRect(15, 15, 451, 600), false},
                   {"logical height 120 fits (180 physical)", box(1300, 700, 400, 120),
                    QRect(1950, 1050, 600, 180), QRect(1320, 860, 600, 180), false},
                   {"logical height 121: 240 physical is already less", box(10, 10, 400, 121),
                    QRect(15, 15, 600, 181), QRect(15, 15, 600, 240), false},
                   {"fractions truncate toward zero", box(-10.9, 10.9, 400.5, 200.9),
                    QRect(-16, 16, 600, 301), QRect(-16, 16, 600, 301), false},
                   {"client height scales, the frame does not",
                    {{"width", 800}, {"clientHeight", 400}},
                    QRect(30, 30, 1200, 658),
                    QRect(30, 30, 1200, 658),
                    false},
               });
}

TEST(EmergencyRect, CentresAtMost1100x720InTheWorkArea) {
    EXPECT_EQ(EmergencyRect(kWork, 1.0), QRect(410, 160, 1100, 720));
    EXPECT_EQ(EmergencyRect(kWork, 1.5), QRect(135, 0, 1650, 1040))
        << "144 dpi: 1650 x 1080 shrinks to the height";
    EXPECT_EQ(EmergencyRect(QRect(100, 50, 1024, 700), 1.0), QRect(100, 50, 1024, 700));
    EXPECT_EQ(EmergencyRect(QRect(1920, 0, 1101, 801), 1.0), QRect(1920, 40, 1100, 720)) << "halves truncate";
}

TEST(PutLogicalRect, DividesWithoutRounding) {
    EncodableMap reply;
    PutLogicalRect(reply, QRect(101, -7, 1280, 720), 1.5);
    EXPECT_DOUBLE_EQ(*reply.at("x").getIf<double>(), 101 / 1.5);
    EXPECT_DOUBLE_EQ(*reply.at("y").getIf<double>(), -7 / 1.5);
    EXPECT_DOUBLE_EQ(*reply.at("width").getIf<double>(), 1280 / 1.5);
    EXPECT_DOUBLE_EQ(*reply.at("height").getIf<double>(), 480.0);
}

}  // namespace

namespace {

// The first window keeps its frame on the screen: on a screen as wide as it, it is made narrower
// and moved to the edge; on a large screen it stays as asked.
TEST(FirstWindowRect, FitsTheScreenWithItsFrame) {
    const struct {
        const char* what;
        QRect available;
        QRect expected;
    } cases[] = {
        {"1920x1040", QRect(0, 0, 1920, 1040), QRect(10, 10, 1280, 720)},
        {"1280x800", QRect(0, 0, 1280, 800), QRect(0, 10, 1264, 720)},
        {"1280x720 under a top panel", QRect(0, 28, 1280, 692), QRect(0, 28, 1264, 644)},
        {"second screen at the right", QRect(1920, 0, 1024, 768), QRect(1920, 0, 1008, 720)},
        {"no room", QRect(0, 0, 10, 10), QRect(10, 10, 1280, 720)},
    };
    for (const auto& c : cases) {
        const QRect fitted = FirstWindowRect(c.available, QPoint(10, 10), QSize(1280, 720));
        EXPECT_EQ(fitted, c.expected) << c.what << ": " << describe(fitted);
        if (c.available.width() > 100) {
            const QRect frame = fitted.marginsAdded(kFrameAllowance)
                                    .translated(kFrameAllowance.left(), kFrameAllowance.top());
            EXPECT_TRUE(c.available.contains(frame)) << c.what << ": " << describe(frame);
        }
    }
}

}  // namespace
