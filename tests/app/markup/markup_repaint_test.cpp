// The workspace paints what lies under the item being changed once, and what lies above it once,
// and reuses those pictures while only the item changes. A frame painted that way must be the very
// frame painted from scratch.

#include "app/markup/markup_workspace_view.h"

#include "platform/clock.h"
#include "tests/app/markup/markup_test_images.h"
#include "tests/support/manual_timers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>

using namespace vexa::app;

namespace {

constexpr QSize kViewSize(1000, 600);  // the 1920 × 1080 canvas at zoom 0.5
constexpr int kDragged = 6;            // the box that is dragged, with items above it

QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return vexa::test::encoded(image, "PNG");
}

struct Workspace {
    vexa::test::ManualTimers timers;
    QuickMarkupDialogState state;
    std::unique_ptr<MarkupWorkspaceView> view;

    // `largeBox`: the dragged box covers most of the canvas.
    explicit Workspace(bool largeBox = false) {
        state.canvasBackground = CanvasBackground::transparent;
        ImageLayer layer;
        layer.id = state.nextLayerId++;
        layer.bytes = pngOf({64, 36}, QColor(40, 90, 160));
        layer.pixelSize = QSize(64, 36);
        layer.canvasRect = QRectF(100, 100, 960, 540);
        state.imageLayers.append(layer);
        // Strokes, shapes with markers, text and a marker, some under and some over the box.
        for (int i = 0; i < 12; ++i) {
            const QPointF at(150 + (i % 4) * 400, 150 + (i / 4) * 300);
            const QRgb color = QuickMarkupDialogState::markupColors().at(i % 6).color;
            MarkupItem item;
            if (i == kDragged) {
                item = MarkupItem::drawn(MarkupType::box, {800, 500}, 0xFFFF0000, 6, 18, 1, 3,
                                         MarkerStyle::number, ShapeKind::roundedRectangle);
                if (largeBox)
                    item.points.first() = {150, 120};
                item.points.append(largeBox ? QPointF(1780, 1000) : QPointF(1100, 700));
            } else if (i % 3 == 0) {
                item = MarkupItem::drawn(MarkupType::pen, at, color, 5, 18, 1, std::nullopt, std::nullopt,
                                         std::nullopt);
                for (int k = 1; k < 20; ++k)
                    item.points.append(at + QPointF(k * 12, (k % 5) * 9));
            } else if (i % 3 == 1) {
                item = MarkupItem::drawn(MarkupType::arrow, at, color, 3, 18, 1, i, MarkerStyle::alphaUpper,
                                         std::nullopt);
                item.points.append(at + QPointF(260, 160));
            } else {
                item = MarkupItem::textItem(at, color, QStringLiteral("Look here"), 30, 700,
                                            MarkupFontStyle::normal, std::nullopt);
            }
            state.markupItems.append(item);
        }
        state.currentTool = QuickMarkupTool::box;
        view = freshView();
    }

    std::unique_ptr<MarkupWorkspaceView> freshView() {
        auto made = std::make_unique<MarkupWorkspaceView>(state, nullptr, timers.factory());
        made->resize(kViewSize);
        made->layoutCanvas();
        return made;
    }

    QPoint at(QPointF canvas) const { return (state.canvasOrigin + canvas * state.zoom).toPoint(); }
    void move(QPointF canvas) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at(canvas)), view->mapToGlobal(QPointF(at(canvas))),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }

    // A frame over the workspace frame's own grey, as on screen.
    static QImage frame(MarkupWorkspaceView& of) {
        QImage shot(of.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(QColor(0xF3, 0xF4, 0xF6));
        of.render(&shot);
        return shot;
    }
    QImage frame() { return frame(*view); }
    QImage fromScratch() {
        const std::unique_ptr<MarkupWorkspaceView> other = freshView();
        return frame(*other);
    }
};

