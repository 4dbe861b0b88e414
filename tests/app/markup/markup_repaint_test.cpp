// The workspace paints what lies under the item being changed once, and what lies above it once,
// and reuses those pictures while only the item changes. A frame painted that way must be the very
// frame painted from scratch.

#include "app/markup/markup_workspace_view.h"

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

    Workspace() {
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
                item.points.append({1100, 700});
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

TEST(MarkupRepaint, ADragPaintsFromOnePictureTheFrameAFreshViewPaints) {
    Workspace w;
    const QImage still = w.frame();
    QTest::mousePress(w.view.get(), Qt::LeftButton, {}, w.at({950, 600}));
    const int builds = w.view->underLayerBuilds();
    const int overBuilds = w.view->overLayerBuilds();
    QImage dragged;
    for (int step = 1; step <= 6; ++step) {
        w.move(QPointF(950, 600) + QPointF(30, 20) * step);
        dragged = w.frame();
    }
    ASSERT_TRUE(w.state.editHandle) << "the box is being moved";
    EXPECT_EQ(w.state.markupItems[kDragged].points.first(), QPointF(980, 620));
    EXPECT_EQ(w.view->underLayerBuilds(), builds + 1) << "one picture under the box for the whole drag";
    EXPECT_EQ(w.view->overLayerBuilds(), overBuilds + 1) << "one picture over the box for the whole drag";
    EXPECT_NE(dragged, still);
    EXPECT_EQ(dragged, w.fromScratch()) << "mid-drag";

    QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at(QPointF(950, 600) + QPointF(180, 120)));
    EXPECT_EQ(w.frame(), dragged) << "the box drops where it was shown";
    EXPECT_EQ(w.frame(), w.fromScratch()) << "after the drag";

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
    w.move({600, 800});
    EXPECT_EQ(w.frame(), w.fromScratch()) << "while a stroke is drawn";
    EXPECT_EQ(w.view->underLayerBuilds(), drawing);
    QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at({600, 800}));
}

// The pictures are painted in bands, one for each thread of the pool, every band on its own
// thread; items cross the band edges. Whatever the number of bands, the frame is the frame of
// one picture painted whole: still, and with the box picked up mid-stack.
TEST(MarkupRepaint, PicturesPaintedInBandsShowTheFrameOfOnePaintedWhole) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    const auto frames = [](int bands) {
        QThreadPool::globalInstance()->setMaxThreadCount(bands);
        Workspace w;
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
    const std::vector<QImage> whole = frames(1);
    for (const int bands : {2, 7}) {
        const std::vector<QImage> banded = frames(bands);
        EXPECT_TRUE(banded.at(0) == whole.at(0)) << bands << " bands, still";
        EXPECT_TRUE(banded.at(1) == whole.at(1)) << bands << " bands, mid-drag";
    }
    EXPECT_NE(whole.at(0), whole.at(1));
    pool.setMaxThreadCount(threads);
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

TEST(MarkupRepaint, DuringADragAChangeAboveOrBelowTheBoxPaintsItsPictureAnew) {
    const struct Case {
        const char* what;
        std::function<void(Workspace&)> change;
        int underBuilds;
        int overBuilds;
    } cases[] = {
        {"an item above recoloured",
         [](Workspace& w) { w.state.markupItems[kDragged + 3].color = 0xFF18C98B; }, 0, 1},
        {"the top item erased", [](Workspace& w) { w.state.markupItems.removeLast(); }, 0, 1},
        {"an item below moved",
         [](Workspace& w) { w.state.markupItems[1].points.first() += QPointF(40, 30); }, 1, 0},
        {"the user's zoom",
         [](Workspace& w) {
             w.view->zoomView({500, 300}, -150);
         },
         1, 1},
        {"the workspace size", [](Workspace& w) { w.view->resize(900, 640); }, 1, 1},
    };
    for (const Case& c : cases) {
        Workspace w;
        w.frame();
        QTest::mousePress(w.view.get(), Qt::LeftButton, {}, w.at({950, 600}));
        for (int step = 1; step <= 3; ++step) {
            w.move(QPointF(950, 600) + QPointF(30, 20) * step);
            w.frame();
        }
        ASSERT_TRUE(w.state.editHandle) << c.what;
        const int under = w.view->underLayerBuilds();
        const int over = w.view->overLayerBuilds();
        w.state.update([&c, &w] { c.change(w); });
        w.move(QPointF(950, 600) + QPointF(30, 20) * 4);
        const QImage after = w.frame();
        EXPECT_EQ(w.view->underLayerBuilds(), under + c.underBuilds) << c.what;
        EXPECT_EQ(w.view->overLayerBuilds(), over + c.overBuilds) << c.what;
        const std::unique_ptr<MarkupWorkspaceView> fresh = w.freshView();
        fresh->resize(w.view->size());
        fresh->layoutCanvas();
        EXPECT_EQ(after, Workspace::frame(*fresh)) << c.what;
        QTest::mouseRelease(w.view.get(), Qt::LeftButton, {}, w.at(QPointF(950, 600) + QPointF(30, 20) * 4));
    }
}

}  // namespace
