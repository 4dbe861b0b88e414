#include "app/ui/flow_layout.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

using namespace vexa::app;

namespace {

// Three 40 × 20 items with a gap of 8 across and 6 between lines: two fit in 100 points.
struct FlowFixture {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    FlowLayout* layout = new FlowLayout(8, 6, host.get());
    QList<QWidget*> items;

    FlowFixture() {
        for (int i = 0; i < 3; ++i) {
            auto* item = new QWidget;
            item->setFixedSize(40, 20);
            layout->addWidget(item);
            items << item;
        }
    }
    QList<QRect> placed(int width) {
        layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width)));
        QList<QRect> rects;
        for (QWidget* item : items)
            rects << item->geometry();
        return rects;
    }
};

TEST(FlowLayoutTest, WrapsWhatDoesNotFitAndMirrorsForRightToLeft) {
    const struct {
        const char* name;
        Qt::LayoutDirection direction;
        int width;
        QList<QRect> expected;
        int height;
    } cases[] = {
        {"one line", Qt::LeftToRight, 200, {{0, 0, 40, 20}, {48, 0, 40, 20}, {96, 0, 40, 20}}, 20},
        {"wrapped", Qt::LeftToRight, 100, {{0, 0, 40, 20}, {48, 0, 40, 20}, {0, 26, 40, 20}}, 46},
        {"an item wider than the line keeps its own line", Qt::LeftToRight, 30,
         {{0, 0, 40, 20}, {0, 26, 40, 20}, {0, 52, 40, 20}}, 72},
        {"right to left", Qt::RightToLeft, 100, {{60, 0, 40, 20}, {12, 0, 40, 20}, {60, 26, 40, 20}}, 46},
    };
    for (const auto& c : cases) {
        FlowFixture flow;
        flow.host->setLayoutDirection(c.direction);
        EXPECT_EQ(flow.layout->heightForWidth(c.width), c.height) << c.name;
        EXPECT_EQ(flow.placed(c.width), c.expected) << c.name;
    }
}

TEST(FlowLayoutTest, AHiddenItemGivesUpItsPlaceUnlessItRetainsItsSize) {
    for (const bool retains : {false, true}) {
        FlowFixture flow;
        QSizePolicy policy = flow.items[0]->sizePolicy();
        policy.setRetainSizeWhenHidden(retains);
        flow.items[0]->setSizePolicy(policy);
        flow.items[0]->hide();
        const QList<QRect> rects = flow.placed(100);
        EXPECT_EQ(rects[1].topLeft(), retains ? QPoint(48, 0) : QPoint(0, 0)) << retains;
        EXPECT_EQ(rects[2].topLeft(), retains ? QPoint(0, 26) : QPoint(48, 0)) << retains;
    }
}

}  // namespace
