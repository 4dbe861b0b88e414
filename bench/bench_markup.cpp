// The markup editor's workspace repainting a 3840 × 2160 canvas that holds 500 items while one
// box is dragged across it: each frame is one mouse move into the real workspace widget and the
// repaint that follows. The box sits at `--drag-index` in the stack (default: on top), so the
// items above it are painted with every frame unless the view keeps them. Each drag starts from
// a document with nothing selected, shown once; its first frame is reported apart from the rest.
// The box is 400 × 300 canvas pixels unless `--box-width` and `--box-height` say otherwise (a box
// over most of the canvas is painted between two cached pictures, a small one mended in one).
// Before the drags, the document opening: the fresh view's first frame, the time until a frame
// shows every item, and the longest frame meanwhile.
// Prints "key value" lines for bench/run.
//
//   bench_markup [--items 500] [--frames 300] [--drags 3] [--width 1920] [--height 1080] [--drag-index N]
//                [--box-width 400] [--box-height 300]

#include "app/markup/markup_workspace_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vexa::app;

namespace {

int argument(const QStringList& args, const QString& name, int fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

// A mix of what a marked-up screenshot holds: strokes, highlights, numbered arrows and boxes,
// texts and markers, spread over the canvas.
void fill(QuickMarkupDialogState& state, int count) {
    const QSizeF canvas = state.canvasSize;
    for (int i = 0; i < count; ++i) {
        const QPointF at((i * 397) % int(canvas.width() - 300) + 50,
                         (i * 211) % int(canvas.height() - 200) + 50);
        const QRgb color = QuickMarkupDialogState::markupColors().at(i % 8).color | 0xFF000000u;
        switch (i % 6) {
        case 0:
        case 1: {
            MarkupItem stroke = MarkupItem::drawn(i % 6 ? MarkupType::highlight : MarkupType::pen, at, color,
                                                  6, 20, 1, std::nullopt, std::nullopt, std::nullopt);
            for (int k = 1; k < 40; ++k)
                stroke.points.append(at + QPointF(k * 6, (k % 7) * 5));
            state.markupItems.append(stroke);
            break;
        }
        case 2:
        case 3: {
            MarkupItem shape =
                MarkupItem::drawn(i % 6 == 2 ? MarkupType::arrow : MarkupType::box, at, color, 4, 20, 1,
                                  i + 1, MarkerStyle::number, ShapeKind::roundedRectangle);
            shape.points.append(at + QPointF(220, 120));
            state.markupItems.append(shape);
            break;
        }
        case 4:
            state.markupItems.append(MarkupItem::textItem(at, color, QStringLiteral("Look at this part"), 28,
                                                          700, MarkupFontStyle::normal, std::nullopt));
            break;
        default:
            state.markupItems.append(MarkupItem::number(color, MarkerStyle::number, at, i + 1, 24, 2, 1));
            break;
        }
    }
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int items = argument(args, QStringLiteral("--items"), 500);
    const int frames = std::max(argument(args, QStringLiteral("--frames"), 300), 2);
    const int drags = std::max(argument(args, QStringLiteral("--drags"), 3), 1);
    const QSize size(argument(args, QStringLiteral("--width"), 1920),
                     argument(args, QStringLiteral("--height"), 1080));

    QuickMarkupDialogState state;
    state.canvasSize = QSizeF(3840, 2160);
    fill(state, items);
    const int dragIndex = std::clamp(argument(args, QStringLiteral("--drag-index"), items), 0, items);
    MarkupItem box = MarkupItem::drawn(MarkupType::box, {600, 600}, 0xFFFF0000, 6, 20, 1, std::nullopt,
                                       std::nullopt, ShapeKind::rectangle);
    box.points.append(QPointF(600, 600) +
                      QPointF(std::max(argument(args, QStringLiteral("--box-width"), 400), 2),
                              std::max(argument(args, QStringLiteral("--box-height"), 300), 2)));
    state.markupItems.insert(dragIndex, box);
    state.currentTool = QuickMarkupTool::box;

    MarkupWorkspaceView view(state);
    view.resize(size);
    view.layoutCanvas();
    QImage screen(size, QImage::Format_ARGB32_Premultiplied);
    const auto toWidget = [&state](QPointF canvas) { return state.canvasOrigin + canvas * state.zoom; };
    const auto paintFrame = [&] {
        QPainter painter(&screen);
        view.render(&painter);
    };

    // The document opening: the first frame the fresh view paints (the first of the process), and
    // the frames until it shows every item. The editor's window around the workspace has laid out
    // its controls with the application's font and painted its background by then.
    QFontMetricsF(QApplication::font()).horizontalAdvance(QStringLiteral("Done"));
    screen.fill(QColor(0xF3, 0xF4, 0xF6));
    QElapsedTimer opening;
    opening.start();
    paintFrame();
    const double openFirstMs = double(opening.nsecsElapsed()) / 1e6;
    int openFrames = 1;
    double openLongestMs = openFirstMs;
    while (!view.pictureComplete()) {
        QCoreApplication::processEvents();
        QElapsedTimer frame;
        frame.start();
        paintFrame();
        openLongestMs = std::max(openLongestMs, double(frame.nsecsElapsed()) / 1e6);
        ++openFrames;
    }
    const double openAllMs = double(opening.nsecsElapsed()) / 1e6;

    std::vector<double> firstMs;
    std::vector<double> frameMs;
    frameMs.reserve(size_t(frames));
    QElapsedTimer total;
    total.start();
    const int perDrag = std::max(frames / drags, 2);
    for (int d = 0; d < drags; ++d) {
        // Nothing selected, the document on screen for a moment; then grab the box's middle and
        // drag it in small steps, each step one frame.
        state.update([&state] { state.selectedIndex.reset(); });
        paintFrame();
        // The user's hand goes to the box: the event loop runs meanwhile, as on screen.
        QTest::qWait(300);
        const MarkupItem& dragged = state.markupItems.at(dragIndex);
        const QPointF grab = toWidget(QRectF(dragged.points.at(0), dragged.points.at(1)).center());
        QTest::mousePress(&view, Qt::LeftButton, {}, grab.toPoint());
        QPointF to = grab;
        for (int f = 0; f < perDrag; ++f) {
            const double sign = d % 2 ? -1 : 1;
            to = grab + sign * QPointF(20 + (f % 200) * 4, 20 + (f % 100) * 3);
            QElapsedTimer timer;
            timer.start();
            QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&view, &move);
            paintFrame();
            (f == 0 ? firstMs : frameMs).push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to.toPoint());
    }
    const double allMs = double(total.nsecsElapsed()) / 1e6;

    const bool moved = state.markupItems.at(dragIndex).points.first() != QPointF(600, 600);
    std::printf("items %d\n", int(state.markupItems.size()));
    std::printf("drag_index %d\n", dragIndex);
    std::printf("drags %d\n", drags);
    std::printf("box_width %.0f\nbox_height %.0f\n", box.points.at(1).x() - 600, box.points.at(1).y() - 600);
    std::printf("frames %d\n", int(frameMs.size() + firstMs.size()));
    std::printf("zoom %.4f\n", state.zoom);
    std::printf("view_width %d\nview_height %d\n", size.width(), size.height());
    std::printf("frame_median_ms %.3f\n", percentile(frameMs, 0.5));
    std::printf("frame_p95_ms %.3f\n", percentile(frameMs, 0.95));
    std::printf("frame_max_ms %.3f\n", *std::max_element(frameMs.begin(), frameMs.end()));
    // The slowest first frame of the drags, each started with nothing selected.
    std::printf("first_frame_ms %.3f\n", *std::max_element(firstMs.begin(), firstMs.end()));
    std::printf("first_frame_median_ms %.3f\n", percentile(firstMs, 0.5));
    std::printf("open_first_frame_ms %.3f\n", openFirstMs);
    std::printf("open_complete_ms %.3f\n", openAllMs);
    std::printf("open_frames %d\n", openFrames);
    std::printf("open_longest_frame_ms %.3f\n", openLongestMs);
    std::printf("total_ms %.1f\n", allMs);
    std::printf("dragged %d\n", moved ? 1 : 0);
    return moved ? 0 : 1;
}
