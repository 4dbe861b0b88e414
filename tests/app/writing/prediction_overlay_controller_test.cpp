#include "app/writing/prediction_overlay_controller.h"
#include "tests/support/qt_test_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <climits>

using namespace vexa::app;

QT_BEGIN_NAMESPACE
static void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
QT_END_NAMESPACE

namespace {

QStringList letters(int count) {
    QStringList items;
    for (int i = 0; i < count; ++i)
        items.append(QString(QChar('a' + i)) + QStringLiteral("word"));
    return items;
}

class PredictionOverlayTest : public ::testing::Test {
protected:
    PredictionOverlayTest() {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        input = new QLineEdit(&window);
        layout->addWidget(input);
        window.show();
    }

    void showItems(const QStringList& items, QPoint anchor = {100, 100}) {
        controller.show(
            anchor, items, [this](const QString& word) { accepted.append(word); }, input);
    }

    QWidget window;
    QLineEdit* input = nullptr;
    PredictionOverlayController controller;
    QStringList accepted;
};

TEST_F(PredictionOverlayTest, ShowsAtMostFiveRowsAndAcceptsOnlyThem) {
    EXPECT_FALSE(controller.isShown());
    EXPECT_EQ(controller.popup(), nullptr);

    showItems(letters(8));
    ASSERT_TRUE(controller.isShown());
    PredictionPopup* popup = controller.popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->parentWidget(), &window);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->rows(), letters(5));
    EXPECT_EQ(popup->height(), 5 * popup->rowHeight() + 2 * PredictionPopup::kCardPadding);
    EXPECT_EQ(controller.state()->items.size(), 8);

    EXPECT_TRUE(controller.acceptSelected());
    EXPECT_TRUE(controller.selectPrevious());  // from the first to the fifth, not the eighth
    EXPECT_EQ(controller.state()->selected, 4);
    EXPECT_TRUE(controller.acceptSelected());
    EXPECT_EQ(accepted, (QStringList{QStringLiteral("aword"), QStringLiteral("eword")}));
    // Accepting leaves the popup to the callback.
    EXPECT_TRUE(controller.isShown());
}

TEST_F(PredictionOverlayTest, SelectionWrapsAndSurvivesUpdates) {
    showItems(letters(3));
    QList<int> visited{controller.state()->selected};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(controller.selectPrevious());
        visited.append(controller.state()->selected);
        EXPECT_EQ(controller.popup()->selectedRow(), controller.state()->selected);
    }
    EXPECT_EQ(visited, (QList<int>{0, 2, 1, 0}));

    // Four candidates with the fourth selected, then two: the second.
    showItems(letters(4));
    controller.selectPrevious();
    EXPECT_EQ(controller.state()->selected, 3);
    showItems(letters(2), {300, 40});
    EXPECT_EQ(controller.state()->selected, 1);
    EXPECT_EQ(controller.state()->anchor, QPoint(300, 40));
    showItems(letters(6));
    EXPECT_EQ(controller.state()->selected, 1);
    EXPECT_TRUE(controller.acceptSelected());
    EXPECT_EQ(accepted, QStringList{QStringLiteral("bword")});
}

TEST_F(PredictionOverlayTest, DismissHidesAndCountsGenerations) {
    QSignalSpy changes(&controller, &PredictionOverlayController::stateChanged);
    showItems(letters(3));
    QPointer<PredictionPopup> popup = controller.popup();
    EXPECT_EQ(controller.generation(), 0);

    controller.dismiss();
    EXPECT_FALSE(controller.isShown());
    EXPECT_EQ(controller.popup(), nullptr);
    EXPECT_TRUE(popup.isNull() || !popup->isVisible());
    EXPECT_FALSE(controller.acceptSelected());
    EXPECT_FALSE(controller.selectPrevious());
    controller.dismiss();
    EXPECT_EQ(controller.generation(), 2);

    // An empty list dismisses too; a later show brings a popup back, selection from the top.
    showItems(letters(2));
    showItems({});
    EXPECT_EQ(controller.generation(), 3);
    EXPECT_FALSE(controller.isShown());
    showItems(letters(2));
    EXPECT_EQ(controller.state()->selected, 0);
    EXPECT_NE(controller.popup(), nullptr);
    EXPECT_GE(changes.count(), 5);
    EXPECT_TRUE(accepted.isEmpty());

    controller.dispose();
    EXPECT_FALSE(controller.isShown());
    EXPECT_EQ(controller.popup(), nullptr);
    showItems(letters(2));
    EXPECT_FALSE(controller.isShown());
}

TEST_F(PredictionOverlayTest, PressOnARowAcceptsAtOnceAndTheCallbackMayClose) {
    controller.show(
        {100, 100}, letters(4),
        [this](const QString& word) {
            accepted.append(word);
            controller.dismiss();
        },
        input);
    PredictionPopup* popup = controller.popup();
    ASSERT_NE(popup, nullptr);
    const QPoint thirdRow(20,
                          PredictionPopup::kCardPadding + 2 * popup->rowHeight() + popup->rowHeight() / 2);
    EXPECT_EQ(popup->rowAt(thirdRow), 2);
    EXPECT_EQ(popup->rowAt(QPoint(20, popup->height() + 3)), -1);
    QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, thirdRow);
    EXPECT_EQ(accepted, QStringList{QStringLiteral("cword")});
    EXPECT_FALSE(controller.isShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The keyboard path closing the popup from its own callback.
    showItems(letters(2));
    controller.show(
        {100, 100}, letters(2), [this](const QString&) { controller.dismiss(); }, input);
    EXPECT_TRUE(controller.acceptSelected());
    EXPECT_FALSE(controller.isShown());
}