// A small box stays in the picture under, which is mended around where the box was and is; a
// box over most of the canvas is painted alone between the picture under and the one over it.
TEST(MarkupRepaint, ADragPaintsFromOnePictureTheFrameAFreshViewPaints) {
    const struct Case {
        const char* what;
        bool largeBox;
        int underBuilds;
        int overBuilds;
        int mends;
    } cases[] = {
        {"a small box", false, 0, 0, 6},
        {"a box over most of the canvas", true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        Workspace w(c.largeBox);
        const QImage still = w.frame();
        QTest::mousePress(w.view.get(), Qt::LeftButton, {}, w.at({950, 600}));
        const int builds = w.view->underLayerBuilds();
        const int overBuilds = w.view->overLayerBuilds();
        const int mends = w.view->underLayerMends();
        QImage dragged;
        for (int step = 1; step <= 6; ++step) {
            w.move(QPointF(950, 600) + QPointF(30, 20) * step);
            dragged = w.frame();
        }
        ASSERT_TRUE(w.state.editHandle) << c.what << ": the box is being moved";
        EXPECT_EQ(w.state.markupItems[kDragged].points.first(),
                  (c.largeBox ? QPointF(150, 120) : QPointF(800, 500)) + QPointF(180, 120))
            << c.what;
        EXPECT_EQ(w.view->underLayerBuilds(), builds + c.underBuilds) << c.what;
        EXPECT_EQ(w.view->overLayerBuilds(), overBuilds + c.overBuilds) << c.what;
        EXPECT_EQ(w.view->underLayerMends(), mends + c.mends) << c.what;
        EXPECT_NE(dragged, still) << c.what;
        EXPECT_EQ(dragged, w.fromScratch()) << c.what << ", mid-drag";

        QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at(QPointF(950, 600) + QPointF(180, 120)));
        EXPECT_EQ(w.frame(), dragged) << c.what << ": the box drops where it was shown";
        EXPECT_EQ(w.frame(), w.fromScratch()) << c.what << ", after the drag";

        // Nothing selected, then the same box dragged back: the pictures follow.
        w.state.update([&w] { w.state.selectedIndex.reset(); });
        EXPECT_EQ(w.frame(), w.fromScratch()) << c.what << ", nothing selected";
        QTest::mousePress(w.view.get(), Qt::LeftButton, {}, w.at(QPointF(950, 600) + QPointF(180, 120)));
        w.move(QPointF(950, 600) + QPointF(90, 60));
        EXPECT_EQ(w.frame(), w.fromScratch()) << c.what << ", dragged again";
        QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at(QPointF(950, 600) + QPointF(90, 60)));

        // A new stroke is drawn over everything that exists.
        w.state.update([&w] {
            w.state.currentTool = QuickMarkupTool::pen;
            w.state.selectedIndex.reset();
        });
        QTest::mousePress(w.view.get(), Qt::LeftButton, {}, w.at({300, 900}));
        for (int step = 1; step <= 4; ++step)
            w.move(QPointF(300, 900) + QPointF(60, -25) * step);
        w.frame();
        const int drawing = w.view->underLayerBuilds();
        const int drawingMends = w.view->underLayerMends();
        w.move({600, 800});
        EXPECT_EQ(w.frame(), w.fromScratch()) << c.what << ", while a stroke is drawn";
        EXPECT_EQ(w.view->underLayerBuilds(), drawing) << c.what;
        EXPECT_EQ(w.view->underLayerMends(), drawingMends) << c.what;
        QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at({600, 800}));
        EXPECT_EQ(w.frame(), w.fromScratch()) << c.what << ", the stroke drawn";
    }
}

// The pictures are painted in bands, one for each thread of the pool, every band on its own
// thread; items cross the band edges. Whatever the number of bands, the frame is the frame of
// one picture painted whole: still, and with the box picked up mid-stack (a large one between the
// two pictures).
TEST(MarkupRepaint, PicturesPaintedInBandsShowTheFrameOfOnePaintedWhole) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    const auto frames = [](int bands, bool largeBox) {
        QThreadPool::globalInstance()->setMaxThreadCount(bands);
        Workspace w(largeBox);
        w.state.arrangementCells = {QRectF(0, 0, 960, 1080), QRectF(960, 0, 960, 1080)};
        w.state.cellBackgrounds = {CanvasBackground::transparent, CanvasBackground::custom};
        w.state.cellColors = {0xFFFFFFFF, 0xFFFFF2A8};
        std::vector<QImage> shown{w.frame()};
        QTest::mousePress(w.view.get(), Qt::LeftButton, {}, w.at({950, 600}));
        w.move({1010, 640});
        shown.push_back(w.frame());
        QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at({1010, 640}));
        return shown;
    };
    for (const bool largeBox : {false, true}) {
        const std::vector<QImage> whole = frames(1, largeBox);
        for (const int bands : {2, 7}) {
            const std::vector<QImage> banded = frames(bands, largeBox);
            EXPECT_TRUE(banded.at(0) == whole.at(0)) << bands << " bands, still, large box " << largeBox;
            EXPECT_TRUE(banded.at(1) == whole.at(1)) << bands << " bands, mid-drag, large box " << largeBox;
        }
        EXPECT_NE(whole.at(0), whole.at(1));
    }
    pool.setMaxThreadCount(threads);
}

