#include "app/ui/draggable_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace vexa::app;

namespace {

struct ClampCase {
    QPointF delta;
    QPointF expected;
};

TEST(DraggableDialogStateTest, OffsetIsClampedToTheWindowShare) {
    // 1000 × 600: ±420 horizontally, ±228 vertically.
    const ClampCase cases[] = {
        {{0, 0}, {0, 0}},
        {{-5000, 0}, {-420, 0}},
        {{5000, 0}, {420, 0}},
        {{0, 5000}, {0, 228}},
        {{0, -5000}, {0, -228}},
        {{100, -50}, {100, -50}},
        {{419.5, 227.5}, {419.5, 227.5}},
    };
    for (const ClampCase& c : cases) {
        DraggableDialogState state;
        state.moveBy(c.delta, QSizeF(1000, 600));
        EXPECT_EQ(state.offset(), c.expected) << c.delta.x() << "," << c.delta.y();
    }
    // The limits apply to the accumulated offset, with the window size of each move.
    DraggableDialogState state;
    state.moveBy({-400, 0}, QSizeF(1000, 600));
    state.moveBy({-400, 0}, QSizeF(1000, 600));
    EXPECT_EQ(state.offset(), QPointF(-420, 0));
    state.moveBy({10, 0}, QSizeF(500, 600));  // a smaller window now: -410 is beyond -210
    EXPECT_EQ(state.offset(), QPointF(-210, 0));
}

class DraggableDialogTest : public ::testing::Test {
protected:
    DraggableDialogTest() {
        // Wholly on the screen (the offscreen screen is 800 × 800), with room around a dialog
        // dragged some way off its centre.
        window.resize(600, 500);
        window.move(0, 0);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    std::unique_ptr<DraggableDialog> open(bool withTitle, bool closeOnOutsideClick = false) {
        DraggableDialogOptions options;
        options.closeOnOutsideClick = closeOnOutsideClick;
        if (withTitle)
            options.title = DraggableDialog::titleLabel(QStringLiteral("Move me"));
        options.content = DraggableDialog::textContent(QStringLiteral("Some text to read."));
        options.actions = {new QPushButton(QStringLiteral("OK"))};
        auto dialog = std::make_unique<DraggableDialog>(&window, options);
        dialog->show();
        return dialog;
    }

    static void send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button,
                     Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Press with `pressed`, move by (dx, dy) in one step holding `held`, release.
    static void drag(QWidget* strip, int dx, int dy, Qt::MouseButton pressed, Qt::MouseButtons held) {
        const QPoint start(5, 5);
        send(strip, QEvent::MouseButtonPress, start, pressed, held);
        send(strip, QEvent::MouseMove, start + QPoint(dx, dy), Qt::NoButton, held);
        send(strip, QEvent::MouseButtonRelease, start + QPoint(dx, dy), pressed, Qt::NoButton);
    }

    QPoint centredTopLeft(const QWidget& dialog) const {
        return window.mapToGlobal(
            QPoint((window.width() - dialog.width()) / 2, (window.height() - dialog.height()) / 2));
    }

    QWidget window;
};

TEST_F(DraggableDialogTest, OpensCentredAndDragsWithThePrimaryButtonOnly) {
    auto dialog = open(true);
    ASSERT_NE(dialog->dragStrip(), nullptr);
    EXPECT_EQ(dialog->pos(), centredTopLeft(*dialog));
    EXPECT_EQ(dialog->dragStrip()->cursor().shape(), Qt::SizeAllCursor);

    drag(dialog->dragStrip(), 30, 20, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(dialog->state().offset(), QPointF(30, 20));
    EXPECT_EQ(dialog->pos(), centredTopLeft(*dialog) + QPoint(30, 20));

    drag(dialog->dragStrip(), 50, 50, Qt::RightButton, Qt::RightButton);
    drag(dialog->dragStrip(), 50, 50, Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(dialog->state().offset(), QPointF(30, 20));

    // Far out: stops at the window's share.
    drag(dialog->dragStrip(), -3000, 3000, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(dialog->state().offset(), QPointF(-252, 190));
    EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
}

TEST_F(DraggableDialogTest, PressesOnTheTitleTextReachTheStrip) {
    auto dialog = open(true);
    auto* title = dialog->dragStrip()->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A point on the title text and a point in the strip's empty margin both hit the strip.
    const QPoint onText = title->geometry().center();
    EXPECT_EQ(dialog->dragStrip()->childAt(onText), nullptr);
    EXPECT_EQ(dialog->dragStrip()->childAt(QPoint(1, 1)), nullptr);
}

TEST_F(DraggableDialogTest, WithoutTitleThereIsNothingToDrag) {
    auto dialog = open(false);
    EXPECT_EQ(dialog->dragStrip(), nullptr);
    EXPECT_EQ(dialog->pos(), centredTopLeft(*dialog));
}

TEST_F(DraggableDialogTest, EachOpeningStartsCentred) {
    auto dialog = open(true);
    drag(dialog->dragStrip(), 100, 40, Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(dialog->pos(), centredTopLeft(*dialog));
    dialog->hide();
    dialog->show();
    EXPECT_EQ(dialog->state().offset(), QPointF(0, 0));
    EXPECT_EQ(dialog->pos(), centredTopLeft(*dialog));
}

TEST_F(DraggableDialogTest, ClosesOnAClickOutsideOnlyWhenTheCallerAsks) {
    auto* under = new QPushButton(QStringLiteral("Under"), &window);
    under->setGeometry(10, 10, 100, 30);
    under->show();
    QSignalSpy clickedUnder(under, &QPushButton::clicked);
    const struct {
        const char* name;
        bool closeOnOutsideClick;
    } cases[] = {{"by default", false}, {"asked for", true}};
    for (const auto& c : cases) {
        auto dialog = open(true, c.closeOnOutsideClick);
        dialog->hide();
        dialog->open();  // window-modal, as the callers open it
        // Events go in through the windows, so the modal blocking applies as on a desktop.
        QWindow* own = dialog->windowHandle();
        ASSERT_NE(own, nullptr) << c.name;

        QTest::mouseClick(own, Qt::LeftButton, {}, dialog->rect().center());
        EXPECT_TRUE(dialog->isVisible()) << c.name << ": a click inside";

        // A drag of the title strip takes the dialog along and never counts as outside.
        const QPoint onStrip = dialog->dragStrip()->mapTo(dialog.get(), dialog->dragStrip()->rect().center());
        // In steps that stay on the strip: the dialog follows the pointer, so the pointer is
        // back over the same point of the strip after each step.
        const QPoint step(20, 15);
        QTest::mousePress(own, Qt::LeftButton, {}, onStrip);
        for (int i = 0; i < 10; ++i)
            QTest::mouseMove(own, onStrip + step);
        QTest::mouseRelease(own, Qt::LeftButton, {}, onStrip);
        EXPECT_EQ(dialog->state().offset(), QPointF(200, 150)) << c.name;
        EXPECT_TRUE(dialog->isVisible()) << c.name << ": a drag";

        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, under->geometry().center());
        QApplication::processEvents();
        EXPECT_EQ(dialog->isVisible(), !c.closeOnOutsideClick) << c.name << ": a click outside";
        if (c.closeOnOutsideClick) {
            EXPECT_EQ(dialog->result(), QDialog::Rejected) << c.name;
        }
        EXPECT_EQ(clickedUnder.count(), 0) << c.name << ": the click goes no further";
    }
}

// A dialog wider and taller than its small window at the screen's corner: its full size, centred
// on the window as far as the screen allows, and wholly on the screen's free area.
TEST_F(DraggableDialogTest, TakesItsContentsSizeOnTheScreenBeyondASmallWindow) {
    const QRect available = window.screen()->availableGeometry();
    window.resize(300, 200);
    window.move(available.right() - 300, available.top());
    DraggableDialogOptions options;
    options.title = DraggableDialog::titleLabel(QStringLiteral("Big"));
    auto* content = new QLabel(QStringLiteral("Content"));
    content->setMinimumSize(500, 400);
    options.content = content;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    options.actions = {ok};
    DraggableDialog dialog(&window, options);
    dialog.show();
    EXPECT_EQ(dialog.size(), dialog.sizeHint());
    EXPECT_GE(content->width(), 500);
    EXPECT_TRUE(
        available.marginsRemoved(DraggableDialog::kDefaultInsetPadding).contains(dialog.frameGeometry()));
    EXPECT_EQ(dialog.frameGeometry().right(),
              available.right() - DraggableDialog::kDefaultInsetPadding.right())
        << "pushed back from the screen's edge, no further";
    EXPECT_TRUE(dialog.rect().contains(QRect(ok->mapTo(&dialog, QPoint(0, 0)), ok->size())));
}

TEST_F(DraggableDialogTest, CallerPaddingsReplaceTheDefaults) {
    DraggableDialogOptions options;
    auto* title = DraggableDialog::titleLabel(QStringLiteral("T"));
    auto* content = DraggableDialog::textContent(QStringLiteral("C"));
    options.title = title;
    options.content = content;
    options.titlePadding = QMargins(3, 5, 7, 9);
    options.contentPadding = QMargins(11, 13, 17, 19);
    DraggableDialog dialog(&window, options);
    dialog.show();
    // The strip adds 4 above and below the title.
    EXPECT_EQ(title->mapTo(&dialog, QPoint(0, 0)), QPoint(3, 5 + DraggableDialog::kStripVerticalSpace));
    EXPECT_EQ(content->mapTo(&dialog, QPoint(0, 0)).x(), 11);
}

}  // namespace
