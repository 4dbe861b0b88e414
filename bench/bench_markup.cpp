// The markup editor's workspace repainting a 3840 × 2160 canvas that holds 500 items while one
// box is dragged across it: each frame is one mouse move into the real workspace widget and the
// repaint that follows. Prints "key value" lines for bench/run.
//
//   bench_markup [--items 500] [--frames 300] [--width 1920] [--height 1080]

#include "app/markup/markup_workspace_view.h"

#include <QApplication>
#include <QElapsedTimer>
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
        const QPointF at((i * 397) % int(canvas.width() - 300) + 50, (i * 211) % int(canvas.height() - 200) + 50);
        const QRgb color = QuickMarkupDialogState::markupColors().at(i % 8).color | 0xFF000000u;
        switch (i % 6) {
        case 0:
        case 1: {
            MarkupItem stroke = MarkupItem::drawn(i % 6 ? MarkupType::highlight : MarkupType::pen, at, color, 6, 20,
                                                  1, std::nullopt, std::nullopt, std::nullopt);
            for (int k = 1; k < 40; ++k)
                stroke.points.append(at + QPointF(k * 6, (k % 7) * 5));
            state.markupItems.append(stroke);
            break;
        }
        case 2:
        case 3: {
            MarkupItem shape = MarkupItem::drawn(i % 6 == 2 ? MarkupType::arrow : MarkupType::box, at, color, 4, 20, 1,
                                                 i + 1, MarkerStyle::number, ShapeKind::roundedRectangle);
            shape.points.append(at + QPointF(220, 120));
            state.markupItems.append(shape);
            break;
        }
        case 4:
            state.markupItems.append(MarkupItem::textItem(at, color, QStringLiteral("Look at this part"), 28, 700,
                                                          MarkupFontStyle::normal, std::nullopt));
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
    const int frames = std::max(argument(args, QStringLiteral("--frames"), 300), 1);
    const QSize size(argument(args, QStringLiteral("--width"), 1920), argument(args, QStringLiteral("--height"), 1080));

    QuickMarkupDialogState state;
    state.canvasSize = QSizeF(3840, 2160);
    fill(state, items);
    // The dragged box goes on top.
    MarkupItem box = MarkupItem::drawn(MarkupType::box, {600, 600}, 0xFFFF0000, 6, 20, 1, std::nullopt, std::nullopt,
                                       ShapeKind::rectangle);
    box.points.append(QPointF(1000, 900));
    state.markupItems.append(box);
    state.currentTool = QuickMarkupTool::box;

    MarkupWorkspaceView view(state);
    view.resize(size);
    view.layoutCanvas();
    QImage screen(size, QImage::Format_ARGB32_Premultiplied);
    const auto toWidget = [&state](QPointF canvas) { return state.canvasOrigin + canvas * state.zoom; };

    // Grab the box's middle, then drag it in small steps; each step is one frame.
    const QPointF grab = toWidget({800, 750});
    QTest::mousePress(&view, Qt::LeftButton, {}, grab.toPoint());
    std::vector<double> frameMs;
    frameMs.reserve(size_t(frames));
    QElapsedTimer total;
    total.start();
    for (int f = 0; f < frames; ++f) {
        const QPointF to = grab + QPointF(20 + (f % 200) * 4, 20 + (f % 100) * 3);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QPainter painter(&screen);
        view.render(&painter);
        painter.end();
        frameMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double allMs = double(total.nsecsElapsed()) / 1e6;
    QTest::mouseRelease(&view, Qt::LeftButton, {}, (grab + QPointF(20, 20)).toPoint());

    const bool moved = state.markupItems.last().points.first() != QPointF(600, 600);
    std::printf("items %d\n", int(state.markupItems.size()));
    std::printf("frames %d\n", frames);
    std::printf("zoom %.4f\n", state.zoom);
    std::printf("view_width %d\nview_height %d\n", size.width(), size.height());
    std::printf("frame_median_ms %.3f\n", percentile(frameMs, 0.5));
    std::printf("frame_p95_ms %.3f\n", percentile(frameMs, 0.95));
    std::printf("frame_max_ms %.3f\n", *std::max_element(frameMs.begin(), frameMs.end()));
    std::printf("total_ms %.1f\n", allMs);
    std::printf("dragged %d\n", moved ? 1 : 0);
    return moved ? 0 : 1;
}