// A clock that finds a step of time gone at every look.
class SteppingClock final : public vexa::platform::Clock {
public:
    explicit SteppingClock(qint64 stepMs) : m_step(stepMs) {}
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 5), QTime(9, 0)).addMSecs(m_ms); }
    qint64 elapsedMs() const override { return m_ms += m_step; }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override {
        m_ms += duration.count();
        co_return;
    }
    void sleep(std::chrono::milliseconds duration) override { m_ms += duration.count(); }

private:
    qint64 m_step;
    mutable qint64 m_ms = 0;
};

// Frames of the view until one shows every item; the last of them.
QImage shownWhole(MarkupWorkspaceView& view) {
    QImage shown;
    for (int frame = 0; frame < 1000; ++frame) {
        shown = Workspace::frame(view);
        if (view.pictureComplete())
            break;
    }
    return shown;
}

// A document too large for one frame's share of time opens at once with what lies under its
// items; the items follow in their order, every frame the document as far as it has come, until
// the frame is the very frame of one painting of the whole. After that a change is shown whole.
TEST(MarkupRepaint, ALargeDocumentOpensWithItsGroundAndItsItemsFollowInTheirOrder) {
    Workspace w;
    // Strokes over the whole canvas, across every band.
    for (int i = 0; i < 100; ++i) {
        const QPointF at(60 + (i * 173) % 1700, 40 + (i * 97) % 960);
        MarkupItem stroke =
            MarkupItem::drawn(MarkupType::pen, at, QuickMarkupDialogState::markupColors().at(i % 6).color, 4,
                              18, 1, std::nullopt, std::nullopt, std::nullopt);
        for (int k = 1; k < 8; ++k)
            stroke.points.append(at + QPointF(k * 15, (k % 3) * 40));
        w.state.markupItems.append(stroke);
    }
    const qsizetype count = w.state.markupItems.size();
    ASSERT_GT(count, 3 * MarkupWorkspaceView::kFirstShowingItems);
    // The same document with only its first items, shown whole.
    const auto wholeWith = [&w](qsizetype items) {
        Workspace other;
        other.state.markupItems = w.state.markupItems.mid(0, items);
        return shownWhole(*other.view);
    };

    // Every look at the clock finds the frame's share spent: one step a frame.
    SteppingClock clock(MarkupWorkspaceView::kFirstShowingStepMs + 10);
    MarkupWorkspaceView view(w.state, nullptr, w.timers.factory(), &clock);
    view.resize(kViewSize);
    view.layoutCanvas();
    const QImage ground = Workspace::frame(view);
    EXPECT_FALSE(view.pictureComplete());
    EXPECT_EQ(view.underLayerBuilds(), 0) << "the first frame paints no picture";
    EXPECT_EQ(ground, wholeWith(0)) << "the ground alone";
    EXPECT_EQ(Workspace::frame(view), ground) << "the picture's ground first";
    for (qsizetype shown = MarkupWorkspaceView::kFirstShowingItems; shown < count;
         shown += MarkupWorkspaceView::kFirstShowingItems) {
        EXPECT_EQ(Workspace::frame(view), wholeWith(shown)) << shown << " items";
        EXPECT_FALSE(view.pictureComplete()) << shown << " items";
    }
    const QImage whole = Workspace::frame(view);
    EXPECT_TRUE(view.pictureComplete());
    EXPECT_EQ(whole, wholeWith(count));
    EXPECT_EQ(view.underLayerBuilds(), 1);

    // Shown whole once, a change that paints the picture anew is shown whole in its frame.
    view.zoomView({500, 300}, -150);
    const QImage zoomed = Workspace::frame(view);
    EXPECT_TRUE(view.pictureComplete());
    EXPECT_NE(zoomed, whole);
    MarkupWorkspaceView fresh(w.state, nullptr, w.timers.factory());
    fresh.resize(kViewSize);
    fresh.layoutCanvas();
    EXPECT_EQ(zoomed, shownWhole(fresh));
}