TEST_F(PredictionOverlayTest, PopupNeverTakesTheFocus) {
    QApplication::setActiveWindow(&window);
    input->setFocus();
    showItems(letters(3));
    controller.selectPrevious();
    EXPECT_EQ(controller.popup()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(controller.popup()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QApplication::focusWidget(), input);
}

TEST(PredictionPopupGeometryTest, PlacementKeepsThePopupInsideTheView) {
    const QSize popup(200, 100);
    const struct {
        QPoint anchor;
        QSize view;
        QPoint topLeft;
    } cases[] = {
        {{100, 100}, {800, 600}, {100, 105}},
        {{780, 100}, {800, 600}, {592, 105}},  // near the right edge: ends 8 inside the view
        {{-50, -50}, {800, 600}, {8, 8}},
        {{100, 500}, {800, 600}, {100, 350}},  // never lower than 250 above the bottom
        {{INT_MAX, INT_MAX}, {800, 600}, {592, 350}},
        {{INT_MIN, INT_MIN}, {800, 600}, {8, 8}},
        // A view too small for the popup: the lower limits.
        {{100, 100}, {150, 200}, {8, 8}},
        {{100, 100}, {216, 258}, {8, 8}},
        {{100, 100}, {217, 259}, {9, 9}},
        {{100, 100}, {0, 0}, {8, 8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PredictionPopup::placement(c.anchor, popup, c.view), c.topLeft)
            << c.anchor.x() << "," << c.anchor.y() << " in " << c.view.width() << "x" << c.view.height();
    }

    QFont font;
    font.setPixelSize(PredictionPopup::kFontPixelSize);
    EXPECT_EQ(PredictionPopup::popupWidth({QStringLiteral("ok")}, font), 160);
    EXPECT_EQ(PredictionPopup::popupWidth({QString(200, QLatin1Char('W'))}, font), 320);
    const QFontMetrics metrics(font);
    const QString mid = QStringLiteral("internationalization");
    const int expected = std::clamp(metrics.horizontalAdvance(mid) + 28, 160, 320);
    EXPECT_EQ(PredictionPopup::popupWidth({QStringLiteral("in"), mid}, font), expected);
}

TEST_F(PredictionOverlayTest, WidgetGeometryFollowsTheAnchor) {
    showItems(letters(3), {790, 20});
    const QRect geometry = controller.popup()->geometry();
    EXPECT_EQ(geometry.x() + geometry.width(), 800 - 8);
    EXPECT_EQ(geometry.y(), 25);
    EXPECT_GE(geometry.width(), 160);

    // The screen's text scaling reaches the rows.
    EXPECT_EQ(controller.popup()->font().pixelSize(), 15);
    controller.setTextScale(1.2);
    showItems(letters(3), {790, 20});
    EXPECT_EQ(controller.popup()->font().pixelSize(), 18);

    // A window smaller than the popup: placed at the lower limits, no failure.
    window.resize(100, 60);
    showItems(letters(5), {50, 50});
    EXPECT_EQ(controller.popup()->pos(), QPoint(8, 8));
}

// The popup stands under the caret of a field on a page that scrolls: when the page scrolls (the
// field itself does not move within its parent), the popup goes with the caret.
TEST(PredictionOverlayFollowTest, ThePopupFollowsTheCaretWhenThePageScrolls) {
    QWidget window;
    window.resize(800, 600);
    auto* layout = new QVBoxLayout(&window);
    auto* page = new QScrollArea(&window);
    page->setWidgetResizable(true);
    layout->addWidget(page);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->addSpacing(150);
    auto* field = new QPlainTextEdit(column);
    field->setFixedHeight(120);
    columnLayout->addWidget(field);
    columnLayout->addSpacing(900);
    page->setWidget(column);
    window.show();
    vexa::test::spin();

    PredictionOverlayController controller;
    const QRect caret(20, 10, 1, 16);
    controller.showAtCaret(field, caret, letters(3), [](const QString&) {});
    ASSERT_NE(controller.popup(), nullptr);
    const QPoint before = controller.popup()->pos();
    page->verticalScrollBar()->setValue(120);
    vexa::test::spin();
    const QPoint expected = field->viewport()->mapTo(&window, caret.bottomLeft());
    EXPECT_EQ(controller.state()->anchor, expected);
    EXPECT_EQ(controller.popup()->pos(), before - QPoint(0, 120)) << "the popup stayed where it was";

    // Once dismissed, nothing is followed any more.
    controller.dismiss();
    page->verticalScrollBar()->setValue(0);
    vexa::test::spin();
    EXPECT_FALSE(controller.isShown());
}

}  // namespace