// A drag begun while a large document is still opening: every frame of the drag changes the
// picture under, and the items the opening had not painted yet must still come, not stay away for
// the whole drag.
TEST(MarkupRepaint, ADragBegunWhileALargeDocumentOpensStillShowsEveryItem) {
    Workspace w;
    for (int i = 0; i < 300; ++i) {
        const QPointF at(60 + (i * 173) % 1700, 40 + (i * 97) % 960);
        MarkupItem stroke =
            MarkupItem::drawn(MarkupType::pen, at, QuickMarkupDialogState::markupColors().at(i % 6).color, 4,
                              18, 1, std::nullopt, std::nullopt, std::nullopt);
        stroke.points.append(at + QPointF(40, 25));
        w.state.markupItems.append(stroke);
    }
    // Every look at the clock finds the frame's share spent, as on a busy machine.
    SteppingClock clock(MarkupWorkspaceView::kFirstShowingStepMs + 10);
    w.view = std::make_unique<MarkupWorkspaceView>(w.state, nullptr, w.timers.factory(), &clock);
    w.view->resize(kViewSize);
    w.view->layoutCanvas();
    w.frame();  // the ground
    w.frame();  // the first items
    ASSERT_FALSE(w.view->pictureComplete());

    QTest::mousePress(w.view.get(), Qt::LeftButton, {}, w.at({950, 600}));
    QImage dragged;
    for (int step = 1; step <= 4; ++step) {
        w.move(QPointF(950, 600) + QPointF(30, 20) * step);
        dragged = w.frame();
    }
    ASSERT_TRUE(w.state.editHandle) << "the box is being moved";
    EXPECT_TRUE(w.view->pictureComplete()) << "items of the document are still missing mid-drag";
    const std::unique_ptr<MarkupWorkspaceView> fresh = w.freshView();
    EXPECT_EQ(dragged, shownWhole(*fresh)) << "mid-drag";
    QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at(QPointF(950, 600) + QPointF(120, 80)));
    EXPECT_TRUE(w.view->pictureComplete());
}

TEST(MarkupRepaint, EveryOtherChangePaintsThePictureAnew) {
    const struct Case {
        const char* what;
        std::function<void(Workspace&)> change;
    } cases[] = {
        {"another item recoloured", [](Workspace& w) { w.state.markupItems[1].color = 0xFF18C98B; }},
        {"an item under the box erased", [](Workspace& w) { w.state.markupItems.removeAt(0); }},
        {"an image moved", [](Workspace& w) { w.state.imageLayers[0].canvasRect.translate(200, 80); }},
        {"a new picture",
         [](Workspace& w) {
             w.state.imageLayers[0].bytes = pngOf({64, 36}, Qt::darkYellow);
         }},
        {"the canvas background", [](Workspace& w) { w.state.canvasBackground = CanvasBackground::black; }},
        {"the user's zoom",
         [](Workspace& w) {
             w.view->zoomView({500, 300}, -150);
         }},
        {"grid cells",
         [](Workspace& w) {
             w.state.arrangementCells = {QRectF(0, 0, 960, 1080), QRectF(960, 0, 960, 1080)};
             w.state.cellBackgrounds = {CanvasBackground::white, CanvasBackground::custom};
             w.state.cellColors = {0xFFFFFFFF, 0xFFFFF2A8};
         }},
        {"the workspace size", [](Workspace& w) { w.view->resize(900, 640); }},
    };
    for (const Case& c : cases) {
        Workspace w;
        const QImage before = w.frame();
        w.state.update([&c, &w] { c.change(w); });
        const QImage after = w.frame();
        EXPECT_NE(after, before) << c.what;
        const std::unique_ptr<MarkupWorkspaceView> fresh = w.freshView();
        fresh->resize(w.view->size());
        fresh->layoutCanvas();
        EXPECT_EQ(after, Workspace::frame(*fresh)) << c.what;
    }
}

// During a drag, a change elsewhere mends the picture under around the changed item, or paints
// the picture it lies in anew; the frame stays the frame of a fresh view.
TEST(MarkupRepaint, DuringADragAChangeAboveOrBelowTheBoxPaintsItsPictureAnew) {
    const struct Case {
        const char* what;
        std::function<void(Workspace&)> change;
        bool largeBox;
        int underBuilds;
        int overBuilds;
        int mends;
    } cases[] = {
        {"an item above recoloured",
         [](Workspace& w) { w.state.markupItems[kDragged + 3].color = 0xFF18C98B; }, false, 0, 0, 1},
        {"an item above recoloured, large box",
         [](Workspace& w) { w.state.markupItems[kDragged + 3].color = 0xFF18C98B; }, true, 0, 1, 0},
        {"the top item erased", [](Workspace& w) { w.state.markupItems.removeLast(); }, false, 0, 0, 1},
        {"the top item erased, large box", [](Workspace& w) { w.state.markupItems.removeLast(); }, true, 0, 1,
         0},
        {"an item below moved",
         [](Workspace& w) { w.state.markupItems[1].points.first() += QPointF(40, 30); }, false, 0, 0, 1},
        {"an item below moved, large box",
         [](Workspace& w) { w.state.markupItems[1].points.first() += QPointF(40, 30); }, true, 0, 0, 1},
        {"an item below erased, the box's index moving down",
         [](Workspace& w) {
             w.state.markupItems.removeAt(2);
             w.state.selectedIndex = kDragged - 1;
         },
         false, 0, 0, 1},
        // Zoomed in, the box covers more of the widget than a mended picture pays off for.
        {"the user's zoom",
         [](Workspace& w) {
             w.view->zoomView({500, 300}, -150);
         },
         false, 1, 1, 0},
        {"the user's zoom, large box",
         [](Workspace& w) {
             w.view->zoomView({500, 300}, -150);
         },
         true, 1, 1, 0},
        {"the workspace size", [](Workspace& w) { w.view->resize(900, 640); }, false, 1, 0, 0},
        {"the workspace size, large box", [](Workspace& w) { w.view->resize(900, 640); }, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        Workspace w(c.largeBox);
        w.frame();
        QTest::mousePress(w.view.get(), Qt::LeftButton, {}, w.at({950, 600}));
        for (int step = 1; step <= 3; ++step) {
            w.move(QPointF(950, 600) + QPointF(30, 20) * step);
            w.frame();
        }
        ASSERT_TRUE(w.state.editHandle) << c.what;
        const int under = w.view->underLayerBuilds();
        const int over = w.view->overLayerBuilds();
        const int mends = w.view->underLayerMends();
        w.state.update([&c, &w] { c.change(w); });
        w.move(QPointF(950, 600) + QPointF(30, 20) * 4);
        const QImage after = w.frame();
        EXPECT_EQ(w.view->underLayerBuilds(), under + c.underBuilds) << c.what;
        EXPECT_EQ(w.view->overLayerBuilds(), over + c.overBuilds) << c.what;
        EXPECT_EQ(w.view->underLayerMends(), mends + c.mends) << c.what;
        const std::unique_ptr<MarkupWorkspaceView> fresh = w.freshView();
        fresh->resize(w.view->size());
        fresh->layoutCanvas();
        EXPECT_EQ(after, Workspace::frame(*fresh)) << c.what;
        QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at(QPointF(950, 600) + QPointF(30, 20) * 4));
        // Undone: the box back where the drag began.
        w.state.undo();
        const std::unique_ptr<MarkupWorkspaceView> again = w.freshView();
        again->resize(w.view->size());
        again->layoutCanvas();
        EXPECT_EQ(w.frame(), Workspace::frame(*again)) << c.what << ", the drag undone";
    }
}

}  // namespace
